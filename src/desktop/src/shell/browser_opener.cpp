/*
 * Opens an https URL through xdg-open without a shell, returning 0 once the process has started
 * and an error number otherwise, while a detached thread waits for it and logs a non-zero exit.
 */
#include "kavelo/desktop/shell/browser_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "quillmere/utils/log.hpp"

extern char** environ;

namespace kavelo::desktop {

namespace {

bool is_openable(const std::string& url) {
  if (!url.starts_with("https://")) return false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned cast lets bytes from 0x80 up pass; as signed chars they would be negative and
    // be refused as control characters.
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

int open_in_browser(const std::string& url) {
  if (!is_openable(url)) return EINVAL;
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) return spawned;
  // xdg-open may stay until the browser it started ends: reap it off the caller's thread.
  std::thread([pid] {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      quillmere::utils::logger("kavelo::google")
          .warn("failed to open browser via xdg-open: code={}", WEXITSTATUS(status));
    }
  }).detach();
  return 0;
}

}  // namespace kavelo::desktop
