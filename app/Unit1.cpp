/*
 * Publishes both button fields by name, then builds the form from Unit1.dfm.
 */
#include "app/Unit1.h"

#include "app/Unit1Dfm.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  Publish("XPButton1", XPButton1);
  Publish("XPButton2", XPButton2);
  LoadDefinition(Unit1Dfm, "Unit1.dfm", "TForm1");
}
