#include "ui/CustomForm.h"

#include <algorithm>
#include <set>

#include "system/SysUtils.h"
#include "system/Utf8.h"
#include "ui/Application.h"
#include "ui/FormDefinition.h"
#include "ui/FormReader.h"
#include "ui/PropertyValue.h"
#include "ui/PublishedProperty.h"

namespace {

bool IsAncestorOrSelf(const TControl* Ancestor, const TControl* C) {
  for (; C; C = C->Parent())
    if (C == Ancestor)
      return true;
  return false;
}

// Tells Listener that What changed for C and for every control inside it that has the flag Own
// too: those are the ones whose enabled or showing state changes with C's own.
void TellChanged(TAccessibleListener& Listener, TControl* C, TAccessibleChange What,
                 bool (TControl::*Own)() const) {
  Listener.Changed(C, What);
  if (auto* Win = dynamic_cast<TWinControl*>(C))
    for (int I = 0; I < Win->ControlCount(); ++I)
      if (TControl* Child = Win->Controls(I); (Child->*Own)())
        TellChanged(Listener, Child, What, Own);
}

// Tells Listener that C and everything inside it leave the form, the innermost first.
void TellRemoved(TAccessibleListener& Listener, TControl* C) {
  if (auto* Win = dynamic_cast<TWinControl*>(C))
    for (int I = Win->ControlCount() - 1; I >= 0; --I)
      TellRemoved(Listener, Win->Controls(I));
  Listener.ControlRemoved(C);
}

} // namespace

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetParentFont(false);
  SetVisible(false);
}

TCustomForm::~TCustomForm() {
  MarkDestroying();
  // The controls die while the form can still answer their calls.
  DestroyComponents();
  // An assistive technology forgets the form last, with any control still on it that another
  // component owns.
  if (TAccessibleListener* Listener = AccessibleListener())
    TellRemoved(*Listener, this);
  if (FWindow && FBackend)
    FBackend->DestroyWindow(FWindow);
}

TApplication* TCustomForm::OwningApplication() const {
  if (FApplication)
    return FApplication;
  for (TComponent* O = Owner(); O; O = O->Owner())
    if (auto* App = dynamic_cast<TApplication*>(O))
      return App;
  return nullptr;
}

TApplication& TCustomForm::TakeApplication() {
  TApplication* App = OwningApplication();
  if (!App)
    throw EInvalidOperation("Cannot show the form \"" + Name() +
                            "\": no application owns it (create it with the application or "
                            "one of its forms as its owner)");
  FApplication = App;
  FBackend = &App->Backend();
  return *App;
}

TAccessibleListener* TCustomForm::AccessibleListener() const {
  // A form that was never shown is no part of what an assistive technology sees: building it
  // (its definition read, its controls placed) tells nothing.
  return FApplication ? FApplication->AccessibleListener() : nullptr;
}

TAccessibleRole TCustomForm::AccessibleRole() const {
  return FModal ? TAccessibleRole::Dialog : TAccessibleRole::Frame;
}

std::string TCustomForm::AccessibleName() const {
  // A title bar shows an "&" as it stands; the bytes are made valid UTF-8 as it shows them.
  return EncodeUtf8(DecodeUtf8(Caption()));
}

TAccessibleStates TCustomForm::AccessibleStates() const {
  TAccessibleStates States = TControl::AccessibleStates();
  if (FActive)
    States |= asActive;
  return States;
}

bool TCustomForm::TakesInput() const {
  const TApplication* App = OwningApplication();
  const TCustomForm* Modal = App ? App->ModalForm() : nullptr;
  return !Modal || Modal == this;
}

void TCustomForm::QueueCall(std::function<void()> Call) {
  TApplication* App = OwningApplication();
  if (!App)
    throw EInvalidOperation("Cannot queue a call for the form \"" + Name() +
                            "\": no application owns it");
  App->QueueCall(std::move(Call));
}

