#pragma once
#include <cstdlib>
#include <string>

// Field Number of a process's stat line (/proc/PID/stat), counted from 1 as proc(5) counts
// them, as a number; -1 when the line has no such field. The second field is the command's name
// in parentheses, which may itself hold blanks and parentheses, so the fields are counted from
// the last ')' on and the first two cannot be asked for.
inline long StatField(const std::string& Stat, int Number) {
  std::size_t At = Stat.rfind(')');
  if (At == std::string::npos || Number < 3)
    return -1;
  for (int Field = 3;; ++Field) {
    At = Stat.find_first_not_of(' ', At + 1);
    if (At == std::string::npos)
      return -1;
    if (Field == Number)
      return std::strtol(Stat.c_str() + At, nullptr, 10);
    At = Stat.find(' ', At);
    if (At == std::string::npos)
      return -1;
  }
}

// The user and system time of a stat line (fields 14 and 15), in clock ticks; -1 when the line
// lacks either.
inline long StatCpuTicks(const std::string& Stat) {
  const long User = StatField(Stat, 14), System = StatField(Stat, 15);
  return User < 0 || System < 0 ? -1 : User + System;
}
