#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "backend/Backend.h"

// The backend for a Wayland compositor: xdg-shell top-level windows whose frames go in shared
// memory buffers, and the seat's pointer and keyboard (through xkbcommon) turned into
// TInputEvent. libwayland-client and libxkbcommon are opened when it connects, so this header
// and the program name no Wayland type, and a program that runs on X11 never loads them.
class TWaylandBackend : public TBackend {
public:
  // Connects to the compositor DisplayName names ("": WAYLAND_DISPLAY's, or wayland-0 in
  // XDG_RUNTIME_DIR, as libwayland chooses). Raises EBackendUnavailable with one line naming the
  // socket when the library does not load, the connection does not open, or the compositor
  // lacks one of wl_compositor, wl_shm and xdg_wm_base. Installs the SIGTERM, SIGHUP and SIGINT
  // handlers that become Terminate events, as the X11 backend does.
  explicit TWaylandBackend(const std::string& DisplayName = "");
  TWaylandBackend(const TWaylandBackend&) = delete;
  TWaylandBackend& operator=(const TWaylandBackend&) = delete;
  ~TWaylandBackend() override;

  // The window's id is a number of the backend's own (Wayland names no surface to others).
  TWindowId CreateWindow(const TWindowParams& Params) override;
  void DestroyWindow(TWindowId Window) override;
  void ShowWindow(TWindowId Window) override;
  void SetCaption(TWindowId Window, const std::string& Caption) override;
  // A Wayland window has no icon of its own: the shell takes it from the desktop entry that
  // the app_id ("pelkarosh") names.
  void SetIcon(TWindowId Window, const TBitmap* Icon) override;
  void Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) override;
  bool NextEvent(TInputEvent& Event) override;
  void WaitForEvent() override;
  void WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) override;
  void UnwatchDescriptor(int Fd) override;
  // A Wayland client is not told where its windows are, so places told to others count from
  // the top-left corner of the window's surface, as GTK 3 reports them on Wayland: the client
  // area's origin is its place in the surface, 0, 0 while the compositor draws the title bar,
  // below the bar while we draw it.
  bool ClientOrigin(TWindowId Window, int& X, int& Y) override;
  // Places and sizes told to others are in the compositor's logical pixels, which are design
  // pixels: 1. (The buffers hold each design pixel as a block of the output's scale.)
  int Scale() const override;
  std::uint32_t Now() const override;

  // The socket that was connected to, as the environment named it ("wayland-1").
  std::string DisplayName() const;
  // How many buffer pixels wide and high each design pixel of the window is now: the next whole
  // scale above the compositor's preferred fractional scale where it tells one, else the largest
  // integer scale of the outputs it is on (1 before it is on any).
  int BufferScale(TWindowId Window) const;

  // The backend's state, known only to its own files (the protocols' callbacks reach it).
  struct TImpl;

private:
  std::unique_ptr<TImpl> FImpl;
};

// Whether a Wayland compositor may be listening: WAYLAND_DISPLAY is set, or XDG_RUNTIME_DIR holds
// a socket wayland-0. Looks at the environment and the file system only, and loads nothing.
bool WaylandSocketAvailable();
