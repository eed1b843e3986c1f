/*
 * Computes target sizes and centres for a container's members, either in a grid or in wrapped
 * rows. Both arrangements work inside the content box from layout_content_box, place the members'
 * visible boxes there, and convert each to a target for the whole element. The grid takes its
 * cells from compute_grid_layout and then limits them to the content box, while the flow first
 * searches for a scale at which its rows fit. Placeholders take up room in both but get no target,
 * and targets keep the members' indices.
 */
#include "layout/layout_arrangement.hpp"

#include <algorithm>
#include <cmath>

#include "layout/grid_engine.hpp"

namespace quillmere::plugins::layout {
namespace {

constexpr float tiny = 0.0001f;
// The flow search runs between this scale and 1. Eleven halvings bring that span under
// flow_tolerance, so the limit of 24 is only a backstop.
constexpr float flow_min_scale = 0.0001f;
constexpr float flow_tolerance = 0.0005f;
constexpr int flow_max_halvings = 24;

// The target of a member whose visible box is to take w × h with its top-left corner at (left, top): the
// whole element is scaled with its visible box, and its centre moves by the visible box's offset.
MemberTarget visible_box_target(const LayoutMemberRecord& member, float left, float top, float w, float h) {
  MemberTarget target{w, h, {left + w / 2.0f, top + h / 2.0f}};
  // Without a visible width there is no ratio to scale by, so the target stays the plain box.
  // Otherwise, a visible width of 100 in an element 120 wide, offset by 10 and placed at w = 50,
  // gives rx = 0.5, a target width of 60 and a centre moved left by 5.
  if (member.visual_w > tiny) {
    const float rx = w / member.visual_w;
    target.centre.x -= member.offset_x * rx;
    target.width = member.world_w * rx;
  }
  if (member.visual_h > tiny) {
    const float ry = h / member.visual_h;
    target.centre.y -= member.offset_y * ry;
    target.height = member.world_h * ry;
  }
  return target;
}

// Picks a count that makes the cells roughly square: 6 members in a 600 by 400 box give sqrt(9) =
// 3 columns. The result lies between 1 and n for n of at least 1, which arrange_grid ensures.
std::uint32_t derived_columns(std::size_t n, const LayoutContentBox& box) {
  const double ratio = static_cast<double>(n) * box.inner_w / std::max(box.inner_h, 1.0f);
  // std::round rounds halves away from zero.
  const double columns = std::max(1.0, std::round(std::sqrt(ratio)));
  return static_cast<std::uint32_t>(std::min(static_cast<double>(n), columns));
}

// A leaf side from a member's length: definite sizes lie between 1 and the content size; a percentage is a
// fraction of the grid area between 0 and 1.
GridLeafSide leaf_side(const LayoutLength& length, float visual, float inner) {
  switch (length.kind) {
    case LayoutLength::Kind::px:
      return {false, std::min(inner, std::max(length.value, 1.0f))};
    case LayoutLength::Kind::percent:
      return {true, std::clamp(length.value / 100.0f, 0.0f, 1.0f)};
    case LayoutLength::Kind::automatic:
      break;
  }
  // An automatic side takes the visible size under the same limits as px, so 500 in a content
  // width of 300 becomes 300.
  return {false, std::min(inner, std::max(visual, 1.0f))};
}

GridLeaf grid_leaf(const LayoutMemberRecord& member, const LayoutContentBox& box) {
  // The empty length is automatic, so a placeholder is always measured by its own size and its
  // item is not consulted.
  if (member.is_placeholder()) return {leaf_side({}, member.visual_w, box.inner_w), leaf_side({}, member.visual_h, box.inner_h)};
  return {leaf_side(member.item.width, member.visual_w, box.inner_w),
          leaf_side(member.item.height, member.visual_h, box.inner_h)};
}

GridRootStyle grid_root(const LayoutContainer& container, const LayoutContentBox& box, std::uint32_t columns) {
  GridRootStyle root;
  root.width = box.width;
  root.height = box.height;
  root.padding = box.padding;
  root.column_gap = std::max(container.gap_x, 0.0f);
  root.row_gap = std::max(container.gap_y, 0.0f);
  root.columns = columns;
  // A count of 0 leaves the engine to derive the rows from the number of leaves.
  root.rows = container.grid_rows;
  root.align_items = container.align;
  root.align_content = container.align_content;
  root.justify_content = container.justify;
  return root;
}

// The minimum of 1 applies before scaling, so a member without a visible size still takes a place
// in its row, yet the scaled size can drop below 1.
float member_width(const LayoutMemberRecord& member, float scale) { return std::max(member.visual_w, 1.0f) * scale; }
float member_height(const LayoutMemberRecord& member, float scale) { return std::max(member.visual_h, 1.0f) * scale; }

}  // namespace

LayoutMemberRecord LayoutMemberRecord::placeholder(core::Vec2 size) {
  LayoutMemberRecord record;
  record.visual_w = record.world_w = size.x;
  record.visual_h = record.world_h = size.y;
  return record;
}

LayoutContentBox layout_content_box(const LayoutContainer& container, core::Vec2 centre, float width, float height) {
  LayoutContentBox box;
  box.width = width;
  box.height = height;
  box.container_left = centre.x - width / 2.0f;
  box.container_top = centre.y - height / 2.0f;
  box.padding = {std::max(container.padding.top, 0.0f), std::max(container.padding.right, 0.0f),
                 std::max(container.padding.bottom, 0.0f), std::max(container.padding.left, 0.0f)};
  // Padding wider than the container still leaves 1 unit: a width of 40 with 24 on both sides
  // gives 1, not -8. leaf_side relies on this to keep definite sizes at 1 or more.
  box.inner_w = std::max(width - box.padding.left - box.padding.right, 1.0f);
  box.inner_h = std::max(height - box.padding.top - box.padding.bottom, 1.0f);
  return box;
}

MemberTargets arrange_grid(const LayoutContainer& container, const LayoutContentBox& box,
                           std::span<const LayoutMemberRecord> members) {
  // Counting at least one member keeps columns and rows above zero for the divisions below. The
  // row count rounds up, so 7 members in 3 columns need 3 rows.
  const std::size_t n = std::max<std::size_t>(members.size(), 1);
  const std::uint32_t columns = container.grid_columns != 0 ? container.grid_columns : derived_columns(n, box);
  const std::size_t rows = container.grid_rows != 0 ? container.grid_rows : (n + columns - 1) / columns;
  // The gaps as stored, not clamped: the cap follows the container's own numbers.
  const float cell_w = (box.inner_w - static_cast<float>(columns - 1) * container.gap_x) / static_cast<float>(columns);
  const float cell_h = (box.inner_h - static_cast<float>(rows - 1) * container.gap_y) / static_cast<float>(rows);

  std::vector<GridLeaf> leaves;
  leaves.reserve(members.size());
  // Placeholders are passed to the engine too, which keeps boxes and members on the same index and
  // holds their cells open.
  for (const auto& member : members) leaves.push_back(grid_leaf(member, box));
  const auto boxes = compute_grid_layout(grid_root(container, box, columns), leaves);

  MemberTargets targets(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].is_placeholder()) continue;
    // The engine lets a track grow past its equal share for a large leaf, so the size is cut to an
    // even cell here. With an inner width of 620, 3 columns and a gap of 10, that is 200.
    const float w = std::min(boxes[i].width, cell_w);
    const float h = std::min(boxes[i].height, cell_h);
    // Engine boxes are relative to the container's corner, hence the added container_left. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires;
    // a member too wide for the content then starts at its left edge.
    const float left = std::clamp(box.container_left + boxes[i].x, box.content_left(),
                                  std::max(box.content_right() - w, box.content_left()));
    const float top = std::clamp(box.container_top + boxes[i].y, box.content_top(),
                                 std::max(box.content_bottom() - h, box.content_top()));
    targets[i] = visible_box_target(members[i], left, top, w, h);
  }
  return targets;
}

