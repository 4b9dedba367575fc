#include "app/Registry.h"
#include "app/Unit1.h"
#include "ui/Application.h"

int main() {
  RegisterProgram();
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
