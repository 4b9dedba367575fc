#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Rect.h"
#include "input/InputEvent.h"
#include "system/SysUtils.h"

class TBitmap;

enum class TShowState { Normal, Minimized, Maximized };

// What a top-level window is created with.
struct TWindowParams {
  std::string Caption;      // title bar text, UTF-8
  std::string IconName;     // task bar and icon text, UTF-8: the application title ("": Caption)
  std::string InstanceName; // first part of the window class ("pelkarosh")
  std::string ClassName;    // second part of the window class: the application title
  int Left = 0;             // screen position of the frame's outer top-left corner
  int Top = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool Resizable = false;        // false: the user cannot resize or maximise it
  bool CloseBoxOnly = true;      // dialog frame: title and close box, no minimise or maximise
  const TBitmap* Icon = nullptr; // application icon, copied by the backend
  TShowState ShowState = TShowState::Normal;
  TWindowId TransientFor = 0; // owner window of a dialog
};

// The seam between the platform and a window system: windows, their frames and their input.
// The application loop takes events with NextEvent until there are none, does its idle work and
// painting, then blocks in WaitForEvent.
class TBackend {
public:
  virtual ~TBackend() = default;
  virtual TWindowId CreateWindow(const TWindowParams& Params) = 0;
  virtual void DestroyWindow(TWindowId Window) = 0;
  // Maps the window in the show state of its parameters.
  virtual void ShowWindow(TWindowId Window) = 0;
  virtual void SetCaption(TWindowId Window, const std::string& Caption) = 0;
  // Shows Frame (the whole client area) on the window; Dirty is the part that changed.
  // The backend keeps what it needs to restore the window on exposure without repainting.
  virtual void Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) = 0;
  // Takes the next pending event without blocking; false when there is none.
  virtual bool NextEvent(TInputEvent& Event) = 0;
  // Blocks until an event may be pending. Never spins.
  virtual void WaitForEvent() = 0;
  // Milliseconds of the backend's clock, the time base of TInputEvent::Time.
  virtual std::uint32_t Now() const = 0;
};

// Raised when the window system cannot be reached; the message names what was tried.
class EBackendUnavailable : public Exception {
  using Exception::Exception;
};

// Opens the X display named by DISPLAY (throws EBackendUnavailable when it does not open).
std::unique_ptr<TBackend> CreateX11Backend();
