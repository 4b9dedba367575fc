#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Rect.h"
#include "input/InputEvent.h"
#include "system/SysUtils.h"

class TBitmap;

// What a watched file descriptor waits for, and what WaitForEvent found it ready for.
enum TWatchCondition : unsigned { wcReadable = 1, wcWritable = 2 };
// Told what the descriptor is ready for (a hang-up or an error counts as both).
using TWatchHandler = std::function<void(unsigned Ready)>;

enum class TShowState { Normal, Minimized, Maximized };

// A part of a frame that is one bitmap's pixels: Pixels' part at Source shows at Area, in the
// frame's coordinates (a control's buffer, clipped to where it may show).
struct TFrameLayer {
  const TBitmap* Pixels = nullptr;
  TRect Area;
  TPoint Source;
};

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
  TFont Font; // the form's font: a title bar the backend draws itself shows the caption in it
};

// The seam between the platform and a window system: windows, their frames and their input.
// The application loop takes events with NextEvent until there are none, does its idle work and
// painting, then blocks in WaitForEvent. A backend implements every pure function; the others
// are capabilities that only some window systems have, with a default for those without.
class TBackend {
public:
  virtual ~TBackend() = default;
  virtual TWindowId CreateWindow(const TWindowParams& Params) = 0;
  virtual void DestroyWindow(TWindowId Window) = 0;
  // Maps the window in the show state of its parameters.
  virtual void ShowWindow(TWindowId Window) = 0;
  virtual void SetCaption(TWindowId Window, const std::string& Caption) = 0;
  // Gives the window another icon (copied), or none with nullptr.
  virtual void SetIcon(TWindowId Window, const TBitmap* Icon) = 0;
  // Shows Frame (the whole client area) on the window; Dirty is the part that changed.
  // The backend keeps what it needs to restore the window on exposure without repainting.
  virtual void Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) = 0;
  // Optional: shows a window's first frame, Width x Height pixels of Background with Layers over
  // it in order, where the backend can put it together on the screen from the parts without a
  // bitmap of the whole (it keeps copies of the layers, which share their pixels); false when
  // it cannot (the default), and the caller composes the frame and presents it. After it,
  // Present goes on as after any frame.
  virtual bool PresentLayers(TWindowId /*Window*/, int /*Width*/, int /*Height*/,
                             TPixel /*Background*/, const std::vector<TFrameLayer>& /*Layers*/) {
    return false;
  }
  // Takes the next pending event without blocking; false when there is none.
  virtual bool NextEvent(TInputEvent& Event) = 0;
  // Blocks until an event may be pending. Never spins.
  virtual void WaitForEvent() = 0;
  // Makes WaitForEvent also wake when Fd is ready for Conditions (wcReadable, wcWritable), and
  // call OnReady with what it found before it returns. The descriptor is looked at in every
  // wait, also one that returns at once because events are pending, so a busy window never
  // starves it. A second call for the same Fd replaces the first; Conditions 0 leaves it in
  // the list but asleep. A handler may change the watches, its own too.
  virtual void WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) = 0;
  virtual void UnwatchDescriptor(int Fd) = 0;
  // Where the top-left pixel of the window's client area is on the screen, in screen pixels;
  // false for an unknown window.
  virtual bool ClientOrigin(TWindowId Window, int& X, int& Y) = 0;
  // Optional: a text property of the screen's root window, where an X session announces the
  // accessibility bus's address (AT_SPI_BUS); "" when it is not set or the window system has no
  // such thing (the default).
  virtual std::string RootProperty(const std::string& /*Name*/) { return ""; }
  // How many screen pixels wide and high each of the program's pixels is (1 to 8): places and
  // sizes told to other programs in screen pixels are the program's own multiplied by it.
  virtual int Scale() const = 0;
  // Milliseconds of the backend's clock, the time base of TInputEvent::Time.
  virtual std::uint32_t Now() const = 0;
};

// Raised when the window system cannot be reached; the message names what was tried.
class EBackendUnavailable : public Exception {
  using Exception::Exception;
};
