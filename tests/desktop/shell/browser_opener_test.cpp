/*
 * Checks the two failures of open_in_browser, which returns an errno value: EINVAL for a URL it
 * refuses, ENOENT when xdg-open is not found.
 */
#include "kavelo/desktop/shell/browser_opener.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kavelo::desktop {
namespace {

TEST(BrowserOpener, OnlyPlainHttpsUrlsAreHandedOn) {
  for (const char* url : {"http://127.0.0.1:8080/", "file:///etc/passwd", "javascript:alert(1)", "--help",
                          "https://a.example/\n--x", ""}) {
    EXPECT_EQ(open_in_browser(url), EINVAL) << url;
  }
}

TEST(BrowserOpener, MissingXdgOpenReportsTheSpawnError) {
  const char* old_path = std::getenv("PATH");
  // Copied, since setenv may invalidate the pointer that getenv gave.
  const std::optional<std::string> saved = old_path ? std::optional<std::string>(old_path) : std::nullopt;
  // The process id keeps test runs side by side from sharing the directory.
  const auto empty = std::filesystem::temp_directory_path() / ("kavelo-no-xdg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
  // An accepted URL, so the call gets as far as the spawn.
  const int code = open_in_browser("https://accounts.example/o/oauth2/v2/auth?x=1");
  if (saved) ::setenv("PATH", saved->c_str(), 1);
  std::filesystem::remove_all(empty);
  EXPECT_EQ(code, ENOENT);
}

}  // namespace
}  // namespace kavelo::desktop
