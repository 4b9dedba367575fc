// What the public entries do with bad sizes, counts, colours, strings and files: each either
// takes the value the way its header says or raises a clear error and changes nothing.
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "graphics/PngFile.h"
#include "support/HeadlessFixture.h"
#include "system/Random.h"
#include "system/Utf8.h"
#include "ui/FormDefinition.h"
#include "xpbutton/MakeGradient.h"

namespace {

namespace fs = std::filesystem;

// Sizes a pixel buffer cannot hold: negative ones, and ones whose pixel count overflows 32 bits
// or passes TBitmap::MaxPixels.
struct TBadSize {
  int W, H;
};
const TBadSize kBadSizes[] = {{-1, 5},      {5, -1},        {INT_MIN, 1},
                              {1, INT_MIN}, {65536, 65536}, {46341, 46341},
                              {INT_MAX, 2}, {2, INT_MAX},   {int(TBitmap::MaxPixels / 2) + 1, 2}};

TEST(BadValue, BitmapSizesThatCannotBeHeldRaiseAndKeepThePixels) {
  for (const TBadSize& S : kBadSizes) {
    SCOPED_TRACE(std::to_string(S.W) + " x " + std::to_string(S.H));
    TBitmap B(3, 2);
    B.ScanLine(1)[2] = 0xABCDEF;
    EXPECT_THROW(B.SetSize(S.W, S.H), EInvalidGraphic);
    EXPECT_THROW(TBitmap(S.W, S.H), EInvalidGraphic);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Height(), 2);
    EXPECT_EQ(B.PixelAt(2, 1), 0xABCDEFu);
  }
  // Empty bitmaps of any length are fine: they hold no pixels.
  TBitmap Long(INT_MAX, 0);
  EXPECT_TRUE(Long.Empty());
}

TEST(BadValue, ResizingThroughEmptySizesKeepsWhatBothSizesShare) {
  // A zero width with rows (or rows of zero width) has no pixel storage to copy from.
  const TBadSize Empties[] = {{0, 5}, {3, 0}, {0, 0}};
  for (const TBadSize& E : Empties) {
    SCOPED_TRACE(std::to_string(E.W) + " x " + std::to_string(E.H));
    TBitmap B(3, 5);
    B.ScanLine(0)[0] = 0x112233;
    B.SetSize(4, 5);
    EXPECT_EQ(B.PixelAt(0, 0), 0x112233u);
    B.SetSize(E.W, E.H);
    EXPECT_EQ(B.Width(), E.W);
    EXPECT_EQ(B.Height(), E.H);
    B.SetSize(3, 5);
    EXPECT_EQ(B.PixelAt(0, 0), 0u) << "the empty size kept nothing";
  }
}

TEST(BadValue, GradientSizesThatCannotBeHeldRaiseBeforeDrawingOrDrawingFromTheSequence) {
  for (const TBadSize& S : kBadSizes) {
    SCOPED_TRACE(std::to_string(S.W) + " x " + std::to_string(S.H));
    TBitmap B(2, 2);
    B.ScanLine(0)[0] = 0x123456;
    RandomForTesting::SetSeed(77);
    EXPECT_THROW(MakeGradient(S.W, S.H, clWhite, clBlack, 32, 1, true, B), EInvalidGraphic);
    EXPECT_EQ(RandomForTesting::Seed(), 77u);
    EXPECT_EQ(B.Width(), 2);
    EXPECT_EQ(B.PixelAt(0, 0), 0x123456u);
  }
}

TEST(BadValue, GradientCountsAndDirectionsOutsideTheUsualRange) {
  struct Case {
    std::uint8_t Colors, Direction;
    TColor TopLeft, BottomLeft, TopRight; // as 0xBBGGRR
  };
  const Case Cases[] = {
      {0, 1, clRed, clRed, clRed},     // no bands: filled with StartColor
      {1, 1, clRed, clRed, clRed},     // one band: the same
      {0, 200, clRed, clRed, clRed},   // whatever the direction
      {2, 1, clRed, clBlue, clRed},    // the usual vertical gradient, for comparison
      {2, 3, clBlue, clRed, clBlue},   // above 2: vertical and reversed
      {2, 255, clBlue, clRed, clBlue}, // the same for the largest value
      {2, 2, clBlue, clBlue, clRed},   // 2: horizontal and reversed
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("Colors " + std::to_string(C.Colors) + ", Direction " +
                 std::to_string(C.Direction));
    TBitmap B;
    MakeGradient(8, 8, clRed, clBlue, C.Colors, C.Direction, false, B);
    EXPECT_EQ(PixelToColor(B.PixelAt(0, 0)), C.TopLeft);
    EXPECT_EQ(PixelToColor(B.PixelAt(0, 7)), C.BottomLeft);
    EXPECT_EQ(PixelToColor(B.PixelAt(7, 0)), C.TopRight);
  }
}

