/*
 * Runs a private Xvfb X server for real-window tests and drives it through an Xlib connection of
 * its own. The constructor calls Start, which spawns the server with -displayfd, reads the display
 * number back from a pipe, opens the connection and selects substructure and property events on
 * the root. Stop runs when Start throws and again from the destructor; it tears down window
 * managers, the connection, the server, the log file and the window manager folder, in that order.
 * Programs are started with the session's DISPLAY through Spawn. Queries read the server directly,
 * while the waiting methods loop over WaitForAnyEvent until a deadline, so events selected on the
 * root can wake them early.
 */
#include "realwindow/XvfbSession.h"

#include "graphics/ChannelMask.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Xlib after our headers: its macros (None, Bool, Status, ...) must not reach them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

// Turns a deadline into a poll timeout, clamping a deadline already passed to 0 so poll returns at
// once instead of getting a negative value, which would mean waiting forever.
int MsLeft(Clock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
  return Left.count() < 0 ? 0 : int(Left.count());
}

// Windows may go away while we look at them; an error then is an answer, not a failure.
int gLastError = 0;
// Records the code and returns, so Xlib's default handler, which ends the process, never runs;
// Exists and Property clear gLastError before a request and read it afterwards.
int OnXError(Display*, XErrorEvent* Error) {
  gLastError = Error->error_code;
  return 0;
}

// Reads the server's log whole, so start-up errors can quote what Xvfb printed.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

} // namespace

// FConnection is kept as void* in the header; this cast turns it back into the Display* that every
// Xlib call here needs.
#define DPY static_cast<::Display*>(FConnection)

TXvfbSession::TXvfbSession() : TXvfbSession(TOptions{}) {}

// A constructor that throws never gets its destructor run, so Stop is called here by hand; it
// copes with a half-started session because each of its steps checks its own field first.
TXvfbSession::TXvfbSession(const TOptions& Options) {
  try {
    Start(Options);
  } catch (...) {
    Stop();
    throw;
  }
}

TXvfbSession::~TXvfbSession() {
  Stop();
}

bool TXvfbSession::HasProgram(const std::string& Name) {
  return ProgramOnPath(Name);
}

std::string TXvfbSession::UnusedDisplayName() {
  // Counts up from 4000 with no upper bound and returns the first number for which both stat calls
  // fail, meaning neither the socket nor the lock file exists.
  for (int N = 4000;; ++N) {
    struct stat S;
    const std::string Socket = "/tmp/.X11-unix/X" + std::to_string(N);
    const std::string Lock = "/tmp/.X" + std::to_string(N) + "-lock";
    if (stat(Socket.c_str(), &S) != 0 && stat(Lock.c_str(), &S) != 0)
      return ":" + std::to_string(N);
  }
}

