#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/Backend.h"
#include "backend/DescriptorWatches.h"
#include "graphics/Bitmap.h"

// A backend without a display, for tests: windows are records, presented frames are kept as
// bitmaps, input is injected, and the clock only moves when told to. Showing a window activates
// it, as a window manager would. Like the X11 backend on a high-density screen it can magnify
// what it shows: the program keeps working in design pixels, and Screen holds the window's
// pixels as that screen would show them.
class THeadlessBackend : public TBackend {
public:
  // Scale is how many device pixels each design pixel is wide and high, 1 to 8 (an
  // EInvalidOperation names any other).
  explicit THeadlessBackend(int Scale = 1);
  int Scale() const override { return FScale; }

  struct TWindowRecord {
    TWindowParams Params;
    bool Shown = false;
    TBitmap Frame;  // the last presented frame
    TBitmap Screen; // the presented frames magnified by the scale: only their dirty parts change
    int Presents = 0;
    TBitmap Icon;
  };

  TWindowId CreateWindow(const TWindowParams& Params) override;
  void DestroyWindow(TWindowId Window) override;
  void ShowWindow(TWindowId Window) override;
  void SetCaption(TWindowId Window, const std::string& Caption) override;
  void SetIcon(TWindowId Window, const TBitmap* Icon) override;
  void Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) override;
  bool PresentLayers(TWindowId Window, int Width, int Height, TPixel Background,
                     const std::vector<TFrameLayer>& Layers) override;
  bool NextEvent(TInputEvent& Event) override;
  // Only watched descriptors can wake a test's wait. With none queued this calls OnWait, which
  // may queue what the waiting loop needs (the input a modal loop gets once its window shows);
  // then the watched descriptors are polled, without waiting when events are queued, and until
  // one is ready when none are. With nothing queued and nothing watched the loop would wait
  // for ever, and the process aborts with a message saying so.
  void WaitForEvent() override;
  void WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) override;
  void UnwatchDescriptor(int Fd) override;
  // A window is where its parameters place it: there is no frame around it.
  bool ClientOrigin(TWindowId Window, int& X, int& Y) override;
  std::string RootProperty(const std::string& Name) override;
  std::uint32_t Now() const override { return FClock; }

  // Injection. Events go to the given window, or to the first window created when it is 0.
  void Post(TInputEvent Event);
  void MouseMove(int X, int Y, TWindowId Window = 0);
  void MouseDown(TMouseButton Button, int X, int Y, TShiftState Shift = 0, TWindowId Window = 0);
  void MouseUp(TMouseButton Button, int X, int Y, TShiftState Shift = 0, TWindowId Window = 0);
  void PointerLeave(TWindowId Window = 0);
  void KeyDown(unsigned Key, TShiftState Shift = 0, bool Repeat = false, TWindowId Window = 0);
  void KeyUp(unsigned Key, TShiftState Shift = 0, TWindowId Window = 0);
  void TypeChar(const std::string& Text, TShiftState Shift = 0, TWindowId Window = 0);
  void FocusIn(TWindowId Window = 0);
  void FocusOut(TWindowId Window = 0);
  void RequestClose(TWindowId Window = 0);
  // The window manager gave the window a new client size (maximised it, or restored it).
  void SizeChanged(int Width, int Height, TWindowId Window = 0);
  // The window manager minimised the window, or restored it from its icon.
  void Minimize(TWindowId Window = 0);
  void Restore(TWindowId Window = 0);
  void Terminate();
  // Sets a text property of the (imagined) root window; "" removes it.
  void SetRootProperty(const std::string& Name, const std::string& Value);
  void AdvanceClock(std::uint32_t Milliseconds) { FClock += Milliseconds; }
  // Whether showing a window also activates it (on by default).
  void SetActivateOnShow(bool Value) { FActivateOnShow = Value; }
  // Called when a loop waits with nothing queued.
  std::function<void()> OnWait;

  const TWindowRecord* Window(TWindowId Id) const;
  // Every window created so far, in order, as it was asked for.
  const std::vector<TWindowParams>& CreatedWindows() const { return FCreated; }
  TWindowId FirstWindow() const { return FWindows.empty() ? 0 : FWindows.begin()->first; }
  std::size_t PendingEvents() const { return FQueue.size(); }

private:
  TWindowId Target(TWindowId Window) const { return Window ? Window : FirstWindow(); }

  std::map<TWindowId, TWindowRecord> FWindows;
  std::vector<TWindowParams> FCreated;
  std::deque<TInputEvent> FQueue;
  TDescriptorWatches FWatches;
  std::map<std::string, std::string> FRootProperties;
  TWindowId FNextId = 1;
  std::uint32_t FClock = 1000;
  bool FActivateOnShow = true;
  int FScale = 1;
};