TEST(BadValue, ColoursOutsideTheSystemTableAreBlackAndOtherTopBytesAreDropped) {
  struct Case {
    TColor In, Rgb;
  };
  const Case Cases[] = {
      {clSystemColor | 25, clBlack}, // one past the table
      {clSystemColor | 0xFF, clBlack},
      {0x80FFFFFF, clBlack},  // the largest system colour index
      {clWindow, clWhite},    // a colour of the table, for comparison
      {0xFF123456, 0x123456}, // not a system colour: the top byte is cleared
      {0x01ABCDEF, 0xABCDEF},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(ColorToRGB(C.In), C.Rgb);
    TBitmap B(1, 1);
    B.Canvas().Brush().Color = C.In;
    B.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(PixelToColor(B.PixelAt(0, 0)), C.Rgb);
  }
}

// Controls: sizes are clamped or refused as TControl::SetBounds says, the button's numeric
// properties are clamped as TXPButton says, and painting with any of them completes.

class BadValueForm : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
  }
  // Paints B in the given state through the loop; true when no paint failed.
  bool PaintsIn(TXPButton* B, bool Hover, bool Press) {
    Backend->MouseMove(Hover ? B->Left() + 1 : 1, Hover ? B->Top() + 1 : 1);
    Step();
    if (Press) {
      Backend->KeyDown(VK_SPACE);
      Step();
      Backend->KeyUp(VK_SPACE);
    }
    Step();
    return ErrorBoxes.empty();
  }
};

TEST_F(BadValueForm, SetBoundsClampsNegativeSizesAndRefusesOnesThatCannotBeHeld) {
  struct Case {
    int L, T, W, H;
    bool Raises;
    int ExpectW, ExpectH;
  };
  const Case Cases[] = {
      {8, 16, -5, 17, false, 0, 17},
      {8, 16, 249, -1, false, 249, 0},
      {8, 16, INT_MIN, INT_MIN, false, 0, 0},
      {8, 16, 65536, 65536, true, 0, 0}, // more pixels than a bitmap holds
      {8, 16, INT_MAX, 17, true, 0, 0},
      {INT_MAX, 16, 10, 17, true, 0, 0},    // the right edge would not fit in an int
      {8, INT_MAX - 5, 10, 17, true, 0, 0}, // nor the bottom
      {INT_MIN, INT_MIN, 10, 17, false, 10, 17},
      {8, 16, 2000, 600, false, 2000, 600},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.L) + ", " + std::to_string(C.T) + ", " + std::to_string(C.W) +
                 " x " + std::to_string(C.H));
    B1->SetBounds(8, 16, 249, 17);
    Step();
    if (C.Raises) {
      EXPECT_THROW(B1->SetBounds(C.L, C.T, C.W, C.H), EInvalidOperation);
      EXPECT_EQ(B1->BoundsRect(), Rect(8, 16, 257, 33)) << "a refused size changes nothing";
    } else {
      B1->SetBounds(C.L, C.T, C.W, C.H);
      EXPECT_EQ(B1->Width(), C.ExpectW);
      EXPECT_EQ(B1->Height(), C.ExpectH);
    }
    EXPECT_TRUE(PaintsIn(B1, true, true));
    EXPECT_EQ(Form->Frame().Width(), Form->Width());
  }
}

TEST_F(BadValueForm, ButtonOffsetsAndWidthsAreClampedAndPaintWithAnyValue) {
  const int Values[] = {INT_MIN, -100000, -1, 0, 1, 100, 100000, INT_MAX};
  for (int V : Values) {
    SCOPED_TRACE(V);
    B1->SetFocusRectOffset(V);
    B1->SetMouseBorderWidth(V);
    B1->SetOffsetOnClick(V);
    const int Clamped = std::clamp(V, -TXPButton::MaxOffset, TXPButton::MaxOffset);
    EXPECT_EQ(B1->FocusRectOffset(), Clamped);
    EXPECT_EQ(B1->MouseBorderWidth(), Clamped);
    EXPECT_EQ(B1->OffsetOnClick(), Clamped);
    for (int State = 0; State < 3; ++State)
      EXPECT_TRUE(PaintsIn(B1, State >= 1, State == 2)) << "state " << State;
  }
}

