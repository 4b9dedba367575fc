#pragma once
#include <string>

// Shows the platform's modal error box: an error icon, the text, and an OK button that Enter,
// Escape, Space and the close box all dismiss. Returns when it is dismissed.
void ShowErrorBox(const std::string& Caption, const std::string& Text);
