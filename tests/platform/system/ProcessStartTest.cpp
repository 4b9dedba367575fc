// What the process was started with, without /proc: its arguments and its executable's path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "system/ProcessStart.h"
#include "system/SysUtils.h"

// The arguments kept at start are the command line the kernel has for the process, byte for
// byte (the test runner starts this program with options of its own).
TEST(ProcessStart, ArgumentsAreTheCommandLine) {
  std::vector<unsigned char> All;
  ASSERT_EQ(ReadRegularFile("/proc/self/cmdline", All), "");
  std::vector<std::string> Expected(1);
  for (const unsigned char Byte : All)
    if (Byte == '\0')
      Expected.emplace_back();
    else
      Expected.back() += char(Byte);
  Expected.pop_back(); // after the last argument's terminator
  EXPECT_EQ(ProcessArguments(), Expected);
}

// The executable's path names this very file, whether it was started by a relative path, an
// absolute one or a link.
TEST(ProcessStart, ExecutablePathIsTheRunningFile) {
  const std::filesystem::path Path = ExecutablePath();
  ASSERT_FALSE(Path.empty());
  EXPECT_TRUE(std::filesystem::equivalent(Path, std::filesystem::read_symlink("/proc/self/exe")));
  EXPECT_FALSE(std::filesystem::is_symlink(Path));
}
