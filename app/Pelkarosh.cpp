#include "a11y/AccessibilityBridge.h"
#include "app/Registry.h"
#include "app/Unit1.h"
#include "ui/Application.h"

int main() {
  RegisterProgram();
  Application->Initialize();
  // Screen readers are looked for after the first frame, and only where one may listen.
  TAccessibilityBridge Accessibility(*Application);
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
