#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Rect.h"
#include "support/ChildProcess.h"

// An X window id as the session names it (0 is none).
using TXWindow = unsigned long;

// A window property read back: its type's name, its format (8, 16 or 32) and its items
// (bytes for format 8, numbers otherwise); Exists is false for a window without it.
struct TXProperty {
  bool Exists = false;
  std::string Type;
  int Format = 0;
  std::string Bytes;
  std::vector<long> Items;
};

// WM_NORMAL_HINTS as the window set them.
struct TXSizeHints {
  long Flags = 0;
  int X = 0, Y = 0;
  int MinWidth = 0, MinHeight = 0;
  int MaxWidth = 0, MaxHeight = 0;
  int WinGravity = 0;
};

// A private X server for one real-window test: an Xvfb on a display number of its own choosing,
// an optional window manager, xdotool for input, and a connection of its own to look at windows
// and their pixels. The user's DISPLAY is never touched: only the children get the session's.
// Everything started is stopped by the destructor.
class TXvfbSession {
public:
  struct TOptions {
    int Width = 1280;
    int Height = 1024;
    int Depth = 24;
    // More Xvfb arguments, such as "-extension", "MIT-SHM" to run without shared memory.
    std::vector<std::string> ServerArgs;
    // A command that starts the server, such as {"unshare", "--ipc"}; it must exec it.
    std::vector<std::string> Launcher;
  };

  // Starts Xvfb and waits until it accepts connections (it says so through -displayfd);
  // raises std::runtime_error with the server's output when it does not start.
  TXvfbSession();
  explicit TXvfbSession(const TOptions& Options);
  TXvfbSession(const TXvfbSession&) = delete;
  TXvfbSession& operator=(const TXvfbSession&) = delete;
  ~TXvfbSession();

  // The session's display name (":N").
  const std::string& Display() const { return FDisplayName; }
  // The server's process id.
  pid_t ServerPid() const { return FServer; }

  // A display name that no server answers to (no socket and no lock file for it).
  static std::string UnusedDisplayName();
  // Whether a program is on PATH (to skip what needs a window manager that is not installed).
  static bool HasProgram(const std::string& Name);

  // Starts a window manager (such as {"icewm"}) and waits until it announces itself with
  // _NET_SUPPORTING_WM_CHECK; raises std::runtime_error when it does not within Timeout.
  void StartWindowManager(const std::vector<std::string>& Command,
                          std::chrono::milliseconds Timeout = std::chrono::seconds(10),
                          TEnvironmentEdits Edits = {});
  // Starts icewm with a preferences folder of the session's own (ICEWM_PRIVCFG), so that the
  // user's settings never reach it: the default theme's frame, no task bar, focus on map.
  void StartIceWm();
  // Starts openbox with its default configuration, its home and configuration folders the
  // session's own.
  void StartOpenbox();
  // Starts another window manager the same way (its default configuration, the session's own
  // folders) and waits until it manages new windows.
  void StartPrivateWindowManager(const std::vector<std::string>& Command);
  bool WindowManagerRunning();

  // Starts a program on the session's display.
  std::unique_ptr<TChildProcess> Spawn(const std::vector<std::string>& Argv,
                                       TEnvironmentEdits Edits = {});
  // Runs xdotool with Args and waits for it; raises std::runtime_error when it fails.
  void XDoTool(const std::vector<std::string>& Args);

  // The first viewable window whose WM_CLASS instance or class, WM_NAME or _NET_WM_NAME is
  // Name, at any depth below the root (a window manager puts clients in frames of its own);
  // waits for it up to Timeout and raises std::runtime_error after. With AnyMapState an
  // unmapped window counts too (a client that a window manager keeps iconified). Except is
  // passed over (a program's main window, to find its other window of the same name).
  TXWindow FindWindow(const std::string& Name,
                      std::chrono::milliseconds Timeout = std::chrono::seconds(10),
                      bool AnyMapState = false, TXWindow Except = 0);
  // Waits until the window is viewable; raises std::runtime_error after Timeout.
  void WaitForViewable(TXWindow Window,
                       std::chrono::milliseconds Timeout = std::chrono::seconds(10));
  bool Exists(TXWindow Window);
  // The children of the root made by the client that made Window, in stacking order: the
  // server gives each client its own range of identifiers (Xvfb's default of 256 clients
  // leaves 21 bits to each).
  std::vector<TXWindow> RootWindowsOfClient(TXWindow Window);

  // The window's children, bottom first, and the child of the root that holds it (a window
  // manager's frame, or the window itself).
  std::vector<TXWindow> Children(TXWindow Window);
  TXWindow TopLevel(TXWindow Window);

  // The client area in root coordinates (of any window: its inside).
  TRect ClientRect(TXWindow Window);
  // The outer frame in root coordinates: the window manager's frame around the client, or the
  // client itself without a window manager.
  TRect FrameRect(TXWindow Window);