void TXvfbSession::Start(const TOptions& Options) {
  if (!HasProgram("Xvfb"))
    throw std::runtime_error("Xvfb is not installed (Debian package xvfb)");
  // mkstemp rewrites the XXXXXX in place, so LogTemplate holds the real path afterwards; the file
  // stays on disk until Stop unlinks it.
  char LogTemplate[] = "/tmp/pelkarosh-xvfb-XXXXXX";
  const int Log = mkstemp(LogTemplate);
  if (Log < 0)
    throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
  FLogPath = LogTemplate;

  // Xvfb writes its display number on this pipe once it accepts connections.
  int Ready[2];
  // O_CLOEXEC keeps both ends out of any other child; the write end is handed over through
  // Spawn.Fd3, matching "-displayfd", "3" in Argv.
  if (pipe2(Ready, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  // With the default options this gives "1280x1024x24".
  const std::string ScreenSize = std::to_string(Options.Width) + "x" +
                                 std::to_string(Options.Height) + "x" +
                                 std::to_string(Options.Depth);
  std::vector<std::string> Argv = {"Xvfb",     "-displayfd", "3",   "-screen", "0",
                                   ScreenSize, "-nolisten",  "tcp", "-noreset"};
  Argv.insert(Argv.end(), Options.ServerArgs.begin(), Options.ServerArgs.end());
  // The launcher goes in front of "Xvfb", so {"unshare", "--ipc"} yields unshare --ipc Xvfb
  // -displayfd 3 ..., with ServerArgs already at the end.
  Argv.insert(Argv.begin(), Options.Launcher.begin(), Options.Launcher.end());
  TSpawnOptions Spawn;
  Spawn.Stdout = Log;
  Spawn.Stderr = Log;
  Spawn.Fd3 = Ready[1];
  FServer = SpawnChild(Argv, Spawn);
  // The parent's copy of the write end must be closed; otherwise read would never see end-of-file
  // when Xvfb dies, and start-up would only fail at the deadline.
  close(Log);
  close(Ready[1]);

  std::string Number;
  const auto Deadline = Clock::now() + std::chrono::seconds(20);
  // The number can arrive in pieces, so bytes are gathered until a newline. A poll result of 0
  // means the deadline passed and yields the "in time" message; an error or a read of 0 bytes (the
  // server closed the pipe) yields the "exited" one.
  while (Number.find('\n') == std::string::npos) {
    pollfd P{Ready[0], POLLIN, 0};
    const int R = poll(&P, 1, MsLeft(Deadline));
    // An interrupted poll is retried with the remaining time worked out again.
    if (R < 0 && errno == EINTR)
      continue;
    char Buffer[32];
    const ssize_t N = R > 0 ? read(Ready[0], Buffer, sizeof Buffer) : 0;
    if (N <= 0) {
      close(Ready[0]);
      throw std::runtime_error(
          std::string(R == 0 ? "Xvfb did not start in time" : "Xvfb exited before it was ready") +
          "; its output:\n" + ReadFile(FLogPath));
    }
    Number.append(Buffer, std::size_t(N));
  }
  close(Ready[0]);
  // For example "4001\n" becomes ":4001"; anything after the newline is dropped.
  FDisplayName = ":" + Number.substr(0, Number.find('\n'));

  // The handler is process-wide and is set before connecting, so errors about windows that have
  // vanished are recorded rather than ending the test.
  XSetErrorHandler(OnXError);
  FConnection = XOpenDisplay(FDisplayName.c_str());
  if (!FConnection)
    throw std::runtime_error("cannot connect to the session's Xvfb at " + FDisplayName);
  FRoot = DefaultRootWindow(DPY);
  // Top-level windows appearing and messages to the root (the answer to a ping) wake us.
  XSelectInput(DPY, FRoot, SubstructureNotifyMask | PropertyChangeMask);
  // The round trip makes sure the server has applied the event selection before Start returns.
  XSync(DPY, False);
}

void TXvfbSession::Stop() {
  // Window managers first, while their server is still there.
  for (auto It = FWindowManagers.rbegin(); It != FWindowManagers.rend(); ++It) {
    (*It)->Signal(SIGTERM);
    // Managers are stopped newest first; each gets 3 seconds to exit after SIGTERM before SIGKILL.
    if (!(*It)->Wait(std::chrono::seconds(3)))
      (*It)->Signal(SIGKILL);
  }
  FWindowManagers.clear();
  // The connection is closed before the server is killed.
  if (FConnection) {
    XCloseDisplay(DPY);
    FConnection = nullptr;
  }
  if (FServer > 0) {
    kill(FServer, SIGTERM);
    const auto Deadline = Clock::now() + std::chrono::seconds(5);
    int ExitStatus = 0;
    // Checks every 5 ms for up to 5 seconds whether the server has exited; after that comes
    // SIGKILL and a blocking waitpid to reap it. A waitpid error also ends the loop.
    while (waitpid(FServer, &ExitStatus, WNOHANG) == 0) {
      if (Clock::now() >= Deadline) {
        kill(FServer, SIGKILL);
        waitpid(FServer, &ExitStatus, 0);
        break;
      }
      usleep(5000);
    }
    FServer = -1;
  }
  if (!FLogPath.empty()) {
    unlink(FLogPath.c_str());
    FLogPath.clear();
  }
  if (!FWindowManagerDir.empty()) {
    std::error_code Ignored;
    // The error_code overload keeps a missing or partly removed folder from throwing out of the
    // destructor.
    std::filesystem::remove_all(FWindowManagerDir, Ignored);
    FWindowManagerDir.clear();
  }
}

void TXvfbSession::Sync() {
  XSync(DPY, False);
}

// Waits until an event reaches our connection or Deadline passes, and drops what came.
bool TXvfbSession::WaitForAnyEvent(Clock::time_point Deadline) {
  // Queued requests are sent first so that their replies and events can come back. poll runs only
  // when Xlib's own queue is empty, because events already read off the socket would not wake it.
  XFlush(DPY);
  if (XPending(DPY) == 0) {
    pollfd P{ConnectionNumber(DPY), POLLIN, 0};
    poll(&P, 1, MsLeft(Deadline));
  }
  bool Any = false;
  // Every queued event is dropped: they only serve to wake the waiters, which then check the
  // server's state themselves.
  while (XPending(DPY) > 0) {
    XEvent Ev;
    XNextEvent(DPY, &Ev);
    Any = true;
  }
  return Any;
}

void TXvfbSession::StartWindowManager(const std::vector<std::string>& Command,
                                      std::chrono::milliseconds Timeout, TEnvironmentEdits Edits) {
  // The manager is stored before the wait, so Stop ends it even when this method throws.
  FWindowManagers.push_back(Spawn(Command, std::move(Edits)));
  const auto Deadline = Clock::now() + Timeout;
  while (!WindowManagerRunning()) {
    // Gives up early when the manager's process has already exited, rather than sitting out the
    // whole timeout.
    if (Clock::now() >= Deadline || !FWindowManagers.back()->Running())
      throw std::runtime_error("window manager " + Command[0] + " did not start; its output:\n" +
                               FWindowManagers.back()->ErrorOutput());
    // Waits in slices of at most 100 ms, so the check is repeated even when no event arrives.
    WaitForAnyEvent(std::min(Deadline, Clock::now() + std::chrono::milliseconds(100)));
  }
}

void TXvfbSession::StartIceWm() {
  if (!HasProgram("icewm"))
    throw std::runtime_error("icewm is not installed (Debian package icewm)");
  // The preferences are written only once per session; a later call reuses the folder.
  if (FWindowManagerDir.empty()) {
    MakeWindowManagerDir();
    // The frame of the default theme and nothing else: no task bar to take the focus or a
    // part of the screen, and new windows focused as they map. The folder holds no start-up
    // script, so icewm starts nothing else; HOME points there too, so it writes nothing
    // into the user's.
    std::ofstream Preferences(FWindowManagerDir + "/preferences");
    Preferences << "ShowTaskBar=0\n"
                   "FocusOnMap=1\n"
                   "ClickToFocus=1\n"
                   "ManualPlacement=0\n"
                   "TaskBarAutoHide=0\n";
    if (!Preferences)
      throw std::runtime_error("cannot write icewm's preferences in " + FWindowManagerDir);
  }
  StartWindowManager({"icewm"}, std::chrono::seconds(10),
                     {{"ICEWM_PRIVCFG", FWindowManagerDir}, {"HOME", FWindowManagerDir}});
}

// Creates a fresh, uniquely named folder that Stop removes together with its contents.
void TXvfbSession::MakeWindowManagerDir() {
  char Template[] = "/tmp/pelkarosh-wm-XXXXXX";
  if (!mkdtemp(Template))
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  FWindowManagerDir = Template;
}

void TXvfbSession::StartOpenbox() {
  if (!HasProgram("openbox"))
    throw std::runtime_error("openbox is not installed (Debian package openbox)");
  // Plain openbox (not openbox-session) runs no autostart.
  StartPrivateWindowManager({"openbox"});
}

void TXvfbSession::StartPrivateWindowManager(const std::vector<std::string>& Command) {
  // The folder may already exist from an earlier manager of this session; it is shared.
  if (FWindowManagerDir.empty())
    MakeWindowManagerDir();
  // With its folders here it reads the system's default configuration and writes nothing into
  // the user's.
  StartWindowManager(Command, std::chrono::seconds(10),
                     {{"HOME", FWindowManagerDir},
                      {"XDG_CONFIG_HOME", FWindowManagerDir + "/config"},
                      {"XDG_CACHE_HOME", FWindowManagerDir + "/cache"},
                      {"XDG_DATA_HOME", FWindowManagerDir + "/data"}});
  // Some (openbox) announce themselves before they manage new windows, and a window mapped in
  // between stays unmapped for good: the manager is ready once a window of ours, mapped anew
  // until then, shows.
  const auto Deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    // A new 10x10 test window is made each round, because one mapped before the manager was ready
    // stays unmapped for good.
    const ::Window Test = XCreateSimpleWindow(DPY, FRoot, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(DPY, Test);
    Sync();
    const auto Try = std::min(Deadline, Clock::now() + std::chrono::milliseconds(300));
    bool Shown = false;
    // Checks every 20 ms for up to 300 ms per try; the window only becomes IsViewable once the
    // manager has acted on the map request.
    while (!(Shown = [&] {
      XWindowAttributes A{};
      return XGetWindowAttributes(DPY, Test, &A) && A.map_state == IsViewable;
    }()) && Clock::now() < Try)
      WaitForAnyEvent(std::min(Try, Clock::now() + std::chrono::milliseconds(20)));
    // The test window is destroyed every round, whether or not it showed.
    XDestroyWindow(DPY, Test);
    Sync();
    if (Shown)
      return;
    if (Clock::now() >= Deadline)
      throw std::runtime_error(Command[0] + " does not manage new windows; its output:\n" +
                               FWindowManagers.back()->ErrorOutput());
  }
}

std::vector<TXWindow> TXvfbSession::Children(TXWindow AWindow) {
  ::Window Root = 0, Parent = 0;
  ::Window* List = nullptr;
  unsigned Count = 0;
  std::vector<TXWindow> Result;
  // XQueryTree returns the children bottom first; if it fails the result is empty, and Xlib's list
  // is freed after copying.
  if (XQueryTree(DPY, AWindow, &Root, &Parent, &List, &Count)) {
    Result.assign(List, List + Count);
    if (List)
      XFree(List);
  }
  return Result;
}

// Climbs parent links until the parent is the root; for a client in a frame, client → frame, and
// the frame is returned. It throws once the window is gone.
TXWindow TXvfbSession::TopLevel(TXWindow AWindow) {
  for (;;) {
    ::Window Root = 0, Parent = 0, *List = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(DPY, AWindow, &Root, &Parent, &List, &Count))
      throw std::runtime_error("no window " + std::to_string(AWindow));
    if (List)
      XFree(List);
    if (Parent == Root)
      return AWindow;
    AWindow = Parent;
  }
}

// A manager's announcement counts only when the root's property names a window whose own property
// names that window again. A value left behind by a manager that has exited fails the second
// lookup, because Property returns nothing for a missing window.
bool TXvfbSession::WindowManagerRunning() {
  const TXProperty Check = Property(FRoot, "_NET_SUPPORTING_WM_CHECK");
  if (Check.Items.size() != 1)
    return false;
  const TXProperty Self = Property(TXWindow(Check.Items[0]), "_NET_SUPPORTING_WM_CHECK");
  return Self.Items.size() == 1 && Self.Items[0] == Check.Items[0];
}

std::unique_ptr<TChildProcess> TXvfbSession::Spawn(const std::vector<std::string>& Argv,
                                                   TEnvironmentEdits Edits) {
  // The session's four entries are placed in front of the caller's edits.
  Edits.insert(Edits.begin(), {"DISPLAY", FDisplayName});
  Edits.insert(Edits.begin() + 1, {"WAYLAND_DISPLAY", std::nullopt});
  // The X11 backend even where XDG_RUNTIME_DIR holds a Wayland socket (a test may choose again).
  Edits.insert(Edits.begin() + 2, {"PELKAROSH_BACKEND", "x11"});
  // The private session has no session manager; the user's must not hear of the tests.
  Edits.insert(Edits.begin() + 3, {"SESSION_MANAGER", std::nullopt});
  return std::make_unique<TChildProcess>(Argv, Edits);
}

void TXvfbSession::XDoTool(const std::vector<std::string>& Args) {
  std::vector<std::string> Argv = {"xdotool"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  auto Tool = Spawn(Argv);
  // An empty result means xdotool did not finish within 20 seconds; otherwise it holds the exit
  // code.
  const auto Code = Tool->Wait(std::chrono::seconds(20));
  std::string Command;
  // Builds the command line for the error message, for example " xdotool key a".
  for (const std::string& A : Argv)
    Command += " " + A;
  if (!Code)
    throw std::runtime_error("xdotool did not finish:" + Command);
  if (*Code != 0)
    throw std::runtime_error("xdotool failed (" + std::to_string(*Code) + "):" + Command + "\n" +
                             Tool->ErrorOutput());
}

bool TXvfbSession::Matches(TXWindow AWindow, const std::string& Name) {
  XClassHint Class{};
  bool Found = false;
  // The WM_CLASS instance and class names are tried first; the two window names are read only when
  // neither matches.
  if (XGetClassHint(DPY, AWindow, &Class)) {
    Found =
        (Class.res_name && Name == Class.res_name) || (Class.res_class && Name == Class.res_class);
    XFree(Class.res_name);
    XFree(Class.res_class);
  }
  if (!Found) {
    const TXProperty Net = Property(AWindow, "_NET_WM_NAME");
    const TXProperty Legacy = Property(AWindow, "WM_NAME");
    // Names are compared as the property's raw bytes, so an exact, case-sensitive match is needed.
    Found = (Net.Exists && Net.Bytes == Name) || (Legacy.Exists && Legacy.Bytes == Name);
  }
  return Found;
}

TXWindow TXvfbSession::FindWindow(const std::string& Name, std::chrono::milliseconds Timeout,
                                  bool AnyMapState, TXWindow Except) {
  const auto Deadline = Clock::now() + Timeout;
  // Depth first, parents before their children: a window manager's frame holds the client a
  // level or two down.
  const auto Search = [&](auto& Self, ::Window Parent) -> TXWindow {
    ::Window Root = 0, Up = 0, *Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(DPY, Parent, &Root, &Up, &Children, &Count))
      return 0;
    // The children are copied out and Xlib's list is freed before recursing, so nothing is leaked
    // on an early return.
    const std::vector<::Window> Windows(Children, Children + Count);
    if (Children)
      XFree(Children);
    for (::Window W : Windows) {
      XWindowAttributes A{};
      // A window that vanishes between the two queries is skipped.
      if (!XGetWindowAttributes(DPY, W, &A))
        continue;
      // A window is tested before its subtree, so a matching frame wins over the client inside it;
      // an Except window is skipped, but its children are still searched.
      if (W != Except && (AnyMapState || A.map_state == IsViewable) && Matches(W, Name))
        return W;
      if (const TXWindow Inner = Self(Self, W))
        return Inner;
    }
    return 0;
  };
  for (;;) {
    if (const TXWindow Result = Search(Search, FRoot))
      return Result;
    if (Clock::now() >= Deadline)
      throw std::runtime_error("no " + std::string(AnyMapState ? "" : "viewable ") +
                               "window named \"" + Name + "\" on " + FDisplayName);
    // Property changes on clients do not reach the root: look again at least every 50 ms.
    WaitForAnyEvent(std::min(Deadline, Clock::now() + std::chrono::milliseconds(50)));
  }
}

void TXvfbSession::WaitForViewable(TXWindow AWindow, std::chrono::milliseconds Timeout) {
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    XWindowAttributes A{};
    if (XGetWindowAttributes(DPY, AWindow, &A) && A.map_state == IsViewable)
      return;
    if (Clock::now() >= Deadline)
      throw std::runtime_error("window " + std::to_string(AWindow) + " did not become viewable");
    WaitForAnyEvent(std::min(Deadline, Clock::now() + std::chrono::milliseconds(50)));
  }
}

