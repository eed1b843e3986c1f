/*
 * Keeps the last recorded composition size per file path in one process-wide table, where writers
 * lock exclusively and readers share the lock.
 */
#include "model/animation_size_cache.hpp"

#include <mutex>

namespace quillmere::plugins::animation {

AnimationSizeCache& AnimationSizeCache::global() {
  static AnimationSizeCache cache;
  return cache;
}

void AnimationSizeCache::record(std::string_view file_path, CompositionSize size) {
  const std::unique_lock lock(mutex_);
  const auto found = sizes_.find(file_path);
  if (found != sizes_.end()) {
    found->second = size;
  } else {
    // A key string is allocated only for a new path; the lookup above works on the view.
    sizes_.emplace(std::string(file_path), size);
  }
}

std::optional<CompositionSize> AnimationSizeCache::find(std::string_view file_path) const {
  const std::shared_lock lock(mutex_);
  const auto found = sizes_.find(file_path);
  if (found == sizes_.end()) return std::nullopt;
  // Copied out while the lock is held, since record may overwrite the entry.
  return found->second;
}

}  // namespace quillmere::plugins::animation
