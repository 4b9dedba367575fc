/*
 * Checks PNG and BMP loading and PNG saving through TPicture and the free functions, using files
 * written to a per-test temporary folder. Bitmap-producing helpers build the byte images: MakeBmp
 * lays out an uncompressed BMP by hand, and SetPngSize and AddPngText patch a real PNG while
 * keeping its chunk checksums valid, so that only the size or the data length lies. The tests then
 * confirm that the pixels survive, that OnChange fires once per successful load, that the format
 * is taken from the content rather than the name, and that every bad file raises EInvalidGraphic
 * naming the path while the picture keeps its old graphic.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PngFile.h"
#include "support/SamePixels.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<unsigned char>;

// A fresh folder for the files one test writes, removed afterwards.
struct PictureFiles : ::testing::Test {
  fs::path Folder;
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests from sharing a
    // folder.
    Folder = fs::temp_directory_path() /
             ("pelkarosh-pictures-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything a crashed earlier run left under the same name.
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  // Returns the path so that the callers can pass it straight to a loader; an existing file of
  // that name is overwritten.
  std::string Write(const std::string& Name, const TBytes& Data) {
    const std::string Path = (Folder / Name).string();
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return Path;
  }
  static TBytes Read(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }
};

// A 3 x 2 bitmap with a different colour in every pixel.
TBitmap Sample() {
  TBitmap B(3, 2);
  const TColor Colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF, 0x000000};
  for (int I = 0; I < 6; ++I)
    B.Canvas().SetPixel(I % 3, I / 3, Colors[I]);
  return B;
}

// Little-endian, as BMP headers store their fields.
void Put16(TBytes& D, std::size_t At, unsigned V) {
  D[At] = V & 0xFF;
  D[At + 1] = (V >> 8) & 0xFF;
}
void Put32(TBytes& D, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I)
    D[At + I] = (V >> (8 * I)) & 0xFF;
}

// An uncompressed BMP of the bitmap, written the way a paint program does: a 14-byte file
// header, a 40-byte info header, rows padded to four bytes, bottom row first unless TopDown.
TBytes MakeBmp(const TBitmap& B, int Bits, bool TopDown = false) {
  const int BytesPerPixel = Bits / 8;
  // Each row is rounded up to whole 32-bit words: three 24-bit pixels make 9 bytes, padded to (72
  // + 31) / 32 * 4 = 12.
  const int Stride = (B.Width() * Bits + 31) / 32 * 4;
  // For the 3 x 2 sample this is 54 + 12 * 2 = 78 bytes, zeroed so that the padding and any unset
  // header fields are 0.
  TBytes D(54 + std::size_t(Stride) * B.Height(), 0);
  D[0] = 'B';
  D[1] = 'M';
  // Offset 2 holds the file size, offset 10 the start of the pixel data, and offset 14 the info
  // header's size.
  Put32(D, 2, std::uint32_t(D.size()));
  Put32(D, 10, 54);
  Put32(D, 14, 40);
  Put32(D, 18, std::uint32_t(B.Width()));
  // A negative height marks the rows as stored top row first.
  Put32(D, 22, std::uint32_t(TopDown ? -B.Height() : B.Height()));
  // Offset 26 holds the plane count, which is always 1, and offset 28 holds the bits per pixel.
  Put16(D, 26, 1);
  Put16(D, 28, unsigned(Bits));
  for (int Y = 0; Y < B.Height(); ++Y) {
    const int FileRow = TopDown ? Y : B.Height() - 1 - Y;
    for (int X = 0; X < B.Width(); ++X) {
      const TPixel P = B.PixelAt(X, Y);
      unsigned char* Out = &D[54 + std::size_t(FileRow) * Stride + std::size_t(X) * BytesPerPixel];
      Out[0] = P & 0xFF; // blue, green, red
      Out[1] = (P >> 8) & 0xFF;
      Out[2] = (P >> 16) & 0xFF;
      // The fourth byte of a 32-bit pixel is made fully opaque.
      if (BytesPerPixel == 4)
        Out[3] = 0xFF;
    }
  }
  return D;
}

// The CRC-32 that PNG chunks carry. Subtracting the low bit from 0 gives an all-ones mask when
// that bit is 1, which selects the polynomial without a branch.
std::uint32_t Crc32(const unsigned char* P, std::size_t N) {
  std::uint32_t C = 0xFFFFFFFF;
  for (std::size_t I = 0; I < N; ++I) {
    C ^= P[I];
    for (int K = 0; K < 8; ++K)
      C = (C >> 1) ^ (0xEDB88320 & (0 - (C & 1)));
  }
  return ~C;
}

// Rewrites the size in a PNG's header chunk, with a valid checksum, so that only the size lies.
void SetPngSize(TBytes& Png, std::uint32_t W, std::uint32_t H) {
  // PNG stores its integers big-endian.
  auto Be32 = [&](std::size_t At, std::uint32_t V) {
    for (int I = 0; I < 4; ++I)
      Png[At + I] = (V >> (24 - 8 * I)) & 0xFF;
  };
  // The 8-byte signature and the 4-byte chunk length put the IHDR type at 12, the width at 16, the
  // height at 20, and the CRC at 29. That CRC covers the type and the 13 data bytes, 17 in all.
  Be32(16, W);
  Be32(20, H);
  Be32(29, Crc32(&Png[12], 17));
}

// Puts a text chunk of Size bytes after the PNG's header chunk: bytes that hold no pixels.
void AddPngText(TBytes& Png, std::size_t Size) {
  // A chunk is a 4-byte length, a 4-byte type, Size data bytes and a 4-byte CRC. The filler 'x'
  // bytes after the keyword make up the comment text.
  TBytes Chunk(12 + Size, 'x');
  for (int I = 0; I < 4; ++I)
    Chunk[std::size_t(I)] = (Size >> (24 - 8 * I)) & 0xFF;
  std::copy_n("tEXtComment", 12, Chunk.begin() + 4); // the keyword ends with its zero
  // The checksum covers the type and the data but not the length.
  const std::uint32_t Crc = Crc32(&Chunk[4], 4 + Size);
  for (int I = 0; I < 4; ++I)
    Chunk[8 + Size + std::size_t(I)] = (Crc >> (24 - 8 * I)) & 0xFF;
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk, so the text chunk comes before any
  // image data.
  Png.insert(Png.begin() + 33, Chunk.begin(), Chunk.end());
}

} // namespace

TEST_F(PictureFiles, PngRoundTripKeepsEveryPixel) {
  const std::string Path = (Folder / "sample.png").string();
  SaveBitmapToPng(Sample(), Path);
  EXPECT_EQ(PixelDifference(LoadPngBitmap(Path), Sample()), "");
  TPicture Picture;
  int Changes = 0;
  Picture.OnChange = [&] { ++Changes; };
  Picture.LoadFromFile(Path);
  ASSERT_TRUE(Picture.HasGraphic());
  EXPECT_EQ(Picture.Width(), 3);
  EXPECT_EQ(Picture.Height(), 2);
  // One successful load fires OnChange exactly once.
  EXPECT_EQ(Changes, 1);
  // The reference dynamic_cast throws if the loaded graphic is not a TBitmap.
  EXPECT_EQ(PixelDifference(dynamic_cast<const TBitmap&>(*Picture.Graphic()), Sample()), "");
}

TEST_F(PictureFiles, TransparentBitmapIsSavedSeeThroughWhereItShowsItsKeyColour) {
  TBitmap Icon = Sample();
  Icon.Canvas().SetPixel(0, 1, 0x123456); // the bottom-left pixel names the key colour
  Icon.Canvas().SetPixel(2, 0, 0x123456);
  Icon.SetTransparent(true);
  const std::string Path = (Folder / "icon.png").string();
  SaveBitmapToPng(Icon, Path);
  // Read back, see-through pixels are composited onto white; the others keep their colour.
  const TBitmap Back = LoadPngBitmap(Path);
  // White here shows the pixel was written see-through, not that it kept its own colour.
  EXPECT_EQ(PixelToColor(Back.PixelAt(0, 1)), clWhite);
  EXPECT_EQ(PixelToColor(Back.PixelAt(2, 0)), clWhite);
  EXPECT_EQ(Back.PixelAt(1, 0), Icon.PixelAt(1, 0));
  EXPECT_EQ(Back.PixelAt(1, 1), Icon.PixelAt(1, 1));
}

TEST_F(PictureFiles, BmpFilesLoadWhateverTheirRowOrderAndDepth) {
  struct Case {
    const char* Name;
    int Bits;
    bool TopDown;
  };
  const Case Cases[] = {{"bottom-up 24-bit", 24, false},
                        {"top-down 24-bit", 24, true},
                        {"bottom-up 32-bit", 32, false}};
  for (const Case& C : Cases) {
    TPicture Picture;
    // Every case rewrites the same file name, so each load reads only its own bytes.
    Picture.LoadFromFile(Write("sample.bmp", MakeBmp(Sample(), C.Bits, C.TopDown)));
    ASSERT_TRUE(Picture.HasGraphic()) << C.Name;
    // The trace is set after the assert, so the assert names the case through its own message
    // instead.
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(PixelDifference(dynamic_cast<const TBitmap&>(*Picture.Graphic()), Sample()), "");
  }
  // The format is told by content: a PNG named .bmp still loads.
  const std::string Misnamed = (Folder / "really-a-png.bmp").string();
  SaveBitmapToPng(Sample(), Misnamed);
  TPicture Picture;
  Picture.LoadFromFile(Misnamed);
  EXPECT_EQ(Picture.Width(), 3);
}

TEST_F(PictureFiles, BadFilesRaiseWithThePathAndKeepTheOldGraphic) {
  const std::string GoodPng = (Folder / "good.png").string();
  SaveBitmapToPng(Sample(), GoodPng);
  const TBytes Png = Read(GoodPng);
  const TBytes Bmp = MakeBmp(Sample(), 24);

  TBytes HugePng = Png, LyingPng = Png, TextPng = Png, HugeTextPng = Png;
  SetPngSize(HugePng, 900000, 900000); // more pixels than a bitmap may hold
  SetPngSize(LyingPng, 4000, 4000);    // a size its few bytes cannot hold
  // A size the file could hold, were its 60 KB of text image data.
  SetPngSize(TextPng, 8192, 8192);
  AddPngText(TextPng, 60000);
  // 16384 x 32000 is 524288000 pixels, which is over the limit whatever the text adds.
  SetPngSize(HugeTextPng, 16384, 32000);
  AddPngText(HugeTextPng, 60000);
  TBytes LyingBmp = Bmp, HugeBmp = Bmp, NegativeBmp = Bmp;
  // Offsets 18 and 22 hold the width and height: 1000 x 1000 needs far more than the sample's 24
  // pixel bytes.
  Put32(LyingBmp, 18, 1000);
  Put32(LyingBmp, 22, 1000);
  Put32(HugeBmp, 18, 100000);
  Put32(HugeBmp, 22, 100000);
  Put32(NegativeBmp, 18, std::uint32_t(-3));
  // The 54 bytes of a header alone, with a compression the decoder reads as a negative number.
  TBytes SignedBmp(Bmp.begin(), Bmp.begin() + 54), HugeSignedBmp = SignedBmp;
  Put32(SignedBmp, 18, 1000);
  Put32(SignedBmp, 22, 1000);
  // Offset 30 holds the compression.
  Put32(SignedBmp, 30, 0x80000000u);
  // The expected messages show that the pixel limit is judged before the compression, and the
  // compression before the missing pixel bytes: with the same header, a 1000 x 1000 image reports
  // its compression and 16384 x 32768 reports its size.
  Put32(HugeSignedBmp, 18, 16384);
  Put32(HugeSignedBmp, 22, 32768);
  Put32(HugeSignedBmp, 30, 0x80000000u);
  TBytes RunLengthBmp = Bmp;
  Put32(RunLengthBmp, 30, 1);

  struct Case {
    const char* Name;
    TBytes Data;
    const char* Reason; // part of the message
  };
  // An empty Reason is found at position 0 of any message, so those rows check only that the path
  // is named.
  const Case Cases[] = {
      {"empty", {}, "empty"},
      {"not an image", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "neither a PNG nor a BMP"},
      {"truncated png", TBytes(Png.begin(), Png.begin() + long(Png.size() / 2)), ""},
      {"png header only", TBytes(Png.begin(), Png.begin() + 33), ""},
      {"huge png", HugePng, "beyond the 67108864 pixels a picture may have"},
      {"lying png", LyingPng, "claims 4000 x 4000 pixels, more than its"},
      {"png with text", TextPng, "claims 8192 x 8192 pixels, more than its 24 bytes of image"},
      {"huge png with text", HugeTextPng, "beyond"},
      {"truncated bmp", TBytes(Bmp.begin(), Bmp.end() - 5), "truncated"},
      {"bmp header only", TBytes(Bmp.begin(), Bmp.begin() + 20), "truncated"},
      {"lying bmp", LyingBmp, "truncated"},
      {"huge bmp", HugeBmp, "beyond"},
      {"negative width bmp", NegativeBmp, "-3"},
      {"bmp compression 0x80000000", SignedBmp, "compression 2147483648 is not one"},
      {"huge bmp compression 0x80000000", HugeSignedBmp, "16384 x 32768 is beyond"},
      {"run-length bmp", RunLengthBmp, "compression 1 is not one"},
  };
  for (const Case& C : Cases) {
    TPicture Picture;
    const TBitmap Old(5, 4);
    // The picture holds its own copy, so Old staying alive afterwards is not what is being tested.
    Picture.SetGraphic(&Old);
    const TGraphic* Before = Picture.Graphic();
    int Changes = 0;
    Picture.OnChange = [&] { ++Changes; };
    // The ".img" name carries no format, so the format can only be judged by the bytes.
    const std::string Path = Write(std::string(C.Name) + ".img", C.Data);
    try {
      Picture.LoadFromFile(Path);
      ADD_FAILURE() << C.Name << ": no error";
    } catch (const EInvalidGraphic& E) {
      const std::string Message = E.what();
      EXPECT_NE(Message.find(Path), std::string::npos) << C.Name << ": " << Message;
      EXPECT_NE(Message.find(C.Reason), std::string::npos) << C.Name << ": " << Message;
    }
    // The same from the bytes, named as told.
    try {
      // A byte load has no path, so the given name must appear in quotes instead.
      Picture.LoadFromBytes(C.Data, C.Name);
      ADD_FAILURE() << C.Name << ": no error from the bytes";
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(std::string(E.what()).find(std::string("\"") + C.Name + "\": "), std::string::npos)
          << E.what();
    }
    // A failed load must leave the same graphic object in place, at its old width of 5, and fire
    // no OnChange.
    EXPECT_EQ(Picture.Graphic(), Before) << C.Name;
    EXPECT_EQ(Picture.Width(), 5) << C.Name;
    EXPECT_EQ(Changes, 0) << C.Name;
  }
  TPicture Picture;
  const std::string Missing = (Folder / "missing.png").string();
  try {
    Picture.LoadFromFile(Missing);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()).find(Missing), std::string::npos) << E.what();
  }
  // A missing file on an empty picture leaves it empty.
  EXPECT_FALSE(Picture.HasGraphic());
  EXPECT_THROW(Picture.LoadFromFile(Folder.string()), EInvalidGraphic); // a folder, not a file
  EXPECT_THROW(LoadPngBitmap(Folder.string()), EInvalidGraphic);
  // 40 bytes are the signature, the whole IHDR chunk and the start of the next chunk: enough to
  // get past the header but not to decode.
  EXPECT_THROW(LoadPngBitmap(Write("half.png", TBytes(Png.begin(), Png.begin() + 40))),
               EInvalidGraphic);
}

TEST_F(PictureFiles, SavingAnEmptyBitmapOrToNowhereRaises) {
  EXPECT_THROW(SaveBitmapToPng(TBitmap(), (Folder / "empty.png").string()), EInvalidGraphic);
  // The folder is never created, so opening the file for writing must fail and the error must name
  // the path.
  const std::string Nowhere = (Folder / "no-such-folder" / "x.png").string();
  try {
    SaveBitmapToPng(Sample(), Nowhere);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()).find(Nowhere), std::string::npos) << E.what();
  }
}

TEST(Picture, SetGraphicAndAssignHoldCopies) {
  TPicture A;
  EXPECT_FALSE(A.HasGraphic());
  EXPECT_EQ(A.Width(), 0);
  TBitmap Source = Sample();
  int Changes = 0;
  A.OnChange = [&] { ++Changes; };
  A.SetGraphic(&Source);
  Source.Canvas().SetPixel(0, 0, clWhite); // the picture's copy does not follow
  // The sample's (0, 0) colour is 0x0000FF, red in TColor order, which reads back as pixel
  // 0xFF0000.
  EXPECT_EQ(dynamic_cast<const TBitmap&>(*A.Graphic()).PixelAt(0, 0), 0xFF0000u);
  EXPECT_EQ(Changes, 1);

  TPicture B;
  // Assign gives B its own graphic object, as the next checks on pointers and transparency show.
  B.Assign(A);
  ASSERT_TRUE(B.HasGraphic());
  EXPECT_NE(B.Graphic(), A.Graphic());
  EXPECT_EQ(B.Width(), 3);
  A.Graphic()->SetTransparent(true); // a lasting change to A's graphic only
  EXPECT_TRUE(A.Graphic()->Transparent());
  EXPECT_FALSE(B.Graphic()->Transparent());

  // Clearing the graphic counts as a change: this is the second call to OnChange.
  A.SetGraphic(nullptr);
  EXPECT_FALSE(A.HasGraphic());
  EXPECT_EQ(Changes, 2);
  // Assigning an empty picture empties B.
  B.Assign(A);
  EXPECT_FALSE(B.HasGraphic());
  B.Assign(B); // assigning itself changes nothing
}