namespace {

// Walks the members into rows at scale s, telling `on_member` (index, whether it opens a row, its height)
// about each; answers the rows' total height with the row gap between them.
template <typename OnMember>
float walk_flow_rows(std::span<const LayoutMemberRecord> members, float inner_w, float gap_x, float gap_y,
                     float scale, OnMember&& on_member) {
  float row_width = 0.0f;
  float row_height = 0.0f;
  float total = 0.0f;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const float ws = member_width(members[i], scale);
    const float hs = member_height(members[i], scale);
    // The first member always opens a row, and one wider than inner_w gets a row to itself. For
    // widths of 100, a gap of 10 and an inner width of 300, two members reach 210 and the third
    // would reach 320, so it wraps.
    const bool opens = i == 0 || row_width + gap_x + ws > inner_w;
    if (opens) {
      // A row's height is added only once the next row opens; the last row is added on return,
      // without a gap after it.
      if (i != 0) total += row_height + gap_y;
      row_width = ws;
      row_height = hs;
    } else {
      row_width += gap_x + ws;
      row_height = std::max(row_height, hs);
    }
    on_member(i, opens, hs);
  }
  return members.empty() ? 0.0f : total + row_height;
}

}  // namespace

// Shares its walk with flow_fits, so the rows placed are exactly those measured at that scale.
FlowRows flow_rows(std::span<const LayoutMemberRecord> members, float inner_w, float gap_x, float gap_y, float scale) {
  FlowRows flow;
  flow.total_height = walk_flow_rows(members, inner_w, gap_x, gap_y, scale, [&](std::size_t i, bool opens, float hs) {
    if (opens) {
      flow.rows.emplace_back();
      flow.row_heights.push_back(0.0f);
    }
    flow.rows.back().push_back(i);
    flow.row_heights.back() = std::max(flow.row_heights.back(), hs);
  });
  return flow;
}