bool TXvfbSession::Exists(TXWindow AWindow) {
  XWindowAttributes A{};
  // gLastError is cleared first; Sync makes sure any error from the request has reached the
  // handler before it is read.
  gLastError = 0;
  const bool Got = XGetWindowAttributes(DPY, AWindow, &A);
  Sync();
  return Got && gLastError == 0;
}

TRect TXvfbSession::ClientRect(TXWindow AWindow) {
  XWindowAttributes A{};
  if (!XGetWindowAttributes(DPY, AWindow, &A))
    throw std::runtime_error("no window " + std::to_string(AWindow));
  int X = 0, Y = 0;
  ::Window Child = 0;
  // Translates the window's own origin into root coordinates, which gives its position on screen
  // even when it sits inside a frame.
  XTranslateCoordinates(DPY, AWindow, FRoot, 0, 0, &X, &Y, &Child);
  return Bounds(X, Y, A.width, A.height);
}

std::vector<TXWindow> TXvfbSession::RootWindowsOfClient(TXWindow AWindow) {
  // Identifiers from one client share every bit above the low 21: 0xA00007 and 0xA00000 both mask
  // to 0xA00000, while 0xC00010 masks to 0xC00000 and is left out.
  constexpr TXWindow kClientIdBits = 0x1FFFFF;
  ::Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned Count = 0;
  std::vector<TXWindow> Result;
  if (!XQueryTree(DPY, FRoot, &Root, &Parent, &Children, &Count))
    throw std::runtime_error("the root window cannot be read");
  for (unsigned I = 0; I < Count; ++I)
    if ((Children[I] & ~kClientIdBits) == (AWindow & ~kClientIdBits))
      Result.push_back(Children[I]);
  if (Children)
    XFree(Children);
  return Result;
}

