/*
 * Tracks how many items of an announced total have loaded, ignoring advances while inactive.
 */
#include "quillmere/renderer/host/load_progress.hpp"

#include <algorithm>

namespace quillmere::renderer {

void LoadProgress::begin(std::uint32_t total) {
  active_ = true;
  loaded_ = 0;
  total_ = total;
}

void LoadProgress::advance(std::uint32_t count) {
  if (!active_) return;
  // Capping at the remainder keeps loaded_ within total_: 8 of 10 plus 5 gives 10.
  loaded_ += std::min(total_ - loaded_, count);
}

void LoadProgress::finish() {
  active_ = false;
  loaded_ = 0;
  total_ = 0;
}

}  // namespace quillmere::renderer
