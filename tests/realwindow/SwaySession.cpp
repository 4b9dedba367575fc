/*
 * Starts a headless sway compositor of its own in a fresh runtime folder. It waits until both its
 * Wayland socket and its IPC socket exist and swaymsg gets an answer, and it stops the compositor
 * and removes the folder on destruction. Every helper tool (swaymsg, grim, wtype, the virtual
 * pointer and the python window lister) is started through Spawn, which adds the session's
 * environment so the tool reaches this compositor and not any outer one. Windows parses the
 * lister's lines, and FindWindow polls it until a window shows up.
 */
#include "realwindow/SwaySession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "graphics/PngFile.h"
#include "realwindow/RuntimeFolder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The first entry of Folder whose name starts with Prefix and ends with Suffix ("" when none).
std::string EntryStartingWith(const std::string& Folder, const std::string& Prefix,
                              const std::string& Suffix = "") {
  std::error_code Error;
  // The error_code overload yields no entries for an unreadable folder instead of throwing.
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
    const std::string Name = Entry.path().filename().string();
    // rfind at 0 tests the prefix; the size check keeps compare's start from underflowing; only
    // sockets count, so a lock file with the same prefix is skipped. "sway-ipc.1000.42.sock"
    // matches the IPC search.
    if (Name.rfind(Prefix, 0) == 0 && Name.size() >= Suffix.size() &&
        Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0 &&
        Entry.is_socket(Error))
      return Name;
  }
  return "";
}

// One field of the line sway-window.py prints: "name=value" words.
std::string Field(const std::string& Line, const std::string& Name) {
  std::istringstream Words(Line);
  std::string Word;
  while (Words >> Word)
    if (Word.rfind(Name + "=", 0) == 0)
      return Word.substr(Name.size() + 1);
  return "";
}

} // namespace

bool TSwaySession::Available() {
  // Every one of the four tools must be on the path, or the session cannot start.
  return ProgramOnPath("sway") && ProgramOnPath("swaymsg") && ProgramOnPath("grim") &&
         ProgramOnPath("wtype");
}

