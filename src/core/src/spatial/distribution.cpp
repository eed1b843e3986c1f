/*
 * Works out the moves that space boxes along one axis with equal gaps inside a given span, and
 * returns them without applying them. Both overloads order pointers to the items, sum the box
 * sizes, split what is left of the span between the gaps, and walk a cursor from the span's low
 * edge. They differ only in the ordering: one calls the caller's comparison, the other sorts by
 * precomputed centres. The input items are never reordered or changed.
 */
#include "quillmere/core/spatial/distribution.hpp"

#include <algorithm>

#include "quillmere/core/components/component_ordering.hpp"

namespace quillmere::core {

namespace {

float low_edge(const Rect& r, bool horizontal) { return horizontal ? r.min_x : r.min_y; }
float high_edge(const Rect& r, bool horizontal) { return horizontal ? r.max_x : r.max_y; }
// As compare_by_axis_center computes it: (min + max) * 0.5 in 32-bit floats.
float axis_center(bool horizontal, const Rect& r) {
  return horizontal ? (r.min_x + r.max_x) * 0.5f : (r.min_y + r.max_y) * 0.5f;
}

}  // namespace

// The test is on the squared length, so moves of about 0.01 or less are dropped, and an item
// already in place gets no entry. The result can therefore be shorter than the item list.
void push_move_offset(std::vector<MoveOffset>& offsets, Entity entity, float dx, float dy) {
  if (dx * dx + dy * dy > 1e-4f) offsets.push_back(MoveOffset{entity, dx, dy});
}

std::vector<MoveOffset> distribute_offsets(std::span<const DistributionItem> items, const Rect& span, bool horizontal,
                                           AxisCenterLess less) {
  std::vector<MoveOffset> offsets;
  if (items.empty()) return offsets;

  std::vector<const DistributionItem*> order;
  order.reserve(items.size());
  float total = 0.0f;
  for (const auto& item : items) {
    order.push_back(&item);
    total += high_edge(item.rect, horizontal) - low_edge(item.rect, horizontal);
  }
  // Stable, so items that compare equal keep their input order and repeated runs give the same
  // layout.
  std::stable_sort(order.begin(), order.end(),
                   [&](const DistributionItem* a, const DistributionItem* b) { return less(horizontal, *a, *b); });

  // A single box has no gap to share out; dividing by n − 1 would make the gap infinite or NaN.
  const auto gaps = static_cast<float>(items.size() - 1);
  // With a span of 0 to 100 and three boxes 20 wide, the total is 60 and the gap (100 - 60) / 2 =
  // 20, so the boxes start at 0, 40 and 80. Boxes totalling 120 would get a gap of -10 and overlap
  // evenly.
  const float gap = items.size() > 1 ? (high_edge(span, horizontal) - low_edge(span, horizontal) - total) / gaps : 0.0f;

  float cursor = low_edge(span, horizontal);
  for (const DistributionItem* item : order) {
    const float low = low_edge(item->rect, horizontal);
    const float move = cursor - low;
    if (horizontal) {
      push_move_offset(offsets, item->entity, move, 0.0f);
    } else {
      push_move_offset(offsets, item->entity, 0.0f, move);
    }
    // Advances from the assigned place, not the item's old one, and also when the move was too
    // small to be listed, so later boxes keep their spacing.
    cursor += (high_edge(item->rect, horizontal) - low) + gap;
  }
  return offsets;
}

std::vector<MoveOffset> distribute_offsets(std::span<const DistributionItem> items, const Rect& span,
                                           bool horizontal) {
  // The centre order of compare_by_axis_center, each centre computed once instead of in every comparison;
  // the comparisons, and so the stable order, are the same.
  std::vector<MoveOffset> offsets;
  if (items.empty()) return offsets;
  struct Keyed {
    float centre;
    const DistributionItem* item;
  };
  std::vector<Keyed> order;
  order.reserve(items.size());
  float total = 0.0f;
  for (const auto& item : items) {
    // The pointer refers into the caller's span, which has to stay unchanged until the offsets are
    // built.
    order.push_back(Keyed{axis_center(horizontal, item.rect), &item});
    total += high_edge(item.rect, horizontal) - low_edge(item.rect, horizontal);
  }
  std::stable_sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.centre < b.centre; });

  const auto gaps = static_cast<float>(items.size() - 1);
  const float gap = items.size() > 1 ? (high_edge(span, horizontal) - low_edge(span, horizontal) - total) / gaps : 0.0f;
  offsets.reserve(items.size());
  float cursor = low_edge(span, horizontal);
  for (const Keyed& keyed : order) {
    const DistributionItem& item = *keyed.item;
    const float low = low_edge(item.rect, horizontal);
    const float move = cursor - low;
    if (horizontal) {
      push_move_offset(offsets, item.entity, move, 0.0f);
    } else {
      push_move_offset(offsets, item.entity, 0.0f, move);
    }
    cursor += (high_edge(item.rect, horizontal) - low) + gap;
  }
  return offsets;
}

}  // namespace quillmere::core