void TCustomForm::AccessibleChanged(TControl* Control, TAccessibleChange What) {
  // While the form is being freed its controls go with it: the listener hears of each going,
  // not of the form's children changing on the way.
  if (Destroying())
    return;
  TAccessibleListener* Listener = AccessibleListener();
  if (!Listener)
    return;
  if (What != TAccessibleChange::Enabled && What != TAccessibleChange::Showing) {
    Listener->Changed(Control, What);
    return;
  }
  // A control's own flag shows only where every parent has it too; under a disabled or hidden
  // parent nothing an assistive technology sees changes.
  const auto Own = What == TAccessibleChange::Enabled ? &TControl::Enabled : &TControl::Visible;
  for (const TControl* P = Control->Parent(); P; P = P->Parent())
    if (!(P->*Own)())
      return;
  TellChanged(*Listener, Control, What, Own);
}

void TCustomForm::SetMinimized(bool Value) {
  if (FMinimized == Value)
    return;
  FMinimized = Value;
  // Everything on the form goes from the screen, or comes back, with its window.
  AccessibleChanged(this, TAccessibleChange::Showing);
}

void TCustomForm::ReportFocus() {
  // What the user sees: the focused control holds the keyboard only while the window is active.
  TWinControl* Seen = FActive ? FFocusedControl : nullptr;
  if (Seen == FReportedFocus)
    return;
  TWinControl* Old = FReportedFocus;
  FReportedFocus = Seen;
  if (TAccessibleListener* Listener = AccessibleListener())
    Listener->FocusMoved(this, Old, Seen);
}

void TCustomForm::TellActivation() {
  if (TAccessibleListener* Listener = AccessibleListener())
    Listener->FormActivated(this, FActive);
}

void TCustomForm::EndActivation() {
  FActive = false;
  ReportFocus();
  TellActivation();
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control && (Control->ParentForm() != this || !Control->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FocusControl(Control);
}

void TCustomForm::FocusControl(TWinControl* Control) {
  FActiveControl = Control;
  if (FActive)
    SetFocusedControl(Control);
}

void TCustomForm::SetFocusedControl(TWinControl* Control) {
  TWinControl* Old = FFocusedControl;
  FFocusedControl = Control;
  FActiveControl = Control;
  // The controls are told when the focus moves, not when it is given again to the control that
  // holds it (a press on the focused button, a reactivation that restores it) - unless they
  // re-evaluated it meanwhile, while the window was inactive and nothing held the focus.
  if (Old == Control) {
    if (FFocusStale)
      BroadcastFocusChanged();
    ReportFocus(); // an activation gives it back
    return;
  }
  if (Old) {
    Old->Perform(WM_KILLFOCUS);
    if (FFocusedControl != Control) // a handler moved the focus or freed the control
      return;
  }
  BroadcastFocusChanged();
  ReportFocus();
  if (Control && FFocusedControl == Control)
    Control->Perform(WM_SETFOCUS);
}

void TCustomForm::BroadcastFocusChanged() {
  FPendingFocusBroadcast = false;
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<std::intptr_t>(FActiveControl));
}

void TCustomForm::CMFocusChanged(TMessage& Message) {
  // While the window is inactive no control holds the keyboard focus, so controls that
  // re-evaluate now (a default button changed, say) see none: the next activation tells them.
  FFocusStale = !FActive;
  // The notification reaches every control on the form, however deeply placed.
  TWinControl::CMFocusChanged(Message);
}

void TCustomForm::CollectFocusable(TWinControl* Parent, std::vector<TWinControl*>& Out,
                                   bool CheckTabStop) {
  for (TWinControl* C : Parent->TabList()) {
    if (C->CanFocus() && (!CheckTabStop || C->TabStop()))
      Out.push_back(C);
    CollectFocusable(C, Out, CheckTabStop);
  }
}

