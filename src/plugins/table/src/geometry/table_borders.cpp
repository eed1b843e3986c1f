/*
 * Finds the table border a pointer is near and carries out the drag of a border, on a TableGrid
 * alone. Both work axis by axis: a helper walks the tracks, adding each to a running border
 * position that starts half a stroke past the origin. The search packs axis, track index and
 * leading edge into a handle id and the drag unpacks it, so the two must agree on its bits and on
 * where the borders lie.
 */
#include "geometry/table_borders.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "model/table_kinds.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

// The best candidate so far on one axis; its other fields count only once found is true.
struct NearestBorder {
  bool found = false;
  float distance = 0.0f;
  float at = 0.0f;
  std::uint32_t index = 0;
  bool leading_edge = false;
};

// The leading edge first, then the border after every track; a later border must be strictly nearer.
NearestBorder nearest_border(std::span<const float> tracks, float origin, float pointer, float reach) {
  NearestBorder best;
  float border = origin + cell_stroke / 2.0f;
  best.distance = std::abs(pointer - border);
  best.at = border;
  best.found = best.distance <= reach;
  best.leading_edge = true;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    border += tracks[i];
    const float distance = std::abs(pointer - border);
    if (distance <= reach && (!best.found || distance < best.distance)) {
      best = NearestBorder{true, distance, border, static_cast<std::uint32_t>(i), false};
    }
  }
  return best;
}

// A track of at least 40; a NaN (an infinite drag against an infinite track) counts as 40.
float dragged_track(float size) { return std::isnan(size) ? min_dragged_track : std::max(size, min_dragged_track); }

bool drag_tracks(std::vector<float>& tracks, float& origin, std::uint32_t index, bool leading_edge, float to) {
  if (index >= tracks.size() || !std::isfinite(to)) return false;
  const float first_border = origin + cell_stroke / 2.0f;
  if (leading_edge) {
    const float before = tracks[index];
    tracks[index] = dragged_track(before - (to - first_border));
    // With a first track of 100, a pull of 80 to the right asks for 20 and gets 40. The origin
    // then moves by 100 - 40 = 60, not 80, which keeps the opposite edge still.
    origin += before - tracks[index];
    return true;
  }
  float border = first_border;
  for (std::uint32_t k = 0; k <= index; ++k) border += tracks[k];
  tracks[index] = dragged_track(tracks[index] + (to - border));
  return true;
}

}  // namespace

std::optional<BorderHandle> find_table_border(const TableGrid& grid, core::Vec2 pointer, float zoom) {
  // The reach in world units shrinks as the zoom grows: 6 / 2 = 3 at zoom 2, and 6 / 0.1 = 60 at
  // zoom 0.1 or below.
  const float reach = border_reach_pixels / std::max(zoom, border_reach_min_zoom);
  const float width = table_extent(grid.column_widths);
  const float height = table_extent(grid.row_heights);
  NearestBorder column;
  NearestBorder row;
  if (grid.origin_y - reach <= pointer.y && pointer.y <= grid.origin_y + height + reach) {
    column = nearest_border(grid.column_widths, grid.origin_x, pointer.x, reach);
  }
  if (grid.origin_x - reach <= pointer.x && pointer.x <= grid.origin_x + width + reach) {
    row = nearest_border(grid.row_heights, grid.origin_y, pointer.y, reach);
  }
  if (column.found && (!row.found || column.distance <= row.distance)) {
    return BorderHandle{{column.at, pointer.y}, border_handle_id(border_axis_column, column.index, column.leading_edge),
                        column_border_flags};
  }
  if (row.found) {
    return BorderHandle{{pointer.x, row.at}, border_handle_id(border_axis_row, row.index, row.leading_edge),
                        row_border_flags};
  }
  return std::nullopt;
}

bool apply_border_drag(TableGrid& grid, std::uint32_t handle_id, core::Vec2 point) {
  // A column's leading edge has the id 0x01010000: index 0, bit 16 set, and 1 left after the shift
  // by 24.
  const std::uint32_t index = handle_id & border_index_mask;
  const bool leading_edge = (handle_id & border_leading_edge_bit) != 0;
  switch (handle_id >> 24) {
    case border_axis_column:
      return drag_tracks(grid.column_widths, grid.origin_x, index, leading_edge, point.x);
    case border_axis_row:
      return drag_tracks(grid.row_heights, grid.origin_y, index, leading_edge, point.y);
    default:
      return false;
  }
}

}  // namespace quillmere::plugins::table
