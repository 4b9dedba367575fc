/*
 * Simulates a window system in memory for tests: windows are records in a map keyed by ids handed
 * out in increasing order, and input is a queue that tests fill through the Mouse, Key, Focus and
 * window helpers, each of which goes through Post. Present keeps the last whole frame and also a
 * magnified screen bitmap that is redrawn only in the dirty part. The event loop drains the queue
 * through NextEvent and blocks in WaitForEvent, which polls watched descriptors or aborts when
 * nothing more can arrive. When FActivateOnShow is set, showing or destroying a shown window
 * queues focus events behind those already waiting.
 */
#include "backend/headless/HeadlessBackend.h"

#include "backend/FrameLayers.h"
#include "backend/Magnify.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

TWindowId THeadlessBackend::CreateWindow(const TWindowParams& Params) {
  // Ids only grow, so a destroyed window's id is not handed out again by this backend.
  const TWindowId Id = FNextId++;
  TWindowRecord& Record = FWindows[Id];
  Record.Params = Params;
  if (Params.Icon)
    Record.Icon = *Params.Icon;
  // The icon bitmap was copied into Record.Icon, so neither the stored params nor the FCreated log
  // keep the caller's pointer.
  Record.Params.Icon = nullptr;
  FCreated.push_back(Record.Params);
  return Id;
}

void THeadlessBackend::DestroyWindow(TWindowId Window) {
  auto It = FWindows.find(Window);
  if (It == FWindows.end())
    return;
  const bool WasShown = It->second.Shown;
  FWindows.erase(It);
  // Events still queued for the destroyed window are dropped, so the loop never receives one for
  // an id that no longer exists.
  std::erase_if(FQueue, [&](const TInputEvent& E) { return E.Window == Window; });
  // The desktop activates the window that was active before, here the newest one still shown.
  if (WasShown && FActivateOnShow)
    for (auto R = FWindows.rbegin(); R != FWindows.rend(); ++R)
      if (R->second.Shown) {
        FocusIn(R->first);
        break;
      }
}

void THeadlessBackend::ShowWindow(TWindowId Window) {
  auto It = FWindows.find(Window);
  if (It == FWindows.end())
    return;
  It->second.Shown = true;
  if (FActivateOnShow) {
    // The previously active window loses the focus to the new one, as on a desktop.
    for (auto& [Id, Record] : FWindows)
      if (Id != Window && Record.Shown)
        FocusOut(Id);
    // FocusIn is posted after the FocusOut events, so the loop sees the old window lose focus
    // before the new one gains it.
    FocusIn(Window);
  }
}

void THeadlessBackend::SetCaption(TWindowId Window, const std::string& Caption) {
  if (auto It = FWindows.find(Window); It != FWindows.end())
    It->second.Params.Caption = Caption;
}

void THeadlessBackend::SetIcon(TWindowId Window, const TBitmap* Icon) {
  if (auto It = FWindows.find(Window); It != FWindows.end())
    It->second.Icon = Icon ? *Icon : TBitmap();
}

THeadlessBackend::THeadlessBackend(int Scale) : FScale(Scale) {
  if (Scale < 1 || Scale > 8)
    throw EInvalidOperation("THeadlessBackend: scale " + std::to_string(Scale) +
                            " is not between 1 and 8");
}

