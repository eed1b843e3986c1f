#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace quillmere::utils {

// Access rights of what a write creates. Unset leaves the defaults, which the process's umask narrows; a
// set value is applied exactly, whatever the umask.
struct WritePermissions {
  // The file. The temporary carries these from its creation on, so the bytes are never readable by others.
  std::optional<std::filesystem::perms> file;
  // Every folder the write creates; folders that already exist keep theirs.
  std::optional<std::filesystem::perms> folders;
};

// Replaces the file at `target` with `bytes` so that readers see the old content or the new one, never a
// part: the bytes go to a temporary sibling "<stem>.<unique>.tmp" that is then renamed over the target.
// The temporary name is unique per call, so concurrent writers of one target cannot mix their bytes.
// Missing parent folders are created. Nothing happens for a path without a parent folder. Failures are
// not reported (the cache treats a failed write as a miss next time); a temporary file that could not be
// completed or renamed is removed.
void write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                  const WritePermissions& permissions);

}  // namespace quillmere::utils
