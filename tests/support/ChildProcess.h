#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Environment changes for a child: a name with a value sets it, a name without one removes it.
using TEnvironmentEdits = std::vector<std::pair<std::string, std::optional<std::string>>>;

// How SpawnChild sets up a child's descriptors: standard input is always /dev/null.
struct TSpawnOptions {
  int Stdout = -1;      // descriptor the child's standard output goes to (-1: left as it is)
  int Stderr = -1;      // and its standard error
  int Fd3 = -1;         // passed on to the child as its descriptor 3 (-1: none)
  int ExecErrorFd = -1; // gets the errno of a failed exec, when not -1
  TEnvironmentEdits Edits;
};

// Whether a program of that name is on PATH (to skip what needs a tool that is not installed).
bool ProgramOnPath(const std::string& Name);

// Forks and runs Argv[0] (looked up on PATH) in a child that dies with the test process, with
// the signal mask and the dispositions of SIGTERM, SIGHUP, SIGINT and SIGPIPE reset to their
// defaults; returns its pid, or raises std::runtime_error when it cannot fork.
pid_t SpawnChild(const std::vector<std::string>& Argv, const TSpawnOptions& Options);

// A program started for a test, with its standard output and error read through pipes. It is
// killed when the test process dies and when this object goes, so a failing test leaves no
// process behind.
class TChildProcess {
public:
  // Starts Argv[0] (looked up on PATH) with the edited environment; raises std::runtime_error
  // when it cannot be started.
  TChildProcess(const std::vector<std::string>& Argv, const TEnvironmentEdits& Edits = {});
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess();

  pid_t Pid() const { return FPid; }

  // The next line of standard output without its newline; nothing at the end of the output or
  // when Timeout passes first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds Timeout);
  // Every line read so far, for messages of failed tests.
  const std::vector<std::string>& Lines() const { return FLines; }
  // Reads lines until one starts with Prefix and returns it; raises std::runtime_error naming
  // the lines seen when the output ends or Timeout passes first.
  std::string WaitForLine(const std::string& Prefix, std::chrono::milliseconds Timeout);

  void Signal(int Number);
  // Waits for the exit: the exit code, 128 + the signal number for a killed program, nothing
  // when Timeout passes first.
  std::optional<int> Wait(std::chrono::milliseconds Timeout);
  bool Running();
  // Standard error, read up to the end once the program has exited, or what has come so far.
  std::string ErrorOutput();
  // The CPU time (user plus system, in clock ticks) the program has used so far, from
  // /proc/PID/stat; -1 when it cannot be read.
  long CpuTicks() const;
  // Settles for Settle (the output so far read and put aside), then watches the program for
  // For: what it did meanwhile, processor time used or a line printed; "" when it did nothing.
  std::string ActivityWhileIdle(std::chrono::milliseconds Settle, std::chrono::milliseconds For);
  // Whether a file whose path holds Name ("libdbus-1") is mapped into the program now, as its
  // /proc/PID/maps says: a shared library it has loaded.
  bool Maps(const std::string& Name) const;

private:
  void ReadAvailable(int Fd, std::string& Into);

  pid_t FPid = -1;
  int FStdout = -1;
  int FStderr = -1;
  std::string FOutBuffer;
  std::string FErrBuffer;
  std::vector<std::string> FLines;
  std::optional<int> FExitCode;
};
