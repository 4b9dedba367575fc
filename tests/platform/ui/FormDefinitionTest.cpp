/*
 * Tests the text form-definition reader: ParseFormDefinition turns text into a TDfmObject tree of
 * objects, properties and values, each with the line it starts on, and raises EReadError with a
 * "file:line: message" text on bad input. Parse fixes the file name, ReadValue wraps one value in
 * a one-object form, and Dump flattens a whole tree, lines included, into one string, so that two
 * parses, or a parse and an expected text, compare in one assertion. The cases cover headers,
 * every value kind, line endings, exact error messages, the nesting cap and a sweep of damaged
 * inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "system/SysUtils.h"
#include "ui/FormDefinition.h"

namespace {

using TKind = TDfmValue::TKind;

const std::string ExampleForm = R"(object Form1: TForm1
  Left = 483
  Top = 341
  BorderStyle = bsDialog
  Caption = 'Pelkarosh'
  ClientHeight = 62
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object XPButton1: TXPButton
    Left = 8
    Caption = 'Vo Veva'
  end
end
)";

// Every parse uses the same file name, so every error message begins "Test.dfm:" and then the
// line, which the error tests compare whole and the damage test reads back as a number.
TDfmObject Parse(std::string_view Text) {
  return ParseFormDefinition(Text, "Test.dfm");
}

// Reads ValueText as the value of the only property of a one-object form; the value starts on
// line 2.
TDfmValue ReadValue(const std::string& ValueText) {
  const TDfmObject Form = Parse("object A: TA\n  P = " + ValueText + "\nend\n");
  // A value text that closes the form early or adds a property yields a different count; the
  // failure is recorded and an empty value returned, so the caller's kind check fails instead of
  // indexing past the end.
  if (Form.Properties.size() != 1) {
    ADD_FAILURE() << "expected one property from: " << ValueText;
    return {};
  }
  return Form.Properties[0].Value;
}

// Returns the message of the EReadError that the parse raises, or "(no error)" when the text
// reads; any other exception type is not caught here and fails the test on its own.
std::string ReadError(std::string_view Text) {
  try {
    Parse(Text);
  } catch (const EReadError& E) {
    return E.Message();
  }
  return "(no error)";
}

// A one-line text of the whole tree, lines included, so that two trees compare in one assertion.
void Dump(std::ostream& Out, const TDfmValue& V);
// Each property prints as " Name@Line=" followed by its value's dump, so the line of the name and
// the line of the value both show and can be compared.
void Dump(std::ostream& Out, const std::vector<TDfmProperty>& Properties) {
  for (const TDfmProperty& P : Properties) {
    Out << " " << P.Name << "@" << P.Line << "=";
    Dump(Out, P.Value);
  }
}
void Dump(std::ostream& Out, const TDfmValue& V) {
  Out << "@" << V.Line << ":";
  switch (V.Kind) {
  case TKind::Integer:
    Out << "i" << V.Int;
    break;
  case TKind::Float:
    Out << "f" << V.Float;
    break;
  case TKind::String:
    Out << "s'" << V.Str << "'";
    break;
  case TKind::Ident:
    Out << "n" << V.Str;
    break;
  case TKind::Set:
    Out << "[";
    for (const std::string& Item : V.Items)
      Out << Item << ",";
    Out << "]";
    break;
  case TKind::List:
    Out << "(";
    for (const TDfmValue& Element : V.Values) {
      Dump(Out, Element);
      Out << " ";
    }
    Out << ")";
    break;
  case TKind::Collection:
    Out << "<";
    for (const std::vector<TDfmProperty>& Item : V.CollectionItems) {
      Out << "{";
      Dump(Out, Item);
      Out << "}";
    }
    Out << ">";
    break;
  case TKind::Binary:
    Out << "b" << std::hex;
    for (std::uint8_t Byte : V.Bytes)
      Out << int(Byte) << ".";
    // The hex flag stays on the stream until it is reset, so without this the line numbers and
    // integers printed after the bytes would come out in hex.
    Out << std::dec;
    break;
  }
}
// An object prints "{" then its kind, Name:Class, its order in brackets and its line, then its
// properties and then its children, each child nested in its own braces. When both flags are set,
// inherited is the one printed.
void Dump(std::ostream& Out, const TDfmObject& O) {
  Out << "{"
      << (O.Inherited ? "inherited "
          : O.Inline  ? "inline "
                      : "object ")
      << O.Name << ":" << O.ClassName << "[" << O.Order << "]@" << O.Line;
  Dump(Out, O.Properties);
  for (const TDfmObject& Child : O.Children)
    Dump(Out, Child);
  Out << "}";
}
// Wraps the stream form so a tree can be compared to an expected string in a single EXPECT_EQ.
std::string Dump(const TDfmObject& O) {
  std::ostringstream Out;
  Dump(Out, O);
  return Out.str();
}

// Pos steps past the inserted text, so a replacement that contains From, as "\r\n" contains "\n",
// is not replaced again, which would otherwise never end.
std::string ReplaceAll(std::string Text, std::string_view From, std::string_view To) {
  for (std::size_t Pos = 0; (Pos = Text.find(From, Pos)) != std::string::npos; Pos += To.size())
    Text.replace(Pos, From.size(), To);
  return Text;
}

} // namespace

TEST(FormDefinition, ReadsTheExampleFormIntoATree) {
  const TDfmObject Form = Parse(ExampleForm);
  EXPECT_EQ(Form.Name, "Form1");
  EXPECT_EQ(Form.ClassName, "TForm1");
  EXPECT_FALSE(Form.Inherited);
  EXPECT_FALSE(Form.Inline);
  EXPECT_EQ(Form.Order, -1);
  EXPECT_EQ(Form.Line, 1);

  struct Expected {
    const char* Name;
    TKind Kind;
    std::int64_t Int;
    const char* Str;
  };
  const Expected Properties[] = {
      {"Left", TKind::Integer, 483, ""},
      {"Top", TKind::Integer, 341, ""},
      {"BorderStyle", TKind::Ident, 0, "bsDialog"},
      {"Caption", TKind::String, 0, "Pelkarosh"},
      {"ClientHeight", TKind::Integer, 62, ""},
      {"Font.Color", TKind::Ident, 0, "clWindowText"},
      {"Font.Height", TKind::Integer, -11, ""},
      {"Font.Name", TKind::String, 0, "MS Sans Serif"},
      {"Font.Style", TKind::Set, 0, ""},
      {"OldCreateOrder", TKind::Ident, 0, "False"},
      {"PixelsPerInch", TKind::Integer, 96, ""},
      {"TextHeight", TKind::Integer, 13, ""},
  };
  ASSERT_EQ(Form.Properties.size(), std::size(Properties));
  for (std::size_t I = 0; I < std::size(Properties); ++I) {
    const TDfmProperty& P = Form.Properties[I];
    const Expected& E = Properties[I];
    SCOPED_TRACE(E.Name);
    EXPECT_EQ(P.Name, E.Name);
    EXPECT_EQ(P.Line, static_cast<int>(I) + 2);
    EXPECT_EQ(P.Value.Line, P.Line);
    ASSERT_EQ(P.Value.Kind, E.Kind);
    // Only the field that belongs to the kind is compared; the only set in the example is
    // Font.Style = [], so a set is checked just for being empty.
    if (E.Kind == TKind::Integer)
      EXPECT_EQ(P.Value.Int, E.Int);
    else if (E.Kind == TKind::Set)
      EXPECT_TRUE(P.Value.Items.empty());
    else
      EXPECT_EQ(P.Value.Str, E.Str);
  }

  ASSERT_EQ(Form.Children.size(), 1u);
  const TDfmObject& Button = Form.Children[0];
  EXPECT_EQ(Button.Name, "XPButton1");
  EXPECT_EQ(Button.ClassName, "TXPButton");
  EXPECT_EQ(Button.Line, 14);
  EXPECT_TRUE(Button.Children.empty());
  ASSERT_EQ(Button.Properties.size(), 2u);
  EXPECT_EQ(Button.Properties[0].Name, "Left");
  EXPECT_EQ(Button.Properties[0].Value.Int, 8);
  EXPECT_EQ(Button.Properties[0].Line, 15);
  EXPECT_EQ(Button.Properties[1].Name, "Caption");
  EXPECT_EQ(Button.Properties[1].Value.Str, "Vo Veva");
  EXPECT_EQ(Button.Properties[1].Line, 16);
}

// CRLF, CR alone, a leading UTF-8 byte order mark, tabs in place of indents and a missing final
// newline must all give the same dump, lines included: each of CRLF and CR counts as one line
// break, and the mark adds no character.
TEST(FormDefinition, LineEndingsAndByteOrderMarkLeaveTheTreeAsItIs) {
  const std::string Expected = Dump(Parse(ExampleForm));
  EXPECT_EQ(Dump(Parse(ReplaceAll(ExampleForm, "\n", "\r\n"))), Expected);
  EXPECT_EQ(Dump(Parse(ReplaceAll(ExampleForm, "\n", "\r"))), Expected);
  EXPECT_EQ(Dump(Parse("\xEF\xBB\xBF" + ExampleForm)), Expected);
  EXPECT_EQ(Dump(Parse(ReplaceAll(ExampleForm, "  ", "\t"))), Expected);
  EXPECT_EQ(Dump(Parse(ExampleForm.substr(0, ExampleForm.size() - 1))), Expected);
}

TEST(FormDefinition, ObjectHeaders) {
  struct Case {
    const char* Text;
    const char* Name;
    const char* ClassName;
    bool Inherited, Inline;
    int Order;
  };
  // A header with only a class leaves Name empty; "[n]" sets Order; 'object' and 'end' match in
  // any case; a space may come before ':'; class names may hold dots; and the final 'end' needs no
  // newline.
  const Case Cases[] = {
      {"object TForm1\nend\n", "", "TForm1", false, false, -1},
      {"inherited Form1: TForm1\nend\n", "Form1", "TForm1", true, false, -1},
      {"inline Frame1: TFrame1\nend\n", "Frame1", "TFrame1", false, true, -1},
      {"inherited Button1: TButton [2]\nend\n", "Button1", "TButton", true, false, 2},
      {"object TForm1 [0]\nend", "", "TForm1", false, false, 0},
      {"OBJECT Form1 : TForm1\nEnd\n", "Form1", "TForm1", false, false, -1},
      {"object Form1: Units.TForm1\nend\n", "Form1", "Units.TForm1", false, false, -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TDfmObject O = Parse(C.Text);
    EXPECT_EQ(O.Name, C.Name);
    EXPECT_EQ(O.ClassName, C.ClassName);
    EXPECT_EQ(O.Inherited, C.Inherited);
    EXPECT_EQ(O.Inline, C.Inline);
    EXPECT_EQ(O.Order, C.Order);
  }
}

TEST(FormDefinition, ChildrenKeepTheirOrderAndNesting) {
  const TDfmObject Form = Parse("object F: TF\n"
                                "  object A: TA\n"
                                "    object A1: TA1\n"
                                "    end\n"
                                "  end\n"
                                "  inherited B: TB\n"
                                "    Tag = 2\n"
                                "  end\n"
                                "end\n");
  EXPECT_EQ(Dump(Form), "{object F:TF[-1]@1"
                        "{object A:TA[-1]@2{object A1:TA1[-1]@3}}"
                        "{inherited B:TB[-1]@6 Tag@7=@7:i2}}");
}

TEST(FormDefinitionValue, Integers) {
  struct Case {
    const char* Text;
    std::int64_t Value;
  };
  // Integers are decimal or '$' hex; hex is taken as 64-bit two's complement, so sixteen F digits
  // read as -1, and leading zeros do not count against the width, so a 23-digit hex 1 still reads
  // as 1.
  const Case Cases[] = {
      {"0", 0},
      {"-11", -11},
      {"+7", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"$FF", 255},
      {"$00ff", 255},
      {"$7FFFFFFFFFFFFFFF", INT64_MAX},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"$00000000000000000000001", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TDfmValue V = ReadValue(C.Text);
    ASSERT_EQ(V.Kind, TKind::Integer);
    EXPECT_EQ(V.Int, C.Value);
  }
}

TEST(FormDefinitionValue, Floats) {
  struct Case {
    const char* Text;
    double Value;
  };
  // A decimal point or an exponent makes a float, and a trailing s, d, c or f is accepted and
  // leaves the value as written, so "3f" reads as the float 3 although it has no point.
  const Case Cases[] = {
      {"1.5", 1.5}, {"1E3", 1000}, {"-2.5e-3", -0.0025},    {"+0.5", 0.5},   {"1.25E+2", 125},
      {"0.1", 0.1}, {"2.5s", 2.5}, {"45000.25d", 45000.25}, {"12.5c", 12.5}, {"3f", 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TDfmValue V = ReadValue(C.Text);
    ASSERT_EQ(V.Kind, TKind::Float);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so 0.1 and -0.0025 match despite
    // binary rounding.
    EXPECT_DOUBLE_EQ(V.Float, C.Value);
  }
}

TEST(FormDefinitionValue, Strings) {
  struct Case {
    const char* Text;
    std::string Value;
  };
  // Quoted parts use '' for a quote, '#n' and '#$n' give character codes as UTF-8, and parts
  // written side by side or joined by '+' make one string, even across blank lines. #233 becomes
  // two UTF-8 bytes, and #55357 (0xD83D) followed by #56832 (0xDE00), a UTF-16 surrogate pair,
  // becomes a single four-byte character. #0 stays in the string as a NUL byte.
  const Case Cases[] = {
      {"'Pelkarosh'", "Pelkarosh"},
      {"''", ""},
      {"'It''s'", "It's"},
      {"''''", "'"},
      {"'a'#13#10'b'", "a\r\nb"},
      {"#$41#66", "AB"},
      {"#0", std::string(1, '\0')},
      {"#233't'#$E9", "\xC3\xA9t\xC3\xA9"},
      {"#8364", "\xE2\x82\xAC"},
      {"#55357#56832", "\xF0\x9F\x98\x80"},
      {"#$10FFFF", "\xF4\x8F\xBF\xBF"},
      {"'caf\xC3\xA9 \xF0\x9F\x98\x80'", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"'line one ' +\n    'line two'", "line one line two"},
      {"'a' + #66 +\r\n\r\n 'c'", "aBc"},
      {"'tab\there'", "tab\there"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TDfmValue V = ReadValue(C.Text);
    ASSERT_EQ(V.Kind, TKind::String);
    EXPECT_EQ(V.Str, C.Value);
  }
}

TEST(FormDefinitionValue, Identifiers) {
  // True, False and nil come back as identifiers with their text unchanged, as do dotted names and
  // names starting with an underscore; no identifier turns into another kind.
  for (const char* Text : {"True", "False", "clRed", "bsDialog", "Form1.Button1", "_x1", "nil"}) {
    const TDfmValue V = ReadValue(Text);
    ASSERT_EQ(V.Kind, TKind::Ident) << Text;
    EXPECT_EQ(V.Str, Text);
  }
}

TEST(FormDefinitionValue, Sets) {
  struct Case {
    const char* Text;
    std::vector<std::string> Items;
  };
  // Items are names separated by commas, with any spacing, and may continue on the next line.
  const Case Cases[] = {
      {"[]", {}},
      {"[fsBold]", {"fsBold"}},
      {"[fsBold, fsItalic]", {"fsBold", "fsItalic"}},
      {"[ akLeft,akTop ,\n akRight ]", {"akLeft", "akTop", "akRight"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TDfmValue V = ReadValue(C.Text);
    ASSERT_EQ(V.Kind, TKind::Set);
    EXPECT_EQ(V.Items, C.Items);
  }
}

TEST(FormDefinitionValue, ListsHoldAnyValuesIncludingLists) {
  // A list holds values of any kind, nested lists, binary data and collections included, separated
  // by spaces or line breaks. Each element keeps its own line, so 'one' is @3 and the closing
  // binary and collection are @6. An empty list reads with no Values.
  const TDfmValue V = ReadValue("(\n"
                                "    'one'\n"
                                "    -2 2.5 clRed [a, b]\n"
                                "    ('inner' ())\n"
                                "    {0A} <>)");
  std::ostringstream Out;
  Dump(Out, V);
  EXPECT_EQ(Out.str(), "@2:(@3:s'one' @4:i-2 @4:f2.5 @4:nclRed @4:[a,b,] "
                       "@5:(@5:s'inner' @5:() ) @6:ba. @6:<> )");
  EXPECT_TRUE(ReadValue("()").Values.empty());
}

TEST(FormDefinitionValue, CollectionsHoldItemsOfProperties) {
  // Each item...end block becomes one property list, with the keywords matched in any case; an
  // empty item gives "{}", and a whole item may sit on one line with '>' right after its 'End'.
  const TDfmValue V = ReadValue("<\n"
                                "    item\n"
                                "      Width = 64\n"
                                "      Caption = 'Name'\n"
                                "      Font.Style = [fsBold]\n"
                                "    end\n"
                                "    item\n"
                                "    end\n"
                                "    ITEM Widths = (1 2) End>");
  std::ostringstream Out;
  Dump(Out, V);
  EXPECT_EQ(Out.str(), "@2:<{ Width@4=@4:i64 Caption@5=@5:s'Name' Font.Style@6=@6:[fsBold,]}"
                       "{}{ Widths@10=@10:(@10:i1 @10:i2 )}>");
  const TDfmValue Empty = ReadValue("<>");
  EXPECT_EQ(Empty.Kind, TKind::Collection);
  EXPECT_TRUE(Empty.CollectionItems.empty());
}

TEST(FormDefinitionValue, BinaryData) {
  struct Case {
    const char* Text;
    std::vector<std::uint8_t> Bytes;
  };
  // Binary data is pairs of hex digits in either case, spread over lines with whitespace between
  // them; whitespace may even fall inside a pair, as "0\n A" reads as the single byte 0x0A.
  const Case Cases[] = {
      {"{}", {}},
      {"{0A0B}", {0x0A, 0x0B}},
      {"{\n    0a0bFf\n    00 7E\n  }", {0x0A, 0x0B, 0xFF, 0x00, 0x7E}},
      {"{ 0\n A }", {0x0A}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TDfmValue V = ReadValue(C.Text);
    ASSERT_EQ(V.Kind, TKind::Binary);
    EXPECT_EQ(V.Bytes, C.Bytes);
  }
}

// Values that span lines must not throw off the line count of what follows them.
TEST(FormDefinitionValue, LinesAfterMultiLineValues) {
  const TDfmObject Form = Parse("object A: TA\n"
                                "  Lines.Strings = (\n"
                                "    'one'\n"
                                "    'two' +\n"
                                "      'three')\n"
                                "  Data = {\n"
                                "    0A0B\n"
                                "    0C}\n"
                                "  Tag = 1\n"
                                "end\n");
  EXPECT_EQ(Dump(Form), "{object A:TA[-1]@1"
                        " Lines.Strings@2=@2:(@3:s'one' @4:s'twothree' )"
                        " Data@6=@6:ba.b.c."
                        " Tag@9=@9:i1}");
}

TEST(FormDefinition, MalformedInputNamesTheLineAndWhatWasExpected) {
  struct Case {
    std::string Text;
    const char* Message;
  };
  // Most cases put one bad value on line 2 of a small form.
  auto Value = [](const char* Text) {
    return "object A: TA\n  P = " + std::string(Text) + "\nend\n";
  };
  const Case Cases[] = {
      // The frame of the file.
      {"", "Test.dfm:1: unexpected end of file: expected 'object', 'inherited' or 'inline'"},
      {"  \n\n", "Test.dfm:1: unexpected end of file: expected 'object', 'inherited' or 'inline'"},
      {"end\n", "Test.dfm:1: expected 'object', 'inherited' or 'inline', found 'end'"},
      {"\xFF\xFEo\0b\0", "Test.dfm:1: the text is UTF-16; form definitions are read as UTF-8"},
      {"TPF0\x06TForm1",
       "Test.dfm:1: this is a binary form definition; only the text form is read"},
      {"object A: TA\nend\nend\n", "Test.dfm:3: unexpected text after the final 'end'"},
      {"object A: TA\nend\n\n// saved by hand\n",
       "Test.dfm:4: unexpected text after the final 'end'"},
      {"object A: TA\nend\nobject B: TB\nend\n",
       "Test.dfm:3: unexpected text after the final 'end'"},
      // Headers.
      {"object\nend\n", "Test.dfm:1: expected a class name after 'object'"},
      {"object Form1:\n  Left = 1\nend\n",
       "Test.dfm:1: expected a class name after 'object Form1:'"},
      {"object Form1 TForm1\nend\n",
       "Test.dfm:1: expected ':' or the end of the line after 'object Form1', found 'TForm1'"},
      {"object Form1: TForm1 Left = 1\nend\n",
       "Test.dfm:1: expected the end of the line after 'object Form1: TForm1', found 'Left'"},
      {"object A.B: TA\nend\n", "Test.dfm:1: the object name 'A.B' may not contain dots"},
      {"object A: TA [x]\nend\n",
       "Test.dfm:1: expected a child position (0 to 65535) after 'object A: TA [', found 'x'"},
      {"object A: TA [1\nend\n", "Test.dfm:1: expected ']' after the child position"},
      // Structure.
      {"object Form1: TForm1\n  Left = 1\n",
       "Test.dfm:2: unexpected end of file: expected 'end' for 'object Form1: TForm1' from line 1"},
      {"object Form1: TForm1\n  object TB\n    Left = 1\nend\n\n",
       "Test.dfm:4: unexpected end of file: expected 'end' for 'object Form1: TForm1' from line 1"},
      {"object A: TA\n  object B: TB\n  end\n  Left = 1\nend\n",
       "Test.dfm:4: property 'Left' after a child object: properties come before the children"},
      {"object A: TA\n  Left = 1\n  )\nend\n",
       "Test.dfm:3: expected a property name, 'object' or 'end', found ')'"},
      {"object A: TA\n  Left 483\nend\n",
       "Test.dfm:2: expected '=' after property name 'Left', found '483'"},
      {"object A: TA\n  Left\n  Top = 1\nend\n",
       "Test.dfm:2: expected '=' after property name 'Left'"},
      {"object A: TA\n  Left =\n  Top = 1\nend\n",
       "Test.dfm:2: expected a value after 'Left =' on the same line"},
      {"object A: TA\n  Left = end\n", "Test.dfm:2: expected a value after 'Left =', found 'end'"},
      {Value("="), "Test.dfm:2: expected a value after 'P =', found '='"},
      {"object A: TA\n  Font. = 1\nend\n", "Test.dfm:2: expected a name after 'Font.'"},
      {Value("@"), "Test.dfm:2: unexpected character '@'"},
      {Value("1\x01"), "Test.dfm:2: unexpected character byte 0x01"},
      {"object A: TA\n  Capti\xC3\xB3n = 1\nend\n",
       "Test.dfm:2: unexpected byte 0xC3 outside a string (names are ASCII)"},
      // Numbers.
      {Value("12abc"), "Test.dfm:2: bad number '12abc'"},
      {Value("1."), "Test.dfm:2: bad number '1.'"},
      {Value("1.5.3"), "Test.dfm:2: bad number '1.5.3'"},
      {Value("1e"), "Test.dfm:2: bad number '1e'"},
      {Value("1e+"), "Test.dfm:2: bad number '1e+'"},
      {Value("$"), "Test.dfm:2: bad number '$'"},
      {Value("$1G"), "Test.dfm:2: bad number '$1G'"},
      {Value("-x"), "Test.dfm:2: bad number '-x'"},
      {Value("- 5"), "Test.dfm:2: bad number '-'"},
      {Value("-$10"), "Test.dfm:2: bad number '-'"},
      {Value("9223372036854775808"),
       "Test.dfm:2: integer '9223372036854775808' is out of the 64-bit range"},
      {Value("-9223372036854775809"),
       "Test.dfm:2: integer '-9223372036854775809' is out of the 64-bit range"},
      {Value("$10000000000000000"),
       "Test.dfm:2: integer '$10000000000000000' is out of the 64-bit range"},
      {Value("1e999"), "Test.dfm:2: number '1e999' is out of the floating-point range"},
      // Strings.
      {"object Form1: TForm1\n  Caption = 'Pelkarosh\nend\n",
       "Test.dfm:2: unterminated string: expected a closing quote before the end of the line"},
      {Value("'It''s"),
       "Test.dfm:2: unterminated string: expected a closing quote before the end of the line"},
      {"object A: TA\n  P = 'a' +\n", "Test.dfm:2: expected a string after '+', found end of file"},
      {"object A: TA\n  P = 'a' +\n    Top = 1\nend\n",
       "Test.dfm:3: expected a string after '+', found 'Top'"},
      {Value("'caf\xC3('"), "Test.dfm:2: invalid UTF-8 in a string (byte 0xC3)"},
      {Value("'\xC0\xAF'"), "Test.dfm:2: invalid UTF-8 in a string (byte 0xC0)"},
      {Value("'\xED\xA0\x80'"), "Test.dfm:2: invalid UTF-8 in a string (byte 0xED)"},
      {Value("'\x80'"), "Test.dfm:2: invalid UTF-8 in a string (byte 0x80)"},
      {Value("'\xF4\x90\x80\x80'"), "Test.dfm:2: invalid UTF-8 in a string (byte 0xF4)"},
      {Value("'\xE2\x82'"), "Test.dfm:2: invalid UTF-8 in a string (byte 0xE2)"},
      {Value("#"), "Test.dfm:2: bad character code '#': expected digits after '#'"},
      {Value("#x"), "Test.dfm:2: bad character code '#x': expected digits after '#'"},
      {Value("#$"), "Test.dfm:2: bad character code '#$': expected hex digits after '#$'"},
      {Value("#12ab"), "Test.dfm:2: bad character code '#12ab'"},
      {Value("#1114112"),
       "Test.dfm:2: character code '#1114112' is past the last Unicode code point"},
      {Value("#99999999999999999999"),
       "Test.dfm:2: character code '#99999999999999999999' is past the last Unicode code point"},
      {Value("#55357'x'"), "Test.dfm:2: character code '#55357' is a lone UTF-16 high surrogate"},
      {Value("#55357#55357"),
       "Test.dfm:2: character code '#55357' is a lone UTF-16 high surrogate"},
      {Value("#55357#65"), "Test.dfm:2: character code '#55357' is a lone UTF-16 high surrogate"},
      {Value("#56832"), "Test.dfm:2: character code '#56832' is a lone UTF-16 low surrogate"},
      // Sets.
      {Value("[a b]"), "Test.dfm:2: expected ',' or ']' in the set, found 'b'"},
      {Value("[a,]"), "Test.dfm:2: expected a name in the set, found ']'"},
      {Value("[,a]"), "Test.dfm:2: expected a name in the set, found ','"},
      {Value("[1]"), "Test.dfm:2: expected a name in the set, found '1'"},
      {"object A: TA\n  P = [a,\n\n",
       "Test.dfm:2: unexpected end of file: expected ']' for the set from line 2"},
      {"object A: TA\n  P = [a\n",
       "Test.dfm:2: unexpected end of file: expected ']' for the set from line 2"},
      // Lists.
      {"object A: TA\n  P = (\n    'a'\n",
       "Test.dfm:3: unexpected end of file: expected ')' for the list from line 2"},
      {"object A: TA\n  P = (\n    'a'\n    ]\n  )\nend\n",
       "Test.dfm:4: expected a value or ')' in the list from line 2, found ']'"},
      {"object A: TA\n  P = (\n    end\n  )\nend\n",
       "Test.dfm:3: expected a value or ')' in the list from line 2, found 'end'"},
      // Collections.
      {Value("< Width = 1 >"),
       "Test.dfm:2: expected 'item' or '>' in the collection, found 'Width'"},
      {"object A: TA\n  P = <\n    item\n      Width = 1\n",
       "Test.dfm:4: unexpected end of file: expected 'end' for the item from line 3"},
      {"object A: TA\n  P = <\n    item\n    end\n",
       "Test.dfm:4: unexpected end of file: expected '>' for the collection from line 2"},
      {"object A: TA\n  P = <\n    item\n      object B: TB\n      end\n    end>\nend\n",
       "Test.dfm:4: expected a property name or 'end' in the collection item, found 'object'"},
      {"object A: TA\n  P = <\n    item\n      Width 1\n    end>\nend\n",
       "Test.dfm:4: expected '=' after property name 'Width', found '1'"},
      {Value("<item [0] end>"), "Test.dfm:2: an order '[n]' after 'item' is not supported"},
      // Binary data.
      {"object A: TA\n  P = {\n    0A0\n  }\nend\n",
       "Test.dfm:2: odd number of hex digits in the binary data"},
      {"object A: TA\n  P = {\n    0A 0G\n  }\nend\n",
       "Test.dfm:3: unexpected 'G' in the binary data from line 2: expected hex digits or '}'"},
      {"object A: TA\n  P = {\n    0A0B\n\n",
       "Test.dfm:3: unexpected end of file: expected '}' for the binary data from line 2"},
      {"object A: TA\n  P = {\n",
       "Test.dfm:2: unexpected end of file: expected '}' for the binary data from line 2"},
  };
  // The input goes into the failure text, so a wrong message shows which case produced it.
  for (const Case& C : Cases)
    EXPECT_EQ(ReadError(C.Text), C.Message) << "input: " << C.Text;
}

namespace {

// Builds Levels headers followed by Levels 'end' lines, so the header at depth k sits on line k
// and the first header past the cap is on line DfmMaxNesting + 1.
std::string NestedObjects(int Levels) {
  std::string Text;
  for (int I = 0; I < Levels; ++I)
    Text += "object O: T\n";
  for (int I = 0; I < Levels; ++I)
    Text += "end\n";
  return Text;
}

std::string Repeat(std::string_view Part, int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I)
    Text += Part;
  return Text;
}

} // namespace

TEST(FormDefinition, NestingIsCappedWithAClearError) {
  // The deepest text that reads is walked down its first children to count the levels, the root
  // counting as one.
  const TDfmObject Deepest = Parse(NestedObjects(DfmMaxNesting));
  int Levels = 1;
  for (const TDfmObject* O = &Deepest; !O->Children.empty(); O = &O->Children[0])
    ++Levels;
  EXPECT_EQ(Levels, DfmMaxNesting);

  const std::string TooDeep = "nest deeper than " + std::to_string(DfmMaxNesting) + " levels";
  EXPECT_EQ(ReadError(NestedObjects(DfmMaxNesting + 1)),
            "Test.dfm:257: objects, lists and collections " + TooDeep);
  EXPECT_EQ(ReadError(NestedObjects(100000)),
            "Test.dfm:257: objects, lists and collections " + TooDeep);
  // The form itself is the first level, so a list in it may nest one level less.
  const std::string Form = "object A: TA\n  P = ";
  // The form is the first level, so DfmMaxNesting - 1 parentheses are the deepest list that reads,
  // and one more fails.
  EXPECT_EQ(ReadValue(Repeat("(", DfmMaxNesting - 1) + Repeat(")", DfmMaxNesting - 1)).Kind,
            TKind::List);
  EXPECT_EQ(ReadError(Form + Repeat("(", DfmMaxNesting) + Repeat(")", DfmMaxNesting) + "\nend\n"),
            "Test.dfm:2: objects, lists and collections " + TooDeep);
  EXPECT_EQ(ReadError(Form + Repeat("(", 100000)),
            "Test.dfm:2: objects, lists and collections " + TooDeep);
  // Each collection item's property value opens another collection, so collections and the items
  // in them count against the same cap as lists and objects.
  EXPECT_EQ(ReadError(Form + Repeat("<item P = ", 100000)),
            "Test.dfm:2: objects, lists and collections " + TooDeep);
}

// Every prefix and every one-byte change of a valid form either reads or raises EReadError naming
// a line of the text: nothing else escapes, nothing hangs, and a cut-off form never reads.
TEST(FormDefinition, DamagedInputRaisesAReadErrorNamingALine) {
  const std::string& Good = ExampleForm;
  // A read counts as wrong only when MustFail is set. An error must begin "Test.dfm:", and the
  // number after those 9 characters must lie between 1 and the text's line count, one more than
  // its newlines, so a message that points past the text fails.
  auto Check = [](const std::string& Text, bool MustFail) {
    const int LineCount = 1 + static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
    try {
      Parse(Text);
      EXPECT_FALSE(MustFail) << "read a damaged form:\n" << Text;
    } catch (const EReadError& E) {
      const std::string Message = E.Message();
      ASSERT_EQ(Message.rfind("Test.dfm:", 0), 0u) << Message;
      const int Line = std::atoi(Message.c_str() + 9);
      EXPECT_GE(Line, 1) << Message;
      EXPECT_LE(Line, LineCount) << Message;
    }
  };
  // FinalEnd is the index just past the last 'end'. Every shorter prefix cuts into the form and
  // must fail, while the prefix of exactly that length, which lacks only the final newline, may
  // read.
  const std::size_t FinalEnd = Good.rfind("end") + 3;
  for (std::size_t Length = 0; Length < Good.size(); ++Length)
    Check(Good.substr(0, Length), Length < FinalEnd);
  // Characters that start or end each kind of value, the separators, a line break, a NUL, a byte
  // that is never valid UTF-8, a letter and a digit. Each is put at every position; some changes
  // still make a valid form, so the check only requires that a read error, if one comes, is an
  // EReadError naming a line of the text.
  const char Damage[] = {'\'', '#', '$', '{', '}', '(',  ')',  '<',    '>', '[',
                         ']',  '=', '+', '-', '.', '\n', '\0', '\xFF', 'x', '1'};
  for (std::size_t Pos = 0; Pos < Good.size(); ++Pos)
    for (char C : Damage) {
      std::string Text = Good;
      Text[Pos] = C;
      Check(Text, false);
    }
}
