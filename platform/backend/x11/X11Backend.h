#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "backend/Backend.h"

// The backend for an X11 display through Xlib: top-level windows with ICCCM/EWMH hints, frames
// shown with MIT-SHM where the server offers it, and X input turned into TInputEvent.
// Xlib stays inside the backend's own folder, x11/: this header names no X type, so the rest of
// the platform never sees Xlib's macros.
class TX11Backend : public TBackend {
public:
  // Opens DisplayName ("" means the display named by DISPLAY). Raises EBackendUnavailable with
  // one line naming the display when it cannot be opened or offers no TrueColor visual we can
  // draw on. Installs the SIGTERM, SIGHUP and SIGINT handlers that become Terminate events
  // before the display opens, leaving a signal that was ignored at start ignored; the
  // destructor puts the previous handlers back.
  explicit TX11Backend(const std::string& DisplayName = "");
  TX11Backend(const TX11Backend&) = delete;
  TX11Backend& operator=(const TX11Backend&) = delete;
  ~TX11Backend() override;

  // The window's id is its X window id, so external tools can find it.
  TWindowId CreateWindow(const TWindowParams& Params) override;
  void DestroyWindow(TWindowId Window) override;
  void ShowWindow(TWindowId Window) override;
  void SetCaption(TWindowId Window, const std::string& Caption) override;
  void SetIcon(TWindowId Window, const TBitmap* Icon) override;
  void Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) override;
  bool PresentLayers(TWindowId Window, int Width, int Height, TPixel Background,
                     const std::vector<TFrameLayer>& Layers) override;
  bool NextEvent(TInputEvent& Event) override;
  void WaitForEvent() override;
  void WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) override;
  void UnwatchDescriptor(int Fd) override;
  bool ClientOrigin(TWindowId Window, int& X, int& Y) override;
  std::string RootProperty(const std::string& Name) override;
  std::uint32_t Now() const override;

  // The name of the display that was opened, as Xlib reports it (":0").
  std::string DisplayName() const;
  // How many device pixels wide and high each design pixel is on this display, chosen when it
  // opened (GDK_SCALE, the settings manager's Gdk/WindowScalingFactor, or Xft.dpi; 1 to 8).
  int Scale() const override;
  // Whether frames go through a shared memory segment (false: they are sent in the request).
  // The first frame always goes in the requests; the server is asked after it has shown, or
  // here, when that has not happened yet.
  bool UsesSharedMemory() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The shift state of an X event's modifier and button mask (ShiftMask -> ssShift, Mod1Mask ->
// ssAlt, Button1Mask -> ssLeft, ...).
TShiftState XStateToShiftState(unsigned State);