TSwaySession::TSwaySession(int Scale) : FScale(Scale) {
  if (!Available())
    throw std::runtime_error("sway, grim or wtype is not installed");
  FRuntimeDir = MakeRuntimeFolder("pelkarosh-sway");
  const std::string Config = FRuntimeDir + "/config";
  // The config sets a single 1280x1024 output at the requested scale, turns off Xwayland so only
  // Wayland clients appear, and stops focus from following the pointer.
  std::ofstream(Config) << "output HEADLESS-1 resolution 1280x1024 scale " << Scale << "\n"
                        << "xwayland disable\n"
                        << "focus_follows_mouse no\n";
  std::vector<std::string> Argv = {"sway", "-c", Config};
  // As root, sway is run in a user namespace mapped to uid and gid 1000.
  if (geteuid() == 0)
    Argv.insert(Argv.begin(), {"unshare", "--user", "--map-user=1000", "--map-group=1000"});
  // The outer session's DISPLAY, WAYLAND_DISPLAY and SWAYSOCK are removed, and sway uses the
  // headless backend with the pixman renderer and no input devices.
  FCompositor =
      std::make_unique<TChildProcess>(Argv, TEnvironmentEdits{{"XDG_RUNTIME_DIR", FRuntimeDir},
                                                              {"WLR_BACKENDS", "headless"},
                                                              {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                              {"WLR_RENDERER", "pixman"},
                                                              {"DISPLAY", std::nullopt},
                                                              {"WAYLAND_DISPLAY", std::nullopt},
                                                              {"SWAYSOCK", std::nullopt}});
  const auto Deadline = Clock::now() + 20s;
  // Checks every 20 ms. If sway exits or 20 s pass, its output is taken before the process is
  // dropped, and the folder is removed here because the destructor does not run for a constructor
  // that throws.
  while (FSocket.empty() || FIpcSocket.empty()) {
    if (!FCompositor->Running() || Clock::now() > Deadline) {
      const std::string Output = FCompositor->ErrorOutput();
      FCompositor.reset();
      std::filesystem::remove_all(FRuntimeDir);
      throw std::runtime_error("sway did not start; its output:\n" + Output);
    }
    std::this_thread::sleep_for(20ms);
    FSocket = EntryStartingWith(FRuntimeDir, "wayland-");
    const std::string Ipc = EntryStartingWith(FRuntimeDir, "sway-ipc.", ".sock");
    // The IPC socket is kept as a full path, while FSocket holds only the name that
    // WAYLAND_DISPLAY expects relative to XDG_RUNTIME_DIR.
    FIpcSocket = Ipc.empty() ? "" : FRuntimeDir + "/" + Ipc;
  }
  // The IPC socket exists a moment before sway answers on it.
  for (;;) {
    // The retries share the same 20 s deadline as the socket wait.
    try {
      SwayMsg({"-t", "get_version"});
      break;
    } catch (const std::runtime_error&) {
      if (Clock::now() > Deadline)
        throw;
      std::this_thread::sleep_for(20ms);
    }
  }
}

TSwaySession::~TSwaySession() {
  // The virtual pointer is stopped first, while its compositor is still there.
  FPointer.reset();
  if (FCompositor && FCompositor->Running()) {
    // SIGTERM gives sway up to 5 s to exit before the process object is dropped.
    FCompositor->Signal(SIGTERM);
    FCompositor->Wait(5s);
  }
  FCompositor.reset();
  std::error_code Error;
  std::filesystem::remove_all(FRuntimeDir, Error);
}

pid_t TSwaySession::CompositorPid() const {
  return FCompositor->Pid();
}

void TSwaySession::KillCompositor() {
  FCompositor->Signal(SIGKILL);
  FCompositor->Wait(5s);
}

TEnvironmentEdits TSwaySession::Environment() const {
  return {{"XDG_RUNTIME_DIR", FRuntimeDir},
          {"WAYLAND_DISPLAY", FSocket},
          {"SWAYSOCK", FIpcSocket},
          {"DISPLAY", std::nullopt},
          {"PELKAROSH_BACKEND", std::nullopt}};
}

std::unique_ptr<TChildProcess> TSwaySession::Spawn(const std::vector<std::string>& Argv,
                                                   TEnvironmentEdits Edits) {
  TEnvironmentEdits All = Environment();
  // The caller's edits come after the session's own.
  All.insert(All.end(), Edits.begin(), Edits.end());
  return std::make_unique<TChildProcess>(Argv, All);
}

void TSwaySession::Run(const std::vector<std::string>& Argv, const char* What) {
  auto Tool = Spawn(Argv);
  const auto Code = Tool->Wait(20s);
  // Wait returns an empty optional on timeout, which also differs from 0, so a tool still running
  // after 20 s counts as failed.
  if (Code != 0)
    throw std::runtime_error(std::string(What) + " failed: " + Tool->ErrorOutput());
}

std::string TSwaySession::SwayMsg(const std::vector<std::string>& Args) {
  std::vector<std::string> Argv = {"swaymsg"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  auto Tool = Spawn(Argv);
  std::string Output;
  // Reads until ReadLine gives nothing, meaning end of output or 10 s of silence; the output read
  // is added to the error text on failure.
  while (auto Line = Tool->ReadLine(10s))
    Output += *Line + "\n";
  if (Tool->Wait(10s) != 0)
    throw std::runtime_error("swaymsg failed: " + Tool->ErrorOutput() + Output);
  return Output;
}

std::vector<TSwayWindow> TSwaySession::Windows(pid_t Pid) {
  auto Tool = Spawn({"python3", PELKAROSH_SWAY_WINDOW, std::to_string(Pid)});
  std::vector<TSwayWindow> Found;
  // Each non-empty line is one window; a missing number field makes std::stoi throw
  // std::invalid_argument.
  while (const auto Line = Tool->ReadLine(10s)) {
    if (Line->empty())
      continue;
    TSwayWindow W;
    W.AppId = Field(*Line, "app_id");
    W.Title = Field(*Line, "name");
    W.Client = Bounds(std::stoi(Field(*Line, "x")), std::stoi(Field(*Line, "y")),
                      std::stoi(Field(*Line, "width")), std::stoi(Field(*Line, "height")));
    W.Floating = Field(*Line, "floating") == "1";
    W.Focused = Field(*Line, "focused") == "1";
    Found.push_back(W);
  }
  Tool->Wait(10s);
  return Found;
}

std::optional<TSwayWindow> TSwaySession::FindWindow(pid_t Pid, std::chrono::milliseconds Timeout) {
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    // Only the first window found is returned. The list is fetched at least once, even with a zero
    // Timeout, and then every 50 ms.
    if (const auto Found = Windows(Pid); !Found.empty())
      return Found.front();
    if (Clock::now() > Deadline)
      return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

TBitmap TSwaySession::Grab(const TRect& R) {
  const std::string Path = FRuntimeDir + "/grab.png";
  // grim takes the region as "x,y wxh": a rectangle at 10,20 that is 300 by 200 gives "10,20
  // 300x200". Each grab overwrites the same grab.png.
  Run({"grim", "-g",
       std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) +
           "x" + std::to_string(R.Height()),
       Path},
      "grim");
  return LoadPngBitmap(Path);
}

void TSwaySession::AddPointer() {
  // At most one virtual pointer process runs; a second call does nothing.
  if (FPointer)
    return;
  FPointer = Spawn({PELKAROSH_VIRTUAL_POINTER});
  if (FPointer->WaitForLine("ready", 10s) != "ready")
    throw std::runtime_error("the virtual pointer did not start: " + FPointer->ErrorOutput());
}

void TSwaySession::MovePointer(int X, int Y) {
  // This moves the pointer to an absolute position through the seat, while MovePointerBy moves it
  // relative to where it is through the virtual pointer tool.
  SwayMsg({"seat", "seat0", "cursor", "set", std::to_string(X), std::to_string(Y)});
}

void TSwaySession::MovePointerBy(int DX, int DY) {
  Run({PELKAROSH_VIRTUAL_POINTER, "move", std::to_string(DX), std::to_string(DY)},
      "VirtualPointer move");
}

void TSwaySession::PressButton(const std::string& Button) {
  SwayMsg({"seat", "seat0", "cursor", "press", Button});
}

void TSwaySession::ReleaseButton(const std::string& Button) {
  SwayMsg({"seat", "seat0", "cursor", "release", Button});
}

void TSwaySession::Type(const std::vector<std::string>& Args) {
  std::vector<std::string> Argv = {"wtype", "-s", "50"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  Run(Argv, "wtype");
}
