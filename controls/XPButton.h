#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Picture.h"
#include "ui/CustomControl.h"
#include "xpbutton/MakeGradient.h"

// The three state flags a button's look is derived from, as bits of TXPButton::State().
namespace TXPButtonState {
constexpr std::uint16_t Pressed = 0x01;
constexpr std::uint16_t Focused = 0x10;
constexpr std::uint16_t MouseInside = 0x40;
} // namespace TXPButtonState

// A focusable push button in the XP style that paints itself: gradient faces, a rounded dark
// blue outline, an orange frame under the mouse, a blue frame and a dotted rectangle when
// focused or default. A click writes the button's ModalResult into its form and raises OnClick;
// the button takes no other action.
class TXPButton : public TCustomControl {
public:
  explicit TXPButton(TComponent* AOwner);
  ~TXPButton() override;

  bool Default() const { return FDefault; }
  virtual void SetDefault(bool Value);
  // The button's own picture; changing it in place requests no repaint.
  TPicture& Glyph() { return *FGlyph; }
  // Copies the picture (the caller keeps its own) and repaints.
  virtual void SetGlyph(const TPicture& Value);
  bool ShowFocusRect() const { return FShowFocusRect; }
  virtual void SetShowFocusRect(bool Value);
  // The largest magnitude FocusRectOffset, MouseBorderWidth and OffsetOnClick take: a value
  // beyond it is stored as -MaxOffset or MaxOffset, so that the geometry Paint derives from
  // these and the button's size cannot overflow. A negative value is kept: it moves the focus
  // rectangle or the face outwards, where the canvas clips them.
  static constexpr int MaxOffset = 1 << 20;
  int FocusRectOffset() const { return FFocusRectOffset; }
  virtual void SetFocusRectOffset(int Value);
  int MouseBorderWidth() const { return FMouseBorderWidth; }
  virtual void SetMouseBorderWidth(int Value);
  int OffsetOnClick() const { return FOffsetOnClick; }
  virtual void SetOffsetOnClick(int Value);
  std::int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(std::int32_t Value) { FModalResult = Value; }

  std::uint16_t State() const { return FState; }
  bool PaintLocked() const { return FPaintLock; }
  bool ActiveIsXPButton() const { return FActiveIsXPButton; }
  // Whether the coloured frame shows: pressed with the mouse outside, or not pressed and either
  // hovered or focused; unless IgnoreDefault, also the default button while no XP button is the
  // form's active control.
  bool IsHighlighted(bool IgnoreDefault) const;
  void LockPaint();
  // Clears the lock and repaints.
  void UnlockPaint();
  // The click: the form's ModalResult, OnClick, then the base click processing.
  void PerformClick();

  // The cached gradients, rebuilt on every size change. A rebuild takes each bitmap's share of
  // the random sequence at once and draws the bitmap when it is first asked for (the pressed
  // face and the hot frame are often never shown), with the speckles it would have had.
  const TBitmap& FaceBitmap() const { return Gradient(FFaceBitmap, FFacePending); }
  const TBitmap& DownFaceBitmap() const { return Gradient(FDownFaceBitmap, FDownFacePending); }
  const TBitmap& HotFrameBitmap() const { return Gradient(FHotFrameBitmap, FHotFramePending); }
  const TBitmap& FocusFrameBitmap() const {
    return Gradient(FFocusFrameBitmap, FFocusFramePending);
  }

