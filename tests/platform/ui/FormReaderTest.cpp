// Applying form definitions to components: classes by name, fields by name, properties by
// name, and faults that name their line and leave nothing behind.
#include <gtest/gtest.h>

#include "backend/headless/HeadlessBackend.h"
#include "system/SysUtils.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "xpbutton/XPButton.h"

namespace {

// TTestForm publishes its Button field under the name Button, so a load must bind that field to
// the definition's object of that name. The fault cases below expect the field to be null again
// after any failure.
class TTestForm : public TForm {
public:
  explicit TTestForm(TComponent* AOwner) : TForm(AOwner) { Publish("Button", Button); }
  // Button starts null, so a test can tell a bound field from one that was never filled or was
  // emptied after a fault.
  TXPButton* Button = nullptr;
};

// A form with a second field, of the wrong type for a button.
class TTwoFieldForm : public TTestForm {
public:
  explicit TTwoFieldForm(TComponent* AOwner) : TTestForm(AOwner) { Publish("Other", Other); }
  // Other is typed TForm, so the TXPButton that a definition puts under that name cannot be held
  // there; the third test expects that load to fail.
  TForm* Other = nullptr;
};

class FormReader : public ::testing::Test {
protected:
  // Members are initialised in declaration order, so App exists before Form is built with &App as
  // its owner.
  FormReader() : App(std::make_unique<THeadlessBackend>()), Form(new TTestForm(&App)) {
    // Runs before every load in every test, so the class name TXPButton in a definition can be
    // looked up.
    RegisterXPButton();
  }
  TApplication App;
  TTestForm* Form;
};

// #39 between quoted parts adds an apostrophe, giving Test's. 'A' + 'B' continued on the next line
// joins to AB. The set [fsBold, fsItalic] reads as both flags ORed. The number -21 for Cursor is
// checked as crHandPoint.
constexpr const char* kGood = R"(object TestForm: TTestForm
  Caption = 'Test'#39's'
  ClientWidth = 100
  Font.Style = [fsBold, fsItalic]
  object Button: TXPButton
    Left = 4
    Caption = 'A' +
      'B'
    Default = True
    MouseBorderWidth = 3
    Color = clRed
    Font.Charset = ANSI_CHARSET
    Cursor = -21
  end
end
)";

TEST_F(FormReader, AppliesPropertiesCreatesChildrenAndFillsFields) {
  // The file name passed here prefixes every error as "test.dfm:<line>:". The last argument is the
  // class the definition's top object must name.
  Form->LoadDefinition(kGood, "test.dfm", "TTestForm");
  EXPECT_EQ(Form->Name(), "TestForm");
  EXPECT_EQ(Form->Caption(), "Test's");
  EXPECT_EQ(Form->ClientWidth(), 100);
  EXPECT_EQ(Form->Font().Style(), unsigned(fsBold | fsItalic));
  ASSERT_NE(Form->Button, nullptr);
  EXPECT_EQ(Form->Button->Left(), 4);
  EXPECT_EQ(Form->Button->Caption(), "AB");
  EXPECT_TRUE(Form->Button->Default());
  EXPECT_EQ(Form->Button->MouseBorderWidth(), 3);
  EXPECT_EQ(Form->Button->Color(), clRed);
  // Setting Color clears ParentColor, just as setting Font.Charset clears ParentFont at the end of
  // this test.
  EXPECT_FALSE(Form->Button->ParentColor());
  EXPECT_EQ(Form->Button->Font().Charset(), ANSI_CHARSET);
  EXPECT_EQ(Form->Button->Cursor(), crHandPoint);
  EXPECT_FALSE(Form->Button->ParentFont());
}

