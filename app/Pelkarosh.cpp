#include "app/Unit1.h"
#include "ui/Application.h"

int main() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
