/*
 * A test fixture that gives each test its own empty cache folder and registers it, with no base
 * URL set, in settings the whole process shares. SetUp must run before any helper, since they all
 * build on the folder path it stores. Tests seed and inspect the folder directly, and entry names
 * come from the same cache_file_name_for_url that the library offers.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/utils/net/asset_settings.hpp"
#include "support/test_folder.hpp"

namespace kavelo::testing {

// A fresh cache folder per test, set as the process's cache folder; settings are cleared afterwards.
class CacheFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_dir_ = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "fetch" /
                 kavelo::testing::test_name_for_path();
    // TearDown leaves the folder on disk, so whatever an earlier run wrote is deleted here first.
    std::filesystem::remove_all(cache_dir_);
    std::filesystem::create_directories(cache_dir_);
    quillmere::utils::set_cache_dir(cache_dir_);
    quillmere::utils::clear_base_url();
  }
  void TearDown() override {
    quillmere::utils::clear_cache_dir();
    quillmere::utils::clear_base_url();
  }

  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache_dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::filesystem::path cache_file(const std::string& url) const {
    return cache_dir_ / quillmere::utils::cache_file_name_for_url(url);
  }
  void put_cache_file(const std::string& url, const std::string& content) const {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the caller goes on.
    std::ofstream(cache_file(url), std::ios::binary) << content;
  }
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

  std::filesystem::path cache_dir_;
};

}  // namespace kavelo::testing
