// Launches one program in a sway session and measures how long it takes until the compositor
// has its first frame, and until that frame is on the output, and how much memory the program
// held at its peak.
//
//   wayland_startup_probe WIDTH HEIGHT RRGGBB PROGRAM [ARGUMENTS...]
//
// Prints one line, "commit_us seen_us vmhwm_kb cpu_us minor_faults", then closes the program with
// SIGTERM. The times are wall clock from the fork, in microseconds; the rest is read just after
// the frame was seen, as startup_probe does on X.
//
// The commit is seen by sway itself: a window is mapped in the commit that gives its surface its
// first buffer, and sway tells that at once to the clients of its IPC that follow window events
// ("new", with the process id of its client). Nothing is added to the program or slows it: no
// protocol log, no preloaded library. For an X program under Xwayland it is the commit of
// Xwayland's surface for the window, which may hold no painted pixel yet.
// The frame is seen on the output the way grim reads it, through wlroots' screencopy: from the
// commit on, the output is copied frame after frame until WIDTH x HEIGHT / 4 of its pixels (in
// buffer pixels: times the output's scale squared) have the colour RRGGBB, the program's
// background: a window with nothing drawn in it yet does not pass, nor do sway's own title bar
// and borders, which use none of that colour. The copy waits for the output's next frame (60 a
// second on sway's headless output), which the time then includes, as for a user.
// Needs WAYLAND_DISPLAY and SWAYSOCK of the session. With STARTUP_PROBE_SMAPS=FOLDER the
// program's resident memory by mapping (its /proc/PID/smaps) at the moment its peak is read goes
// to FOLDER/smaps.PID, to see what the peak is made of.
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <wayland-client.h>

#include "ProcessStats.h"
#include "screencopy-unstable-v1-client-protocol.h"

namespace {

constexpr long kTimeoutUs = 20'000'000;
// The IPC's message types (sway-ipc(7)): SUBSCRIBE, and the window event.
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kWindowEvent = 0x80000003;
// wl_shm's and DRM's codes of the two formats whose red is not in bits 16 to 23.
constexpr std::uint32_t kAbgr8888 = 0x34324241, kXbgr8888 = 0x34324258;

long NowUs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return T.tv_sec * 1'000'000L + T.tv_nsec / 1000;
}

pid_t gChild = -1;

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "wayland_startup_probe: %s\n", What.c_str());
  if (gChild > 0) {
    kill(gChild, SIGKILL);
    waitpid(gChild, nullptr, 0);
  }
  std::exit(1);
}

