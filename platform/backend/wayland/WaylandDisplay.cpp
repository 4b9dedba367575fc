// The Wayland backend: the connection, the globals, outputs, the wait and a lost compositor.
#include "backend/wayland/WaylandPrivate.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace wayland {

// Milliseconds on the monotonic clock, cut to 32 bits so the value wraps after about 49.7 days;
// Now and the events made outside the protocol's own timestamps use it, and anything under a
// millisecond is dropped.
std::uint32_t MonotonicMs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return std::uint32_t(std::uint64_t(T.tv_sec) * 1000u + std::uint64_t(T.tv_nsec) / 1000000u);
}

namespace {

using TImpl = TWaylandBackend::TImpl;

// An unset variable and an empty one both give "", so callers test only for empty.
std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

// Data is the TImpl that Connect registered with the registry, so every global listed during the
// round trip reaches BindGlobal.
void OnGlobal(void* Data, wl_registry*, std::uint32_t Name, const char* Interface,
              std::uint32_t Version) {
  static_cast<TImpl*>(Data)->BindGlobal(Name, Interface, Version);
}

void OnGlobalRemove(void* Data, wl_registry*, std::uint32_t Name) {
  static_cast<TImpl*>(Data)->RemoveGlobal(Name);
}

// The listener tables are positional: their entries follow the protocol's event order.
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Every ping is answered at once, or the compositor may treat the client as not responding.
void OnPing(void*, xdg_wm_base* Base, std::uint32_t Serial) {
  xdg_wm_base_pong(Base, Serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

// Outputs: only their scale matters here; the windows on them take it when the output's
// description is complete (done).
void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}
void OnOutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
// Each window's scale is recomputed when any output finishes its description, not only the windows
// on that output.
void OnOutputDone(void* Data, wl_output*) {
  auto* I = static_cast<TImpl*>(Data);
  for (auto& [Id, W] : I->FWindows)
    I->UpdateScale(*W);
}
// The factor is kept between 1 and 8 (0 or a negative one gives 1, 10 gives 8); windows see it
// only at the next done.
void OnOutputScale(void* Data, wl_output* Output, std::int32_t Factor) {
  if (TImpl::TOutput* O = static_cast<TImpl*>(Data)->FindOutput(Output))
    O->Scale = std::clamp(int(Factor), 1, 8);
}
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

// Binds at the lower of the offered and wanted versions: a compositor offering wl_compositor 6
// gets 4, one offering 3 gets 3.
template <typename T>
T* Bind(wl_registry* Registry, std::uint32_t Name, const wl_interface& Interface,
        std::uint32_t Offered, std::uint32_t Wanted) {
  return static_cast<T*>(wl_registry_bind(Registry, Name, &Interface, std::min(Offered, Wanted)));
}

} // namespace
} // namespace wayland

using namespace wayland;

// WAYLAND_SOCKET also counts, since it names a connection already open; in XDG_RUNTIME_DIR only
// wayland-0 is looked for, and it must be a socket.
bool WaylandSocketAvailable() {
  if (!Variable("WAYLAND_DISPLAY").empty() || !Variable("WAYLAND_SOCKET").empty())
    return true;
  const std::string Runtime = Variable("XDG_RUNTIME_DIR");
  struct stat Info {};
  return !Runtime.empty() && stat((Runtime + "/wayland-0").c_str(), &Info) == 0 &&
         S_ISSOCK(Info.st_mode);
}

TWaylandBackend::TImpl::TImpl(const std::string& Name) {
  Connect(Name);
}

