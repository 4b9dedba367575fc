#pragma once
#include <functional>
#include <string>

#include "graphics/Canvas.h"
#include "graphics/Font.h"
#include "ui/Accessible.h"
#include "ui/Component.h"
#include "ui/ControlHost.h"
#include "ui/Messages.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

// Mouse pointer shapes; only the value is kept for now.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHandPoint = -21;

// A visual component: position and size inside its parent, visibility, enabled state, colour and
// font (each linked to the parent's while its Parent... flag is on), caption, and the mouse side of
// input. The base message dispatch turns every message into a typed, overridable hook.
class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Moves and sizes the control; a negative width or height is taken as 0. A size whose pixels a
  // bitmap could not hold (more than TBitmap::MaxPixels), or a right or bottom edge past the
  // range of int, raises EInvalidOperation and leaves the bounds as they were. A size change
  // reaches the control as WM_SIZE once its window exists.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  // The control's top-left corner in its form's client coordinates.
  // FIXME: the sum of the parents' offsets is not checked; controls nested inside containers
  // placed near the ends of int can overflow it, which SetBounds alone does not prevent.
  TPoint ClientOrigin() const;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Visible itself and every parent up to the form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  TColor Color() const { return FColor; }
  // Any value is kept; a system colour outside the table paints black (ColorToRGB).
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value) { FFont.Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  const std::string& Caption() const { return FCaption; }
  // Takes any bytes as UTF-8: each ill-formed sequence is shown as U+FFFD, and text of any
  // length is kept whole (drawing cuts it to the control).
  void SetCaption(const std::string& Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) {
    FShowHint = Value;
    FParentShowHint = false;
  }
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  bool UseRightToLeftReading() const { return FBiDiMode != bdLeftToRight; }
  bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }
  // Adds right-to-left reading to DrawText flags when the bidirectional mode asks for it, and
  // mirrors left and right alignment when it also asks for right-to-left alignment.
  unsigned DrawTextBiDiModeFlags(unsigned Flags) const;

  // Marks the control for painting; the paint runs after the queued input has been handled.
  virtual void Invalidate();
  // Sends a message to the control at once and returns its result.
  std::intptr_t Perform(std::uint32_t Msg, std::intptr_t WParam = 0, std::intptr_t LParam = 0);
  // The message dispatch: turns the message into a call of its typed hook.
  virtual void WndProc(TMessage& Message);

  // The form the control is placed on (itself for a form), or nullptr; Host is what the
  // control may ask of it.
  TCustomForm* ParentForm() const;
  TControlHost* Host() const;

  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  bool SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) override;

  // What an assistive technology is told the control is, asked whenever it wants to know. The
  // base control is of an unknown role, named by its caption as drawn (the "&" marks taken out,
  // "&&" as one "&", ill-formed UTF-8 as U+FFFD), visible while Visible, showing while it and
  // every parent up to a shown form are visible, enabled and sensitive while it and every
  // parent are enabled; it has no key binding and no action.
  virtual TAccessibleRole AccessibleRole() const;
  virtual std::string AccessibleName() const;
  virtual TAccessibleStates AccessibleStates() const;
  // The key that runs the control's action, in GTK's accelerator syntax ("<Alt>v").
  virtual std::string AccessibleKeyBinding() const;
  // The name of the one action an assistive technology may run ("click"), "" for none.
  virtual std::string AccessibleActionName() const;
  // Runs the action as the user's input would: queued on the application loop, never inside the
  // request. False when the control has no action or refuses it now.
  virtual bool DoAccessibleAction();

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TContextPopupEvent OnContextPopup;

protected:
  // Base click processing: raises the base click event, if assigned.
  virtual void Click();
  // Mouse hooks, in the control's client coordinates; the base raises the matching event.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // Raises OnContextPopup; when not handled, shows the popup menu. Returns whether handled.
  virtual bool DoContextPopup(TPoint MousePos);

  // Typed hooks of the dispatch. Each base version does the class library's own handling.
  virtual void CMEnabledChanged(TMessage& Message);
  virtual void CMVisibleChanged(TMessage& Message);
  virtual void CMColorChanged(TMessage& Message);
  virtual void CMFontChanged(TMessage& Message);
  virtual void CMTextChanged(TMessage& Message);
  virtual void CMParentColorChanged(TMessage& Message);
  virtual void CMParentFontChanged(TMessage& Message);
  virtual void CMFocusChanged(TMessage& Message);
  virtual void CMMouseEnter(TMessage& Message);
  virtual void CMMouseLeave(TMessage& Message);
  virtual void CMDialogKey(TMessage& Message);
  virtual void CMDialogChar(TMessage& Message);
  virtual void WMSize(TMessage& Message);
  virtual void WMMouseButton(TMessage& Message);
  virtual void WMMouseMove(TMessage& Message);
  virtual void WMContextMenu(TMessage& Message);
  // Sent when the window system cancels a mode in progress, as when activation moves to
  // another window: the base releases the capture and forgets the press it began.
  virtual void WMCancelMode(TMessage& Message);
  // Messages no hook takes; the base does nothing.
  virtual void DefaultHandler(TMessage& Message);

  // The control asks for the mouse while its left button is held.
  virtual bool CapturesMouse() const { return true; }

  // Sends a message to every child control; overridden by containers.
  virtual void NotifyControls(std::uint32_t /*Msg*/) {}

  // The base click event, separate from the click events descendants publish.
  TNotifyEvent FOnClick;

  // DoAccessibleAction's work for a control whose action is Action: refused (false) while the
  // control is disabled, not showing, or on a form that another form's modal loop keeps from
  // input; else queued on the loop, where it runs only if the control is still there and still
  // takes input then, as a click that came with the queued input would.
  bool QueueAccessibleAction(std::function<void()> Action);

private:
  friend class TWinControl;
  void AdoptParentFont();
  // Enabled here and in every parent.
  bool EnabledUpTheParents() const;
  // Whether the control would take the user's input now (see QueueAccessibleAction).
  bool TakesInputNow() const;
  void TellAccessible(TAccessibleChange What);

  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
  bool FAdoptingFont = false;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TAlign FAlign = alNone;
  TPopupMenu* FPopupMenu = nullptr;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FClicked = false; // a left press began inside: its release inside is a click
};

// The accelerator of Caption: the character after the last single "&" ("&&" shows one "&" and
// marks nothing); 0 when there is none.
char32_t AcceleratorOf(const std::string& Caption);
// Whether the character Key is the accelerator of Caption, compared without regard to case.
bool IsAccel(char32_t Key, const std::string& Caption);
// Caption as it is drawn with its "&" marks: "&&" as one "&", an "&" before a character and a
// last lone "&" not at all, each ill-formed UTF-8 sequence as U+FFFD.
std::string CaptionWithoutAccelerators(const std::string& Caption);
// The key binding of Caption's accelerator in GTK's accelerator syntax: "<Alt>" and the key in
// lower case ("<Alt>v", "<Alt>space"); "" when Caption has no accelerator.
std::string AcceleratorKeyBinding(const std::string& Caption);
