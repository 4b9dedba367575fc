/*
 * Runs a private instance of the tests' compositor and talks to it. The constructor makes a
 * runtime folder holding a command FIFO, starts the compositor there and takes its socket name
 * from its "socket " line. Spawn starts programs pointed at that socket alone. Command writes a
 * line to the FIFO and waits for the compositor's "done" or "failed" echo of it. ReadOne is the
 * only reader of the compositor's output: it stores every line in FSeen, and each "commit " line
 * also replaces FLast, which AwaitCommit tests. The destructor closes the pipe, stops the
 * compositor and removes the folder.
 */
#include "realwindow/CompositorSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "realwindow/RuntimeFolder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "name=WxH" of a commit line: W and H, or -1, -1 for "none".
void Size(const std::string& Line, const std::string& Name, int& Width, int& Height) {
  // The leading space and the trailing '=' keep one name from matching the tail of another. sscanf
  // starts just past them, so " buffer=536x124" gives 536 and 124, and a line without the name
  // leaves -1, -1.
  const std::size_t At = Line.find(" " + Name + "=");
  Width = Height = -1;
  if (At != std::string::npos)
    std::sscanf(Line.c_str() + At + Name.size() + 2, "%dx%d", &Width, &Height);
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string All;
  for (const std::string& Line : Lines)
    All += "\n  " + Line;
  return All;
}

} // namespace

