/*
 * Registers the XPButton component, then DrawMainIcon as the main icon's drawer.
 */
#include "app/Registry.h"

#include "app/MainIcon.h"
#include "ui/Application.h"
#include "xpbutton/XPButton.h"

void RegisterProgram() {
  RegisterXPButton();
  RegisterMainIcon(DrawMainIcon);
}