// Captions: bytes that are not UTF-8 draw as U+FFFD, exactly as the replacement character would.
TEST_F(BadValueForm, CaptionsThatAreNotUtf8DrawTheReplacementCharacter) {
  struct Case {
    const char* Bad;
    const char32_t* Shown;
  };
  const Case Cases[] = {
      {"Vo\xFFVeva", U"Vo\uFFFDVeva"},             // a byte that is never UTF-8
      {"Vo Veva\xE2\x82", U"Vo Veva\uFFFD"},       // a sequence cut short at the end
      {"\xC0\xAFZo", U"\uFFFD\uFFFDZo"},           // an overlong form: one per byte
      {"\xED\xA0\x80Zo", U"\uFFFD\uFFFD\uFFFDZo"}, // a surrogate
      {"&\xFF", U"&\uFFFD"},                       // an accelerator on a bad byte
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bad);
    B2->SetCaption(EncodeUtf8(C.Shown));
    Step();
    const TBitmap Expected = Form->Frame();
    B2->SetCaption(C.Bad);
    Step();
    EXPECT_TRUE(ErrorBoxes.empty());
    ASSERT_EQ(Form->Frame().Width(), Expected.Width());
    bool Same = true;
    for (int Y = 0; Y < Expected.Height(); ++Y)
      for (int X = 0; X < Expected.Width(); ++X)
        Same = Same && Form->Frame().PixelAt(X, Y) == Expected.PixelAt(X, Y);
    EXPECT_TRUE(Same);
  }
}

// Glyph files: a clear error naming the file, and the button keeps the glyph it had.