  bool SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) override;

  // A push button named by its caption and default while Default; the accelerator is its key
  // binding, and its one action, "click", runs PerformClick on the loop as a click would.
  TAccessibleRole AccessibleRole() const override;
  TAccessibleStates AccessibleStates() const override;
  std::string AccessibleKeyBinding() const override;
  std::string AccessibleActionName() const override;
  bool DoAccessibleAction() override;

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  // Reactions, each run after the base handling of its notification.
  virtual void DoEnabledChanged();
  virtual void DoFocusChanged();
  virtual void DoPress();
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual void DoMouseMove();
  virtual void DoRelease();
  virtual void DoParentColorChanged();
  virtual void DoSize();
  virtual void DoTextChanged();

  void Paint() override;
  // Draws Text in Rect with the platform's text drawing; a disabled caption is grey, and
  // without ShowAccel an "&" is shown as it stands.
  void DrawCaption(TCanvas& ACanvas, const std::string& Text, const TFont& AFont, bool AEnabled,
                   bool ShowAccel, TRect& ARect, std::uint32_t Flags);

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(unsigned& Key, TShiftState Shift) override;
  void KeyUp(unsigned& Key, TShiftState Shift) override;
  void CMEnabledChanged(TMessage& Message) override;
  void CMFocusChanged(TMessage& Message) override;
  void CMMouseEnter(TMessage& Message) override;
  void CMMouseLeave(TMessage& Message) override;
  void CMParentColorChanged(TMessage& Message) override;
  void CMTextChanged(TMessage& Message) override;
  void CMDialogKey(TMessage& Message) override;
  void CMDialogChar(TMessage& Message) override;
  void WMSize(TMessage& Message) override;
  void WMCancelMode(TMessage& Message) override;

private:
  void RepaintUnlessLocked();
  void PaintEnabled(TCanvas& C);
  void PaintDisabled(TCanvas& C);
  bool Has(std::uint16_t Flag) const { return (FState & Flag) != 0; }
  void Set(std::uint16_t Flag, bool On) { FState = On ? (FState | Flag) : (FState & ~Flag); }

  bool FPaintLock = false;
  std::int32_t FModalResult = 0;
  std::unique_ptr<TBitmap> FFaceBitmap;
  std::unique_ptr<TBitmap> FDownFaceBitmap;
  bool FDefault = false;
  std::unique_ptr<TBitmap> FFocusFrameBitmap;
  std::unique_ptr<TPicture> FGlyph;
  std::unique_ptr<TBitmap> FHotFrameBitmap;
  bool FShowFocusRect = true;
  std::int32_t FFocusRectOffset = 3;
  std::int32_t FMouseBorderWidth = 2;
  std::int32_t FOffsetOnClick = 0;
  std::uint16_t FState = 0;
  bool FActiveIsXPButton = false;

  // A cached gradient waiting to be drawn: its size and colours at the rebuild, and where its
  // draws begin in the random sequence.
  struct TPendingGradient {
    bool Pending = false;
    int Width = 0, Height = 0;
    TColor Top = 0, Bottom = 0;
    std::uint32_t From = 0;
  };
  static void Reserve(TPendingGradient& Pending, int W, int H, TColor Top, TColor Bottom);
  static const TBitmap& Gradient(const std::unique_ptr<TBitmap>& Bitmap, TPendingGradient& Pending);
  mutable TPendingGradient FFacePending, FDownFacePending, FHotFramePending, FFocusFramePending;

  // One of the cached gradients as a paint shows it: its bitmap and what is pending for it.
  struct TCachedGradient {
    const std::unique_ptr<TBitmap>* Bitmap = nullptr;
    TPendingGradient* Pending = nullptr;
    // The bitmap's size, made or still to be made.
    TPoint Size() const;
    // Whether the paint draws it straight into the canvas: the button's first paint does, for
    // a gradient not made yet, and leaves the bitmap to whatever needs it later (the window's
    // first frame then waits for no bitmap of its own).
    bool Drawn(bool FirstPaint) const { return FirstPaint && Pending->Pending; }
  };
  // Copies the W x H block from the gradient's top-left corner to (X, Y), from its bitmap, or
  // drawn as that copy would show it.
  static void CopyCached(TCanvas& C, int X, int Y, int W, int H, const TCachedGradient& Gradient,
                         bool FirstPaint);
  bool FPainted = false; // a paint has finished since the button was made
};

// Makes TXPButton known to form definitions by its class name.
void RegisterXPButton();