// sway's IPC: a connection to the socket SWAYSOCK names, and its framed messages.
class TSwayIpc {
public:
  TSwayIpc() {
    const char* Path = std::getenv("SWAYSOCK");
    if (!Path || !*Path)
      Fail("SWAYSOCK is not set");
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (std::strlen(Path) >= sizeof Address.sun_path)
      Fail("SWAYSOCK is too long");
    std::strcpy(Address.sun_path, Path);
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FFd < 0 || connect(FFd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
      Fail(std::string("cannot connect to sway's IPC at ") + Path + ": " + std::strerror(errno));
  }
  ~TSwayIpc() { close(FFd); }
  int Fd() const { return FFd; }

  void Send(std::uint32_t Type, const std::string& Payload) {
    std::string Message = "i3-ipc";
    const std::uint32_t Header[2] = {std::uint32_t(Payload.size()), Type};
    Message.append(reinterpret_cast<const char*>(Header), sizeof Header);
    Message += Payload;
    if (write(FFd, Message.data(), Message.size()) != ssize_t(Message.size()))
      Fail("cannot write to sway's IPC");
  }

  // The next message, blocking; its type goes to Type.
  std::string Receive(std::uint32_t& Type) {
    char Header[14];
    ReadAll(Header, sizeof Header);
    if (std::memcmp(Header, "i3-ipc", 6) != 0)
      Fail("sway's IPC sent a message without its magic");
    std::uint32_t Size = 0;
    std::memcpy(&Size, Header + 6, 4);
    std::memcpy(&Type, Header + 10, 4);
    if (Size > (1u << 24))
      Fail("sway's IPC sent a message of " + std::to_string(Size) + " bytes");
    std::string Payload(Size, '\0');
    ReadAll(Payload.data(), Size);
    return Payload;
  }

private:
  void ReadAll(char* Into, std::size_t Size) {
    while (Size > 0) {
      const ssize_t Got = read(FFd, Into, Size);
      if (Got <= 0)
        Fail("sway's IPC closed the connection");
      Into += Got;
      Size -= std::size_t(Got);
    }
  }
  int FFd = -1;
};

// The value of the first "Key" of a JSON text, as its raw characters (a string without its
// quotes); enough for the two flat fields read here.
std::string JsonField(const std::string& Json, const std::string& Key) {
  std::size_t At = Json.find("\"" + Key + "\"");
  if (At == std::string::npos)
    return "";
  At = Json.find_first_not_of(" \t\n:", At + Key.size() + 2);
  if (At == std::string::npos)
    return "";
  if (Json[At] == '"') {
    const std::size_t End = Json.find('"', At + 1);
    return End == std::string::npos ? "" : Json.substr(At + 1, End - At - 1);
  }
  const std::size_t End = Json.find_first_of(",} \n", At);
  return Json.substr(At, End == std::string::npos ? std::string::npos : End - At);
}

// Whether a window event is about the child's window. An X program's window may carry no process
// id; it is then taken as the child's, as only the one program is started at a time.
bool IsChildsWindow(const std::string& Event) {
  const std::string Pid = JsonField(Event, "pid");
  return Pid == std::to_string(gChild) || Pid.empty() || Pid == "0";
}

// The output and its copies: one wl_shm buffer, made at the first copy's size.
struct TCapture {
  wl_shm* Shm = nullptr;
  wl_output* Output = nullptr;
  zwlr_screencopy_manager_v1* Manager = nullptr;
  int Scale = 1;
  zwlr_screencopy_frame_v1* Frame = nullptr;
  wl_buffer* Buffer = nullptr;
  std::uint32_t* Pixels = nullptr;
  std::uint32_t Width = 0, Height = 0, Stride = 0, Format = 0;
  bool Ready = false, Failed = false;
};

void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}
void OnOutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* Data, wl_output*, std::int32_t Factor) {
  static_cast<TCapture*>(Data)->Scale = Factor > 0 ? Factor : 1;
}
void OnOutputText(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputText, OnOutputText};

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  auto* C = static_cast<TCapture*>(Data);
  if (std::strcmp(Interface, wl_shm_interface.name) == 0)
    C->Shm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
  else if (std::strcmp(Interface, wl_output_interface.name) == 0 && !C->Output) {
    C->Output = static_cast<wl_output*>(wl_registry_bind(Registry, Name, &wl_output_interface, 2));
    wl_output_add_listener(C->Output, &kOutputListener, C);
  } else if (std::strcmp(Interface, zwlr_screencopy_manager_v1_interface.name) == 0)
    C->Manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwlr_screencopy_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void MakeBuffer(TCapture& C) {
  const std::size_t Size = std::size_t(C.Stride) * C.Height;
  const int Fd = memfd_create("wayland-startup-probe", MFD_CLOEXEC);
  if (Fd < 0 || ftruncate(Fd, off_t(Size)) != 0)
    Fail("no memory for the output's copy");
  void* Data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Data == MAP_FAILED)
    Fail("no memory for the output's copy");
  wl_shm_pool* Pool = wl_shm_create_pool(C.Shm, Fd, std::int32_t(Size));
  C.Buffer = wl_shm_pool_create_buffer(Pool, 0, std::int32_t(C.Width), std::int32_t(C.Height),
                                       std::int32_t(C.Stride), C.Format);
  wl_shm_pool_destroy(Pool);
  close(Fd);
  C.Pixels = static_cast<std::uint32_t*>(Data);
}

void OnFrameBuffer(void* Data, zwlr_screencopy_frame_v1* Frame, std::uint32_t Format,
                   std::uint32_t Width, std::uint32_t Height, std::uint32_t Stride) {
  auto* C = static_cast<TCapture*>(Data);
  if (!C->Buffer) {
    C->Format = Format;
    C->Width = Width;
    C->Height = Height;
    C->Stride = Stride;
    MakeBuffer(*C);
  } else if (Width != C->Width || Height != C->Height || Stride != C->Stride) {
    Fail("the output changed its size during the run");
  }
  zwlr_screencopy_frame_v1_copy(Frame, C->Buffer);
}
void OnFrameFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
void OnFrameReady(void* Data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                  std::uint32_t) {
  static_cast<TCapture*>(Data)->Ready = true;
}
void OnFrameFailed(void* Data, zwlr_screencopy_frame_v1*) {
  static_cast<TCapture*>(Data)->Failed = true;
}
const zwlr_screencopy_frame_v1_listener kFrameListener = {OnFrameBuffer, OnFrameFlags, OnFrameReady,
                                                          OnFrameFailed};

void RequestCopy(TCapture& C) {
  C.Ready = C.Failed = false;
  C.Frame = zwlr_screencopy_manager_v1_capture_output(C.Manager, 0, C.Output);
  zwlr_screencopy_frame_v1_add_listener(C.Frame, &kFrameListener, &C);
}

// How many pixels of the last copy have the colour RRGGBB.
std::size_t CountColour(const TCapture& C, std::uint32_t Colour) {
  if (C.Format == kAbgr8888 || C.Format == kXbgr8888)
    Colour = (Colour & 0x00FF00) | ((Colour >> 16) & 0xFF) | ((Colour & 0xFF) << 16);
  std::size_t Count = 0;
  for (std::uint32_t Y = 0; Y < C.Height; ++Y) {
    const std::uint32_t* Row = C.Pixels + std::size_t(Y) * (C.Stride / 4);
    for (std::uint32_t X = 0; X < C.Width; ++X)
      Count += (Row[X] & 0xFFFFFF) == Colour;
  }
  return Count;
}

} // namespace