bool flow_fits(std::span<const LayoutMemberRecord> members, float inner_w, float inner_h, float gap_x, float gap_y,
               float scale) {
  const float total = walk_flow_rows(members, inner_w, gap_x, gap_y, scale, [](std::size_t, bool, float) {});
  return total <= std::max(inner_h, 1.0f);
}

// Members are only ever shrunk, never enlarged, and the gaps keep their full size. The bisection
// returns lo, the largest scale found to fit, instead of an untested midpoint; if none fits, that
// is flow_min_scale.
float flow_scale(std::span<const LayoutMemberRecord> members, float inner_w, float inner_h, float gap_x, float gap_y) {
  if (flow_fits(members, inner_w, inner_h, gap_x, gap_y, 1.0f)) return 1.0f;
  float lo = flow_min_scale;
  float hi = 1.0f;
  for (int halving = 0; halving < flow_max_halvings && hi - lo >= flow_tolerance; ++halving) {
    const float mid = (lo + hi) / 2.0f;
    if (flow_fits(members, inner_w, inner_h, gap_x, gap_y, mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

MemberTargets arrange_flow(const LayoutContainer& container, const LayoutContentBox& box,
                           std::span<const LayoutMemberRecord> members) {
  // The same clamped gaps must reach the scale search, the row walk and the placement below, or
  // the rows would no longer match the height that was tested.
  const float gap_x = std::max(container.gap_x, 0.0f);
  const float gap_y = std::max(container.gap_y, 0.0f);
  const float scale = flow_scale(members, box.inner_w, box.inner_h, gap_x, gap_y);
  const FlowRows flow = flow_rows(members, box.inner_w, gap_x, gap_y, scale);
  MemberTargets targets(members.size());
  float y = box.content_top();
  for (std::size_t row = 0; row < flow.rows.size(); ++row) {
    float x = box.content_left();
    for (const std::size_t i : flow.rows[row]) {
      const float w = member_width(members[i], scale);
      const float h = member_height(members[i], scale);
      // A placeholder gets no target, but x still advances past it, which leaves its slot open in
      // the row.
      if (!members[i].is_placeholder()) targets[i] = visible_box_target(members[i], x, y, w, h);
      x += w + gap_x;
    }
    y += flow.row_heights[row] + gap_y;
  }
  return targets;
}

}  // namespace quillmere::plugins::layout