void TCustomForm::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  std::vector<TWinControl*> List;
  CollectFocusable(this, List, CheckTabStop);
  if (List.empty())
    return;
  auto It = std::find(List.begin(), List.end(), Current);
  TWinControl* Next = nullptr;
  if (It == List.end())
    Next = GoForward ? List.front() : List.back();
  else if (GoForward)
    Next = std::next(It) == List.end() ? List.front() : *std::next(It);
  else
    Next = It == List.begin() ? List.back() : *std::prev(It);
  FocusControl(Next);
}

void TCustomForm::Activate() {
  if (FActive)
    return;
  FActive = true;
  TWinControl* Target = FActiveControl;
  if (!Target || !Target->CanFocus()) {
    Target = nullptr;
    std::vector<TWinControl*> List;
    CollectFocusable(this, List, true);
    if (!List.empty())
      Target = List.front();
  }
  // The window becomes active before its control takes the focus, as the desktop tells it.
  TellActivation();
  SetFocusedControl(Target);
  if (OnActivate)
    OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (!FActive)
    return;
  EndActivation();
  FButtonsDown = 0;
  // The focus stays where it is, to be given back on reactivation, so the controls get no
  // focus notification and the focused one keeps its look. What cannot outlive the activation
  // is a press: X sends no key release to a window that lost the keyboard, and a button release
  // may never come. So the window system's cancel mode goes to the control holding the capture
  // and to the focused one, which end a press in progress without its click.
  if (TControl* Captured = FCaptureControl) {
    FCaptureControl = nullptr;
    Captured->Perform(WM_CANCELMODE);
  }
  if (FFocusedControl && !FActive) // a handler may have freed it or activated the window
    FFocusedControl->Perform(WM_CANCELMODE);
  if (OnDeactivate)
    OnDeactivate(this);
}

void TCustomForm::Show() {
  TApplication& App = TakeApplication();
  if (!FWindow) {
    HandleNeeded();
    TWindowParams Params;
    Params.Caption = Caption();
    Params.InstanceName = "pelkarosh";
    Params.ClassName = App.Title();
    // The task bar shows the application's title; the title bar the form's caption.
    Params.IconName = Params.ClassName;
    Params.Left = Left();
    Params.Top = Top();
    Params.ClientWidth = Width();
    Params.ClientHeight = Height();
    Params.Resizable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
    Params.CloseBoxOnly = FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    Params.Icon = FIcon;
    Params.ShowState = FShowState;
    Params.Font.Assign(Font());
    if (App.MainForm() && App.MainForm() != this)
      Params.TransientFor = App.MainForm()->Window();
    FWindow = FBackend->CreateWindow(Params);
  }
  SetVisible(true);
  FNeedsCompose = true;
  FDirty = ClientRect();
  // The first frame is ready before the window maps, so it never shows unpainted.
  PaintPending();
  FBackend->ShowWindow(FWindow);
  if (OnShow)
    OnShow(this);
}

void TCustomForm::Close() {
  bool CanClose = true;
  if (OnCloseQuery)
    OnCloseQuery(this, CanClose);
  if (!CanClose)
    return;
  TCloseAction Action = caHide;
  if (OnClose)
    OnClose(this, Action);
  if (Action == caNone)
    return;
  if (FModal) {
    if (FModalResult == mrNone)
      FModalResult = mrCancel;
    return;
  }
  if (TApplication* App = OwningApplication(); App && App->MainForm() == this) {
    App->Terminate();
    return;
  }
  RemoveWindow();
}

void TCustomForm::RemoveWindow() {
  if (FWindow) {
    FBackend->DestroyWindow(FWindow);
    FWindow = 0;
  }
  FMinimized = false; // a window made anew starts on the screen
  if (FActive)
    EndActivation(); // the window that had the keyboard is gone
  SetVisible(false);
}