// Every case loads into the same fixture form. A fault that leaves a component or a bound field
// behind would change the counts the next case starts from.
TEST_F(FormReader, FaultsNameTheLineAndLeaveNothingHalfBuilt) {
  struct Case {
    const char* Text;
    const char* Message; // expected in the error, after "test.dfm:"
  };
  const Case Cases[] = {
      {"object F: TOther\nend\n", "1: the definition is of class TOther, not TTestForm"},
      {"object F: TTestForm\n  Bogus = 1\nend\n", "2: unknown property 'Bogus'"},
      {"object F: TTestForm\n  object B: TNoSuchClass\n  end\nend\n",
       "2: unknown class TNoSuchClass"},
      {"object F: TTestForm\n  ClientWidth = 'wide'\nend\n",
       "2: property ClientWidth: expected an integer"},
      {"object F: TTestForm\n  BorderStyle = bsRound\nend\n",
       "2: property BorderStyle: invalid border style"},
      {"object F: TTestForm\n  Color = clNope\nend\n",
       "2: property Color: unknown colour 'clNope'"},
      {"object F: TTestForm\n  Left = 99999999999\nend\n",
       "2: property Left: integer 99999999999 is out of range"},
      // Properties that take a number or a name.
      {"object F: TTestForm\n  Font.Charset = 'x'\nend\n",
       "2: property Font.Charset: expected an identifier, found a string"},
      {"object F: TTestForm\n  Font.Charset = OEM_CHARSET\nend\n",
       "2: property Font.Charset: invalid character set 'OEM_CHARSET'"},
      {"object F: TTestForm\n  Cursor = crNope\nend\n",
       "2: property Cursor: invalid cursor 'crNope'"},
      {"object F: TTestForm\n  Cursor = 1.5\nend\n",
       "2: property Cursor: expected an identifier, found a number"},
      {"object F: TTestForm\n  object Button: TXPButton\n    Default = Maybe\n  end\nend\n",
       "3: property Default: expected True or False"},
      {"object F: TTestForm\n  object A: TXPButton\n  end\n  object A: TXPButton\n  end\nend\n",
       "4: a component named A already exists"},
      {"object F: TTestForm\n  object A: TXPButton\n    object B: TXPButton\n    end\n  end\nend\n",
       ""},
      {"object F: TTestForm\n  Caption = 'unterminated\nend\n", "2:"},
      // A published field must name an object of the definition.
      {"object F: TTestForm\nend\n",
       "1: the form's field Button matches no object of the definition"},
      {"object F: TTestForm\n  object Buttons: TXPButton\n  end\nend\n",
       "1: the form's field Button matches no object"},
      // The button renamed by its own properties, then a fault: its field still goes empty.
      {"object F: TTestForm\n  object Button: TXPButton\n    Name = 'Renamed'\n  end\n"
       "  object X: TNoSuchClass\n  end\nend\n",
       "5: unknown class TNoSuchClass"},
      {"object F: TTestForm\n  object Button: TXPButton\n    Name = 'Renamed'\n  end\n"
       "  object A: TXPButton\n    Bogus = 1\n  end\nend\n",
       "6: unknown property 'Bogus'"},
  };
  // Before is taken afresh for each case, so a fault must restore the count as it found it, not as
  // it was when the test began.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const int Before = Form->ComponentCount();
    try {
      Form->LoadDefinition(C.Text, "test.dfm", "TTestForm");
      // Reaching this line means the load succeeded, which only a case with an empty Message
      // accepts.
      EXPECT_EQ(C.Message[0], '\0') << "accepted";
    } catch (const EReadError& E) {
      // The message is searched as a substring after "test.dfm:", so a case such as "2:" checks
      // only the line number.
      EXPECT_NE(std::string(E.what()).find(std::string("test.dfm:") + C.Message), std::string::npos)
          << E.what();
      EXPECT_EQ(Form->ComponentCount(), Before);
      // Button must be null even when it was created and renamed by its own Name property before a
      // later object failed, as in the last two cases.
      EXPECT_EQ(Form->Button, nullptr);
    }
  }
}

// A field of the wrong type is an error, and the fields bound before it are emptied with the
// components they held; a definition with an object for each field loads, nested ones too.
TEST_F(FormReader, EveryFieldIsBoundToItsObjectOrTheLoadFails) {
  // A separate form keeps the fixture's Form untouched for the successful load at the end.
  auto* Two = new TTwoFieldForm(&App);
  try {
    Two->LoadDefinition("object F: TTestForm\n  object Button: TXPButton\n  end\n"
                        "  object Other: TXPButton\n  end\nend\n",
                        "test.dfm", "TTestForm");
    ADD_FAILURE() << "accepted";
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find("test.dfm:4: field Other does not hold a TXPButton"),
              std::string::npos)
        << E.what();
  }
  // Button was bound before Other failed, yet the field is emptied and its component freed, which
  // leaves the count at 0.
  EXPECT_EQ(Two->Button, nullptr);
  EXPECT_EQ(Two->Other, nullptr);
  EXPECT_EQ(Two->ComponentCount(), 0);

  // Button sits inside Outer, so field binding must also reach objects below the top level.
  Form->LoadDefinition("object F: TTestForm\n  object Outer: TXPButton\n"
                       "    object Button: TXPButton\n    end\n  end\nend\n",
                       "test.dfm", "TTestForm");
  ASSERT_NE(Form->Button, nullptr);
  EXPECT_EQ(Form->Button->Name(), "Button");
}

} // namespace