void TWaylandBackend::TImpl::Connect(const std::string& Name) {
  // This name only appears in messages; the connection itself is left to libwayland's own choice
  // when Name is empty.
  FDisplayName = !Name.empty()                          ? Name
                 : !Variable("WAYLAND_DISPLAY").empty() ? Variable("WAYLAND_DISPLAY")
                                                        : std::string("wayland-0");
  std::string Error;
  // The library is loaded before any libwayland call below.
  if (!LoadClientLibrary(Error))
    throw EBackendUnavailable("cannot connect to the Wayland compositor \"" + FDisplayName +
                              "\": " + Error);
  // A relative socket name is looked for in XDG_RUNTIME_DIR.
  if (FDisplayName.front() != '/' && Variable("XDG_RUNTIME_DIR").empty())
    throw EBackendUnavailable("cannot connect to the Wayland compositor \"" + FDisplayName +
                              "\": XDG_RUNTIME_DIR is not set");
  // A null name lets libwayland apply its environment rules itself.
  FDisplay = wl_display_connect(Name.empty() ? nullptr : Name.c_str());
  if (!FDisplay)
    throw EBackendUnavailable("cannot connect to the Wayland compositor \"" + FDisplayName +
                              "\" (" + std::strerror(errno) + ")");
  FRegistry = wl_display_get_registry(FDisplay);
  // The listener receives this, so BindGlobal runs inside the round trip below.
  wl_registry_add_listener(FRegistry, &kRegistryListener, this);
  // One round trip lists the globals (and binds them). What the bound ones tell (the outputs'
  // scales, the seats' capabilities) comes before the answer to the window's first commit, so
  // no second round trip waits for it.
  const bool Listed = wl_display_roundtrip(FDisplay) >= 0;
  // Names the first missing one of the three required globals, checked in this order.
  const char* Missing = !FCompositor ? "wl_compositor"
                        : !FShm      ? "wl_shm"
                        : !FWmBase   ? "xdg_wm_base"
                                     : nullptr;
  if (!Listed || Missing) {
    // A failed round trip is reported as a failed connection even when globals are also missing.
    const std::string Why = !Listed || !Missing ? std::string("the connection failed")
                                                : std::string("it offers no ") + Missing;
    Disconnect(); // the destructor does not run for a constructor that throws
    throw EBackendUnavailable("Wayland compositor \"" + FDisplayName + "\": " + Why);
  }
  // A failure leaves -1, which StartRepeat and Disconnect test; the descriptor is non-blocking so
  // RepeatTimerFired's read never waits.
  FRepeatTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

TWaylandBackend::TImpl::~TImpl() {
  Disconnect();
}

// Returns at once once disconnected. Proxies go before the registry and the display last;
// FreeWindow must erase each window from FWindows or this loop never ends.
void TWaylandBackend::TImpl::Disconnect() {
  if (!FDisplay)
    return;
  while (!FWindows.empty())
    FreeWindow(*FWindows.begin()->second);
  FreeCursor();
  // FreeSeat stops a key repeat that belongs to the seat before it releases its devices.
  while (!FSeats.empty()) {
    FreeSeat(*FSeats.back());
    FSeats.pop_back();
  }
  for (auto& O : FOutputs)
    wl_output_destroy(O->Handle);
  FOutputs.clear();
  if (FDecorationManager)
    zxdg_decoration_manager_v1_destroy(FDecorationManager);
  if (FViewporter)
    wp_viewporter_destroy(FViewporter);
  if (FFractionalScaleManager)
    wp_fractional_scale_manager_v1_destroy(FFractionalScaleManager);
  if (FWmBase)
    xdg_wm_base_destroy(FWmBase);
  if (FShm)
    wl_shm_destroy(FShm);
  if (FCompositor)
    wl_compositor_destroy(FCompositor);
  wl_registry_destroy(FRegistry);
  if (FComposeTable)
    gXkb.ComposeTableUnref(FComposeTable);
  FComposeTable = nullptr;
  if (FXkbContext)
    gXkb.ContextUnref(FXkbContext);
  wl_display_disconnect(FDisplay);
  FDisplay = nullptr;
  // Closed after the display, since the wait polls it alongside the socket.
  if (FRepeatTimer >= 0)
    close(FRepeatTimer);
  FRepeatTimer = -1;
}

// Interfaces not named here are ignored.
void TWaylandBackend::TImpl::BindGlobal(std::uint32_t Name, const char* Interface,
                                        std::uint32_t Version) {
  const std::string I = Interface;
  if (I == wl_compositor_interface.name) {
    // Version 4 damages in buffer pixels.
    FCompositor = Bind<wl_compositor>(FRegistry, Name, wl_compositor_interface, Version, 4);
    // The version actually bound is kept so later requests can depend on it.
    FCompositorVersion = std::min(Version, 4u);
  } else if (I == wl_shm_interface.name) {
    FShm = Bind<wl_shm>(FRegistry, Name, wl_shm_interface, Version, 1);
  } else if (I == xdg_wm_base_interface.name) {
    FWmBase = Bind<xdg_wm_base>(FRegistry, Name, xdg_wm_base_interface, Version, 2);
    // The listener is added at once so pings that arrive during the first round trip are answered.
    xdg_wm_base_add_listener(FWmBase, &kWmBaseListener, this);
  } else if (I == zxdg_decoration_manager_v1_interface.name) {
    FDecorationManager = Bind<zxdg_decoration_manager_v1>(
        FRegistry, Name, zxdg_decoration_manager_v1_interface, Version, 1);
  } else if (I == wp_viewporter_interface.name) {
    FViewporter = Bind<wp_viewporter>(FRegistry, Name, wp_viewporter_interface, Version, 1);
  } else if (I == wp_fractional_scale_manager_v1_interface.name) {
    FFractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
        FRegistry, Name, wp_fractional_scale_manager_v1_interface, Version, 1);
  } else if (I == wl_output_interface.name) {
    auto O = std::make_unique<TOutput>();
    // The registry name is kept so RemoveGlobal can find this output when it goes.
    O->Name = Name;
    // Version 2 tells the scale.
    O->Handle = Bind<wl_output>(FRegistry, Name, wl_output_interface, Version, 2);
    wl_output_add_listener(O->Handle, &kOutputListener, this);
    FOutputs.push_back(std::move(O));
  } else if (I == wl_seat_interface.name) {
    auto S = std::make_unique<TSeat>();
    // Seat callbacks get the TSeat as their data; Owner is how they reach the backend.
    S->Owner = this;
    S->Name = Name;
    // Version 5: release requests for pointer and keyboard, and the repeat rate.
    S->Handle = Bind<wl_seat>(FRegistry, Name, wl_seat_interface, Version, 5);
    AddSeatListener(*S);
    FSeats.push_back(std::move(S));
  }
}

