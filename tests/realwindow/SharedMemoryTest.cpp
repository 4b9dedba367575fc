// The shared memory the program sets up with the X server for its frames: a program killed
// while it does (its server slow to answer, the user or the session ending it) leaves no
// segment behind. A preloaded library (KillAfterShmat.cpp) kills it at its first wait for the
// server after it has attached the segment.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "realwindow/AppFixture.h"
#include "realwindow/XvfbSession.h"

namespace {

using namespace std::chrono_literals;

// The System V shared memory segments that process Pid created and that still exist, from
// /proc/sysvipc/shm (key shmid perms size cpid ...).
int SegmentsCreatedBy(pid_t Pid) {
  std::ifstream Table("/proc/sysvipc/shm");
  std::string Line;
  std::getline(Table, Line); // the header
  int Count = 0;
  while (std::getline(Table, Line)) {
    std::istringstream Fields(Line);
    long Key = 0, Id = 0, Size = 0, Creator = 0;
    std::string Perms;
    if (Fields >> Key >> Id >> Perms >> Size >> Creator && Creator == Pid)
      ++Count;
  }
  return Count;
}

} // namespace

TEST(AppSharedMemory, AProgramKilledWhileSettingUpItsSegmentLeavesNoSegment) {
  TXvfbSession Session;
  auto Program = Session.Spawn({AppPath(TApp::Program)},
                               {{"LD_PRELOAD", std::string(PELKAROSH_KILL_AFTER_SHMAT_LIB)},
                                {"PELKAROSH_KILL_AFTER_SHMAT", "pelkarosh"}});
  const pid_t Pid = Program->Pid();
  const auto Code = Program->Wait(10s);
  ASSERT_TRUE(Code) << "still running: it never attached a shared memory segment";
  ASSERT_EQ(*Code, 128 + SIGKILL) << Program->ErrorOutput();
  // The server lets go of the segment once it sees the connection close.
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  while (SegmentsCreatedBy(Pid) > 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(SegmentsCreatedBy(Pid), 0) << "the killed program's segment stays in the system";
}
