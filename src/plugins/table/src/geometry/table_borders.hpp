#pragma once

// The borders between a table's columns and rows as drag handles: where they lie on a measured grid, which
// one is nearest the pointer, and what dragging one does to the grid. Pure: the grid in, the grid out.

#include <cstdint>
#include <optional>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {

// A border's handle id: bits 0-15 the track index, bit 16 the leading edge (the table's left or top outer
// edge, index 0), bits 24-31 the axis. Without the leading-edge bit the handle is the border after the track,
// so the last index is the right (or bottom) outer edge.
inline constexpr std::uint32_t border_axis_column = 1;
inline constexpr std::uint32_t border_axis_row = 2;
inline constexpr std::uint32_t border_leading_edge_bit = 1u << 16;
inline constexpr std::uint32_t border_index_mask = 0xFFFFu;
// The select tool's handle flags: 4 asks for the axis's resize cursor and 8 lets a member of the selected
// table answer, so the borders are found with the table itself selected.
inline constexpr std::uint32_t column_border_flags = 13;
inline constexpr std::uint32_t row_border_flags = 15;
// No drag makes a track smaller than this.
inline constexpr float min_dragged_track = 40.0f;
// A border is reached within this many screen pixels; a zoom below the floor counts as the floor.
inline constexpr float border_reach_pixels = 6.0f;
inline constexpr float border_reach_min_zoom = 0.1f;

constexpr std::uint32_t border_handle_id(std::uint32_t axis, std::uint32_t index, bool leading_edge) {
  return (index & border_index_mask) | (leading_edge ? border_leading_edge_bit : 0u) | (axis << 24);
}

struct BorderHandle {
  // A column border's x and the pointer's y, or the pointer's x and a row border's y.
  core::Vec2 position;
  std::uint32_t handle_id = 0;
  std::uint32_t flags = 0;
  friend constexpr bool operator==(const BorderHandle&, const BorderHandle&) = default;
};

// The border nearest the pointer within 6 / max(zoom, 0.1) world units: columns are searched while the
// pointer is that near the table's height, rows while it is that near its width; of two borders at the same
// distance the earlier one wins, and a column border wins over a row border it is as near as.
std::optional<BorderHandle> find_table_border(const TableGrid& grid, core::Vec2 pointer, float zoom);

// Drags the handle's border to the point: the leading edge changes the first track and moves the origin so
// that the opposite edge stays; any other border changes the track before it and the later tracks move with
// it. No track becomes smaller than 40. False, with the grid unchanged, for an index not below the axis's
// track count, an axis other than columns or rows, or a coordinate that is not a finite number.
bool apply_border_drag(TableGrid& grid, std::uint32_t handle_id, core::Vec2 point);

}  // namespace quillmere::plugins::table
