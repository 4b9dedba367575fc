// The icon files the build installs into the desktop's icon theme: MAINICON at 32 x 32 and
// magnified by whole pixels to 64 x 64 and 128 x 128, each the same picture with the same
// transparent pixels; and the tool that draws them refuses a size it cannot draw so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/MainIcon.h"
#include "graphics/PngFile.h"

namespace {

class IconFile : public ::testing::TestWithParam<int> {};

TEST_P(IconFile, IsMainIconMagnifiedByWholePixels) {
  const int Size = GetParam(), Scale = Size / 32;
  TBitmap Icon;
  DrawMainIcon(Icon);
  const TColor Key = Icon.TransparentColor();
  const std::string Path = std::string(PELKAROSH_ICON_DIR) + "/" + std::to_string(Size) + "x" +
                           std::to_string(Size) + "/pelkarosh.png";
  // The reader puts transparent pixels on white.
  const TBitmap File = LoadPngBitmap(Path);
  ASSERT_EQ(File.Width(), Size);
  ASSERT_EQ(File.Height(), Size);
  int Wrong = 0;
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      const TColor Own = PixelToColor(Icon.PixelAt(X / Scale, Y / Scale));
      const TColor Want = Own == Key ? clWhite : Own;
      if (PixelToColor(File.PixelAt(X, Y)) != Want && Wrong++ == 0)
        ADD_FAILURE() << Path << ": pixel (" << X << ", " << Y << ") is 0x" << std::hex
                      << PixelToColor(File.PixelAt(X, Y)) << ", not 0x" << Want;
    }
  EXPECT_EQ(Wrong, 0) << "pixels that differ from MAINICON's";
  EXPECT_EQ(PixelToColor(File.PixelAt(0, 0)), clWhite) << "the corner is transparent";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconFile, ::testing::Values(32, 64, 128));

TEST(IconFileTool, RefusesASizeThatIsNoWholeMagnification) {
  const std::string Out = testing::TempDir() + "/icon-file-refused.png";
  for (const char* Size : {"48", "0", "512", "64x", ""}) {
    const std::string Command =
        std::string(PELKAROSH_ICON_FILE) + " '" + Out + "' '" + Size + "' 2>/dev/null";
    const int Status = std::system(Command.c_str());
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2) << "size \"" << Size << "\"";
    EXPECT_FALSE(std::filesystem::exists(Out)) << "size \"" << Size << "\"";
  }
}

} // namespace