TCompositorSession::TCompositorSession(const TCompositorOffer& Offer) {
  FRuntimeDir = MakeRuntimeFolder("pelkarosh-compositor");
  const std::string Fifo = FRuntimeDir + "/commands";
  if (mkfifo(Fifo.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the compositor's command pipe");
  std::vector<std::string> Argv = {PELKAROSH_TEST_COMPOSITOR, "--commands", Fifo, "--output-scale",
                                   std::to_string(Offer.OutputScale)};
  if (Offer.Fractional120 > 0)
    Argv.insert(Argv.end(), {"--fractional", std::to_string(Offer.Fractional120)});
  if (Offer.ServerDecorations)
    Argv.push_back("--server-decorations");
  FCompositor = std::make_unique<TChildProcess>(
      Argv, TEnvironmentEdits{{"XDG_RUNTIME_DIR", FRuntimeDir}, {"WAYLAND_DISPLAY", std::nullopt}});
  const std::string Socket = FCompositor->WaitForLine("socket ", 10s);
  // 7 is the length of "socket ", so FSocket is the rest of the line.
  FSocket = Socket.substr(7);
  // The compositor holds the pipe open for reading, so this opens at once.
  FCommands = open(Fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (FCommands < 0)
    throw std::runtime_error("cannot open the compositor's command pipe");
}

TCompositorSession::~TCompositorSession() {
  if (FCommands >= 0)
    close(FCommands);
  FCompositor.reset(); // killed: it keeps nothing that needs an orderly end
  std::error_code Error;
  std::filesystem::remove_all(FRuntimeDir, Error);
}

std::unique_ptr<TChildProcess> TCompositorSession::Spawn(const std::vector<std::string>& Argv,
                                                         TEnvironmentEdits Edits) {
  // Clearing WAYLAND_SOCKET, DISPLAY and PELKAROSH_BACKEND leaves the child only this compositor
  // to reach. The caller's Edits are appended after these defaults.
  TEnvironmentEdits All = {{"XDG_RUNTIME_DIR", FRuntimeDir},
                           {"WAYLAND_DISPLAY", FSocket},
                           {"WAYLAND_SOCKET", std::nullopt},
                           {"DISPLAY", std::nullopt},
                           {"PELKAROSH_BACKEND", std::nullopt}};
  All.insert(All.end(), Edits.begin(), Edits.end());
  return std::make_unique<TChildProcess>(Argv, All);
}

bool TCompositorSession::ReadOne(std::chrono::milliseconds Timeout) {
  const auto Line = FCompositor->ReadLine(Timeout);
  if (!Line)
    return false;
  FSeen.push_back(*Line);
  if (Line->rfind("commit ", 0) == 0) {
    TSurfaceCommit C;
    // stoi reads the number that follows "commit " and stops at the next space. It throws when no
    // number is there.
    C.Number = std::stoi(Line->substr(7));
    Size(*Line, "buffer", C.BufferWidth, C.BufferHeight);
    const std::size_t Scale = Line->find(" scale=");
    // A commit line without " scale=" records a scale of 0.
    C.Scale = Scale == std::string::npos ? 0 : std::stoi(Line->substr(Scale + 7));
    Size(*Line, "destination", C.DestinationWidth, C.DestinationHeight);
    Size(*Line, "min", C.MinWidth, C.MinHeight);
    Size(*Line, "max", C.MaxWidth, C.MaxHeight);
    FLast = C;
  }
  return true;
}

std::string TCompositorSession::AwaitLine(const std::string& Prefix) {
  const auto Deadline = Clock::now() + 5s;
  // Looked carries over between reads, so lines already checked are not scanned again after
  // ReadOne appends one.
  for (std::size_t Looked = 0;;) {
    // The line may have come while an earlier wait read on.
    for (; Looked < FSeen.size(); ++Looked)
      if (FSeen[Looked].rfind(Prefix, 0) == 0) {
        const std::string Found = FSeen[Looked];
        // Everything up to and including the found line is dropped, so the next wait starts after
        // it.
        FSeen.erase(FSeen.begin(), FSeen.begin() + std::ptrdiff_t(Looked) + 1);
        return Found;
      }
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    if (Left <= 0ms || !ReadOne(Left))
      throw std::runtime_error("the compositor did not say \"" + Prefix +
                               "\"; it said:" + Joined(FSeen) +
                               "\nits standard error: " + FCompositor->ErrorOutput());
  }
}

void TCompositorSession::Command(const std::string& Line) {
  const std::string Text = Line + "\n";
  // A short write counts as a failure, like an error.
  if (write(FCommands, Text.data(), Text.size()) != ssize_t(Text.size()))
    throw std::runtime_error("cannot send \"" + Line + "\" to the compositor");
  const auto Deadline = Clock::now() + 5s;
  for (;;) {
    for (const std::string& Seen : FSeen) {
      if (Seen == "done " + Line) {
        // Every line read while the command ran is discarded, including any that a later AwaitLine
        // might have wanted.
        FSeen.clear();
        return;
      }
      if (Seen == "failed " + Line)
        throw std::runtime_error("the compositor refused \"" + Line + "\"");
    }
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    if (Left <= 0ms || !ReadOne(Left))
      throw std::runtime_error("the compositor did not do \"" + Line +
                               "\"; it said:" + Joined(FSeen));
  }
}

TSurfaceCommit
TCompositorSession::AwaitCommit(const std::function<bool(const TSurfaceCommit&)>& Wanted) {
  const auto Deadline = Clock::now() + 5s;
  // A commit read earlier that already satisfies Wanted is returned at once, without reading
  // further.
  while (!FLast || !Wanted(*FLast)) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    if (Left <= 0ms || !ReadOne(Left))
      throw std::runtime_error("no commit as wanted; the compositor said:" + Joined(FSeen));
  }
  return *FLast;
}

TBitmap TCompositorSession::Snapshot() {
  const std::string Path = FRuntimeDir + "/snapshot";
  Command("snapshot " + Path);
  std::ifstream In(Path, std::ios::binary);
  int Width = 0, Height = 0;
  // The file holds "W H", one separator byte skipped by get, then Height rows of Width * 4 bytes.
  // For example, 536 x 124 means 124 reads of 2144 bytes each, straight into the scan lines.
  In >> Width >> Height;
  In.get();
  if (!In || Width <= 0 || Height <= 0)
    throw std::runtime_error("the compositor has no picture of the window");
  TBitmap Picture(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    In.read(reinterpret_cast<char*>(Picture.ScanLine(Y)), std::streamsize(Width) * 4);
  if (!In)
    throw std::runtime_error("the compositor's picture of the window is cut short");
  return Picture;
}
