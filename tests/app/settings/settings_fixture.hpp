#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quillmere/utils/env.hpp"

namespace kavelo::testing {

// An environment of its own for each test, and a fresh folder to point it at.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "settings" / info->test_suite_name() / info->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  quillmere::utils::EnvLookup env() const {
    return [vars = vars](std::string_view name) -> std::optional<std::string> {
      const auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  }

  // Points the settings at `folder`/config/session.json and returns that path.
  std::filesystem::path use_session_file() {
    const auto path = folder / "config" / "session.json";
    vars["QUILLMERE_SESSION_FILE"] = path.string();
    return path;
  }

  static void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Every file under `folder`, relative, so a test can tell that nothing was written.
  std::vector<std::string> files_written() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    return files;
  }

  std::filesystem::path folder;
  std::map<std::string, std::string> vars;
};

}  // namespace kavelo::testing
