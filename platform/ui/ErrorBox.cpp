#include "ui/ErrorBox.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "system/Utf8.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/CustomControl.h"

namespace {

constexpr int kMargin = 11;
constexpr int kIconSize = 32;
constexpr int kLineHeight = 13;

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines(1);
  for (char Ch : Text) {
    if (Ch == '\n')
      Lines.emplace_back();
    else if (Ch != '\r')
      Lines.back() += Ch;
  }
  return Lines;
}

// The message of the box: its lines, one below the other, and a label an assistive technology
// reads when the box opens (as the toolkits' message boxes give their text), not a stop of the
// keyboard focus.
class TMessageText : public TCustomControl {
public:
  TMessageText(TComponent* AOwner, const std::string& AText)
      : TCustomControl(AOwner), FText(AText), FLines(SplitLines(AText)) {}

  const std::vector<std::string>& Lines() const { return FLines; }

  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::Label; }
  // The message as it reads: an "&" in it is no accelerator mark.
  std::string AccessibleName() const override { return EncodeUtf8(DecodeUtf8(FText)); }
  bool CanFocus() const override { return false; }

protected:
  void Paint() override {
    Canvas().Brush().Style = bsClear;
    int Y = 0;
    for (const std::string& Line : FLines) {
      Canvas().TextOut(0, Y, Line);
      Y += kLineHeight;
    }
  }

private:
  std::string FText;
  std::vector<std::string> FLines;
};

// The error box's window: the icon drawn on the form itself, the message and the OK button.
class TErrorBox : public TCustomForm {
public:
  TErrorBox(TApplication& AApp, const std::string& ACaption, const std::string& AText)
      : TCustomForm(&AApp) {
    SetBorderStyle(bsDialog);
    SetCaption(ACaption);
    Font().SetColor(clWindowText);
    auto* Message = new TMessageText(this, AText);
    Message->SetParent(this);
    int TextWidth = 0;
    TBitmap Probe(1, 1);
    Probe.Canvas().Font().Assign(Font());
    for (const std::string& Line : Message->Lines())
      TextWidth = std::max(TextWidth, Probe.Canvas().TextExtent(Line).X);
    const int TextHeight = int(Message->Lines().size()) * kLineHeight;
    const int W = std::max({kMargin + kIconSize + 12 + TextWidth + kMargin, 75 + 2 * kMargin, 160});
    const int H = kMargin + std::max(kIconSize, TextHeight) + 12 + 23 + kMargin;
    SetClientWidth(W);
    SetClientHeight(H);
    Message->SetBounds(kMargin + kIconSize + 12,
                       kMargin + std::max(0, (kIconSize - TextHeight) / 2), TextWidth, TextHeight);
    if (const TCustomForm* Main = AApp.MainForm(); Main && Main != this)
      SetBounds(Main->Left() + (Main->Width() - W) / 2, Main->Top() + (Main->Height() - H) / 2, W,
                H);
    auto* Ok = new TButton(this);
    Ok->SetParent(this);
    Ok->SetCaption("OK");
    Ok->SetBounds((W - 75) / 2, H - kMargin - 23, 75, 23);
    Ok->SetDefault(true);
    Ok->SetCancel(true);
    Ok->SetModalResult(mrOk);
  }

  // Read as the toolkits' message boxes are: an alert, whose text a screen reader reads as it
  // opens, beside its title.
  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::Alert; }

protected:
  bool PaintsForm() const override { return true; }
  void PaintForm(TCanvas& C) override {
    // The error icon: a red disc with a white cross.
    const int CX = kMargin + kIconSize / 2, CY = kMargin + kIconSize / 2, R = 15;
    for (int Y = -R; Y <= R; ++Y)
      for (int X = -R; X <= R; ++X)
        if (X * X + Y * Y <= R * R)
          C.SetPixel(CX + X, CY + Y, X * X + Y * Y >= (R - 1) * (R - 1) ? 0x000080 : 0x0000FF);
    for (int I = -6; I <= 6; ++I)
      for (int T = -1; T <= 1; ++T) {
        C.SetPixel(CX + I + T, CY + I, clWhite);
        C.SetPixel(CX + I + T, CY - I, clWhite);
      }
  }
};

} // namespace

void ShowErrorBox(TApplication& App, const std::string& Caption, const std::string& Text) {
  std::unique_ptr<TErrorBox> Box(new TErrorBox(App, Caption, Text));
  Box->ShowModal();
}