  TXProperty Property(TXWindow Window, const std::string& Name);
  // The property once the window has it: a program may set one after its window shows (its
  // icon follows the first frame). Waits up to Timeout, then returns it as it is (not Exists).
  TXProperty PropertyOnceSet(TXWindow Window, const std::string& Name,
                             std::chrono::milliseconds Timeout = std::chrono::seconds(5));
  TXSizeHints NormalHints(TXWindow Window);
  std::string AtomName(long Atom);
  long InternAtom(const std::string& Name);
  // The window that has the keyboard focus (0 for none, FocusPointerRoot for PointerRoot).
  TXWindow FocusWindow();
  // Gives the keyboard focus to the window (0: to the root window; FocusPointerRoot: to whichever
  // window the pointer is in, as with no window manager at all).
  void SetFocus(TXWindow Window);
  static constexpr TXWindow FocusPointerRoot = 1;
  // The part of the screen a window manager gives maximised windows (_NET_WORKAREA), the whole
  // screen when it says nothing.
  TRect WorkArea();

  // The client area's pixels as they are on the screen (0x00RRGGBB).
  TBitmap Grab(TXWindow Window);
  // Part of the screen, R in root coordinates, clipped to the screen.
  TBitmap GrabScreen(const TRect& R);
  // Grabs the window until Matches accepts its pixels or Timeout passes; returns the last grab.
  template <typename TPredicate>
  TBitmap GrabUntil(TXWindow Window, TPredicate Matches,
                    std::chrono::milliseconds Timeout = std::chrono::seconds(5));

  // Maps a plain top-level window of the session's own over R (white, named "session window"),
  // which a window manager manages and activates like any other client's, and waits until it
  // is viewable; it goes with the session. Activating it takes the focus from the others.
  TXWindow OpenWindow(const TRect& R);
  // Sends WM_DELETE_WINDOW, as a window manager's close box does.
  void SendDeleteWindow(TXWindow Window);
  // Asks the window manager to close the window (_NET_CLOSE_WINDOW to the root), as a task bar
  // or pager does; the window manager then sends the client WM_DELETE_WINDOW.
  void RequestCloseWindow(TXWindow Window);
  // Asks the window manager to add or remove one or two states of the window, such as
  // "_NET_WM_STATE_MAXIMIZED_VERT" (_NET_WM_STATE to the root), as a task bar or pager does.
  void RequestState(TXWindow Window, bool Add, const std::vector<std::string>& States);
  // Destroys the window from this connection, as `xdotool windowclose` or a crashing window
  // manager may.
  void DestroyWindow(TXWindow Window);
  // Sends _NET_WM_PING and waits for the answer on the root window.
  bool Ping(TXWindow Window, std::chrono::milliseconds Timeout = std::chrono::seconds(5));
  // Shows a window of its own over R in Color and takes it away again: what was under it is
  // exposed, with the cover's pixels left there until its owner paints.
  void Cover(const TRect& R, TPixel Color);
  // Replaces the server's resource database (RESOURCE_MANAGER on the root window, as `xrdb
  // -load` sets it) with Text, such as "Xft.dpi:\t192\n"; an empty Text removes it. Programs read
  // it when they connect. The session's own connection keeps the server from resetting, and
  // with it the property, between the programs it starts.
  void SetResources(const std::string& Text);
  // The window that owns the selection (such as "_XSETTINGS_S0"), 0 when none does.
  TXWindow SelectionOwner(const std::string& Selection);
  // Switches the server's key auto-repeat on, with its delay and interval.
  void SetAutoRepeat(int DelayMs, int IntervalMs);
  // Puts the keysym (by name, such as "eacute") on a free keycode unless a key has it already.
  // xdotool would otherwise map it for the one press and map it back straight after, and a
  // program that reads the keyboard map in between sees the key without its symbol.
  void MapKeysym(const std::string& Name);

private:
  void Start(const TOptions& Options);
  void Stop();
  void Sync();
  bool WaitForAnyEvent(std::chrono::steady_clock::time_point Deadline);
  bool Matches(TXWindow Window, const std::string& Name);

  pid_t FServer = -1;
  std::string FLogPath;
  std::string FDisplayName;
  void* FConnection = nullptr; // the session's own Display*
  TXWindow FRoot = 0;
  std::vector<std::unique_ptr<TChildProcess>> FWindowManagers;
  std::string FWindowManagerDir; // the window manager's own folder, removed with the session
  void MakeWindowManagerDir();
};

template <typename TPredicate>
TBitmap TXvfbSession::GrabUntil(TXWindow Window, TPredicate Matches,
                                std::chrono::milliseconds Timeout) {
  // The owner's requests and ours reach the server on separate connections, so a frame it has
  // just presented may not have been drawn when we look: look again for a while.
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    TBitmap Image = Grab(Window);
    if (Matches(Image) || std::chrono::steady_clock::now() >= Deadline)
      return Image;
    WaitForAnyEvent(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
}
