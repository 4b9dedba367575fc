// The descriptor a backend watches beside its own input, on the headless backend: the wait
// wakes for it, tells its handler what it is ready for, never starves it behind queued events,
// and forgets it when told to; and a window's screen origin.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "backend/headless/HeadlessBackend.h"

namespace {

// A pipe closed with the test.
struct TPipe {
  int Fd[2] = {-1, -1};
  TPipe() { EXPECT_EQ(pipe2(Fd, O_CLOEXEC | O_NONBLOCK), 0); }
  ~TPipe() {
    for (int F : Fd)
      if (F >= 0)
        close(F);
  }
  int Read() const { return Fd[0]; }
  int Write() const { return Fd[1]; }
  void Put() const { ASSERT_EQ(write(Fd[1], "x", 1), 1); }
};

} // namespace

TEST(HeadlessWatch, WaitWakesForAReadableDescriptorAndSaysSo) {
  THeadlessBackend Backend;
  TPipe Pipe;
  std::vector<unsigned> Told;
  Backend.WatchDescriptor(Pipe.Read(), wcReadable, [&](unsigned Ready) { Told.push_back(Ready); });
  Pipe.Put();
  Backend.WaitForEvent(); // with nothing queued, this would abort if the pipe did not wake it
  EXPECT_EQ(Told, std::vector<unsigned>{wcReadable});
}

TEST(HeadlessWatch, QueuedEventsDoNotStarveTheDescriptor) {
  THeadlessBackend Backend;
  TPipe Pipe;
  int Calls = 0;
  Backend.WatchDescriptor(Pipe.Read(), wcReadable, [&](unsigned) { ++Calls; });
  Backend.KeyDown('A');
  Backend.WaitForEvent(); // returns at once: an event is queued and the pipe is empty
  EXPECT_EQ(Calls, 0);
  Pipe.Put();
  Backend.WaitForEvent();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Backend.PendingEvents(), 1u);
}

TEST(HeadlessWatch, WritableAndHangUpAreToldAsConditions) {
  THeadlessBackend Backend;
  TPipe Pipe;
  unsigned Told = 0;
  Backend.WatchDescriptor(Pipe.Write(), wcWritable, [&](unsigned Ready) { Told = Ready; });
  Backend.WaitForEvent();
  EXPECT_EQ(Told, unsigned(wcWritable));

  // The writing end closed: the reading end hangs up, which its handler hears as both.
  TPipe Other;
  Backend.UnwatchDescriptor(Pipe.Write());
  Backend.WatchDescriptor(Other.Read(), wcReadable, [&](unsigned Ready) { Told = Ready; });
  close(Other.Fd[1]);
  Other.Fd[1] = -1;
  Backend.WaitForEvent();
  EXPECT_EQ(Told, unsigned(wcReadable | wcWritable));
}

TEST(HeadlessWatch, ReplacedAsleepAndUnwatchedDescriptorsAreNotTold) {
  THeadlessBackend Backend;
  TPipe Pipe;
  int First = 0, Second = 0;
  Backend.WatchDescriptor(Pipe.Read(), wcReadable, [&](unsigned) { ++First; });
  Backend.WatchDescriptor(Pipe.Read(), wcReadable, [&](unsigned) { ++Second; });
  Pipe.Put();
  Backend.KeyDown('A'); // keeps every wait below from blocking
  Backend.WaitForEvent();
  EXPECT_EQ(First, 0);
  EXPECT_EQ(Second, 1);

  Backend.WatchDescriptor(Pipe.Read(), 0, [&](unsigned) { ++Second; });
  Backend.WaitForEvent();
  EXPECT_EQ(Second, 1) << "an asleep watch was told";

  Backend.UnwatchDescriptor(Pipe.Read());
  Backend.WaitForEvent();
  EXPECT_EQ(Second, 1) << "an unwatched descriptor was told";
}

TEST(HeadlessWatch, AHandlerMayUnwatchAnotherThatIsReadyToo) {
  THeadlessBackend Backend;
  TPipe A, B;
  int ACalls = 0, BCalls = 0;
  Backend.WatchDescriptor(A.Read(), wcReadable, [&](unsigned) {
    ++ACalls;
    Backend.UnwatchDescriptor(B.Read());
  });
  Backend.WatchDescriptor(B.Read(), wcReadable, [&](unsigned) { ++BCalls; });
  A.Put();
  B.Put();
  Backend.WaitForEvent();
  EXPECT_EQ(ACalls, 1);
  EXPECT_EQ(BCalls, 0);
}

TEST(HeadlessBackendPlace, ClientOriginIsTheWindowsPlaceAndUnknownWindowsHaveNone) {
  THeadlessBackend Backend;
  TWindowParams Params;
  Params.Left = 483;
  Params.Top = 341;
  const TWindowId Window = Backend.CreateWindow(Params);
  int X = -1, Y = -1;
  ASSERT_TRUE(Backend.ClientOrigin(Window, X, Y));
  EXPECT_EQ(X, 483);
  EXPECT_EQ(Y, 341);
  EXPECT_FALSE(Backend.ClientOrigin(Window + 1, X, Y));
}

TEST(HeadlessBackendPlace, RootPropertiesAreSetAndRemoved) {
  THeadlessBackend Backend;
  EXPECT_EQ(Backend.RootProperty("AT_SPI_BUS"), "");
  Backend.SetRootProperty("AT_SPI_BUS", "unix:path=/tmp/a11y");
  EXPECT_EQ(Backend.RootProperty("AT_SPI_BUS"), "unix:path=/tmp/a11y");
  Backend.SetRootProperty("AT_SPI_BUS", "");
  EXPECT_EQ(Backend.RootProperty("AT_SPI_BUS"), "");
}
