/*
 * Runs one real-window test of the program: Start brings up a private Xvfb (and a window manager
 * if asked), spawns the program, finds its window and waits for the keyboard focus. Everything the
 * program prints is kept in Lines, which AwaitLine and Settle fill and which FAwaitFrom marks as
 * already consumed. ExpectLook grabs the window until it matches a reference image, and TearDown
 * saves a screenshot when the test failed. Start must come first, since every other method uses
 * Session, Program and Window.
 */
#include "realwindow/AppFixture.h"

#include <poll.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "graphics/PngFile.h"
#include "support/Golden.h"
#include "support/SamePixels.h"
#include "support/TestName.h"

namespace {

using namespace std::chrono_literals;

// Lists Lines from From on, each on its own indented line; when nothing is there (e.g. From ==
// Lines.size()) it gives " (none)", so a message never ends in an empty colon.
std::string Joined(const std::vector<std::string>& Lines, std::size_t From = 0) {
  std::string Text;
  for (std::size_t I = From; I < Lines.size(); ++I)
    Text += "\n  " + Lines[I];
  return Text.empty() ? " (none)" : Text;
}

} // namespace

std::string AppPath(TApp App) {
  return App == TApp::Program ? PELKAROSH_PROGRAM : PELKAROSH_APP_PROBE;
}

// The old entry is removed first because create_symlink and create_hard_link fail when the name
// already exists; the error of removing a name that is not there is ignored.
std::string RenamedExecutable(TApp App, const std::string& Name, bool Link) {
  const std::filesystem::path Original = std::filesystem::absolute(AppPath(App));
  const std::filesystem::path Folder = Original.parent_path() / "renamed";
  const std::filesystem::path Renamed = Folder / Name;
  std::filesystem::create_directories(Folder);
  std::error_code Error;
  std::filesystem::remove(Renamed, Error);
  if (Link) {
    std::filesystem::create_symlink(Original, Renamed);
    return Renamed.string();
  }
  // A hard link where the file system allows it, so that nothing is copied.
  std::filesystem::create_hard_link(Original, Renamed, Error);
  // The hard link failed (e.g. another file system): copy instead, which throws if that fails too.
  if (Error)
    std::filesystem::copy_file(Original, Renamed);
  return Renamed.string();
}

std::string TAppTest::TestName() {
  return CurrentTestName();
}

void TAppTest::Start(const TAppStart& How) {
  App = How.App;
  // The same name serves the installed check and the skip message; for Other it is the command's
  // first word, and Off gives nullptr, so nothing is checked.
  const char* WindowManager = How.WindowManager == TWindowManager::IceWm     ? "icewm"
                              : How.WindowManager == TWindowManager::Openbox ? "openbox"
                              : How.WindowManager == TWindowManager::Other
                                  ? How.WindowManagerCommand.front().c_str()
                                  : nullptr;
  if (WindowManager && !TXvfbSession::HasProgram(WindowManager))
    GTEST_SKIP() << WindowManager << " is not installed (Debian package " << WindowManager
                 << "): the window manager's frame, close and activation are not tested";
  // An empty optional from a command still running after 10 s also differs from 0, so a hanging
  // condition skips the test as a failing one does.
  if (!How.SkipUnless.empty() && TChildProcess(How.SkipUnless).Wait(10s) != 0) {
    std::string Command;
    for (const std::string& A : How.SkipUnless)
      Command += " " + A;
    GTEST_SKIP() << "the condition cannot be made here:" << Command << " fails";
  }
  Scale = How.Scale;
  Depth = How.Depth;
  TXvfbSession::TOptions Options;
  Options.Depth = How.Depth;
  Options.ServerArgs = How.ServerArgs;
  Options.Width = How.ScreenWidth;
  Options.Height = How.ScreenHeight;
  Session = std::make_unique<TXvfbSession>(Options);
  if (How.WindowManager == TWindowManager::IceWm)
    Session->StartIceWm();
  else if (How.WindowManager == TWindowManager::Openbox)
    Session->StartOpenbox();
  else if (How.WindowManager == TWindowManager::Other)
    Session->StartPrivateWindowManager(How.WindowManagerCommand);
  std::vector<std::string> Argv = How.Launcher;
  // The executable comes after the launcher's words and before the program's own arguments, so the
  // launcher execs it with them.
  Argv.push_back(How.ExecutableName.empty()
                     ? AppPath(How.App)
                     : RenamedExecutable(How.App, How.ExecutableName, How.ThroughLink));
  Argv.insert(Argv.end(), How.Args.begin(), How.Args.end());
  Program = Session->Spawn(Argv, How.Environment);
  try {
    // The instance part of WM_CLASS names the program's windows, whoever starts it.
    Window = Session->FindWindow("pelkarosh", 10s, !How.Active);
    if (!How.Active)
      return;
    // The focus changes between other clients' windows without telling us: look every 10 ms.
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    bool Focused = false;
    // The assignment keeps the last check's result, so the test after the loop needs no second
    // focus query.
    while (!(Focused = Session->FocusWindow() == Window) &&
           std::chrono::steady_clock::now() < Deadline)
      poll(nullptr, 0, 10);
    if (!Focused)
      throw std::runtime_error("the window did not get the keyboard focus");
    // Consuming the probe's focus line here makes the test's first AwaitLine count from after it.
    if (How.App == TApp::Probe)
      AwaitLine("focus XPButton1");
  } catch (const std::exception& E) {
    // Any failure to come up is raised again with the program's standard error and the lines read
    // so far, which usually say why.
    throw std::runtime_error(std::string(E.what()) + "\nthe program's standard error: " +
                             Program->ErrorOutput() + "\nits standard output:" + Joined(Lines));
  }
}