TModalResult TCustomForm::ShowModal() {
  TApplication& App = TakeApplication();
  FModal = true;
  FModalResult = mrNone;
  App.BeginModal(this);
  {
    // However the loop ends, also by an exception, the form stops being modal with it.
    struct TModalScope {
      TApplication& App;
      TCustomForm& Form;
      ~TModalScope() {
        App.EndModal(&Form);
        Form.FModal = false;
      }
    } Scope{App, *this};
    Show();
    // The result ends the loop at once: the OK that sets it is the last event it takes, and the
    // window goes before the loop would wait for more input.
    const auto Ended = [this] { return FModalResult != mrNone; };
    while (!Ended() && !App.Terminated())
      App.HandleMessage(Ended);
  }
  RemoveWindow();
  return FModalResult == mrNone ? mrCancel : FModalResult;
}

TControl* TCustomForm::ControlAtPos(TPoint P) {
  TWinControl* Container = this;
  TControl* Found = this;
  for (;;) {
    TControl* Hit = nullptr;
    const TPoint Origin = Container->ClientOrigin();
    for (int I = Container->ControlCount() - 1; I >= 0; --I) {
      TControl* C = Container->Controls(I);
      if (C->Visible() && C->Enabled() &&
          Bounds(Origin.X + C->Left(), Origin.Y + C->Top(), C->Width(), C->Height()).Contains(P)) {
        Hit = C;
        break;
      }
    }
    if (!Hit)
      return Found;
    Found = Hit;
    auto* Win = dynamic_cast<TWinControl*>(Hit);
    if (!Win)
      return Found;
    Container = Win;
  }
}

void TCustomForm::SetIcon(const TBitmap* Icon) {
  FIcon = Icon;
  if (FWindow)
    FBackend->SetIcon(FWindow, Icon);
}

void TCustomForm::CMTextChanged(TMessage& Message) {
  TWinControl::CMTextChanged(Message);
  if (FWindow)
    FBackend->SetCaption(FWindow, Caption());
}

void TCustomForm::Idle() {
  if (FPendingFocusBroadcast)
    BroadcastFocusChanged();
  // The control under the pointer is tracked whether or not one holds the capture; while one
  // does, only it is told: leave when the pointer moves off it, enter when it comes back. The
  // others hear nothing, and a capture that ends over one of them changes nothing tracked, so
  // that control gets no enter until the pointer moves to another control and back.
  TControl* Hit = FPointerInside && FWindow ? ControlAtPos(FPointer) : nullptr;
  if (Hit == this)
    Hit = nullptr;
  if (Hit == FMouseControl)
    return;
  TControl* Old = FMouseControl;
  FMouseControl = Hit;
  if (Old && (!FCaptureControl || Old == FCaptureControl))
    Old->Perform(CM_MOUSELEAVE);
  if (Hit && FMouseControl == Hit && (!FCaptureControl || Hit == FCaptureControl))
    Hit->Perform(CM_MOUSEENTER);
}

void TCustomForm::ControlInvalidated(TControl* Control) {
  FNeedsCompose = true;
  if (Control == this) {
    FDirty = ClientRect();
    return;
  }
  const TPoint O = Control->ClientOrigin();
  FDirty = UnionRect(FDirty, Bounds(O.X, O.Y, Control->Width(), Control->Height()));
}

void TCustomForm::InvalidateArea(const TRect& Area) {
  FNeedsCompose = true;
  FDirty = UnionRect(FDirty, Area);
}

void TCustomForm::ControlRemoved(TControl* Control) {
  if (IsAncestorOrSelf(Control, FCaptureControl))
    FCaptureControl = nullptr;
  if (IsAncestorOrSelf(Control, FMouseControl))
    FMouseControl = nullptr;
  // An assistive technology forgets the controls that leave; the focus it was told of goes with
  // them, without a notice of its own.
  if (IsAncestorOrSelf(Control, FReportedFocus))
    FReportedFocus = nullptr;
  if (TAccessibleListener* Listener = AccessibleListener())
    TellRemoved(*Listener, Control);
  const bool HadFocus = IsAncestorOrSelf(Control, FFocusedControl);
  if (IsAncestorOrSelf(Control, FActiveControl))
    FActiveControl = nullptr;
  if (HadFocus) {
    FFocusedControl = nullptr;
    // The others learn of it once the control is gone, from the next idle pass.
    FPendingFocusBroadcast = !Destroying();
  }
  FNeedsCompose = true;
  FDirty = ClientRect();
}

