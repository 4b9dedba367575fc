#pragma once
#include <string>

class TApplication;

// Shows the platform's modal error box: an error icon, the text, and an OK button that Enter,
// Escape, Space and the close box all dismiss. The box belongs to App and is centred on its main
// form. Returns when it is dismissed.
void ShowErrorBox(TApplication& App, const std::string& Caption, const std::string& Text);