// On a magnified screen the window shows the reference with each pixel a block.
void TAppTest::ExpectLook(const std::string& Golden) {
  const TBitmap Expected = AsShownAtDepth(LoadGolden(Golden), Depth);
  std::string Fault;
  auto Shrunk = [&](const TBitmap& Image) {
    // ShrinkBlocks writes Fault when the image is not made of whole blocks; the last call's Fault
    // is the one reported.
    return Scale == 1 ? Image : ShrinkBlocks(Image, Scale, Fault);
  };
  const TBitmap Shown = Session->GrabUntil(
      Window, [&](const TBitmap& Image) { return SamePixels(Shrunk(Image), Expected); });
  const TBitmap Picture = Shrunk(Shown);
  if (SamePixels(Picture, Expected))
    return;
  // Looks numbers the outputs so that a golden checked twice in one test does not overwrite the
  // first: the second "start" gives "<test>.2-start".
  const std::string Output = TestName() + "." + std::to_string(++Looks) + "-" + Golden;
  // A block fault is reported first; at depths other than 24 only a pixel difference is described,
  // and only depth 24 writes files through CompareWithReference.
  if (!Fault.empty())
    ADD_FAILURE() << "the window does not show whole " << Scale << " x " << Scale
                  << " blocks: " << Fault;
  else if (Depth != 24)
    ADD_FAILURE() << "the window does not show " << Golden << ".png at depth " << Depth << ": "
                  << PixelDifference(Picture, Expected);
  else
    ADD_FAILURE() << "the window does not show " << Golden
                  << ".png: " << CompareWithReference(Picture, Golden, Output);
}

// Lines already read from FAwaitFrom on are searched before more are read, and Seen counts across
// both: for Count 2 and lines "click", "x", "click" it returns with FAwaitFrom at 3.
void TAppTest::AwaitLine(const std::string& Line, int Count) {
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  int Seen = 0;
  std::size_t I = FAwaitFrom;
  for (;;) {
    for (; I < Lines.size(); ++I)
      if (Lines[I] == Line && ++Seen == Count) {
        FAwaitFrom = I + 1;
        return;
      }
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, ReadLine is not called and the wait counts as timed out.
    const auto Next = Left.count() > 0 ? Program->ReadLine(Left) : std::nullopt;
    if (!Next) {
      ADD_FAILURE() << "the program did not print \"" << Line << "\""
                    << (Count > 1 ? " " + std::to_string(Count) + " times" : std::string())
                    << "; it printed since the step before:" << Joined(Lines, FAwaitFrom)
                    << "\nstandard error: " << Program->ErrorOutput();
      // After a failure the cursor skips everything read, so the next await does not count stale
      // lines.
      FAwaitFrom = Lines.size();
      return;
    }
    Lines.push_back(*Next);
  }
}

void TAppTest::Settle() {
  EXPECT_TRUE(Session->Ping(Window)) << "the program does not answer _NET_WM_PING";
  // What it printed before the answer is in the pipe by now.
  while (const auto Next = Program->ReadLine(0ms))
    Lines.push_back(*Next);
  // Lines printed before the ping answer are kept but no longer counted by the next AwaitLine.
  FAwaitFrom = Lines.size();
}

void TAppTest::XDoTool(std::vector<std::string> Args) {
  // Only an argument that is exactly "%W" is replaced, not one that contains it.
  for (std::string& A : Args)
    if (A == "%W")
      A = std::to_string(Window);
  Session->XDoTool(Args);
}

std::vector<std::string> TAppTest::LinesStartingWith(const std::string& Prefix) const {
  std::vector<std::string> Result;
  for (const std::string& L : Lines)
    if (L.rfind(Prefix, 0) == 0)
      Result.push_back(L);
  return Result;
}

void TAppTest::TearDown() {
  // No screenshot when the test passed, or when Start skipped or threw before a window was found
  // (Window is still 0).
  if (!HasFailure() || !Session || !Window)
    return;
  try {
    // The program may have ended and taken its window with it.
    if (!Session->Exists(Window))
      return;
    // The window's place on the screen, with the window manager's frame when there is one.
    const TBitmap Screen = Session->GrabScreen(Session->FrameRect(Window));
    const std::string Path = TestOutputPath(TestName() + ".screenshot.png");
    SaveBitmapToPng(Screen, Path);
    std::cout << "screenshot of the failed test: " << Path << "\n";
  } catch (const std::exception& E) {
    std::cout << "no screenshot of the failed test: " << E.what() << "\n";
  }
}
