#pragma once

#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "geometry/animation_content.hpp"

namespace quillmere::plugins::animation {

// File path (the exact text an Animation names) → composition size of the document last parsed under it.
// The renderer records a size each time it parses a document; behaviours read sizes for hit tests. The
// table is safe to use from any thread; entries are never removed.
class AnimationSizeCache {
 public:
  // The table of the process, created empty on first use.
  static AnimationSizeCache& global();

  // Inserts or overwrites the path's entry.
  void record(std::string_view file_path, CompositionSize size);
  // The path's entry, or none before its document was parsed.
  std::optional<CompositionSize> find(std::string_view file_path) const;

 private:
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const noexcept { return std::hash<std::string_view>{}(path); }
  };

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, CompositionSize, PathHash, std::equal_to<>> sizes_;
};

}  // namespace quillmere::plugins::animation