std::uint32_t Crc32(const unsigned char* Data, std::size_t Size) {
  std::uint32_t Crc = 0xFFFFFFFF;
  for (std::size_t I = 0; I < Size; ++I) {
    Crc ^= Data[I];
    for (int K = 0; K < 8; ++K)
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

std::string ReadAll(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

void PutBigEndian(std::string& S, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I)
    S[At + I] = char(V >> (24 - 8 * I));
}

void PutLittleEndian(std::string& S, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I)
    S[At + I] = char(V >> (8 * I));
}

// A PNG whose IHDR claims Width x Height, with a valid checksum, and the data of the real image.
std::string PngClaiming(std::string Png, std::uint32_t Width, std::uint32_t Height) {
  PutBigEndian(Png, 16, Width);
  PutBigEndian(Png, 20, Height);
  PutBigEndian(Png, 29, Crc32(reinterpret_cast<const unsigned char*>(Png.data()) + 12, 17));
  return Png;
}

// A 24-bit BMP whose header claims Width x Height but that holds Rows rows of pixels.
std::string BmpClaiming(int Width, int Height, int Rows) {
  const int Stride = (Width * 3 + 3) / 4 * 4;
  std::string B(54, '\0');
  B[0] = 'B';
  B[1] = 'M';
  PutLittleEndian(B, 2, std::uint32_t(54 + Stride * Rows));
  PutLittleEndian(B, 10, 54);
  PutLittleEndian(B, 14, 40);
  PutLittleEndian(B, 18, std::uint32_t(Width));
  PutLittleEndian(B, 22, std::uint32_t(Height));
  B[26] = 1;
  B[28] = 24;
  return B + std::string(std::size_t(Stride) * Rows, '\x7F');
}

class BadGlyphFile : public BadValueForm {
protected:
  void SetUp() override {
    BadValueForm::SetUp();
    Dir =
        fs::temp_directory_path() /
        ("pelkarosh-badglyph-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(Dir);
    TBitmap Good(12, 10);
    Good.Canvas().Brush().Color = clRed;
    Good.Canvas().FillRect(Rect(0, 0, 12, 10));
    SaveBitmapToPng(Good, (Dir / "good.png").string());
  }
  void TearDown() override {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
    BadValueForm::TearDown();
  }
  fs::path Dir;
};

TEST_F(BadGlyphFile, MissingTruncatedOrLyingFilesRaiseNamingTheFileAndKeepTheGlyph) {
  const std::string Png = ReadAll(Dir / "good.png");
  ASSERT_GT(Png.size(), 60u);
  struct Case {
    const char* Name;
    std::string Bytes; // nothing is written for the missing file
    const char* Why;   // part of the message
  };
  const Case Cases[] = {
      {"missing.png", "", ""},
      {"empty.png", std::string(), ""},
      {"cut-in-header.png", Png.substr(0, 20), ""},
      {"cut-in-data.png", Png.substr(0, Png.size() - 20), ""},
      {"claims-more.png", PngClaiming(Png, 120, 100), ""},
      {"claims-huge.png", PngClaiming(Png, 100000, 100000), ""},
      {"claims-zero.png", PngClaiming(Png, 0, 0), ""},
      {"claims-more.bmp", BmpClaiming(400, 300, 2), "truncated"},
      {"claims-huge.bmp", BmpClaiming(60000, 60000, 1), ""},
      {"not-a-picture.png", "hello, world\n", ""},
  };
  B1->Glyph().LoadFromFile((Dir / "good.png").string());
  ASSERT_EQ(B1->Glyph().Width(), 12);
  Step();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Path = Dir / C.Name;
    if (std::string(C.Name) != "missing.png")
      WriteAll(Path, C.Bytes);
    try {
      B1->Glyph().LoadFromFile(Path.string());
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(std::string(E.what()).find(Path.string()), std::string::npos) << E.what();
      EXPECT_NE(std::string(E.what()).find(C.Why), std::string::npos) << E.what();
    }
    EXPECT_EQ(B1->Glyph().Width(), 12);
    EXPECT_EQ(B1->Glyph().Height(), 10);
    B1->Invalidate();
    Step();
    EXPECT_TRUE(ErrorBoxes.empty());
  }
}

// Form definitions: a clear error naming the line, and nothing half built.

class TBadValueTestForm : public TForm {
public:
  explicit TBadValueTestForm(TComponent* AOwner) : TForm(AOwner) { Publish("XPButton1", Button); }
  TXPButton* Button = nullptr;
};

TEST(BadValue, MalformedFormDefinitionsNameTheLineAndLeaveNothingBehind) {
  struct Case {
    std::string Text;
    const char* Where; // "unit1.dfm:LINE:"
  };
  const std::string Head = "object Form1: TBadValueTestForm\n  object XPButton1: TXPButton\n";
  const Case Cases[] = {
      {Head + "    MouseBorderWidth = 'wide'\n  end\nend\n", "unit1.dfm:3:"},
      {Head + "    Width = 99999999999\n  end\nend\n", "unit1.dfm:3:"},
      {Head + "    Caption = 'never closed\n  end\nend\n", "unit1.dfm:3:"},
      {Head + "    Default = True\n", "unit1.dfm:3:"},           // cut short: no "end"
      {Head + "    \x01\x02\x03\n  end\nend\n", "unit1.dfm:3:"}, // control characters
      {Head + "    Caption = 'a'\0'b'\n  end\nend\n", "unit1.dfm:3:"},
      {Head + "    Color = $1FFFFFFFF\n  end\nend\n", "unit1.dfm:3:"}, // wider than a colour
      {Head + "    Glyph.Data = {4142}\n  end\nend\n", "unit1.dfm:3:"},
      {std::string("\xFF\xFE") + "object Form1\nend\n", "unit1.dfm:1:"},
      {"", "unit1.dfm:1:"},
  };
  RegisterXPButton();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    TApplication App(std::make_unique<THeadlessBackend>());
    auto* Form = new TBadValueTestForm(&App);
    try {
      Form->LoadDefinition(C.Text, "unit1.dfm", "TBadValueTestForm");
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& E) {
      EXPECT_EQ(std::string(E.what()).rfind(C.Where, 0), 0u) << E.what();
    }
    EXPECT_EQ(Form->ComponentCount(), 0);
    EXPECT_EQ(Form->Button, nullptr);
  }
}

} // namespace

