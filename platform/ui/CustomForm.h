#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/Backend.h"
#include "graphics/Bitmap.h"
#include "ui/ControlHost.h"
#include "ui/WinControl.h"

class TApplication;
class TCustomControl;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window and the controls on it: its frame and place on the screen, which control
// has the focus, where mouse and keyboard input go, and the composition of its controls' pixels
// into the frame the backend shows. Left and Top are the frame's outer corner on the screen;
// Width and Height are the client area.
class TCustomForm : public TWinControl, public TControlHost {
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientWidth(int Value) { SetWidth(Value); }
  void SetClientHeight(int Value) { SetHeight(Value); }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  int TextHeight() const { return FTextHeight; }
  void SetTextHeight(int Value) { FTextHeight = Value; }

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) override { FModalResult = Value; }

  // The control that has, or gets back on activation, the keyboard focus.
  TWinControl* ActiveControl() const override { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // The control holding the focus while the form is active.
  TWinControl* FocusedControl() const override { return FFocusedControl; }
  // Whether the form's window is the active window of the desktop.
  bool Active() const override { return FActive; }
  // Whether the window manager has minimised its window (the backend says so).
  bool Minimized() const override { return FMinimized; }
  // Moves the focus to Control (the form's way of serving SetFocus).
  void FocusControl(TWinControl* Control) override;
  // Moves the focus to the next (or previous) focusable control after Current in tab order,
  // wrapping around; with CheckTabStop only tab stops count.
  void SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

  // Creates the controls' windows (in creation order) and the form's window, and maps it.
  void Show();
  // Asks the form to close: OnCloseQuery may refuse, OnClose picks the action. Closing the main
  // form ends the application; closing a modal form ends its modal loop.
  void Close();
  // Shows the form modally and runs the loop until ModalResult is set or it closes.
  TModalResult ShowModal();
  bool Modal() const { return FModal; }
  TWindowId Window() const { return FWindow; }
  // Whether a frame of the form has been presented on its window yet.
  bool FramePresented() const { return FFramePresented; }
  TShowState ShowState() const { return FShowState; }
  void SetShowState(TShowState Value) { FShowState = Value; }
  // The application icon the window shows (not owned; nullptr for none). A window that already
  // exists changes its icon at once.
  void SetIcon(const TBitmap* Icon);
  const TBitmap* Icon() const { return FIcon; }

  // Input from the window system, in client coordinates.
  void HandleInputEvent(const TInputEvent& Event);
  // Idle work: tells controls the mouse pointer entered or left them, and focus notifications
  // that had to wait.
  void Idle();
  // Paints the invalid controls, composes the frame and presents it; false when nothing changed.
  bool PaintPending();
  // The last composed frame.
  const TBitmap& Frame() const { return FFrame; }

  TControl* CaptureControl() const override { return FCaptureControl; }
  void SetCaptureControl(TControl* Control) override { FCaptureControl = Control; }
  // The control the pointer is over, as the last idle pass saw it.
  TControl* MouseControl() const { return FMouseControl; }
  // The topmost visible, enabled control at a client position; the form itself when none.
  TControl* ControlAtPos(TPoint P);

  // Called by controls of the form, through TControlHost.
  TCustomForm* ParentForm() override { return this; }
  TWinControl* HostControl() override { return this; }
  void ControlInvalidated(TControl* Control) override;
  void InvalidateComposition() override { FNeedsCompose = true; }
  void InvalidateArea(const TRect& Area) override;
  void ControlRemoved(TControl* Control) override;
  void ControlLostFocusability(TWinControl* Control) override;
  void ControlVisibilityChanged(TControl* Control) override;

  // Form definitions: a published field is filled with the component of its name, and a
  // definition must have an object of that name.
  template <class T> void Publish(const std::string& FieldName, T*& Field) {
    FPublishedFields[FieldName] = {[&Field](TComponent* C) {
                                     Field = dynamic_cast<T*>(C);
                                     return Field != nullptr;
                                   },
                                   [&Field] { return static_cast<TComponent*>(Field); }};
  }
  // Fills the published field named after Component; false when its type does not fit.
  bool AssignPublishedField(const std::string& FieldName, TComponent* Component);
  // The names of the published fields, in alphabetical order.
  std::vector<std::string> PublishedFieldNames() const;
  // Reads a form definition into the form; raises EReadError naming the line of any fault. A
  // load that fails frees what it created and leaves no published field pointing at it.
  void LoadDefinition(const std::string& Text, const std::string& SourceName,
                      const std::string& ClassName);

  bool SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) override;

  // A frame, or a dialog while it is shown modally, named by its Caption as the title bar shows
  // it; active while its window is the active one, and never focusable itself: the keyboard
  // focus is on its controls.
  TAccessibleRole AccessibleRole() const override;
  std::string AccessibleName() const override;
  TAccessibleStates AccessibleStates() const override;

  bool TakesInput() const override;
  void QueueCall(std::function<void()> Call) override;
  void AccessibleChanged(TControl* Control, TAccessibleChange What) override;

  TNotifyEvent OnShow;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

