/*
 * Writes a file so that readers of the target path find either the old content or the complete new
 * one. The missing folders are created first, then the bytes go to a uniquely named temporary file
 * beside the target, which is finally renamed over it. Failures are not reported: the functions
 * just return, and after a failed write or rename they try to remove the temporary file.
 */
#include "quillmere/utils/net/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace quillmere::utils {
namespace {

std::uint64_t unique_token() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator() ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL);
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  // Staying in the target's folder keeps the final rename within one directory. The extension is
  // replaced: "a.png" gives "a.", sixteen hex digits and ".tmp".
  return target.parent_path() / fmt::format("{}.{:016x}.tmp", target.stem().string(), unique_token());
}

::mode_t mode_of(std::filesystem::perms perms) { return static_cast<::mode_t>(perms & std::filesystem::perms::mask); }

// Opens a temporary sibling that did not exist before (O_EXCL), retrying on the unlikely clash of two
// tokens. Given rights are set on the open descriptor before any byte is written.
int create_temporary(const std::filesystem::path& target, const std::optional<std::filesystem::perms>& perms,
                     std::filesystem::path& created) {
  const ::mode_t mode = perms ? mode_of(*perms) : 0666;
  for (int attempt = 0; attempt < 8; ++attempt) {
    created = temporary_sibling(target);
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      // The mode given to open is reduced by the process umask, so exact rights need this second
      // step.
      if (perms && ::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlink(created.c_str());
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  bool written = true;
  while (!bytes.empty()) {
    const ::ssize_t count = ::write(fd, bytes.data(), bytes.size());
    // A signal interrupted the call before any byte was written, so the same bytes are tried
    // again.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
      break;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  // Closing can report a delayed write error, so its result counts too.
  const bool closed = ::close(fd) == 0;
  return written && closed;
}

// Creates the missing folders of `folder`, outermost first, each with the given rights.
bool create_folders(const std::filesystem::path& folder, const std::optional<std::filesystem::perms>& perms) {
  std::error_code error;
  if (!perms) {
    std::filesystem::create_directories(folder, error);
    return !error;
  }
  std::vector<std::filesystem::path> missing;
  // Collects from the innermost folder outwards: for "/a/b/c" with only "/a" present, the list is
  // c, b and is then walked backwards.
  for (auto current = folder; !current.empty() && !std::filesystem::exists(current, error);
       current = current.parent_path()) {
    missing.push_back(current);
    if (current == current.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // False without an error means someone else created the folder meanwhile; its rights are then
    // left as they are.
    if (std::filesystem::create_directory(*it, error)) {
      std::filesystem::permissions(*it, *perms, std::filesystem::perm_options::replace, error);
    }
    if (error) return false;
  }
  return std::filesystem::is_directory(folder, error);
}

}  // namespace

void write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  write_atomic(target, bytes, WritePermissions{});
}

void write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                  const WritePermissions& permissions) {
  const auto parent = target.parent_path();
  if (parent.empty()) return;
  if (!create_folders(parent, permissions.folders)) return;

  std::error_code error;
  std::filesystem::path temporary;
  const int fd = create_temporary(target, permissions.file, temporary);
  if (fd < 0) return;
  if (!write_all(fd, bytes)) {
    std::filesystem::remove(temporary, error);
    return;
  }
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace quillmere::utils
