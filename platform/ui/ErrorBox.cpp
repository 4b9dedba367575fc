#include "ui/ErrorBox.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/Application.h"
#include "ui/Button.h"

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

// The error box's window: the icon and the message lines drawn on the form itself.
class TErrorBox : public TCustomForm {
public:
  TErrorBox(TApplication& AApp, const std::string& ACaption, const std::string& AText)
      : TCustomForm(&AApp), FLines(SplitLines(AText)) {
    SetBorderStyle(bsDialog);
    SetCaption(ACaption);
    Font().SetColor(clWindowText);
    int TextWidth = 0;
    TBitmap Probe(1, 1);
    Probe.Canvas().Font().Assign(Font());
    for (const std::string& Line : FLines)
      TextWidth = std::max(TextWidth, Probe.Canvas().TextExtent(Line).X);
    const int TextHeight = int(FLines.size()) * kLineHeight;
    const int W = std::max({kMargin + kIconSize + 12 + TextWidth + kMargin, 75 + 2 * kMargin, 160});
    const int H = kMargin + std::max(kIconSize, TextHeight) + 12 + 23 + kMargin;
    SetClientWidth(W);
    SetClientHeight(H);
    FTextTop = kMargin + std::max(0, (kIconSize - TextHeight) / 2);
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
    C.Brush().Style = bsClear;
    int Y = FTextTop;
    for (const std::string& Line : FLines) {
      C.TextOut(kMargin + kIconSize + 12, Y, Line);
      Y += kLineHeight;
    }
  }

private:
  std::vector<std::string> FLines;
  int FTextTop = kMargin;
};

} // namespace

void ShowErrorBox(TApplication& App, const std::string& Caption, const std::string& Text) {
  std::unique_ptr<TErrorBox> Box(new TErrorBox(App, Caption, Text));
  Box->ShowModal();
}
