/*
 * Tests StatField and StatCpuTicks, which take a numbered field from a /proc stat line by counting
 * from the name's last closing parenthesis, so blanks or parentheses in the name cannot shift the
 * fields. A missing field, the name itself or a line without a name gives -1. The last test
 * renames this process and reads its own line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "startup/StatField.h"

// The pid is field 1 and the name field 2, so field 4 is the first after the name; in "42 (a) 1 2
// (b) 3)" only the last ')' ends the name, and field 10 is still 321.
TEST(StatField, CountsTheFieldsAfterTheLastParenthesis) {
  struct Case {
    const char* Name;
    std::string Line;
    int Number;
    long Expected;
  };
  // The fields after the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt (10),
  // cminflt, majflt, cmajflt, utime (14), stime (15).
  const std::string Tail = " S 7 8 9 0 -1 4194560 321 0 2 0 15 6 0 0 20 0 1 0 99\n";
  const Case Cases[] = {
      {"a plain name", "42 (pelkarosh)" + Tail, 10, 321},
      {"the first field after the name", "42 (pelkarosh)" + Tail, 4, 7},
      {"user time", "42 (pelkarosh)" + Tail, 14, 15},
      {"system time", "42 (pelkarosh)" + Tail, 15, 6},
      {"the last field, before the line's end", "42 (pelkarosh)" + Tail, 22, 99},
      {"a name with blanks", "42 (Web Content)" + Tail, 10, 321},
      {"a name with parentheses and numbers", "42 (a) 1 2 (b) 3)" + Tail, 10, 321},
      {"a name that is one parenthesis", "42 ())" + Tail, 14, 15},
      {"past the last field", "42 (pelkarosh)" + Tail, 23, -1},
      {"the name itself", "42 (pelkarosh)" + Tail, 2, -1},
      {"a line without a name", "42 pelkarosh S 7 8", 4, -1},
      {"an empty line (the process has gone)", "", 10, -1},
      {"nothing after the name", "42 (pelkarosh)", 3, -1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(StatField(C.Line, C.Number), C.Expected) << C.Name;
}

TEST(StatField, CpuTicksAreUserPlusSystemTimeOrNothing) {
  const std::string Tail = " S 7 8 9 0 -1 4194560 321 0 2 0 15 6 0 0 20 0 1 0 99\n";
  // Fields 14 and 15 of Tail are 15 and 6: 21 ticks.
  EXPECT_EQ(StatCpuTicks("42 (Web Content)" + Tail), 21);
  EXPECT_EQ(StatCpuTicks("42 (pelkarosh) S 7 8 9 0 -1 4194560 321 0 2 0 15"), -1)
      << "a line cut after utime";
  EXPECT_EQ(StatCpuTicks(""), -1) << "the process has gone";
}

TEST(StatField, ReadsThisProcessUnderANameWithBlanksAndParentheses) {
  // The kernel writes the name as it is: the parent's process id must still be found in field 4.
  char Saved[17] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, Saved), 0);
  ASSERT_EQ(prctl(PR_SET_NAME, "a) 1 2 (b) 3"), 0);
  std::ifstream File("/proc/self/stat");
  std::string Line;
  std::getline(File, Line);
  // The old name is restored before any assertion can return early and leave the process renamed.
  prctl(PR_SET_NAME, Saved);
  ASSERT_NE(Line.find("(a) 1 2 (b) 3)"), std::string::npos) << Line;
  EXPECT_EQ(StatField(Line, 4), long(getppid())) << Line;
}
