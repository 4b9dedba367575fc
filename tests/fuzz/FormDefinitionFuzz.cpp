// Form definitions: any text read into a form with two published button fields, as the program
// reads its main window (of class TForm1). A definition either loads, every published field then
// naming a button of the form or nothing, or raises EReadError and leaves every published field
// null.
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "backend/headless/HeadlessBackend.h"
#include "system/SysUtils.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "xpbutton/XPButton.h"

namespace {

class TFuzzForm : public TForm {
public:
  explicit TFuzzForm(TComponent* AOwner) : TForm(AOwner) {
    Publish("XPButton1", XPButton1);
    Publish("XPButton2", XPButton2);
  }
  TXPButton* XPButton1 = nullptr;
  TXPButton* XPButton2 = nullptr;
};

// Whether Button is one of Form's own components.
bool OwnedBy(const TFuzzForm& Form, const TXPButton* Button) {
  for (int I = 0; I < Form.ComponentCount(); ++I)
    if (Form.Components(I) == Button)
      return true;
  return false;
}

TApplication& App() {
  static TApplication* const Instance = [] {
    RegisterXPButton();
    return new TApplication(std::make_unique<THeadlessBackend>());
  }();
  return *Instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(FuzzText(Data, Size));
  // Freed here before the next input, which its owner allows.
  const std::unique_ptr<TFuzzForm> Form(new TFuzzForm(&App()));
  try {
    Form->LoadDefinition(Text, "fuzz.dfm", "TForm1");
  } catch (const EReadError& E) {
    FuzzCheck(std::string(E.what()).rfind("fuzz.dfm", 0) == 0, "a read error names the definition");
    FuzzCheck(Form->XPButton1 == nullptr && Form->XPButton2 == nullptr,
              "a failed load leaves every published field null");
    return 0;
  }
  for (const TXPButton* Button : {Form->XPButton1, Form->XPButton2})
    FuzzCheck(!Button || OwnedBy(*Form, Button), "a published field names a button of the form");
  return 0;
}
