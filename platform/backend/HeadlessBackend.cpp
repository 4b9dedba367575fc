/*
 * Simulates a window system in memory for tests: windows are records in FWindows under ids handed
 * out in rising order, and the input helpers build TInputEvent values and queue them through Post,
 * which NextEvent hands out first in, first out. When FActivateOnShow is set, showing and
 * destroying windows queue the focus changes a desktop would send. WaitForEvent never blocks; it
 * throws when a test would leave the loop waiting.
 */
#include "HeadlessBackend.h"

#include "system/SysUtils.h"

TWindowId THeadlessBackend::CreateWindow(const TWindowSpec& Spec) {
  const TWindowId Id = FNextId++;
  TWindowRecord& Record = FWindows[Id];
  Record.Spec = Spec;
  // The icon is copied into the record and the spec's pointer cleared, so neither the record nor
  // FCreated refers to the caller's bitmap after the call.
  if (Spec.Icon)
    Record.Icon = *Spec.Icon;
  Record.Spec.Icon = nullptr;
  FCreated.push_back(Record.Spec);
  return Id;
}

void THeadlessBackend::DestroyWindow(TWindowId Window) {
  auto It = FWindows.find(Window);
  if (It == FWindows.end())
    return;
  // Read before the erase, which destroys the record.
  const bool WasShown = It->second.Shown;
  FWindows.erase(It);
  // Events already queued for the destroyed window are dropped, so NextEvent never delivers one
  // for a stale id.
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
  // The FocusOut events are queued before the FocusIn, so the new window gains the focus last;
  // showing a window already shown queues them all again.
  if (FActivateOnShow) {
    // The previously active window loses the focus to the new one, as on a desktop.
    for (auto& [Id, Record] : FWindows)
      if (Id != Window && Record.Shown)
        FocusOut(Id);
    FocusIn(Window);
  }
}

void THeadlessBackend::SetCaption(TWindowId Window, const std::string& Caption) {
  if (auto It = FWindows.find(Window); It != FWindows.end())
    It->second.Spec.Caption = Caption;
}

void THeadlessBackend::Present(TWindowId Window, const TBitmap& Frame, const TRect&) {
  if (auto It = FWindows.find(Window); It != FWindows.end()) {
    It->second.Frame = Frame;
    ++It->second.Presents;
  }
}

bool THeadlessBackend::NextEvent(TInputEvent& Event) {
  if (FQueue.empty())
    return false;
  Event = std::move(FQueue.front());
  FQueue.pop_front();
  return true;
}

void THeadlessBackend::WaitForEvent() {
  // An empty queue here would leave a real backend blocked for good, so the headless one fails the
  // test instead.
  if (FQueue.empty())
    throw EInvalidOperation("headless backend: the loop waits for an event no test will send");
}

void THeadlessBackend::Post(TInputEvent Event) {
  Event.Window = Target(Event.Window);
  // A zero Time means none was given and takes the current FClock value; a nonzero one is kept.
  if (Event.Time == 0)
    Event.Time = FClock;
  FQueue.push_back(std::move(Event));
}

void THeadlessBackend::MouseMove(int X, int Y, TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::MouseMove;
  E.X = X, E.Y = Y, E.Window = Window;
  Post(E);
}

void THeadlessBackend::MouseDown(TMouseButton Button, int X, int Y, TShiftState Shift,
                                 TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::ButtonDown;
  E.Button = Button, E.X = X, E.Y = Y, E.Shift = Shift, E.Window = Window;
  Post(E);
}

void THeadlessBackend::MouseUp(TMouseButton Button, int X, int Y, TShiftState Shift,
                               TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::ButtonUp;
  E.Button = Button, E.X = X, E.Y = Y, E.Shift = Shift, E.Window = Window;
  Post(E);
}

void THeadlessBackend::PointerLeave(TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::PointerLeave;
  E.Window = Window;
  Post(E);
}

void THeadlessBackend::KeyDown(unsigned Key, TShiftState Shift, bool Repeat, TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::KeyDown;
  E.Key = Key, E.Shift = Shift, E.Repeat = Repeat, E.Window = Window;
  Post(E);
}

void THeadlessBackend::KeyUp(unsigned Key, TShiftState Shift, TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::KeyUp;
  E.Key = Key, E.Shift = Shift, E.Window = Window;
  Post(E);
}

void THeadlessBackend::TypeChar(const std::string& Text, TShiftState Shift, TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::Char;
  E.Text = Text, E.Shift = Shift, E.Window = Window;
  Post(E);
}

void THeadlessBackend::FocusIn(TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::FocusIn;
  E.Window = Window;
  Post(E);
}

void THeadlessBackend::FocusOut(TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::FocusOut;
  E.Window = Window;
  Post(E);
}

void THeadlessBackend::RequestClose(TWindowId Window) {
  TInputEvent E;
  E.Kind = TInputEvent::CloseRequest;
  E.Window = Window;
  Post(E);
}

void THeadlessBackend::Terminate() {
  TInputEvent E;
  E.Kind = TInputEvent::Terminate;
  Post(E);
}

const THeadlessBackend::TWindowRecord* THeadlessBackend::Window(TWindowId Id) const {
  auto It = FWindows.find(Id);
  // Null for an id never created or already destroyed.
  return It == FWindows.end() ? nullptr : &It->second;
}