namespace {

// Canvas primitives with coordinates at the ends of int, inverted rectangles and fonts of
// heights no face has: each clips to the bitmap and writes nothing outside it.
TEST(BadValue, CanvasPrimitivesTakeAnyCoordinatesAndFontHeights) {
  using TCall = void (*)(TCanvas&);
  const std::pair<const char*, TCall> Calls[] = {
      {"FillRect inverted", [](TCanvas& C) { C.FillRect(Rect(3, 3, 1, 1)); }},
      {"FillRect at the ends of int",
       [](TCanvas& C) { C.FillRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)); }},
      {"PatBlt negative",
       [](TCanvas& C) { C.PatBlt(INT_MAX, INT_MAX, INT_MIN, INT_MIN, PATCOPY); }},
      {"LineTo far",
       [](TCanvas& C) {
         C.MoveTo(INT_MIN, INT_MIN);
         C.LineTo(INT_MAX, INT_MAX);
       }},
      {"RoundRect huge corners",
       [](TCanvas& C) { C.RoundRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX); }},
      {"DrawFocusRect at the ends of int",
       [](TCanvas& C) { C.DrawFocusRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)); }},
      {"BitBlt negative size",
       [](TCanvas& C) {
         TBitmap S(2, 2);
         BitBlt(C, INT_MAX, INT_MIN, INT_MIN, INT_MAX, S.Canvas(), INT_MAX, INT_MIN, SRCCOPY);
       }},
      {"CopyRect from far outside",
       [](TCanvas& C) {
         TBitmap S(2, 2);
         C.CopyRect(Rect(0, 0, 4, 4), S.Canvas(), Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
       }},
      {"Origin far away",
       [](TCanvas& C) {
         C.SetOrigin({INT_MAX, INT_MIN});
         C.FillRect(Rect(INT_MIN, INT_MAX - 1, 0, INT_MAX));
         C.SetOrigin({0, 0});
       }},
      {"DrawText in an inverted rectangle",
       [](TCanvas& C) {
         TRect R = Rect(4, 4, 0, 0);
         C.DrawText("Vo &Veva", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
       }},
      {"DrawText at the ends of int",
       [](TCanvas& C) {
         TRect R = Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
         C.DrawText("Vo &Veva", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
       }},
      {"TextOut far away", [](TCanvas& C) { C.TextOut(INT_MAX, INT_MIN, "Zovovar"); }},
  };
  const int Heights[] = {-11, 0, 1, -1, 2048, -2048, INT_MIN, INT_MAX};
  for (const auto& [Name, Call] : Calls) {
    for (int Height : Heights) {
      SCOPED_TRACE(std::string(Name) + ", font height " + std::to_string(Height));
      TBitmap B(4, 4);
      TCanvas& C = B.Canvas();
      C.Font().SetName("MS Sans Serif");
      C.Font().SetHeight(Height);
      try {
        Call(C);
      } catch (const Exception& E) {
        // A font height no face can take is a clear error, and only that.
        EXPECT_GT(std::abs(std::int64_t(Height)), 2048) << E.what();
      }
      EXPECT_EQ(B.Width(), 4);
    }
  }
}

} // namespace

namespace {

// Lines: the pixels of the one-step-at-a-time walk, whatever part of the line is clipped.
std::vector<TPoint> SteppedLine(int X0, int Y0, int X1, int Y1) {
  std::vector<TPoint> Out;
  const int DX = std::abs(X1 - X0), DY = -std::abs(Y1 - Y0);
  const int SX = X0 < X1 ? 1 : -1, SY = Y0 < Y1 ? 1 : -1;
  int Err = DX + DY;
  while (X0 != X1 || Y0 != Y1) {
    Out.push_back({X0, Y0});
    const int E2 = 2 * Err;
    if (E2 >= DY) {
      Err += DY;
      X0 += SX;
    }
    if (E2 <= DX) {
      Err += DX;
      Y0 += SY;
    }
  }
  return Out;
}

TEST(BadValue, LinesMatchTheSteppedWalkAndFarEndsCostNothing) {
  std::mt19937 Engine(5);
  std::uniform_int_distribution<int> Coord(-40, 40);
  for (int I = 0; I < 3000; ++I) {
    const int X0 = Coord(Engine), Y0 = Coord(Engine), X1 = Coord(Engine), Y1 = Coord(Engine);
    SCOPED_TRACE(std::to_string(X0) + "," + std::to_string(Y0) + " to " + std::to_string(X1) + "," +
                 std::to_string(Y1));
    TBitmap B(20, 16);
    B.Canvas().SetClipRect(Rect(2, 1, 18, 15));
    B.Canvas().Pen().Color = clWhite;
    B.Canvas().MoveTo(X0, Y0);
    B.Canvas().LineTo(X1, Y1);
    TBitmap Expected(20, 16);
    for (const TPoint& P : SteppedLine(X0, Y0, X1, Y1))
      if (Rect(2, 1, 18, 15).Contains(P))
        Expected.ScanLine(P.Y)[P.X] = 0xFFFFFF;
    for (int Y = 0; Y < 16; ++Y)
      for (int X = 0; X < 20; ++X)
        ASSERT_EQ(B.PixelAt(X, Y), Expected.PixelAt(X, Y)) << X << "," << Y;
  }
}

} // namespace