void TCustomForm::ControlLostFocusability(TWinControl* Control) {
  if (IsAncestorOrSelf(Control, FCaptureControl))
    FCaptureControl = nullptr;
  if (!IsAncestorOrSelf(Control, FActiveControl))
    return;
  std::vector<TWinControl*> List;
  CollectFocusable(this, List, true);
  FocusControl(List.empty() ? nullptr : List.front());
}

void TCustomForm::ControlVisibilityChanged(TControl* Control) {
  FNeedsCompose = true;
  FDirty = ClientRect();
  if (Control == this || Control->Visible())
    return;
  if (auto* Win = dynamic_cast<TWinControl*>(Control))
    ControlLostFocusability(Win);
}

bool TCustomForm::AssignPublishedField(const std::string& FieldName, TComponent* Component) {
  auto It = FPublishedFields.find(FieldName);
  return It == FPublishedFields.end() || It->second.Assign(Component);
}

std::vector<std::string> TCustomForm::PublishedFieldNames() const {
  std::vector<std::string> Names;
  for (const auto& [Name, Field] : FPublishedFields)
    Names.push_back(Name);
  return Names;
}

bool TCustomForm::SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) {
  static const char* const BorderNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                            "bsDialog", "bsToolWindow", "bsSizeToolWin"};
  // OldCreateOrder, the creation order of the events, is read and dropped: this platform has
  // one order only; Visible too, as a form is shown by the program, not by its definition.
  // FIXME: Width and Height are an outer size, which needs the window manager's frame size; the
  // client size stands in (the control's own Width and Height, below).
  static const TPublishedProperty<TCustomForm> Properties[] = {
      {"BorderStyle",
       [](auto& C, auto& V) {
         C.SetBorderStyle(TFormBorderStyle(V.AsEnum(BorderNames, "border style")));
       }},
      {"ClientWidth", [](auto& C, auto& V) { C.SetClientWidth(V.AsInteger()); }},
      {"ClientHeight", [](auto& C, auto& V) { C.SetClientHeight(V.AsInteger()); }},
      {"PixelsPerInch", [](auto& C, auto& V) { C.SetPixelsPerInch(V.AsInteger()); }},
      {"TextHeight", [](auto& C, auto& V) { C.SetTextHeight(V.AsInteger()); }},
      {"OldCreateOrder", [](auto&, auto& V) { V.AsBoolean(); }},
      {"Visible", [](auto&, auto& V) { V.AsBoolean(); }},
  };
  return SetPublished(Properties, *this, PropName, Value) ||
         TWinControl::SetPublishedProperty(PropName, Value);
}

void TCustomForm::LoadDefinition(const std::string& Text, const std::string& SourceName,
                                 const std::string& ClassName) {
  const TDfmObject Root = ParseFormDefinition(Text, SourceName);
  const int Before = ComponentCount();
  try {
    ReadFormDefinition(*this, Root, SourceName, ClassName);
  } catch (...) {
    // Nothing half-built stays behind: free what this definition created and clear the fields
    // that point at it, found by what they hold, not by name (a component may have been
    // renamed by its own properties).
    std::set<const TComponent*> Created;
    for (int I = Before; I < ComponentCount(); ++I)
      Created.insert(Components(I));
    for (auto& [Name, Field] : FPublishedFields)
      if (Created.count(Field.Value()))
        Field.Assign(nullptr);
    while (ComponentCount() > Before)
      delete Components(ComponentCount() - 1);
    throw;
  }
}