// Only the dirty part reaches the screen, as on a display, so a test sees a present that missed
// part of a change.
void THeadlessBackend::Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) {
  auto It = FWindows.find(Window);
  if (It == FWindows.end())
    return;
  TWindowRecord& R = It->second;
  // The record keeps the whole frame and counts the present even when the frame is empty or only
  // part of it reaches the screen.
  R.Frame = Frame;
  ++R.Presents;
  if (Frame.Empty())
    return;
  // The dirty rectangle is clipped to the frame: for a 100x50 frame, a dirty area from (90,40) to
  // (120,60) becomes (90,40) to (100,50).
  TRect Part = IntersectRect(Dirty, Bounds(0, 0, Frame.Width(), Frame.Height()));
  // The screen is the frame times FScale, for example 200x100 for a 100x50 frame at scale 2; after
  // a resize the old content no longer lines up, so the whole frame is drawn.
  if (R.Screen.Width() != Frame.Width() * FScale || R.Screen.Height() != Frame.Height() * FScale) {
    R.Screen.SetSize(Frame.Width() * FScale, Frame.Height() * FScale);
    Part = Bounds(0, 0, Frame.Width(), Frame.Height());
  }
  if (Part.IsEmpty())
    return;
  // A bitmap's rows follow each other without gaps.
  MagnifyRect(Frame, Part, FScale, reinterpret_cast<unsigned char*>(R.Screen.ScanLine(0)),
              std::size_t(R.Screen.Width()) * sizeof(TPixel), true, [](TPixel P) { return P; });
}

// Like a window system that puts the first frame together itself: the record gets the frame
// composed from its parts, as if it had been presented whole.
bool THeadlessBackend::PresentLayers(TWindowId Window, int Width, int Height, TPixel Background,
                                     const std::vector<TFrameLayer>& Layers) {
  auto It = FWindows.find(Window);
  // It refuses for an unknown window, once any present has happened, for a non-positive size, or
  // when the layers do not fit the size.
  if (It == FWindows.end() || It->second.Presents > 0 || Width <= 0 || Height <= 0 ||
      !LayersFit(Width, Height, Layers))
    return false;
  TBitmap Frame(Width, Height);
  ComposeLayers(reinterpret_cast<unsigned char*>(Frame.ScanLine(0)),
                std::size_t(Width) * sizeof(TPixel), Width, Height, Background, Layers);
  // Going through Present counts this as the first present, so any later PresentLayers for the
  // window returns false.
  Present(Window, Frame, Bounds(0, 0, Width, Height));
  return true;
}

bool THeadlessBackend::NextEvent(TInputEvent& Event) {
  if (FQueue.empty())
    return false;
  // Events come out in the order they were posted.
  Event = std::move(FQueue.front());
  FQueue.pop_front();
  return true;
}

void THeadlessBackend::WaitForEvent() {
  // OnWait runs only when the queue is empty, giving a test the chance to queue more events before
  // the backend decides nothing will come.
  if (FQueue.empty() && OnWait)
    OnWait();
  if (!FWatches.Empty()) {
    // A timeout of -1 blocks until a descriptor is ready; 0 only checks them when events are
    // already waiting.
    FWatches.Poll(nullptr, 0, FQueue.empty() ? -1 : 0);
    return;
  }
  if (!FQueue.empty())
    return;
  // Not an exception: the loops hand every exception to the application's error handling,
  // which shows it and goes on, so a throw would end a loop as if it had finished and hide
  // the fault. Each test runs in a process of its own, so the abort fails just that test.
  std::fprintf(stderr, "headless backend: the loop waits for an event no test will send; a "
                       "loop that should have ended did not, or a test queued too little\n");
  std::abort();
}

void THeadlessBackend::Post(TInputEvent Event) {
  Event.Window = Target(Event.Window);
  // A zero time counts as unset and takes the backend's clock.
  if (Event.Time == 0)
    Event.Time = FClock;
  FQueue.push_back(std::move(Event));
}

namespace {

// Only the kind and window are set; every other field keeps its default value.
TInputEvent Event(TInputEvent::TKind Kind, TWindowId Window) {
  TInputEvent E;
  E.Kind = Kind;
  E.Window = Window;
  return E;
}

} // namespace

void THeadlessBackend::MouseMove(int X, int Y, TWindowId Window) {
  TInputEvent E = Event(TInputEvent::MouseMove, Window);
  E.X = X, E.Y = Y;
  Post(E);
}