// Registry names that match no output or seat are ignored.
void TWaylandBackend::TImpl::RemoveGlobal(std::uint32_t Name) {
  for (auto It = FOutputs.begin(); It != FOutputs.end(); ++It)
    if ((*It)->Name == Name) {
      wl_output* Gone = (*It)->Handle;
      // The output leaves FOutputs and each window's set before the scales are recomputed, so its
      // scale no longer counts; the proxy is destroyed last.
      FOutputs.erase(It);
      for (auto& [Id, W] : FWindows) {
        W->Outputs.erase(Gone);
        UpdateScale(*W);
      }
      wl_output_destroy(Gone);
      return;
    }
  for (auto It = FSeats.begin(); It != FSeats.end(); ++It)
    if ((*It)->Name == Name) {
      FreeSeat(**It);
      FSeats.erase(It);
      return;
    }
}

// A linear search; a null return means the output is not one of ours.
TWaylandBackend::TImpl::TOutput* TWaylandBackend::TImpl::FindOutput(wl_output* Output) {
  for (auto& O : FOutputs)
    if (O->Handle == Output)
      return O.get();
  return nullptr;
}

// The compositor closed the connection or refused a request: nothing more can be shown, so the
// program ends as a program does whose X server went away, with one line and exit code 1.
void TWaylandBackend::TImpl::ConnectionLost() {
  const int Error = wl_display_get_error(FDisplay);
  // A protocol error is told by the library's last message; a closed socket by the error code.
  const std::string Message = LastClientMessage();
  std::fprintf(
      stderr, "lost the connection to the Wayland compositor \"%s\" (%s)\n", FDisplayName.c_str(),
      Error == EPROTO && !Message.empty() ? Message.c_str() : std::strerror(Error ? Error : EPIPE));
  // Never returns, and Flush and Dispatch rely on that.
  std::exit(1);
}

