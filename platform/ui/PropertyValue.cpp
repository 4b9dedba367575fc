/*
 * Builds the EReadError message for an identifier that names no member of an enumeration.
 */
#include "ui/PropertyValue.h"

#include "system/SysUtils.h"

void TPropertyValue::RaiseInvalid(const char* What, const std::string& Ident) {
  throw EReadError("invalid " + std::string(What) + " '" + Ident + "'");
}