int main(int argc, char** argv) {
  char* End = nullptr;
  const unsigned long Colour = argc >= 5 ? std::strtoul(argv[3], &End, 16) : 0;
  const long Width = argc >= 5 ? std::strtol(argv[1], nullptr, 10) : 0;
  const long Height = argc >= 5 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (argc < 5 || !End || *End || Colour > 0xFFFFFF || Width < 1 || Height < 1 || Width > 4096 ||
      Height > 4096) {
    std::fprintf(stderr,
                 "usage: wayland_startup_probe WIDTH HEIGHT RRGGBB PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  TCapture C;
  wl_display* Display = wl_display_connect(nullptr);
  if (!Display)
    Fail("no Wayland compositor to connect to (WAYLAND_DISPLAY)");
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &kRegistryListener, &C);
  wl_display_roundtrip(Display);
  wl_display_roundtrip(Display); // the output's scale
  if (!C.Shm || !C.Output || !C.Manager)
    Fail("the compositor offers no output to copy (wl_shm, wl_output, wlr screencopy)");
  TSwayIpc Ipc;
  Ipc.Send(kSubscribe, "[\"window\"]");
  std::uint32_t Type = 0;
  if (JsonField(Ipc.Receive(Type), "success") != "true")
    Fail("sway refused the subscription to window events");
  const std::size_t Needed = std::size_t(Width * Height) * std::size_t(C.Scale * C.Scale) / 4;

  const long Start = NowUs();
  gChild = fork();
  if (gChild < 0)
    Fail("cannot fork");
  if (gChild == 0) {
    close(wl_display_get_fd(Display));
    execvp(argv[4], argv + 4);
    std::fprintf(stderr, "wayland_startup_probe: cannot run %s: %s\n", argv[4],
                 std::strerror(errno));
    _exit(127);
  }

  // The commit: the child's first new window.
  long CommitAt = 0;
  while (!CommitAt) {
    pollfd P{Ipc.Fd(), POLLIN, 0};
    poll(&P, 1, 100);
    if (P.revents & POLLIN) {
      const std::string Event = Ipc.Receive(Type);
      if (Type == kWindowEvent && JsonField(Event, "change") == "new" && IsChildsWindow(Event))
        CommitAt = NowUs();
    } else if (P.revents & (POLLHUP | POLLERR)) {
      Fail("sway's IPC closed the connection");
    }
    if (!CommitAt && NowUs() - Start > kTimeoutUs)
      Fail("the program committed no window in time");
    if (!CommitAt && waitpid(gChild, nullptr, WNOHANG) == gChild) {
      gChild = -1;
      Fail("the program ended before committing a window");
    }
  }

  long SeenAt = 0;
  while (!SeenAt) {
    RequestCopy(C);
    while (!C.Ready && !C.Failed)
      if (wl_display_dispatch(Display) < 0)
        Fail("lost the connection to the compositor");
    zwlr_screencopy_frame_v1_destroy(C.Frame);
    if (C.Ready && CountColour(C, std::uint32_t(Colour)) >= Needed)
      SeenAt = NowUs();
    else if (NowUs() - Start > kTimeoutUs)
      Fail("the program's frame did not show on the output in time");
  }

  if (const char* Folder = std::getenv("STARTUP_PROBE_SMAPS"); Folder && *Folder) {
    const std::string Pid = std::to_string(gChild);
    std::ifstream From("/proc/" + Pid + "/smaps");
    std::ofstream To(std::string(Folder) + "/smaps." + Pid);
    if (!From || !(To << From.rdbuf()) || !To.flush())
      Fail(std::string("cannot copy the program's memory map into ") + Folder);
  }
  const long Hwm = PeakResidentKb(gChild);
  const long Cpu = CpuUs(gChild);
  const long Faults = MinorFaults(gChild);
  kill(gChild, SIGTERM);
  waitpid(gChild, nullptr, 0);
  // The next launch finds sway done with this window: its close is told once sway has taken it
  // out of the tree.
  const long ClosedBy = NowUs() + 2'000'000;
  for (bool Closed = false; !Closed && NowUs() < ClosedBy;) {
    pollfd P{Ipc.Fd(), POLLIN, 0};
    if (poll(&P, 1, 100) > 0 && (P.revents & POLLIN)) {
      const std::string Event = Ipc.Receive(Type);
      Closed =
          Type == kWindowEvent && JsonField(Event, "change") == "close" && IsChildsWindow(Event);
    }
  }
  wl_display_disconnect(Display);
  std::printf("%ld %ld %ld %ld %ld\n", CommitAt - Start, SeenAt - Start, Hwm, Cpu, Faults);
  return 0;
}
