// tools/run.sh, the way `make run` starts the program: on the display when there is one, else on
// a private Xvfb with a screenshot of the window saved as a PNG.
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "realwindow/ProbeFixture.h"

namespace {

// The PNG as 0x00RRGGBB pixels; an empty bitmap when it cannot be read.
TBitmap ReadPng(const std::string& Path) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, Path.c_str()))
    return TBitmap();
  Image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> Rgb(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr))
    return TBitmap();
  TBitmap Result(int(Image.width), int(Image.height));
  const unsigned char* P = Rgb.data();
  for (int Y = 0; Y < Result.Height(); ++Y)
    for (int X = 0; X < Result.Width(); ++X, P += 3)
      Result.ScanLine(Y)[X] = TPixel(P[0]) << 16 | TPixel(P[1]) << 8 | P[2];
  return Result;
}

TPixel PatternPixel(int X, int Y) {
  return TPixel((X & 0xFF) << 16 | (Y * 4 & 0xFF) << 8 | (X >> 8) * 0x80 | 0x11);
}

// A folder of its own for the test's files, removed afterwards.
class TTempDir {
public:
  TTempDir() {
    char Template[] = "/tmp/pelkarosh-run-XXXXXX";
    FPath = mkdtemp(Template);
  }
  ~TTempDir() {
    unlink((FPath + "/shot.png").c_str());
    rmdir(FPath.c_str());
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

} // namespace

TEST(RunScript, WithoutADisplaySavesAScreenshotOfTheWindow) {
  TTempDir Dir;
  const std::string Shot = Dir.Path() + "/shot.png";
  TChildProcess Run({"bash", PELKAROSH_RUN_SH, ProbePath(), "--pattern"},
                    {{"DISPLAY", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},
                     {"PELKAROSH_SCREENSHOT", Shot}});
  const std::string First = Run.WaitForLine("run.sh: ", std::chrono::seconds(30));
  EXPECT_NE(First.find("no display"), std::string::npos) << First;
  const std::string Saved = Run.WaitForLine("run.sh: screenshot", std::chrono::seconds(30));
  EXPECT_EQ(Saved, "run.sh: screenshot of the window: " + Shot);
  const auto Code = Run.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(Code) << "run.sh did not stop";
  EXPECT_EQ(*Code, 0) << Run.ErrorOutput();
  // The probe ended through its Terminate event: run.sh stops it, it does not kill it.
  bool Terminated = false;
  while (const auto Line = Run.ReadLine(std::chrono::seconds(5)))
    Terminated = Terminated || Line->rfind("Terminate ", 0) == 0;
  for (const std::string& Line : Run.Lines())
    Terminated = Terminated || Line.rfind("Terminate ", 0) == 0;
  EXPECT_TRUE(Terminated);

  const TBitmap Image = ReadPng(Shot);
  ASSERT_EQ(Image.Width(), 268);
  ASSERT_EQ(Image.Height(), 62);
  int Wrong = 0;
  for (int Y = 0; Y < 62; ++Y)
    for (int X = 0; X < 268; ++X)
      Wrong += Image.PixelAt(X, Y) != PatternPixel(X, Y);
  EXPECT_EQ(Wrong, 0) << "pixels of the screenshot differ from the frame";
}

TEST(RunScript, WithADisplayRunsTheProgramItself) {
  TXvfbSession Session;
  auto Run = Session.Spawn({"bash", PELKAROSH_RUN_SH, ProbePath()});
  const TXWindow Window = TXWindow(
      TProbeEvent::Parse(Run->WaitForLine("Ready ", std::chrono::seconds(10))).Number("window"));
  // run.sh became the program: the window belongs to the process that was started.
  const TXProperty Pid = Session.Property(Window, "_NET_WM_PID");
  ASSERT_EQ(Pid.Items.size(), 1u);
  EXPECT_EQ(Pid.Items[0], long(Run->Pid()));
  Run->Signal(SIGTERM);
  const auto Code = Run->Wait(std::chrono::seconds(10));
  ASSERT_TRUE(Code);
  EXPECT_EQ(*Code, 0);
}