void THeadlessBackend::MouseDown(TMouseButton Button, int X, int Y, TShiftState Shift,
                                 TWindowId Window) {
  TInputEvent E = Event(TInputEvent::ButtonDown, Window);
  E.Button = Button, E.X = X, E.Y = Y, E.Shift = Shift;
  Post(E);
}

void THeadlessBackend::MouseUp(TMouseButton Button, int X, int Y, TShiftState Shift,
                               TWindowId Window) {
  TInputEvent E = Event(TInputEvent::ButtonUp, Window);
  E.Button = Button, E.X = X, E.Y = Y, E.Shift = Shift;
  Post(E);
}

void THeadlessBackend::KeyDown(unsigned Key, TShiftState Shift, bool Repeat, TWindowId Window) {
  TInputEvent E = Event(TInputEvent::KeyDown, Window);
  E.Key = Key, E.Shift = Shift, E.Repeat = Repeat;
  Post(E);
}

void THeadlessBackend::KeyUp(unsigned Key, TShiftState Shift, TWindowId Window) {
  TInputEvent E = Event(TInputEvent::KeyUp, Window);
  E.Key = Key, E.Shift = Shift;
  Post(E);
}

void THeadlessBackend::TypeChar(const std::string& Text, TShiftState Shift, TWindowId Window) {
  TInputEvent E = Event(TInputEvent::Char, Window);
  E.Text = Text, E.Shift = Shift;
  Post(E);
}

void THeadlessBackend::PointerLeave(TWindowId Window) {
  Post(Event(TInputEvent::PointerLeave, Window));
}
void THeadlessBackend::FocusIn(TWindowId Window) {
  Post(Event(TInputEvent::FocusIn, Window));
}
void THeadlessBackend::FocusOut(TWindowId Window) {
  Post(Event(TInputEvent::FocusOut, Window));
}
void THeadlessBackend::RequestClose(TWindowId Window) {
  Post(Event(TInputEvent::CloseRequest, Window));
}
void THeadlessBackend::Minimize(TWindowId Window) {
  Post(Event(TInputEvent::Minimized, Window));
}
void THeadlessBackend::Restore(TWindowId Window) {
  Post(Event(TInputEvent::Restored, Window));
}
void THeadlessBackend::SizeChanged(int Width, int Height, TWindowId Window) {
  TInputEvent E = Event(TInputEvent::SizeChanged, Window);
  E.Width = Width, E.Height = Height;
  Post(E);
}
void THeadlessBackend::Terminate() {
  // The window is given as 0, which Post passes through Target like any other id.
  Post(Event(TInputEvent::Terminate, 0));
}

const THeadlessBackend::TWindowRecord* THeadlessBackend::Window(TWindowId Id) const {
  auto It = FWindows.find(Id);
  // Returns null for an unknown id.
  return It == FWindows.end() ? nullptr : &It->second;
}

void THeadlessBackend::WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) {
  FWatches.Watch(Fd, Conditions, std::move(OnReady));
}

void THeadlessBackend::UnwatchDescriptor(int Fd) {
  FWatches.Unwatch(Fd);
}

bool THeadlessBackend::ClientOrigin(TWindowId Window, int& X, int& Y) {
  auto It = FWindows.find(Window);
  if (It == FWindows.end())
    return false;
  // The origin is the Left and Top given at creation; nothing in this backend changes them
  // afterwards.
  X = It->second.Params.Left;
  Y = It->second.Params.Top;
  return true;
}

std::string THeadlessBackend::RootProperty(const std::string& Name) {
  auto It = FRootProperties.find(Name);
  return It == FRootProperties.end() ? std::string() : It->second;
}

void THeadlessBackend::SetRootProperty(const std::string& Name, const std::string& Value) {
  // An empty value removes the property, so RootProperty returns an empty string for a cleared
  // name exactly as for a name never set.
  if (Value.empty())
    FRootProperties.erase(Name);
  else
    FRootProperties[Name] = Value;
}
