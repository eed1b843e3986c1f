#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/layout/components.hpp"

// The two arrangements of a grid-mode container: pure functions from the container's content box and its
// ordered members to a target size and centre per member. Neither changes the container's own size.
namespace quillmere::plugins::layout {

// One member as the arrangements see it. The drag placeholder has no entity: it takes up a slot of the
// dragged element's size and gets no target.
struct LayoutMemberRecord {
  std::optional<core::Entity> entity;
  LayoutItem item;
  // The member's visible box (a note's card may be smaller than its bounds), and its centre minus the
  // centre of the world box.
  float visual_w = 0.0f;
  float visual_h = 0.0f;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  // Bounds size times the absolute scale.
  float world_w = 0.0f;
  float world_h = 0.0f;
  float bounds_w = 0.0f;
  float bounds_h = 0.0f;
  core::Vec2 scale{1.0f, 1.0f};

  bool is_placeholder() const { return !entity; }
  static LayoutMemberRecord placeholder(core::Vec2 size);
};

// The container's box in world units: its size W × H centred on its position, the paddings clamped at 0
// and the content size at least 1.
struct LayoutContentBox {
  float width = 0.0f;
  float height = 0.0f;
  float container_left = 0.0f;
  float container_top = 0.0f;
  LayoutPadding padding;
  float inner_w = 1.0f;
  float inner_h = 1.0f;

  float content_left() const { return container_left + padding.left; }
  float content_top() const { return container_top + padding.top; }
  float content_right() const { return content_left() + inner_w; }
  float content_bottom() const { return content_top() + inner_h; }
};

LayoutContentBox layout_content_box(const LayoutContainer& container, core::Vec2 centre, float width, float height);

struct MemberTarget {
  float width = 0.0f;
  float height = 0.0f;
  core::Vec2 centre;

  friend bool operator==(const MemberTarget&, const MemberTarget&) = default;
};

// One entry per member, none for the placeholder.
using MemberTargets = std::vector<std::optional<MemberTarget>>;

// A CSS grid of `gridColumns` columns (or a count derived from the member count and the box's proportions)
// and `gridRows` explicit rows, with the container's gaps and alignment; each member's visible box takes its
// leaf's box, capped at the cell size and kept inside the content box.
MemberTargets arrange_grid(const LayoutContainer& container, const LayoutContentBox& box,
                           std::span<const LayoutMemberRecord> members);

// Rows of members left to right, wrapping at the content width; when they are too tall for the content
// height, every member is scaled by one common factor, found by bisection.
MemberTargets arrange_flow(const LayoutContainer& container, const LayoutContentBox& box,
                           std::span<const LayoutMemberRecord> members);

// The member indices of each row at scale s, and the rows' total height with the row gap between them.
struct FlowRows {
  std::vector<std::vector<std::size_t>> rows;
  std::vector<float> row_heights;
  float total_height = 0.0f;
};
FlowRows flow_rows(std::span<const LayoutMemberRecord> members, float inner_w, float gap_x, float gap_y, float scale);
bool flow_fits(std::span<const LayoutMemberRecord> members, float inner_w, float inner_h, float gap_x, float gap_y,
               float scale);
// 1 when it fits; else the bisected scale (at most 24 halvings, stopping once within 0.0005).
float flow_scale(std::span<const LayoutMemberRecord> members, float inner_w, float inner_h, float gap_x, float gap_y);

}  // namespace quillmere::plugins::layout
