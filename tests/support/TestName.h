#pragma once
#include <gtest/gtest.h>

#include <string>

// The running test's suite and name ("Suite.Name", a parameterised one's slashes as
// underscores), for the names of its output files.
inline std::string CurrentTestName() {
  const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
  for (char& C : Name)
    if (C == '/')
      C = '_';
  return Name;
}