TRect TXvfbSession::FrameRect(TXWindow AWindow) {
  const TXWindow Top = TopLevel(AWindow);
  XWindowAttributes A{};
  XGetWindowAttributes(DPY, Top, &A);
  // The border counts on both sides, so a 400x300 top level with a border of 1 gives 402x302 at
  // its position relative to the root.
  return Bounds(A.x, A.y, A.width + 2 * A.border_width, A.height + 2 * A.border_width);
}

TXProperty TXvfbSession::Property(TXWindow AWindow, const std::string& Name) {
  TXProperty Result;
  // Passing False to XInternAtom creates the atom when it does not exist yet.
  const Atom Which = XInternAtom(DPY, Name.c_str(), False);
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  gLastError = 0;
  // Asks for up to 1 << 24 items of 32 bits, with any type; a Type of 0 afterwards means the
  // window has no such property.
  const int Answer = XGetWindowProperty(DPY, AWindow, Which, 0, 1 << 24, False, AnyPropertyType,
                                        &Type, &Format, &Count, &After, &Data);
  if (Answer != Success || gLastError != 0 || Type == 0) {
    if (Data)
      XFree(Data);
    return Result;
  }
  Result.Exists = true;
  Result.Type = AtomName(long(Type));
  Result.Format = Format;
  if (Format == 8) {
    Result.Bytes.assign(reinterpret_cast<const char*>(Data), Count);
  } else if (Format == 16) {
    // Format 16 items are read as signed shorts before being widened to long.
    const short* Items = reinterpret_cast<const short*>(Data);
    Result.Items.assign(Items, Items + Count);
  } else if (Format == 32) {
    // Xlib hands format 32 data over as longs.
    const long* Items = reinterpret_cast<const long*>(Data);
    Result.Items.assign(Items, Items + Count);
  }
  XFree(Data);
  return Result;
}

