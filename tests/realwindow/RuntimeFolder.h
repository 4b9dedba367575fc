#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// A new folder /tmp/<Prefix>-XXXXXX of mode 0700, as XDG_RUNTIME_DIR must be, for a private
// compositor session; raises std::runtime_error when it cannot be made.
inline std::string MakeRuntimeFolder(const std::string& Prefix) {
  std::string Template = "/tmp/" + Prefix + "-XXXXXX";
  if (!mkdtemp(Template.data()))
    throw std::runtime_error("cannot make the session's runtime folder");
  chmod(Template.c_str(), 0700);
  return Template;
}
