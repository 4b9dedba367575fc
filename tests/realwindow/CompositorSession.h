#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "support/ChildProcess.h"

// One commit of the toplevel's surface with a buffer, as the test compositor saw it.
struct TSurfaceCommit {
  int Number = 0;
  int BufferWidth = 0; // in buffer pixels
  int BufferHeight = 0;
  int Scale = 0;             // wl_surface.set_buffer_scale
  int DestinationWidth = -1; // the viewport's destination (-1: none), in logical pixels
  int DestinationHeight = -1;
  int MinWidth = 0; // xdg_toplevel's least and largest size
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
};

// What the test compositor offers (realwindow/wayland/TestCompositor.cpp).
struct TCompositorOffer {
  int OutputScale = 1;   // wl_output.scale
  int Fractional120 = 0; // > 0: viewporter and fractional-scale, this preferred scale x 120
  bool ServerDecorations = false; // xdg-decoration, the compositor drawing them
};

// A private session of the tests' own compositor: its runtime folder (mode 0700), the
// compositor, and the pipe its commands go through. Programs started through Spawn reach only
// it. Everything started is stopped by the destructor.
class TCompositorSession {
public:
  explicit TCompositorSession(const TCompositorOffer& Offer = {});
  TCompositorSession(const TCompositorSession&) = delete;
  TCompositorSession& operator=(const TCompositorSession&) = delete;
  ~TCompositorSession();

  std::unique_ptr<TChildProcess> Spawn(const std::vector<std::string>& Argv,
                                       TEnvironmentEdits Edits = {});
  // Sends one command (TestCompositor.cpp lists them) and waits until the compositor has sent
  // its events; raises std::runtime_error when it refuses it or does not answer.
  void Command(const std::string& Line);
  // The last commit once it satisfies Wanted (up to 5 s); raises std::runtime_error naming the
  // commits seen otherwise.
  TSurfaceCommit AwaitCommit(const std::function<bool(const TSurfaceCommit&)>& Wanted);
  // The pixels of the toplevel's last commit, in buffer pixels.
  TBitmap Snapshot();
  // Waits until the compositor has printed a line starting with Prefix (up to 5 s).
  std::string AwaitLine(const std::string& Prefix);

private:
  // Reads one line of the compositor's, taking a commit's; false when none came in Timeout.
  bool ReadOne(std::chrono::milliseconds Timeout);

  std::string FRuntimeDir;
  std::string FSocket;
  int FCommands = -1;
  std::unique_ptr<TChildProcess> FCompositor;
  std::optional<TSurfaceCommit> FLast;
  std::vector<std::string> FSeen; // lines read since the last wait ended
};
