// The program's whole window in each look, compared with its reference image.
// Regenerate the references with `make golden` after a deliberate change, and look at them.
#include <gtest/gtest.h>

#include <functional>

#include "app/Registry.h"
#include "app/Unit1.h"
#include "backend/headless/HeadlessBackend.h"
#include "support/Golden.h"
#include "support/ProgramLayout.h"
#include "support/SamePixels.h"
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

class Golden : public ::testing::TestWithParam<Look> {
protected:
  // Starts the program on a headless backend magnifying by Scale, arranges the look, and
  // returns the window's record.
  THeadlessBackend::TWindowRecord Arrange(int Scale) {
    RegisterProgram();
    auto Owned = std::make_unique<THeadlessBackend>(Scale);
    THeadlessBackend& Backend = *Owned;
    TApplication App(std::move(Owned));
    App.Initialize();
    App.CreateForm(Form1);
    EXPECT_NE(Form1, nullptr);
    if (!Form1)
      return {};
    Form1->Show();
    App.ProcessMessages();
    App.DoIdle();
    GetParam().Arrange(Backend, *Form1);
    App.ProcessMessages();
    App.DoIdle();
    const auto* Window = Backend.Window(Form1->Window());
    EXPECT_NE(Window, nullptr);
    Form1 = nullptr;
    return Window ? *Window : THeadlessBackend::TWindowRecord{};
  }
};

TEST_P(Golden, WindowMatchesItsReference) {
  const THeadlessBackend::TWindowRecord Window = Arrange(1);
  const std::string Difference = CompareWithGolden(Window.Frame, GetParam().Name);
  EXPECT_TRUE(Difference.empty()) << Difference;
  EXPECT_EQ(CompareWithReference(Window.Screen, GetParam().Name,
                                 std::string(GetParam().Name) + ".screen-1x"),
            "");
}

// On a magnified screen the program paints the same design pixels, and what reaches the screen
// is each of them as one block: the presents of every dirty part, put together, shrink back to
// the reference.
TEST_P(Golden, MagnifiedWindowShrinksToItsReference) {
  for (const int Scale : {2, 3}) {
    SCOPED_TRACE("at " + std::to_string(Scale) + "x");
    const THeadlessBackend::TWindowRecord Window = Arrange(Scale);
    EXPECT_EQ(CompareWithReference(Window.Frame, GetParam().Name,
                                   std::string(GetParam().Name) + ".frame-" +
                                       std::to_string(Scale) + "x"),
              "");
    ASSERT_EQ(Window.Screen.Width(), Window.Frame.Width() * Scale);
    ASSERT_EQ(Window.Screen.Height(), Window.Frame.Height() * Scale);
    std::string Fault;
    const TBitmap Shrunk = ShrinkBlocks(Window.Screen, Scale, Fault);
    ASSERT_EQ(Fault, "");
    EXPECT_EQ(CompareWithReference(Shrunk, GetParam().Name,
                                   std::string(GetParam().Name) + ".shrunk-" +
                                       std::to_string(Scale) + "x"),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, Golden, ::testing::ValuesIn(Looks), [](const auto& Info) {
  std::string Name = Info.param.Name;
  for (char& C : Name)
    if (C == '-')
      C = '_';
  return Name;
});

} // namespace

namespace {

// The first frame, presented before the window shows and before any event (no button has the
// focus yet: the window is not active), shows what a later frame of that state shows: the
// buttons' first paints draw their gradients without making the bitmaps, and the frame goes
// to the backend as its parts; the later frame is composed from buttons painted again from the
// bitmaps.
TEST(GoldenFirstFrame, IsTheFrameComposedLaterInTheSameState) {
  RegisterProgram();
  auto Owned = std::make_unique<THeadlessBackend>();
  THeadlessBackend& Backend = *Owned;
  Backend.SetActivateOnShow(false);
  TApplication App(std::move(Owned));
  App.Initialize();
  App.CreateForm(Form1);
  ASSERT_NE(Form1, nullptr);
  Form1->Show();
  const auto* Window = Backend.Window(Form1->Window());
  ASSERT_NE(Window, nullptr);
  ASSERT_EQ(Window->Presents, 1);
  const TBitmap First = Window->Frame;
  EXPECT_TRUE(Form1->Frame().Empty()) << "the first frame was composed by the form";
  Form1->XPButton1->Invalidate();
  Form1->XPButton2->Invalidate();
  App.DoIdle();
  ASSERT_EQ(Window->Presents, 2);
  EXPECT_TRUE(SamePixels(Window->Frame, First));
  Form1 = nullptr;
}

} // namespace