protected:
  // Draws the form's own surface after its background is filled and before its controls.
  virtual void PaintForm(TCanvas& Canvas);
  // Whether PaintForm draws anything: a form that paints its surface overrides both. One that
  // does not leaves its first frame to the backend to put together from its background and the
  // controls' buffers (TBackend::PresentLayers).
  virtual bool PaintsForm() const { return false; }
  void CMDialogKey(TMessage& Message) override;
  void CMTextChanged(TMessage& Message) override;
  void CMFocusChanged(TMessage& Message) override;

private:
  // The application that owns the form, found along its owners; Show takes it and its backend,
  // and raises EInvalidOperation for a form no application owns.
  TApplication* OwningApplication() const;
  TApplication& TakeApplication();
  // The application's accessibility listener once the form has been shown, else nullptr.
  TAccessibleListener* AccessibleListener() const;
  void Activate();
  void Deactivate();
  void SetFocusedControl(TWinControl* Control);
  // Tells the accessibility listener, if any, when the focus as the user sees it moved (the
  // focused control of an active window), and when the window became active or stopped being it.
  void ReportFocus();
  void SetMinimized(bool Value);
  void TellActivation();
  // The window stops being the active one: the focus it held is no longer seen.
  void EndActivation();
  // The form's window goes and the form is hidden: how a form that is not the main one closes,
  // and how a modal loop ends.
  void RemoveWindow();
  void BroadcastFocusChanged();
  // Input routing, in FormInput.cpp (with the keyboard's routing table).
  void HandleMouse(const TInputEvent& Event);
  void HandleKeyDown(const TInputEvent& Event);
  void HandleKeyUp(const TInputEvent& Event);
  void HandleChar(const TInputEvent& Event);
  TWinControl* KeyTarget();
  // Composition of the controls' pixels into the frame, in FormComposition.cpp: each shown
  // control's buffer, painted first when it needs it, goes to Use with the part of the frame
  // its parent gives it, in z-order.
  using TBufferUse = std::function<void(const TCustomControl& Control, const TRect& ParentArea)>;
  void PaintControls(TControl* Control, const TBufferUse& Use);
  bool PresentLayers();
  void CollectFocusable(TWinControl* Parent, std::vector<TWinControl*>& Out, bool CheckTabStop);

  TFormBorderStyle FBorderStyle = bsSizeable;
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  TModalResult FModalResult = mrNone;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  TWinControl* FReportedFocus = nullptr; // the focus the accessibility listener was last told of
  TControl* FCaptureControl = nullptr;
  TControl* FMouseControl = nullptr;
  bool FActive = false;
  bool FMinimized = false;
  bool FModal = false;
  bool FPendingFocusBroadcast = false;
  bool FFocusStale = false; // a focus notification went out while the window was inactive
  bool FNeedsCompose = true;
  TRect FDirty;
  // The application and backend the form was shown with; null until it is first shown.
  TApplication* FApplication = nullptr;
  TBackend* FBackend = nullptr;
  TWindowId FWindow = 0;
  bool FFramePresented = false;
  TShowState FShowState = TShowState::Normal;
  const TBitmap* FIcon = nullptr;
  TBitmap FFrame;
  struct TPublishedField {
    std::function<bool(TComponent*)> Assign;
    std::function<TComponent*()> Value;
  };
  std::map<std::string, TPublishedField> FPublishedFields;

  // Pointer state: where it is, which buttons are down, and the last press for double clicks.
  TPoint FPointer;
  bool FPointerInside = false;
  TShiftState FButtonsDown = 0;
  struct TLastPress {
    TMouseButton Button = mbLeft;
    std::uint32_t Time = 0;
    TPoint Pos;
    bool Valid = false;
  } FLastPress;
  // The key-down before a typed character was consumed as a dialog key: drop that character.
  bool FSuppressChar = false;
};

// Double-click timing and the box a second press must land in, as the desktop defaults.
constexpr std::uint32_t DoubleClickTime = 500;
constexpr int DoubleClickBox = 4;
