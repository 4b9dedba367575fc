/*
 * Starts test programs as children, each leading its own process group and killed when the test
 * process dies, and reads their output. SpawnChild forks, wires up descriptors and environment and
 * execs. TChildProcess adds pipes for standard output and error and a close-on-exec pipe whose
 * only content is the errno of a failed exec, so the constructor learns whether the program
 * started. ReadLine buffers standard output and keeps every returned line in FLines for messages.
 * Wait reaps the child and caches the exit code in FExitCode, which Signal, Running and
 * ErrorOutput consult.
 */
#include "support/ChildProcess.h"

#include "startup/StatField.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a deadline already past makes poll return at once: 30 ms past gives 0.
int MsLeft(Clock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
  return Left.count() < 0 ? 0 : int(Left.count());
}

// Each line goes on its own indented line; with no lines the message reads "lines seen: (none)".
std::string Joined(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& L : Lines)
    Text += "\n  " + L;
  return Text.empty() ? " (none)" : Text;
}

} // namespace

// Empty PATH entries are skipped; without PATH, /usr/bin and /bin are searched.
bool ProgramOnPath(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  std::stringstream Dirs(Path ? Path : "/usr/bin:/bin");
  std::string Dir;
  while (std::getline(Dirs, Dir, ':'))
    if (!Dir.empty() && access((Dir + "/" + Name).c_str(), X_OK) == 0)
      return true;
  return false;
}

pid_t SpawnChild(const std::vector<std::string>& Argv, const TSpawnOptions& Options) {
  // The pointers point into Argv's strings and are built before the fork; execvp needs the closing
  // nullptr.
  std::vector<char*> Args;
  for (const std::string& A : Argv)
    Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  // Taken before the fork, so the child can tell whether its parent exited before PR_SET_PDEATHSIG
  // took effect.
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid < 0)
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (Pid > 0) {
    setpgid(Pid, Pid); // as the child does, so that the group exists whichever runs first
    return Pid;
  }
  // The child dies with the test process, even when that one crashes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A group of its own: what it starts in turn (dbus-run-session's bus, the services that bus
  // starts) is killed with it.
  setpgid(0, 0);
  // If the parent is already gone, no death signal will come, so the child exits instead of
  // running unowned.
  if (getppid() != Parent)
    _exit(127);
  // Standard input is /dev/null, so a child that reads it gets end of file instead of blocking.
  const int Null = open("/dev/null", O_RDONLY);
  dup2(Null, 0);
  if (Options.Stdout >= 0)
    dup2(Options.Stdout, 1);
  if (Options.Stderr >= 0)
    dup2(Options.Stderr, 2);
  if (Options.Fd3 >= 0)
    dup2(Options.Fd3, 3); // dup2 clears close-on-exec
  // Edits apply in order, so a later edit of the same name wins.
  for (const auto& [Name, Value] : Options.Edits) {
    if (Value)
      setenv(Name.c_str(), Value->c_str(), 1);
    else
      unsetenv(Name.c_str());
  }
  // Signals the test process ignores or blocks would otherwise stay so in the child.
  sigset_t None;
  sigemptyset(&None);
  sigprocmask(SIG_SETMASK, &None, nullptr);
  for (int S : {SIGTERM, SIGHUP, SIGINT, SIGPIPE})
    signal(S, SIG_DFL);
  // execvp returns only on failure, with errno set.
  execvp(Args[0], Args.data());
  // errno is saved before write can change it. On success, exec closes this close-on-exec
  // descriptor, and the parent reads end of file.
  if (Options.ExecErrorFd >= 0) {
    const int Error = errno;
    const ssize_t Written = write(Options.ExecErrorFd, &Error, sizeof Error);
    (void)Written;
  }
  _exit(127);
}

TChildProcess::TChildProcess(const std::vector<std::string>& Argv, const TEnvironmentEdits& Edits) {
  if (Argv.empty())
    throw std::runtime_error("TChildProcess: no program given");
  // O_CLOEXEC keeps the parent's ends out of the exec'd program; only the dup2 copies onto 1 and 2
  // survive there.
  int Out[2], Err[2], Exec[2];
  if (pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0 || pipe2(Exec, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  TSpawnOptions Options;
  Options.Stdout = Out[1];
  Options.Stderr = Err[1];
  Options.ExecErrorFd = Exec[1];
  Options.Edits = Edits;
  FPid = SpawnChild(Argv, Options);
  // The parent must close its write ends: otherwise the read of Exec would never see end of file,
  // and the output pipes would never end.
  close(Out[1]);
  close(Err[1]);
  close(Exec[1]);
  int Error = 0;
  // Blocks until the exec succeeds (0 bytes) or the child writes its errno (sizeof Error bytes); a
  // child that exits at the parent check also gives 0.
  const ssize_t Got = read(Exec[0], &Error, sizeof Error);
  close(Exec[0]);
  FStdout = Out[0];
  FStderr = Err[0];
  // Non-blocking, so ReadAvailable's loop ends when no data is waiting instead of blocking.
  fcntl(FStdout, F_SETFL, O_NONBLOCK);
  fcntl(FStderr, F_SETFL, O_NONBLOCK);
  // The child has already exited with 127, and Wait reaps it before the error is raised.
  if (Got == sizeof Error) {
    Wait(std::chrono::milliseconds(1000));
    throw std::runtime_error("cannot run " + Argv[0] + ": " + std::strerror(Error));
  }
}

// kill with -FPid signals the whole group the child leads.
TChildProcess::~TChildProcess() {
  // With it goes what it started and left running (a bus, a service the bus started): the
  // group it leads.
  if (FPid > 0)
    kill(-FPid, SIGKILL);
  // Running reaps the child if the group kill has ended it; otherwise it is killed directly and
  // waited for up to 5 s.
  if (Running()) {
    Signal(SIGKILL);
    Wait(std::chrono::milliseconds(5000));
  }
  if (FStdout >= 0)
    close(FStdout);
  if (FStderr >= 0)
    close(FStderr);
}

// Reads until read returns 0 (end of output) or -1 (nothing more for now on the non-blocking
// descriptor).
void TChildProcess::ReadAvailable(int Fd, std::string& Into) {
  char Buffer[4096];
  for (;;) {
    const ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N <= 0)
      return;
    Into.append(Buffer, std::size_t(N));
  }
}

// Complete lines already buffered are returned first, without polling, so one large read can serve
// several calls.
std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds Timeout) {
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    const std::size_t End = FOutBuffer.find('\n');
    if (End != std::string::npos) {
      std::string Line = FOutBuffer.substr(0, End);
      FOutBuffer.erase(0, End + 1);
      FLines.push_back(Line);
      return Line;
    }
    // Once the output has ended, text after the last newline stays in FOutBuffer and is never
    // returned.
    if (FStdout < 0)
      return std::nullopt;
    pollfd P{FStdout, POLLIN, 0};
    // A Timeout of 0 only checks for data waiting now, and a signal interrupting poll retries it
    // with the time left.
    const int Ready = poll(&P, 1, MsLeft(Deadline));
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready <= 0)
      return std::nullopt;
    char Buffer[4096];
    const ssize_t N = read(FStdout, Buffer, sizeof Buffer);
    if (N > 0) {
      FOutBuffer.append(Buffer, std::size_t(N));
    } else if (N == 0) {
      close(FStdout);
      FStdout = -1;
    }
  }
}

