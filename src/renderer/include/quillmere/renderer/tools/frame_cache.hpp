#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::renderer {

// The rotated frame the select tool keeps for a multi-selection after a transform gesture, so that
// a rotated group of elements keeps its tilted frame instead of falling back to the axis box of
// its corners. Only the select tool writes it; the host reads it when it reports selection bounds.
struct FrameCache {
  std::vector<std::uint64_t> ids;  // the framed elements' 64-bit ids, ascending
  std::array<float, 4> rect{};     // min x, min y, max x, max y in the frame's rotated space
  float rotation = 0.0f;           // radians
};

inline constexpr std::string_view kFrameCacheState = "select.frame_cache";

inline const FrameCache* frame_cache(const core::InteractionState& state) {
  return state.tool_state<FrameCache>(kFrameCacheState);
}

}  // namespace quillmere::renderer
