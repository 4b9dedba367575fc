#include "a11y/AccessibilityBridge.h"
#include "app/Registry.h"
#include "app/Unit1.h"
#include "system/TerminateSignals.h"
#include "ui/Application.h"

namespace {

// The session may ask the program to end from its first instant (a log-out just after a
// launch): the termination signals are caught by the program's first constructor, before the
// others and long before the window system starts, which then takes what arrived meanwhile.
// (Priority 101 is the first that programs may use; only the shared libraries' constructors run
// before it.)
[[gnu::constructor(101)]] void CatchTerminateSignalsAtStart() {
  CatchTerminateSignals(); // without a pipe the window system tries again, and says why
}

} // namespace

int main() {
  RegisterProgram();
  Application->Initialize();
  // Screen readers are looked for after the first frame, and only where one may listen.
  TAccessibilityBridge Accessibility(*Application);
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
