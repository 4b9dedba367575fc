#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "realwindow/XvfbSession.h"
#include "support/ChildProcess.h"

// Which executable a test runs: the program as it ships, or AppProbe, the same program that
// also prints its buttons' events.
enum class TApp { Program, Probe };

// The window manager a test runs under, started before the program.
// Other: TAppStart::WindowManagerCommand, started by StartPrivateWindowManager.
enum class TWindowManager { Off, IceWm, Openbox, Other };

// How a test starts its program.
struct TAppStart {
  TApp App = TApp::Probe;
  TWindowManager WindowManager = TWindowManager::Off;
  std::vector<std::string> WindowManagerCommand;
  std::vector<std::string> Args; // the launcher's options: -iconic, -maximized
  TEnvironmentEdits Environment;
  // More arguments for the session's Xvfb, such as {"-extension", "MIT-SHM"}.
  std::vector<std::string> ServerArgs;
  // A command the program is started through, such as {"nohup"}; the program's path and
  // arguments follow it, and it must exec them.
  std::vector<std::string> Launcher;
  // A command that must succeed for the test to run at all (the condition it needs can be made
  // on this machine); the test is skipped otherwise.
  std::vector<std::string> SkipUnless;
  // The file name the executable runs under (its application title comes from it); empty for
  // its own. With ThroughLink it is the name of a symbolic link to the executable instead.
  std::string ExecutableName;
  bool ThroughLink = false;
  // The magnification the environment asks the program for (GDK_SCALE, say), which the checks
  // then expect; and the session's screen, large enough for the magnified window.
  int Scale = 1;
  int ScreenWidth = 1280;
  int ScreenHeight = 1024;
  // The screen's depth; the looks are then the reference images as a visual of that depth
  // shows them (AsShownAtDepth).
  int Depth = 24;
  // Wait until the window is shown and has the keyboard focus (and, for the probe, until the
  // upper button has it); false for a window that starts iconified, which is only looked up.
  bool Active = true;
};

// Where the tests find the two executables: the build passes their paths.
std::string AppPath(TApp App);
// The executable under another file name, in a folder beside it (or a symbolic link of that
// name to it); returns its path.
std::string RenamedExecutable(TApp App, const std::string& Name, bool Link = false);

// A real-window test of the program: its own Xvfb (and window manager), the program on it,
// its window found, its standard output kept line by line, and its pixels compared with the
// reference images. When the test fails, a screenshot of the window's place on the screen is
// kept in the build's test-output folder.
class TAppTest : public ::testing::Test {
public:
  // Starts everything; a test asking for a window manager is skipped when it is not installed,
  // and one whose SkipUnless command fails is skipped too (the caller checks IsSkipped()). Raises
  // std::runtime_error, with the program's standard error, when the window does not appear.
  void Start(const TAppStart& How);

  // Waits until the window shows tests/golden/<Golden>.png exactly; otherwise fails the test,
  // naming the actual and difference images it wrote.
  void ExpectLook(const std::string& Golden);
  // Reads the probe's lines until Line has come Count times (counting from the last Await or
  // Settle on); fails the test with the lines seen when it does not come within 5 s.
  void AwaitLine(const std::string& Line, int Count = 1);
  // Returns once the program has dispatched every event sent to it so far: a _NET_WM_PING is
  // answered only after the events queued before it. Then reads what it printed meanwhile.
  void Settle();
  // Runs xdotool with the window id put in for "%W".
  void XDoTool(std::vector<std::string> Args);
  // The lines read so far that start with Prefix.
  std::vector<std::string> LinesStartingWith(const std::string& Prefix) const;
  // A name for this test's output files.
  static std::string TestName();

  std::unique_ptr<TXvfbSession> Session;
  std::unique_ptr<TChildProcess> Program;
  TXWindow Window = 0;
  TXWindow Other = 0; // a window of the session's own, for the window manager to activate
  TApp App = TApp::Probe;
  int Scale = 1;                  // as the start asked
  int Depth = 24;                 // as the start asked
  std::vector<std::string> Lines; // every line the program printed, as read so far
  int Looks = 0;                  // numbers the output files of ExpectLook

protected:
  void TearDown() override;

private:
  std::size_t FAwaitFrom = 0; // where the next AwaitLine starts counting
};
