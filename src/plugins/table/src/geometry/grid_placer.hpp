#pragma once

// Placing every cell of one grid: table_cell_rect sums the tracks before a cell for each cell, which a pass
// over all the cells of a large table repeats for every one of them. The placer sums them once and gives
// the same rectangles, number for number.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "model/table_kinds.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {

class GridPlacer {
 public:
  // The grid must outlive the placer.
  explicit GridPlacer(const TableGrid& grid);

  // table_cell_rect of the grid's origin and tracks for this slot and spans.
  CellRect rect(std::uint64_t col, std::uint64_t row, std::uint64_t col_span, std::uint64_t row_span) const {
    CellRect out;
    along(columns_, col, col_span, out.center_x, out.width);
    along(rows_, row, row_span, out.center_y, out.height);
    return out;
  }

 private:
  struct Axis {
    std::span<const float> tracks;
    std::vector<float> before;  // before[k]: the tracks before track k, summed from the first
    float origin = 0.0f;
  };
  static Axis axis_of(std::span<const float> tracks, float origin);
  // As table_cell_rect: the same sums in the same order, so the same rounding.
  static void along(const Axis& axis, std::uint64_t start, std::uint64_t span, float& centre, float& size) {
    const std::uint64_t count = axis.tracks.size();
    const std::uint64_t covered = start >= count ? 0 : std::min(std::max<std::uint64_t>(span, 1), count - start);
    float total = 0.0f;
    for (std::uint64_t k = start; k < start + covered; ++k) total += axis.tracks[k];
    centre = axis.origin + cell_stroke / 2.0f + axis.before[std::min(start, count)] + total / 2.0f;
    size = total + cell_stroke;
  }

  Axis columns_;
  Axis rows_;
};

}  // namespace quillmere::plugins::table
