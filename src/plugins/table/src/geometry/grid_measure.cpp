/*
 * Recovers track sizes and the grid's origin from the cells' current geometry. Single-span cells
 * feed a sum and a count per track, which become averages; spanning cells are set aside and then
 * size only the tracks that no single-span cell reached. That order matters, because sharing
 * subtracts the finished averages. The origin is the smallest left and top edge among the measured
 * cells.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/grid_measure.hpp"
#include "model/column_reader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"

namespace quillmere::plugins::table {

namespace {

constexpr float min_measured_track = 40.0f;
constexpr float measured_stroke = 1.5f;
constexpr std::uint64_t max_measured_tracks = 1024;
constexpr std::uint64_t max_measured_slots = 1u << 16;

struct MeasuredCell {
  const TableCellEntry* cell;
  float width;
  float height;
  std::uint64_t row_span;
  std::uint64_t col_span;
};

// Tracks that only spanning cells reach share what those cells leave over.
void share_spanned_tracks(std::vector<float>& tracks, const std::vector<std::uint32_t>& counts, std::uint64_t start,
                          std::uint64_t span, float size) {
  float known = 0.0f;
  std::vector<std::uint64_t> unknown;
  // Testing k - start instead of start + span keeps a huge stored span from wrapping around.
  for (std::uint64_t k = start; k < tracks.size() && k - start < span; ++k) {
    if (counts[k] != 0) {
      known += tracks[k];
    } else {
      unknown.push_back(k);
    }
  }
  if (unknown.empty()) return;
  const float each = std::max(
      (std::max(size - measured_stroke, min_measured_track) - known) / static_cast<float>(unknown.size()),
      min_measured_track);
  for (const std::uint64_t k : unknown) tracks[k] = each;
}

}  // namespace

bool grid_size_measurable(std::uint64_t rows, std::uint64_t cols) {
  // Both counts are bounded before they are multiplied, so the product cannot wrap. 256 by 256 is
  // exactly at the slot limit and passes; 1024 by 65 is 66,560 slots and fails.
  return rows <= max_measured_tracks && cols <= max_measured_tracks && rows * cols <= max_measured_slots;
}

// A rect shape is measured from its own sides, centred on the position, and anything else from its
// bounding box. Rotation plays no part in either case.
core::Rect measured_cell_rect(const core::Geometry* geometry, const core::BoundingBox& box,
                              const core::Transform& transform) {
  const float sx = transform.scale.x;
  const float sy = transform.scale.y;
  const float px = transform.position.x;
  const float py = transform.position.y;
  if (geometry != nullptr && geometry->kind == core::Geometry::rect) {
    // The absolute scale keeps a mirrored cell's width positive.
    const float hw = std::abs(sx) * geometry->values[0] * 0.5f;
    const float hh = std::abs(sy) * geometry->values[1] * 0.5f;
    return {px - hw, py - hh, px + hw, py + hh};
  }
  const float x0 = box.min.x * sx;
  const float x1 = box.max.x * sx;
  const float y0 = box.min.y * sy;
  const float y1 = box.max.y * sy;
  // A negative scale swaps the edges, so they are sorted again: x from 0 to 10 at scale -2 and
  // position 5 becomes -15 to 5.
  return {std::min(x0, x1) + px, std::min(y0, y1) + py, std::max(x0, x1) + px, std::max(y0, y1) + py};
}

std::optional<TableGrid> measure_table_grid(const core::WorldContext& world, std::uint64_t rows, std::uint64_t cols,
                                            std::span<const TableCellEntry> cells) {
  // Must come before the vectors are sized, since both counts are only claims.
  if (!grid_size_measurable(rows, cols)) return std::nullopt;
  TableGrid grid;
  grid.column_widths.assign(cols, 0.0f);
  grid.row_heights.assign(rows, 0.0f);
  std::vector<std::uint32_t> col_counts(cols, 0);
  std::vector<std::uint32_t> row_counts(rows, 0);
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();

  // Only spanning cells are looked at again, after the single-span averages are known.
  std::vector<MeasuredCell> spanning;
  {
    const ColumnReader<core::BoundingBox> boxes(world.world);
    const ColumnReader<core::Transform> transforms(world.world);
    const ColumnReader<core::Geometry> geometries(world.world);
    const ColumnReader<TableCellSpan> spans(world.world);
    for (const TableCellEntry& cell : cells) {
      if (!world.world.contains(cell.entity)) continue;
      const core::BoundingBox* box = boxes.find(cell.entity);
      const core::Transform* transform = transforms.find(cell.entity);
      if (box == nullptr || transform == nullptr) continue;
      const core::Rect rect = measured_cell_rect(geometries.find(cell.entity), *box, *transform);
      std::uint64_t row_span = 1;
      std::uint64_t col_span = 1;
      if (const TableCellSpan* span = spans.find(cell.entity)) {
        row_span = std::max<std::uint64_t>(span->row_span, 1);
        col_span = std::max<std::uint64_t>(span->col_span, 1);
      }
      const float w = rect.max_x - rect.min_x;
      const float h = rect.max_y - rect.min_y;
      // Each axis is judged separately: a cell two columns wide but one row high still counts
      // towards its row's average.
      if (col_span <= 1 && cell.col < cols) {
        // The floor applies to each cell before averaging: widths of 101.5 and 30 contribute 100
        // and 40, for an average of 70.
        grid.column_widths[cell.col] += std::max(w - measured_stroke, min_measured_track);
        ++col_counts[cell.col];
      }
      if (row_span <= 1 && cell.row < rows) {
        grid.row_heights[cell.row] += std::max(h - measured_stroke, min_measured_track);
        ++row_counts[cell.row];
      }
      min_x = std::min(min_x, rect.min_x);
      min_y = std::min(min_y, rect.min_y);
      // The stored pointer refers into the caller's cells, which stay in place until this call
      // returns.
      if (row_span > 1 || col_span > 1) spanning.push_back(MeasuredCell{&cell, w, h, row_span, col_span});
    }
  }
  // Still infinite when no cell had both a box and a transform, so there is no origin to lay a
  // grid from.
  if (!std::isfinite(min_x) || !std::isfinite(min_y)) return std::nullopt;
  for (std::uint64_t c = 0; c < cols; ++c) {
    if (col_counts[c] != 0) grid.column_widths[c] /= static_cast<float>(col_counts[c]);
  }
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (row_counts[r] != 0) grid.row_heights[r] /= static_cast<float>(row_counts[r]);
  }
  for (const MeasuredCell& m : spanning) {
    if (m.col_span > 1) share_spanned_tracks(grid.column_widths, col_counts, m.cell->col, m.col_span, m.width);
    if (m.row_span > 1) share_spanned_tracks(grid.row_heights, row_counts, m.cell->row, m.row_span, m.height);
  }
  // Tracks that no measured cell reached are still 0 here and become 40.
  for (float& w : grid.column_widths) w = std::max(w, min_measured_track);
  for (float& h : grid.row_heights) h = std::max(h, min_measured_track);
  grid.origin_x = min_x;
  grid.origin_y = min_y;
  return grid;
}

}  // namespace quillmere::plugins::table