TXProperty TXvfbSession::PropertyOnceSet(TXWindow AWindow, const std::string& Name,
                                         std::chrono::milliseconds Timeout) {
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    TXProperty Result = Property(AWindow, Name);
    // After the timeout the property is returned unset rather than causing a throw.
    if (Result.Exists || Clock::now() >= Deadline)
      return Result;
    WaitForAnyEvent(std::min(Deadline, Clock::now() + std::chrono::milliseconds(20)));
  }
}

TXSizeHints TXvfbSession::NormalHints(TXWindow AWindow) {
  XSizeHints Hints{};
  long Supplied = 0;
  if (!XGetWMNormalHints(DPY, AWindow, &Hints, &Supplied))
    throw std::runtime_error("window " + std::to_string(AWindow) + " has no WM_NORMAL_HINTS");
  TXSizeHints Result;
  // Only the flags, the position, the minimum and maximum sizes and the gravity are copied; Flags
  // tells which of them the window set.
  Result.Flags = Hints.flags;
  Result.X = Hints.x;
  Result.Y = Hints.y;
  Result.MinWidth = Hints.min_width;
  Result.MinHeight = Hints.min_height;
  Result.MaxWidth = Hints.max_width;
  Result.MaxHeight = Hints.max_height;
  Result.WinGravity = Hints.win_gravity;
  return Result;
}

