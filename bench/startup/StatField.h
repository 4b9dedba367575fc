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
