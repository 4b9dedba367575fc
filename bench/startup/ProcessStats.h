#pragma once
// What the start-up probes read of the program they launched, from /proc, while it still runs.
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "StatField.h"

// The process's stat line, empty once it has gone.
inline std::string StatLine(pid_t Pid) {
  std::ifstream File("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  std::getline(File, Line);
  return Line;
}

// The process's user and system time so far, in clock ticks (fields 14 and 15 of its stat).
inline long CpuTicks(pid_t Pid) {
  return StatCpuTicks(StatLine(Pid));
}

// The time the program has run on a processor, in microseconds, and its minor page faults:
// what start-up cost the program itself, apart from waiting for the server and the scheduler.
inline long CpuUs(pid_t Pid) {
  std::ifstream File("/proc/" + std::to_string(Pid) + "/schedstat");
  long long Ns = -1000;
  File >> Ns;
  return long(Ns / 1000);
}

inline long MinorFaults(pid_t Pid) {
  return StatField(StatLine(Pid), 10);
}

// The peak of the process's resident memory so far (VmHWM), in KiB; -1 once it has gone.
inline long PeakResidentKb(pid_t Pid) {
  std::ifstream File("/proc/" + std::to_string(Pid) + "/status");
  std::string Line;
  while (std::getline(File, Line))
    if (Line.rfind("VmHWM:", 0) == 0)
      return std::strtol(Line.c_str() + 6, nullptr, 10);
  return -1;
}