std::string TXvfbSession::AtomName(long AAtom) {
  char* Name = XGetAtomName(DPY, ::Atom(AAtom));
  // An atom the server does not know gives an empty name.
  if (!Name)
    return {};
  std::string Result = Name;
  XFree(Name);
  return Result;
}

long TXvfbSession::InternAtom(const std::string& Name) {
  return long(XInternAtom(DPY, Name.c_str(), False));
}

TXWindow TXvfbSession::FocusWindow() {
  ::Window Focus = 0;
  int Revert = 0;
  XGetInputFocus(DPY, &Focus, &Revert);
  return Focus;
}

void TXvfbSession::SetFocus(TXWindow AWindow) {
  // Checks that the session's FocusPointerRoot (1) equals Xlib's PointerRoot, so that passing it
  // through hands PointerRoot to XSetInputFocus.
  static_assert(FocusPointerRoot == PointerRoot);
  // 0 stands for the root window, since XSetInputFocus would read 0 as None.
  XSetInputFocus(DPY, AWindow ? AWindow : FRoot, RevertToParent, CurrentTime);
  Sync();
}

TRect TXvfbSession::WorkArea() {
  const TXProperty Area = Property(FRoot, "_NET_WORKAREA");
  // _NET_WORKAREA holds x, y, width and height for each desktop; the first four items belong to
  // the first desktop.
  if (Area.Items.size() >= 4)
    return Bounds(int(Area.Items[0]), int(Area.Items[1]), int(Area.Items[2]), int(Area.Items[3]));
  const int Number = DefaultScreen(DPY);
  return Bounds(0, 0, DisplayWidth(DPY, Number), DisplayHeight(DPY, Number));
}

namespace {

// Turns the pixels of an image of any TrueColor visual into 0x00RRGGBB.
TBitmap ImageToBitmap(XImage* Image) {
  // The three masks are handed to ChannelOfMask, and ChannelValue8 reads each channel of a pixel
  // through them.
  TBitmap Result(Image->width, Image->height);
  const TChannelMask Red = ChannelOfMask(Image->red_mask), Green = ChannelOfMask(Image->green_mask),
                     Blue = ChannelOfMask(Image->blue_mask);
  for (int Y = 0; Y < Image->height; ++Y) {
    TPixel* Row = Result.ScanLine(Y);
    for (int X = 0; X < Image->width; ++X) {
      const unsigned long P = XGetPixel(Image, X, Y);
      // Packs the channels as red << 16 | green << 8 | blue.
      Row[X] = TPixel(ChannelValue8(P, Red) << 16 | ChannelValue8(P, Green) << 8 |
                      ChannelValue8(P, Blue));
    }
  }
  return Result;
}

} // namespace

TBitmap TXvfbSession::Grab(TXWindow AWindow) {
  XWindowAttributes A{};
  if (!XGetWindowAttributes(DPY, AWindow, &A))
    throw std::runtime_error("no window " + std::to_string(AWindow));
  XImage* Image =
      XGetImage(DPY, AWindow, 0, 0, unsigned(A.width), unsigned(A.height), AllPlanes, ZPixmap);
  if (!Image)
    throw std::runtime_error("cannot read the pixels of window " + std::to_string(AWindow));
  TBitmap Result = ImageToBitmap(Image);
  XDestroyImage(Image);
  return Result;
}