// Only a full socket gives false, and WaitForEvent then also polls for POLLOUT.
bool TWaylandBackend::TImpl::Flush() {
  if (wl_display_flush(FDisplay) >= 0)
    return true;
  if (errno == EAGAIN)
    return false; // the socket is full: the rest goes when it can take it
  ConnectionLost();
}

// Runs handlers for events already read, which fill FQueue; it never reads the socket.
void TWaylandBackend::TImpl::Dispatch() {
  if (wl_display_dispatch_pending(FDisplay) < 0)
    ConnectionLost();
}

// Only kind, window and time are set; every other field keeps its default.
TInputEvent TWaylandBackend::TImpl::MakeEvent(TInputEvent::TKind Kind, TWindowId Window,
                                              std::uint32_t Time) const {
  TInputEvent E;
  E.Kind = Kind;
  E.Window = Window;
  E.Time = Time;
  return E;
}

TWaylandBackend::TWaylandBackend(const std::string& DisplayName)
    : FImpl(std::make_unique<TImpl>(DisplayName)) {}

TWaylandBackend::~TWaylandBackend() = default;

bool TWaylandBackend::NextEvent(TInputEvent& Event) {
  TImpl& I = *FImpl;
  if (I.FSignals.Drain())
    I.FQueue.push_front(I.MakeEvent(TInputEvent::Terminate, 0, Now()));
  if (I.FQueue.empty())
    I.Dispatch();
  if (I.FQueue.empty())
    return false;
  Event = std::move(I.FQueue.front());
  I.FQueue.pop_front();
  return true;
}

void TWaylandBackend::WaitForEvent() {
  TImpl& I = *FImpl;
  // Events already read are dispatched first; then the socket is read only by this thread's
  // poll, as libwayland's reading protocol asks (prepare, poll, read or cancel).
  while (wl_display_prepare_read(I.FDisplay) != 0)
    I.Dispatch();
  // Requests must reach the compositor before the poll; if the socket was full, the poll also
  // wakes when it can be written.
  const bool Flushed = I.Flush();
  const bool Pending = !I.FQueue.empty();
  // The socket, the signal descriptor (drained later by NextEvent) and the repeat timer are polled
  // with the watched descriptors.
  pollfd Fds[3] = {{wl_display_get_fd(I.FDisplay), short(POLLIN | (Flushed ? 0 : POLLOUT)), 0},
                   {I.FSignals.Fd(), POLLIN, 0},
                   {I.FRepeatTimer, POLLIN, 0}};
  // With events pending the watched descriptors are only looked at, not waited for.
  I.FWatches.Poll(Fds, 3, Pending ? 0 : -1);
  // After a successful prepare_read either the events are read or the read is cancelled; leaving
  // it open would block other readers.
  if (Fds[0].revents & POLLIN) {
    if (wl_display_read_events(I.FDisplay) < 0)
      I.ConnectionLost();
  } else {
    wl_display_cancel_read(I.FDisplay);
    if (Fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
      I.ConnectionLost();
  }
  // Handlers run for what was just read before the timer is looked at.
  I.Dispatch();
  // After Dispatch, so a key release read now has already stopped the repeat and the timer that
  // fired repeats nothing.
  if (Fds[2].revents & POLLIN)
    I.RepeatTimerFired();
}

void TWaylandBackend::WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) {
  FImpl->FWatches.Watch(Fd, Conditions, std::move(OnReady));
}

void TWaylandBackend::UnwatchDescriptor(int Fd) {
  FImpl->FWatches.Unwatch(Fd);
}

// An unknown window gives false. The client area starts below our own bar, or at 0, 0 when the
// compositor draws the bar.
bool TWaylandBackend::ClientOrigin(TWindowId Window, int& X, int& Y) {
  auto It = FImpl->FWindows.find(Window);
  if (It == FImpl->FWindows.end())
    return false;
  X = 0;
  Y = It->second->BarHeight();
  return true;
}

// Always 1: the output's scale is applied only to buffers, through BufferScale.
int TWaylandBackend::Scale() const {
  return 1;
}

std::uint32_t TWaylandBackend::Now() const {
  return MonotonicMs();
}

std::string TWaylandBackend::DisplayName() const {
  return FImpl->FDisplayName;
}
