#pragma once
#include "ui/Form.h"
#include "xpbutton/XPButton.h"

// The program's main window: two XP buttons, laid out by the form definition Unit1.dfm.
class TForm1 : public TForm {
public:
  explicit TForm1(TComponent* AOwner);

  TXPButton* XPButton1 = nullptr;
  TXPButton* XPButton2 = nullptr;
};

extern TForm1* Form1;