TBitmap TXvfbSession::GrabScreen(const TRect& R) {
  const TRect Whole =
      Bounds(0, 0, DisplayWidth(DPY, DefaultScreen(DPY)), DisplayHeight(DPY, DefaultScreen(DPY)));
  // For example, R at (1200,1000) with size 200x100 on a 1280x1024 screen is cut to 80x24 at the
  // same corner; a rectangle entirely off the screen yields an empty bitmap rather than an
  // exception.
  const TRect Part = IntersectRect(R, Whole);
  if (Part.IsEmpty())
    return TBitmap();
  XImage* Image = XGetImage(DPY, FRoot, Part.Left, Part.Top, unsigned(Part.Width()),
                            unsigned(Part.Height()), AllPlanes, ZPixmap);
  if (!Image)
    throw std::runtime_error("cannot read the screen");
  TBitmap Result = ImageToBitmap(Image);
  XDestroyImage(Image);
  return Result;
}

TXWindow TXvfbSession::OpenWindow(const TRect& R) {
  const int Number = DefaultScreen(DPY);
  const ::Window W =
      XCreateSimpleWindow(DPY, FRoot, R.Left, R.Top, unsigned(R.Width()), unsigned(R.Height()), 0,
                          BlackPixel(DPY, Number), WhitePixel(DPY, Number));
  XStoreName(DPY, W, "session window");
  XWMHints* Hints = XAllocWMHints();
  // The input hint set to True lets a window manager give this window the focus.
  Hints->flags = InputHint;
  Hints->input = True;
  XSetWMHints(DPY, W, Hints);
  XFree(Hints);
  XSizeHints* Size = XAllocSizeHints();
  // USPosition and USSize mark the position and size as chosen by the user, which window managers
  // usually honour.
  Size->flags = USPosition | USSize;
  Size->x = R.Left;
  Size->y = R.Top;
  Size->width = R.Width();
  Size->height = R.Height();
  XSetWMNormalHints(DPY, W, Size);
  XFree(Size);
  XMapRaised(DPY, W);
  Sync();
  // With a window manager the map becomes a request, so viewability has to be waited for.
  WaitForViewable(W);
  return W;
}

void TXvfbSession::SendDeleteWindow(TXWindow AWindow) {
  XEvent Ev{};
  Ev.xclient.type = ClientMessage;
  Ev.xclient.window = AWindow;
  Ev.xclient.message_type = XInternAtom(DPY, "WM_PROTOCOLS", False);
  Ev.xclient.format = 32;
  Ev.xclient.data.l[0] = long(XInternAtom(DPY, "WM_DELETE_WINDOW", False));
  Ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, XSendEvent delivers the message to the client that created the
  // window.
  XSendEvent(DPY, AWindow, False, NoEventMask, &Ev);
  Sync();
}

void TXvfbSession::RequestCloseWindow(TXWindow AWindow) {
  XEvent Ev{};
  Ev.xclient.type = ClientMessage;
  Ev.xclient.window = AWindow;
  Ev.xclient.message_type = XInternAtom(DPY, "_NET_CLOSE_WINDOW", False);
  Ev.xclient.format = 32;
  Ev.xclient.data.l[0] = CurrentTime;
  Ev.xclient.data.l[1] = 2; // from a pager or task bar: a direct request of the user
  // Sent to the root with both substructure masks, so that the window manager, which selects
  // SubstructureRedirect there, receives it.
  XSendEvent(DPY, FRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &Ev);
  Sync();
}

void TXvfbSession::RequestState(TXWindow AWindow, bool Add,
                                const std::vector<std::string>& States) {
  // The message has five long slots: the action, two states and the source; that leaves room for
  // two states at most.
  if (States.empty() || States.size() > 2)
    throw std::invalid_argument("RequestState takes one or two states");
  XEvent Ev{};
  Ev.xclient.type = ClientMessage;
  Ev.xclient.window = AWindow;
  Ev.xclient.message_type = XInternAtom(DPY, "_NET_WM_STATE", False);
  Ev.xclient.format = 32;
  Ev.xclient.data.l[0] = Add ? 1 : 0; // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
  for (std::size_t I = 0; I < States.size(); ++I)
    Ev.xclient.data.l[1 + I] = long(XInternAtom(DPY, States[I].c_str(), False));
  Ev.xclient.data.l[3] = 2; // from a pager or task bar: a direct request of the user
  XSendEvent(DPY, FRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &Ev);
  Sync();
}