// Every ReadLine gets only what is left of one deadline, so the whole wait is bounded by Timeout.
// Lines without the prefix are skipped but kept in FLines for the message.
std::string TChildProcess::WaitForLine(const std::string& Prefix,
                                       std::chrono::milliseconds Timeout) {
  const auto Deadline = Clock::now() + Timeout;
  for (;;) {
    const auto Line = ReadLine(std::chrono::milliseconds(MsLeft(Deadline)));
    if (!Line)
      throw std::runtime_error("no line starting with \"" + Prefix + "\"; lines seen:" +
                               Joined(FLines) + "\nstandard error: " + ErrorOutput());
    // rfind from position 0 matches only at the start, so this is a starts-with test.
    if (Line->rfind(Prefix, 0) == 0)
      return *Line;
  }
}

// Nothing is sent once the exit is recorded, because the reaped pid may already belong to another
// process.
void TChildProcess::Signal(int Number) {
  if (!FExitCode)
    kill(FPid, Number);
}

// Polls waitpid without blocking every 5 ms, and a Timeout of 0 checks once. A waitpid error other
// than EINTR ends the loop with FExitCode still empty.
std::optional<int> TChildProcess::Wait(std::chrono::milliseconds Timeout) {
  const auto Deadline = Clock::now() + Timeout;
  while (!FExitCode) {
    int Status = 0;
    const pid_t R = waitpid(FPid, &Status, WNOHANG);
    if (R == FPid) {
      // A program ended by SIGKILL (9) gives 137.
      FExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      break;
    }
    if (R < 0 && errno != EINTR)
      break;
    if (Clock::now() >= Deadline)
      return std::nullopt;
    // A child's exit cannot be polled on a descriptor here, so look again shortly.
    usleep(5000);
  }
  return FExitCode;
}

bool TChildProcess::Running() {
  if (FExitCode)
    return false;
  // Also true when waitpid fails, since Wait then returns nothing.
  return !Wait(std::chrono::milliseconds(0));
}

std::string TChildProcess::ErrorOutput() {
  if (FStderr >= 0) {
    // Read before checking Running, so text written before the exit is kept. After the exit the
    // descriptor is closed, and later calls return the buffer alone.
    ReadAvailable(FStderr, FErrBuffer);
    if (!Running()) {
      close(FStderr);
      FStderr = -1;
    }
  }
  return FErrBuffer;
}

bool TChildProcess::Maps(const std::string& Name) const {
  // If the process is gone and the file cannot be opened, the text is empty and the result is
  // false.
  std::ifstream Table("/proc/" + std::to_string(FPid) + "/maps");
  std::stringstream Text;
  Text << Table.rdbuf();
  return Text.str().find(Name) != std::string::npos;
}

long TChildProcess::CpuTicks() const {
  std::ifstream Stat("/proc/" + std::to_string(FPid) + "/stat");
  std::string Text;
  std::getline(Stat, Text);
  return StatCpuTicks(Text);
}

std::string TChildProcess::ActivityWhileIdle(std::chrono::milliseconds Settle,
                                             std::chrono::milliseconds For) {
  // Lines printed during Settle are read with zero timeouts and kept in FLines, so they are not
  // taken for activity. A line printed during For is reported before processor time; ticks of 40
  // then 43 give "used 3 clock ticks of processor time".
  std::this_thread::sleep_for(Settle);
  while (ReadLine(std::chrono::milliseconds(0))) {
  }
  const long Before = CpuTicks();
  std::this_thread::sleep_for(For);
  const long After = CpuTicks();
  if (const auto Late = ReadLine(std::chrono::milliseconds(0)))
    return "printed \"" + *Late + "\"";
  if (After != Before)
    return "used " + std::to_string(After - Before) + " clock ticks of processor time";
  return "";
}
