#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "backend/CreateBackend.h"

namespace {

// Sets an environment variable (nullopt: unsets it) and puts the old value back.
class TScopedVariable {
public:
  TScopedVariable(const char* Name, std::optional<std::string> Value) : FName(Name) {
    if (const char* Old = std::getenv(Name))
      FOld = Old;
    Set(Value);
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;
  ~TScopedVariable() { Set(FOld); }

private:
  void Set(const std::optional<std::string>& Value) {
    if (Value)
      setenv(FName, Value->c_str(), 1);
    else
      unsetenv(FName);
  }
  const char* FName;
  std::optional<std::string> FOld;
};

} // namespace

// Without a window system to reach, the one line says what was looked for; an empty variable
// counts as unset, and a Wayland session without Xwayland is told what it lacks.
TEST(CreateBackend, WithoutADisplayTheMessageSaysWhatWasTried) {
  struct Case {
    std::optional<std::string> Display;
    std::optional<std::string> Wayland;
    std::string Message;
  };
  const Case Cases[] = {
      {std::nullopt, std::nullopt, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"", "", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {std::nullopt, "wayland-7",
       "cannot open X display: DISPLAY is not set (WAYLAND_DISPLAY \"wayland-7\" needs Xwayland)"},
      {"", "wayland-0",
       "cannot open X display: DISPLAY is not set (WAYLAND_DISPLAY \"wayland-0\" needs Xwayland)"},
      // DISPLAY wins over WAYLAND_DISPLAY: the X server it names is the one tried.
      {":64999", "wayland-7", "cannot open X display \":64999\""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("DISPLAY=" + C.Display.value_or("(unset)") +
                 " WAYLAND_DISPLAY=" + C.Wayland.value_or("(unset)"));
    TScopedVariable Display("DISPLAY", C.Display);
    TScopedVariable Wayland("WAYLAND_DISPLAY", C.Wayland);
    try {
      CreateBackend();
      ADD_FAILURE() << "a backend was created";
    } catch (const EBackendUnavailable& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
}
