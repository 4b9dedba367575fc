#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Picture.h"
#include "ui/ButtonControl.h"
#include "xpbutton/MakeGradient.h"

// The look of a TXPButton as data, read by its paint and by the tests of its looks: a colour
// change is one edit here.
struct TXPButtonStyle {
  // A gradient's colours (0xBBGGRR), from the top row to the bottom one.
  struct TGradient {
    TColor Top, Bottom;
  };
  // A pixel given from the corners of a W x H button: a negative X counts from the right edge
  // (-1 is the last column), a negative Y from the bottom.
  struct TCornerPixel {
    int X, Y;
    TPoint At(int W, int H) const { return {X < 0 ? W + X : X, Y < 0 ? H + Y : Y}; }
  };

  TGradient Face{0xFFFFFF, 0xE7EBEF};
  TGradient DownFace{0xC6CFD6, 0xEBF3F7};
  TGradient HotFrame{0xCEF3FF, 0x0096E7};   // the frame under the mouse
  TGradient FocusFrame{0xFFE7CE, 0xEF846D}; // the frame of the focused or default button
  // Each gradient: 32 bands from top to bottom, dithered.
  std::uint8_t GradientColors = 32;
  std::uint8_t GradientDirection = 1;
  bool GradientDither = true;

  TColor Outline = 0x733C00;
  // The outline's corner ellipse, width and height.
  int Corner = 5;
  // Two pixels on each corner's diagonal soften the rounding.
  TColor CornerSoftening = 0xAD967B;
  TCornerPixel SofteningPixels[8] = {{0, 1},  {1, 0},  {-2, 0},  {-1, 1},
                                     {0, -2}, {1, -1}, {-2, -1}, {-1, -2}};

  TColor DisabledFace = 0xEFF7F0;
  TColor DisabledOutline = 0xBFC7CF;
  TColor DisabledCaption = 0x90A0A0;
  // The disabled outline's corner ellipse, given negative (the canvas takes its magnitude): 6 x 6,
  // a little rounder than the enabled one.
  int DisabledCorner = -6;

  // Centred both ways on one line, cut with an ellipsis when too wide.
  std::uint32_t CaptionFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
};
inline constexpr TXPButtonStyle XPButtonStyle{};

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
class TXPButton : public TButtonControl {
public:
  explicit TXPButton(TComponent* AOwner);
  ~TXPButton() override;

  bool Default() const override { return FDefault; }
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
  void PerformClick() override;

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
  // The press in progress (or the last one) began with Space, which also set MouseInside.
  bool FPressedByKey = false;

  // A cached gradient waiting to be drawn: its size and colours at the rebuild, and where its
  // draws begin in the random sequence.
  struct TPendingGradient {
    bool Pending = false;
    int Width = 0, Height = 0;
    TXPButtonStyle::TGradient Colors{};
    std::uint32_t From = 0;
  };
  static void Reserve(TPendingGradient& Pending, int W, int H, TXPButtonStyle::TGradient Colors);
  static const TBitmap& Gradient(const std::unique_ptr<TBitmap>& Bitmap, TPendingGradient& Pending);
  mutable TPendingGradient FFacePending, FDownFacePending, FHotFramePending, FFocusFramePending;
};

// Makes TXPButton known to form definitions by its class name.
void RegisterXPButton();
