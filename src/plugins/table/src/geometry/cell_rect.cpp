/*
 * Converts grid slots and spans into boxes, working out each axis alone with the same arithmetic.
 * A single rect query sums the tracks before its slot on each call, while the placer stores
 * running totals for both axes when it is built.
 */
#include <algorithm>

#include "geometry/grid_placer.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "model/table_kinds.hpp"

namespace quillmere::plugins::table {

namespace {

// Neighbouring cells overlap by one stroke, so a cell reaches half a stroke past its tracks on each side
// and the first track's cells begin exactly at the origin.
struct TrackSpan {
  float centre = 0.0f;
  float size = 0.0f;
};

// With tracks 100, 50, 60, origin 0, start 1, span 2 and a stroke of 1.5, before is 100 and total
// 110, so the centre is 155.75 and the size 111.5.
TrackSpan along_tracks(std::span<const float> tracks, float origin, std::uint64_t start, std::uint64_t span) {
  span = std::max<std::uint64_t>(span, 1);
  const std::uint64_t count = tracks.size();
  // Comparing the span with what is left, rather than adding it to start, keeps a huge span from
  // overflowing.
  const std::uint64_t covered = start >= count ? 0 : std::min(span, count - start);
  float before = 0.0f;
  for (std::uint64_t k = 0; k < std::min(start, count); ++k) before += tracks[k];
  float total = 0.0f;
  for (std::uint64_t k = start; k < start + covered; ++k) total += tracks[k];
  return TrackSpan{origin + cell_stroke / 2.0f + before + total / 2.0f, total + cell_stroke};
}

}  // namespace

CellRect table_cell_rect(float origin_x, float origin_y, std::span<const float> column_widths,
                         std::span<const float> row_heights, std::uint64_t col, std::uint64_t row,
                         std::uint64_t col_span, std::uint64_t row_span) {
  const TrackSpan x = along_tracks(column_widths, origin_x, col, col_span);
  const TrackSpan y = along_tracks(row_heights, origin_y, row, row_span);
  return CellRect{x.centre, y.centre, x.size, y.size};
}

}  // namespace quillmere::plugins::table

namespace quillmere::plugins::table {

GridPlacer::GridPlacer(const TableGrid& grid)
    : columns_(axis_of(grid.column_widths, grid.origin_x)), rows_(axis_of(grid.row_heights, grid.origin_y)) {}

GridPlacer::Axis GridPlacer::axis_of(std::span<const float> tracks, float origin) {
  Axis axis{tracks, {}, origin};
  axis.before.reserve(tracks.size() + 1);
  float sum = 0.0f;
  // The leading zero makes entry i the length ahead of track i and the last entry the full length:
  // tracks 100, 50 give 0, 100, 150.
  axis.before.push_back(sum);
  for (const float track : tracks) axis.before.push_back(sum += track);
  return axis;
}

}  // namespace quillmere::plugins::table
