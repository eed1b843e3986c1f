#pragma once

#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {

// One box to distribute: an element and its world rectangle.
struct DistributionItem {
  Entity entity;
  Rect rect;
};

// The move that puts one element at its distributed place.
struct MoveOffset {
  Entity entity;
  float dx = 0.0f;
  float dy = 0.0f;

  friend bool operator==(const MoveOffset&, const MoveOffset&) = default;
};

// Orders two items by their centre along x (horizontal) or y; a strict "sorts before" test.
using AxisCenterLess = bool (*)(bool horizontal, const DistributionItem& a, const DistributionItem& b);

// Appends the move unless it is negligible (dx² + dy² ≤ 1e-4).
void push_move_offset(std::vector<MoveOffset>& offsets, Entity entity, float dx, float dy);

// The moves that spread the items across the span along one axis with equal gaps, taking the items in the
// order `less` gives (stable: equal centres keep their input order). When the span is the union of the
// items, the first item's low edge and the last item's high edge stay put.
std::vector<MoveOffset> distribute_offsets(std::span<const DistributionItem> items, const Rect& span, bool horizontal,
                                           AxisCenterLess less);

// The same in the core's centre order (compare_by_axis_center): ascending centre along the axis.
std::vector<MoveOffset> distribute_offsets(std::span<const DistributionItem> items, const Rect& span, bool horizontal);

}  // namespace quillmere::core
