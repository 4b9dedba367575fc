#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Rect.h"
#include "support/ChildProcess.h"

// A window in sway's tree, as `swaymsg -t get_tree` tells it.
struct TSwayWindow {
  std::string AppId;
  std::string Title;
  TRect Client; // the surface's place on the output, in logical (design) pixels
  bool Floating = false;
  bool Focused = false;
};

// A private headless sway session for one real-window test on Wayland: its own runtime folder
// (mode 0700), one output of 1280 x 1024 logical pixels at a scale, no Xwayland, no input device
// but those a test adds. sway refuses to run as root, so from root it runs in a user namespace of
// its own (unshare --user --map-user=1000). Programs started through Spawn reach only this
// session: WAYLAND_DISPLAY and XDG_RUNTIME_DIR are the session's, DISPLAY is unset. Everything
// started is stopped by the destructor.
class TSwaySession {
public:
  // Starts sway and waits until its socket and its IPC answer; raises std::runtime_error with
  // sway's output when it does not start.
  explicit TSwaySession(int Scale = 1);
  TSwaySession(const TSwaySession&) = delete;
  TSwaySession& operator=(const TSwaySession&) = delete;
  ~TSwaySession();

  // Whether sway, grim and wtype are installed (the suite is skipped otherwise).
  static bool Available();

  const std::string& Socket() const { return FSocket; }
  const std::string& RuntimeDir() const { return FRuntimeDir; }
  pid_t CompositorPid() const;
  // Ends the compositor at once (SIGKILL), as a crash would.
  void KillCompositor();

  std::unique_ptr<TChildProcess> Spawn(const std::vector<std::string>& Argv,
                                       TEnvironmentEdits Edits = {});
  // Runs swaymsg with Args; returns its standard output, raises std::runtime_error when it fails.
  std::string SwayMsg(const std::vector<std::string>& Args);
  // The window of process Pid, once it is in the tree (up to Timeout); nothing after.
  std::optional<TSwayWindow>
  FindWindow(pid_t Pid, std::chrono::milliseconds Timeout = std::chrono::seconds(10));
  // Every window of process Pid now, in the tree's order.
  std::vector<TSwayWindow> Windows(pid_t Pid);
  // The output's pixels of R (logical pixels), at the output's scale: R's size times the scale.
  // The compositor's cursor is in the picture where the pointer is.
  TBitmap Grab(const TRect& R);

  // Gives the seat a pointer (a virtual pointer device that lives as long as the session).
  void AddPointer();
  // Moves the pointer to (X, Y) of the output, in logical pixels; presses and releases a button
  // there (sway's names: button1 the left one, button3 the right one).
  void MovePointer(int X, int Y);
  // Moves the pointer by DX, DY as a mouse does (the compositor's pointer motion, which a held
  // button's grab follows, unlike MovePointer's warp).
  void MovePointerBy(int DX, int DY);
  void PressButton(const std::string& Button = "button1");
  void ReleaseButton(const std::string& Button = "button1");
  // Runs wtype with Args, with a pause of 50 ms between its keys (without it keys get lost).
  void Type(const std::vector<std::string>& Args);

private:
  void Run(const std::vector<std::string>& Argv, const char* What);
  TEnvironmentEdits Environment() const;

  std::string FRuntimeDir;
  std::string FSocket;
  std::string FIpcSocket;
  std::unique_ptr<TChildProcess> FCompositor;
  std::unique_ptr<TChildProcess> FPointer;
  int FScale = 1;
};
