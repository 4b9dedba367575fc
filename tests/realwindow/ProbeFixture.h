#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "realwindow/XvfbSession.h"
#include "support/ChildProcess.h"

// One line of BackendProbe's output: "Kind name=value ...", with text="..." as printed.
struct TProbeEvent {
  std::string Kind;
  std::map<std::string, std::string> Fields;
  std::string Line;

  // A numeric field (decimal or 0x hex); raises std::runtime_error when it is missing.
  long Number(const std::string& Name) const;
  std::string Text() const { return Field("text"); }
  std::string Field(const std::string& Name) const;
  static TProbeEvent Parse(const std::string& Line);
};

// Where the tests find the probe: the build passes its path.
std::string ProbePath();

// A real-window test: its own Xvfb with BackendProbe running on it, started, mapped, painted
// and given the focus before the test body looks at it.
class TProbeTest : public ::testing::Test {
protected:
  // Starts the session and the probe with Args, and waits until the probe has the focus:
  // its first frame has then been drawn (the focus is given after the map, which comes first).
  void StartProbe(const std::vector<std::string>& Args = {},
                  const TXvfbSession::TOptions& Options = {});

  // Reads the probe's events until Done accepts one; returns them all, that one last. Fails
  // the test (with the lines seen) when the probe says nothing for Timeout.
  std::vector<TProbeEvent>
  EventsUntil(const std::function<bool(const TProbeEvent&)>& Done,
              std::chrono::milliseconds Timeout = std::chrono::seconds(10));
  // Reads events until one of Kind, with every field of Fields as given.
  std::vector<TProbeEvent> EventsUntil(const std::string& Kind,
                                       const std::map<std::string, std::string>& Fields = {});

  // Runs xdotool with the probe's window id put in for "%W".
  void XDoTool(std::vector<std::string> Args);

  // Waits for the probe to exit and returns its exit code (fails the test after 10 s).
  int WaitForExit();

  std::unique_ptr<TXvfbSession> Session;
  std::unique_ptr<TChildProcess> Probe;
  TXWindow Window = 0;
  bool SharedMemory = false;
};

// Waits until Condition holds or Timeout passes; the answer is Condition's last.
bool Eventually(const std::function<bool()>& Condition,
                std::chrono::milliseconds Timeout = std::chrono::seconds(5));
