#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kavelo::testing {

// The running test's name as one path component. A parameterised test is named "Test/Case"; taken as it is, the
// folder made for it would sit one level down and removing it would leave the parent behind on every run.
inline std::string test_name_for_path() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::ranges::replace(name, '/', '_');
  return name;
}

// A folder of the running test's own under the system's temporary folder; the process id keeps runs of one test
// in parallel apart.
inline std::filesystem::path temp_folder_for_test(std::string_view prefix) {
  return std::filesystem::temp_directory_path() /
         (std::string(prefix) + std::to_string(::getpid()) + "-" + test_name_for_path());
}

}  // namespace kavelo::testing
