#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A folder of the test's own for XDG_RUNTIME_DIR, removed with it.
class TRuntimeFolder {
public:
  TRuntimeFolder() {
    char Template[] = "/tmp/pelkarosh-runtime-XXXXXX";
    FPath = mkdtemp(Template);
  }
  TRuntimeFolder(const TRuntimeFolder&) = delete;
  TRuntimeFolder& operator=(const TRuntimeFolder&) = delete;
  ~TRuntimeFolder() {
    if (FSocket >= 0)
      close(FSocket);
    std::filesystem::remove_all(FPath);
  }
  const std::string& Path() const { return FPath; }
  // A socket named wayland-0 that nobody listens on: a compositor that has gone.
  void AddDeadSocket() {
    FSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s/wayland-0", FPath.c_str());
    ASSERT_EQ(bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  }

private:
  std::string FPath;
  int FSocket = -1;
};

// Without a window system to reach, the one line says what was tried: an empty variable counts
// as unset; a Wayland socket (WAYLAND_DISPLAY, or wayland-0 in XDG_RUNTIME_DIR) is tried before
// DISPLAY, and both failures are told; PELKAROSH_BACKEND names the one backend tried.
TEST(CreateBackend, WithoutADisplayTheMessageSaysWhatWasTried) {
  TRuntimeFolder Empty;
  TRuntimeFolder WithDeadSocket;
  WithDeadSocket.AddDeadSocket();
  struct Case {
    std::optional<std::string> Display;
    std::optional<std::string> Wayland;
    std::optional<std::string> Runtime;
    std::optional<std::string> Choice;
    std::string Message;
  };
  const std::string NoCompositor =
      "cannot connect to the Wayland compositor \"wayland-7\" (No such file or directory)";
  const Case Cases[] = {
      {std::nullopt, std::nullopt, Empty.Path(), std::nullopt,
       "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"", "", Empty.Path(), "", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {std::nullopt, "wayland-7", Empty.Path(), std::nullopt,
       NoCompositor + ", and DISPLAY is not set"},
      {std::nullopt, "wayland-7", std::nullopt, std::nullopt,
       "cannot connect to the Wayland compositor \"wayland-7\": XDG_RUNTIME_DIR is not set, and "
       "DISPLAY is not set"},
      {std::nullopt, std::nullopt, WithDeadSocket.Path(), std::nullopt,
       "cannot connect to the Wayland compositor \"wayland-0\" (Connection refused), and DISPLAY "
       "is not set"},
      // Wayland first, then the X server DISPLAY names.
      {":64999", "wayland-7", Empty.Path(), std::nullopt,
       NoCompositor + "; cannot open X display \":64999\""},
      {":64999", std::nullopt, Empty.Path(), std::nullopt, "cannot open X display \":64999\""},
      // The one that is asked for, and nothing else.
      {":64999", "wayland-7", Empty.Path(), "x11", "cannot open X display \":64999\""},
      {":64999", "wayland-7", Empty.Path(), "wayland", NoCompositor},
      {std::nullopt, "wayland-7", Empty.Path(), "x11", "cannot open X display: DISPLAY is not set"},
      {":64999", "wayland-7", Empty.Path(), "gtk",
       "PELKAROSH_BACKEND is \"gtk\": it names wayland or x11"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("DISPLAY=" + C.Display.value_or("(unset)") +
                 " WAYLAND_DISPLAY=" + C.Wayland.value_or("(unset)") +
                 " XDG_RUNTIME_DIR=" + C.Runtime.value_or("(unset)") +
                 " PELKAROSH_BACKEND=" + C.Choice.value_or("(unset)"));
    TScopedVariable Display("DISPLAY", C.Display);
    TScopedVariable Wayland("WAYLAND_DISPLAY", C.Wayland);
    TScopedVariable Socket("WAYLAND_SOCKET", std::nullopt);
    TScopedVariable Runtime("XDG_RUNTIME_DIR", C.Runtime);
    TScopedVariable Choice("PELKAROSH_BACKEND", C.Choice);
    try {
      CreateBackend();
      ADD_FAILURE() << "a backend was created";
    } catch (const EBackendUnavailable& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
}
