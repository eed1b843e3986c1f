// The cell grid of one piece, in compressed-row form.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {
namespace {

struct GridShape {
  double cell = 1.0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

GridShape shape_for_cell(double cell, const StrokeInfoUniform& info) {
  const double half = static_cast<double>(info.thickness) / 2.0;
  const double pad = 0.1 * cell + half;
  GridShape shape;
  shape.cell = cell;
  shape.origin_x = info.bbox_min[0] - pad;
  shape.origin_y = info.bbox_min[1] - pad;
  shape.width = std::max(1u, saturating_u32(std::ceil((info.bbox_max[0] + pad - shape.origin_x) / cell)));
  shape.height = std::max(1u, saturating_u32(std::ceil((info.bbox_max[1] + pad - shape.origin_y) / cell)));
  return shape;
}

// About ten segments per cell, never narrower than four stroke widths. A cell that comes out as no
// positive number (a straight line of width 0 has a box without area) is sized from the box instead.
double cell_size_of(std::size_t segment_count, const StrokeInfoUniform& info) {
  const double width = static_cast<double>(info.bbox_max[0]) - info.bbox_min[0];
  const double height = static_cast<double>(info.bbox_max[1]) - info.bbox_min[1];
  const double area = height * width;
  double cell = std::sqrt(area / std::max(static_cast<double>(segment_count) / 10.0, 1.0));
  cell = std::fmax(cell, 4.0 * static_cast<double>(info.thickness));
  if (!(cell > 0.0) || std::isinf(cell)) cell = std::max(std::fmax(width, height) / 256.0, 1e-3);
  if (!std::isfinite(cell)) cell = 1e30;
  return cell;
}

// Coarsens the cell until the grid has at most max_grid_cells cells.
GridShape fitting_shape(double cell, const StrokeInfoUniform& info) {
  GridShape shape = shape_for_cell(cell, info);
  for (int round = 0; round < 128; ++round) {
    const std::uint64_t cells = std::uint64_t{shape.width} * shape.height;
    if (cells <= max_grid_cells) break;
    const double grow = std::sqrt(static_cast<double>(cells) / static_cast<double>(max_grid_cells));
    shape = shape_for_cell(shape.cell * std::max(grow, 1.0) * 1.001, info);
  }
  return shape;
}

struct CellRange {
  std::uint32_t first_column = 0, end_column = 0, first_row = 0, end_row = 0;
};

CellRange cells_of(const SdfSegment& segment, const GridShape& grid, double reach) {
  // The hull of the four points, folded in the order segment_hull folds them (it matters for NaN).
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = min_x;
  float max_x = -min_x;
  float max_y = -min_x;
  for (const auto& p : {segment.p0, segment.p1, segment.p2, segment.p3}) {
    min_x = std::min(min_x, p[0]);
    min_y = std::min(min_y, p[1]);
    max_x = std::max(max_x, p[0]);
    max_y = std::max(max_y, p[1]);
  }
  CellRange range;
  range.first_column = saturating_u32(std::max(0.0, std::floor((min_x - reach - grid.origin_x) / grid.cell)));
  range.end_column = std::min(grid.width, saturating_u32(std::ceil((max_x + reach - grid.origin_x) / grid.cell)));
  range.first_row = saturating_u32(std::max(0.0, std::floor((min_y - reach - grid.origin_y) / grid.cell)));
  range.end_row = std::min(grid.height, saturating_u32(std::ceil((max_y + reach - grid.origin_y) / grid.cell)));
  return range;
}

// Per-thread scratch of the two passes, so that building many grids allocates nothing once warm.
struct GridScratch {
  std::vector<CellRange> ranges;
  std::vector<std::uint32_t> fill;
};

GridScratch& grid_scratch() {
  thread_local GridScratch scratch;
  return scratch;
}

}  // namespace

void build_stroke_grid(std::span<const SdfSegment> segments, StrokeInfoUniform& info, StrokeGrid& out) {
  const GridShape grid = fitting_shape(cell_size_of(segments.size(), info), info);
  const std::size_t cell_count = std::size_t{grid.width} * grid.height;
  // A segment reaches every cell within half a stroke width plus one whole cell of its hull: the shader
  // clamps margin pixels outside the grid onto the border cells, and the extra cell keeps those right.
  const double reach = static_cast<double>(info.thickness) / 2.0 + grid.cell;

  GridScratch& scratch = grid_scratch();
  scratch.ranges.resize(segments.size());
  for (std::size_t index = 0; index < segments.size(); ++index) {
    scratch.ranges[index] = cells_of(segments[index], grid, reach);
  }

  std::vector<std::uint32_t>& offsets = out.cell_offsets;
  offsets.assign(cell_count + 1, 0);
  // Counts go one slot ahead, so that the running sum turns them into offsets in place.
  for (const CellRange& range : scratch.ranges) {
    for (std::uint32_t row = range.first_row; row < range.end_row; ++row) {
      std::uint32_t* counts = offsets.data() + std::size_t{row} * grid.width + 1;
      for (std::uint32_t column = range.first_column; column < range.end_column; ++column) ++counts[column];
    }
  }
  for (std::size_t k = 0; k < cell_count; ++k) offsets[k + 1] += offsets[k];
  const std::uint32_t total = offsets[cell_count];

  out.cell_segments.assign(std::max<std::uint32_t>(total, 1), 0);
  std::vector<std::uint32_t>& fill = scratch.fill;
  fill.assign(offsets.begin(), offsets.end() - 1);
  const std::size_t capacity = out.cell_segments.size();
  for (std::uint32_t index = 0; index < segments.size(); ++index) {
    const CellRange& range = scratch.ranges[index];
    for (std::uint32_t row = range.first_row; row < range.end_row; ++row) {
      std::uint32_t* next = fill.data() + std::size_t{row} * grid.width;
      for (std::uint32_t column = range.first_column; column < range.end_column; ++column) {
        if (next[column] < capacity) out.cell_segments[next[column]] = index;
        ++next[column];
      }
    }
  }

  info.grid_origin = {static_cast<float>(grid.origin_x), static_cast<float>(grid.origin_y)};
  info.cell_size = static_cast<float>(grid.cell);
  info.grid_width = grid.width;
  info.grid_height = grid.height;
}

}  // namespace quillmere::plugins::pen_element