void TXvfbSession::DestroyWindow(TXWindow AWindow) {
  XDestroyWindow(DPY, AWindow);
  Sync();
}

bool TXvfbSession::Ping(TXWindow AWindow, std::chrono::milliseconds Timeout) {
  const Atom Protocols = XInternAtom(DPY, "WM_PROTOCOLS", False);
  const Atom PingAtom = XInternAtom(DPY, "_NET_WM_PING", False);
  // A fixed stamp that the answer must echo back; nothing else is checked against it.
  const long Stamp = 0x5EED;
  XEvent Ev{};
  Ev.xclient.type = ClientMessage;
  Ev.xclient.window = AWindow;
  Ev.xclient.message_type = Protocols;
  Ev.xclient.format = 32;
  Ev.xclient.data.l[0] = long(PingAtom);
  Ev.xclient.data.l[1] = Stamp;
  Ev.xclient.data.l[2] = long(AWindow);
  XSendEvent(DPY, AWindow, False, NoEventMask, &Ev);
  XFlush(DPY);
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    while (XPending(DPY) > 0) {
      XEvent Got;
      XNextEvent(DPY, &Got);
      // Every other event read while waiting is dropped. The answer has to come back on the root,
      // with the ping atom, the stamp and the window all matching.
      if (Got.type == ClientMessage && Got.xclient.window == FRoot &&
          Got.xclient.message_type == Protocols && Atom(Got.xclient.data.l[0]) == PingAtom &&
          Got.xclient.data.l[1] == Stamp && TXWindow(Got.xclient.data.l[2]) == AWindow)
        return true;
    }
    if (Clock::now() >= Deadline)
      return false;
    pollfd P{ConnectionNumber(DPY), POLLIN, 0};
    poll(&P, 1, MsLeft(Deadline));
  }
}

void TXvfbSession::Cover(const TRect& R, TPixel Color) {
  XSetWindowAttributes A{};
  // override_redirect keeps a window manager from framing or moving the cover, so it lands exactly
  // over R.
  A.override_redirect = True;
  A.background_pixel = Color; // the default visual of the session is 24-bit 0x00RRGGBB
  const ::Window Cover = XCreateWindow(DPY, FRoot, R.Left, R.Top, unsigned(R.Width()),
                                       unsigned(R.Height()), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &A);
  // Mapping the cover and then destroying it exposes whatever lay under it, leaving the cover's
  // colour there until the owner repaints.
  XMapRaised(DPY, Cover);
  Sync();
  XDestroyWindow(DPY, Cover);
  Sync();
}

void TXvfbSession::MapKeysym(const std::string& Name) {
  const KeySym Sym = XStringToKeysym(Name.c_str());
  if (Sym == NoSymbol)
    throw std::runtime_error("no keysym named " + Name);
  // Nothing is changed when some keycode already produces the symbol.
  if (XKeysymToKeycode(DPY, Sym) != 0)
    return;
  int Min = 0, Max = 0, PerCode = 0;
  XDisplayKeycodes(DPY, &Min, &Max);
  KeySym* Map = XGetKeyboardMapping(DPY, KeyCode(Min), Max - Min + 1, &PerCode);
  int Free = 0;
  // Searches from the highest keycode down for one whose every column is NoSymbol.
  for (int Code = Max; Code >= Min && !Free; --Code) {
    bool Empty = true;
    for (int I = 0; I < PerCode; ++I)
      Empty = Empty && Map[(Code - Min) * PerCode + I] == NoSymbol;
    if (Empty)
      Free = Code;
  }
  XFree(Map);
  if (!Free)
    throw std::runtime_error("no free keycode for " + Name);
  KeySym Syms[2] = {Sym, Sym};
  // Writes one keycode with two columns, both set to Sym, so the key gives the symbol with or
  // without Shift.
  XChangeKeyboardMapping(DPY, Free, 2, Syms, 1);
  Sync();
}

void TXvfbSession::SetResources(const std::string& Text) {
  if (Text.empty())
    XDeleteProperty(DPY, Window(FRoot), XA_RESOURCE_MANAGER);
  else
    XChangeProperty(DPY, Window(FRoot), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Text.data()), int(Text.size()));
  Sync();
}

TXWindow TXvfbSession::SelectionOwner(const std::string& Selection) {
  return TXWindow(XGetSelectionOwner(DPY, XInternAtom(DPY, Selection.c_str(), False)));
}

void TXvfbSession::SetAutoRepeat(int DelayMs, int IntervalMs) {
  XAutoRepeatOn(DPY);
  // Sets the delay before repeating and the interval between repeats, in milliseconds, on the core
  // keyboard.
  XkbSetAutoRepeatRate(DPY, XkbUseCoreKbd, unsigned(DelayMs), unsigned(IntervalMs));
  Sync();
}
