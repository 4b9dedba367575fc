// The program's whole window in each look, compared with its reference image.
// Regenerate the references with `make golden` after a deliberate change, and look at them.
#include <gtest/gtest.h>

#include <functional>

#include "app/Registry.h"
#include "app/Unit1.h"
#include "backend/headless/HeadlessBackend.h"
#include "support/Golden.h"
#include "support/ProgramLayout.h"
#include "ui/Application.h"

namespace {

struct Look {
  const char* Name;
  std::function<void(THeadlessBackend&, TForm1&)> Arrange;
  friend void PrintTo(const Look& L, std::ostream* Os) { *Os << L.Name; }
};

constexpr int Across = ProgramLayout::PointerX;
constexpr int Upper = ProgramLayout::Button1Y, Lower = ProgramLayout::Button2Y;
void Hover(THeadlessBackend& B, int Y) {
  B.MouseMove(Across, Y);
}

const Look Looks[] = {
    {"start", [](THeadlessBackend&, TForm1&) {}},
    {"hover-upper", [](THeadlessBackend& B, TForm1&) { Hover(B, Upper); }},
    {"hover-lower", [](THeadlessBackend& B, TForm1&) { Hover(B, Lower); }},
    {"pressed-upper",
     [](THeadlessBackend& B, TForm1&) {
       Hover(B, Upper);
       B.MouseDown(mbLeft, Across, Upper);
     }},
    {"pressed-lower",
     [](THeadlessBackend& B, TForm1&) {
       Hover(B, Lower);
       B.MouseDown(mbLeft, Across, Lower);
     }},
    {"pressed-lower-pointer-outside",
     [](THeadlessBackend& B, TForm1&) {
       Hover(B, Lower);
       B.MouseDown(mbLeft, Across, Lower);
       B.MouseMove(Across, 5);
     }},
    {"focused-lower",
     [](THeadlessBackend& B, TForm1&) {
       B.KeyDown(VK_TAB);
       B.KeyUp(VK_TAB);
     }},
    {"space-held-lower",
     [](THeadlessBackend& B, TForm1&) {
       B.KeyDown(VK_TAB);
       B.KeyUp(VK_TAB);
       B.KeyDown(VK_SPACE);
     }},
    {"inactive-window", [](THeadlessBackend& B, TForm1&) { B.FocusOut(); }},
    {"disabled-upper", [](THeadlessBackend&, TForm1& F) { F.XPButton1->SetEnabled(false); }},
    {"glyph-lower",
     [](THeadlessBackend&, TForm1& F) {
       // A 9 x 9 glyph: a green diamond on a magenta key colour.
       TBitmap Glyph(9, 9);
       for (int Y = 0; Y < 9; ++Y)
         for (int X = 0; X < 9; ++X)
           Glyph.Canvas().SetPixel(X, Y,
                                   std::abs(X - 4) + std::abs(Y - 4) <= 4 ? 0x008000 : 0xFF00FF);
       TPicture Picture;
       Picture.SetGraphic(&Glyph);
       F.XPButton2->SetGlyph(Picture);
     }},
    {"ellipsis-upper",
     [](THeadlessBackend&, TForm1& F) {
       F.XPButton1->SetCaption("A caption far too long to fit on this button, so it is cut short");
     }},
    {"accelerator-lower",
     [](THeadlessBackend&, TForm1& F) { F.XPButton2->SetCaption("&Zovovar"); }},
};

class Golden : public ::testing::TestWithParam<Look> {};

TEST_P(Golden, WindowMatchesItsReference) {
  RegisterProgram();
  auto Owned = std::make_unique<THeadlessBackend>();
  THeadlessBackend& Backend = *Owned;
  TApplication App(std::move(Owned));
  App.Initialize();
  App.CreateForm(Form1);
  ASSERT_NE(Form1, nullptr);
  Form1->Show();
  App.ProcessMessages();
  App.DoIdle();
  GetParam().Arrange(Backend, *Form1);
  App.ProcessMessages();
  App.DoIdle();
  const auto* Window = Backend.Window(Form1->Window());
  ASSERT_NE(Window, nullptr);
  const std::string Difference = CompareWithGolden(Window->Frame, GetParam().Name);
  EXPECT_TRUE(Difference.empty()) << Difference;
  Form1 = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Looks, Golden, ::testing::ValuesIn(Looks), [](const auto& Info) {
  std::string Name = Info.param.Name;
  for (char& C : Name)
    if (C == '-')
      C = '_';
  return Name;
});

} // namespace
