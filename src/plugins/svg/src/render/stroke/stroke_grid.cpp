/*
 * Builds the cell lists that let a pixel look up which paths of a glyph concern it. Each path is
 * flattened into line segments, and every cell near a segment receives the path's index. For
 * fills, the remaining cells are tested by the winding number at their centre, and those inside
 * receive the index with the solid flag. The entries are collected path by path and then sorted by
 * cell without disturbing that order, which keeps each list in paint order. Both public functions
 * run the same builder and differ only in how the winding numbers are computed.
 */
#include "render/stroke/stroke_grid.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::svg {

namespace {

constexpr int grid_flatten_steps = 8;
// One pixel of a 96-pixel icon, the smallest size that reads the grid.
constexpr float grid_fill_pad = 1.0f / 96.0f;

// Runs from a to b, and the direction matters: swapping the ends flips the sign of its winding
// contribution.
struct GridSegment {
  float ax, ay, bx, by;
};

// Every curve of the path whose three points exist, as eight segments ending at t = 1/8 … 1.
void flatten_grid_path(std::span<const std::array<float, 2>> points, const PathGpu& path,
                       std::vector<GridSegment>& segments) {
  // The caller passes the same vector for each path, so the previous path's segments must go
  // first, even when this path turns out to have none.
  segments.clear();
  // A negative start has to be rejected before the cast below, which would turn it into a huge
  // unsigned index.
  if (path.curve_start < 0 || path.curve_count <= 0) return;
  const std::uint64_t first = static_cast<std::uint64_t>(path.curve_start);
  const std::uint64_t end = first + static_cast<std::uint64_t>(path.curve_count);
  for (std::uint64_t curve = first; curve < end; ++curve) {
    // Curve 2 uses points 6, 7 and 8 and so needs at least nine points. Stopping is enough,
    // because later curves lie further on still.
    if (curve * 3 + 2 >= points.size()) break;
    const auto& p0 = points[curve * 3];
    const auto& p1 = points[curve * 3 + 1];
    const auto& p2 = points[curve * 3 + 2];
    float x = p0[0];
    float y = p0[1];
    // Evaluates the quadratic Bézier curve at t. Each segment starts at the previous end, so the
    // chain has no gaps, and at step 8 u is 0 and the last point is p2 itself.
    for (int step = 1; step <= grid_flatten_steps; ++step) {
      const float t = static_cast<float>(step) / static_cast<float>(grid_flatten_steps);
      const float u = 1.0f - t;
      const float nx = u * u * p0[0] + 2.0f * u * t * p1[0] + t * t * p2[0];
      const float ny = u * u * p0[1] + 2.0f * u * t * p1[1] + t * t * p2[1];
      segments.push_back({x, y, nx, ny});
      x = nx;
      y = ny;
    }
  }
}

// ⌊v × 64⌋ clamped to 0..63; a NaN lands in cell 0.
int grid_cell_coordinate(float v) {
  const float scaled = std::floor(v * static_cast<float>(GRID_SIZE));
  // Written as a negated comparison because every comparison with NaN is false, so NaN takes this
  // branch as well as negative values.
  if (!(scaled >= 0.0f)) return 0;
  // Tested before the cast, since converting a float outside the range of int is undefined. The
  // right edge v = 1 scales to 64 and is brought back to cell 63.
  if (scaled >= static_cast<float>(GRID_SIZE - 1)) return static_cast<int>(GRID_SIZE - 1);
  return static_cast<int>(scaled);
}

// Marks the padded bounding box of each segment, so a diagonal marks more cells than it crosses.
// That errs on the right side: an extra cell merely gets an unflagged entry, while a missed one
// could be flagged solid or left out. A vertical segment at x = 0.5 with pad 1/96 reaches from
// 31.33 to 32.67 in cell units and marks columns 31 and 32.
void mark_grid_cells(std::span<const GridSegment> segments, float pad, std::array<std::uint8_t, GRID_CELLS>& touched) {
  touched.fill(0);
  for (const GridSegment& s : segments) {
    const int column0 = grid_cell_coordinate(std::min(s.ax, s.bx) - pad);
    const int column1 = grid_cell_coordinate(std::max(s.ax, s.bx) + pad);
    const int row0 = grid_cell_coordinate(std::min(s.ay, s.by) - pad);
    const int row1 = grid_cell_coordinate(std::max(s.ay, s.by) + pad);
    for (int row = row0; row <= row1; ++row) {
      // The + 1 is there because column1 is itself to be marked, while std::fill stops before its
      // end.
      std::fill(touched.begin() + row * GRID_SIZE + column0, touched.begin() + row * GRID_SIZE + column1 + 1, 1);
    }
  }
}

float grid_cell_centre(int index) { return (static_cast<float>(index) + 0.5f) / static_cast<float>(GRID_SIZE); }

// The shader's segment rule for a ray from the centre towards +x.
int grid_segment_winding(const GridSegment& s, float cx, float cy) {
  const float qx = s.ax - cx;
  const float qy = s.ay - cy;
  const float rx = s.bx - cx;
  const float ry = s.by - cy;
  // The sign tells on which side of the segment the centre lies. From centre (0, 0), a segment
  // from (1, -1) to (1, 1) gives 1 * 1 - (-1) * 1 = 2 and counts +1; reversed it gives -2 and
  // counts -1.
  const float det = qx * ry - qy * rx;
  // One end is compared inclusively and the other strictly, so a vertex exactly at the centre's
  // height is counted once for the two segments that pass through it.
  if (qy <= 0.0f && ry > 0.0f && det > 0.0f) return 1;
  if (qy > 0.0f && ry <= 0.0f && det < 0.0f) return -1;
  return 0;
}

// Rule 1 is even-odd and any other value is non-zero: a winding of 2 is outside under the first
// and inside under the second. Comparing the remainder with 0 also works for negative windings,
// where -1 % 2 is -1.
bool grid_inside(int winding, std::uint32_t fill_rule) {
  return fill_rule == 1 ? (winding % 2) != 0 : winding != 0;
}

// Entries gathered cell by cell for each path in turn, then laid out by cell keeping that order.
struct GridEntries {
  // Runs parallel to values, one cell number per entry. Sixteen bits are enough for cells 0 to
  // 4095.
  std::vector<std::uint16_t> cells;
  std::vector<std::uint32_t> values;
  void add(std::uint32_t cell, std::uint32_t value) {
    cells.push_back(static_cast<std::uint16_t>(cell));
    values.push_back(value);
  }
};

// A counting sort by cell: count, turn counts into starts, then place. If cell 0 has two entries
// and cell 1 has one, their lists start at GRID_HEADER_WORDS and GRID_HEADER_WORDS + 2. Placing in
// gathered order keeps paths in paint order within a cell.
std::vector<std::uint32_t> lay_out_grid_block(const GridEntries& entries) {
  std::vector<std::uint32_t> block(GRID_HEADER_WORDS + entries.values.size(), 0u);
  for (std::uint16_t cell : entries.cells) ++block[2 * cell + 1];
  std::uint32_t start = GRID_HEADER_WORDS;
  for (std::uint32_t cell = 0; cell < GRID_CELLS; ++cell) {
    block[2 * cell] = start;
    start += block[2 * cell + 1];
  }
  // Separate write positions, because advancing the starts in the header itself would leave them
  // pointing past their lists.
  std::array<std::uint32_t, GRID_CELLS> next{};
  for (std::uint32_t cell = 0; cell < GRID_CELLS; ++cell) next[cell] = block[2 * cell];
  for (std::size_t i = 0; i < entries.values.size(); ++i) block[next[entries.cells[i]]++] = entries.values[i];
  return block;
}

enum class GridWinding { row_sweep, per_cell };

std::vector<std::uint32_t> build_block(std::span<const std::array<float, 2>> points, std::span<const PathGpu> paths,
                                       GridWinding winding_mode) {
  GridEntries entries;
  std::vector<GridSegment> segments;
  std::array<std::uint8_t, GRID_CELLS> touched{};
  std::array<int, GRID_CELLS> cell_winding{};
  std::array<float, GRID_SIZE> centres{};
  for (std::uint32_t i = 0; i < GRID_SIZE; ++i) centres[i] = grid_cell_centre(static_cast<int>(i));

  for (std::uint32_t l = 0; l < paths.size(); ++l) {
    const PathGpu& path = paths[l];
    if (path.curve_count <= 0) continue;
    const bool stroke = path.stroke_width > 0.0f;
    // A stroke reaches half its width to either side of the curve, so the marked band has to grow
    // by that much.
    const float pad = stroke ? path.stroke_width / 2.0f + grid_fill_pad : grid_fill_pad;
    flatten_grid_path(points, path, segments);
    mark_grid_cells(segments, pad, touched);
    // A stroke colours only what lies near its curve, so the marked cells are all it needs; no
    // winding is computed and no cell is flagged solid.
    if (stroke) {
      for (std::uint32_t cell = 0; cell < GRID_CELLS; ++cell) {
        if (touched[cell]) entries.add(cell, l);
      }
      continue;
    }
    if (winding_mode == GridWinding::row_sweep) {
      // A segment counts only on the rows whose centre line it crosses, lo ≤ cy < hi (the rule's two
      // directions alike), found by comparing with the same centre values; on those rows the full rule runs
      // at each of the 64 centres, so that the answers are the per-cell ones exactly.
      cell_winding.fill(0);
      for (const GridSegment& s : segments) {
        const float lo = std::min(s.ay, s.by);
        const float hi = std::max(s.ay, s.by);
        // lower_bound finds the first centre not below its argument, so a centre equal to lo is
        // included and one equal to hi is not. A horizontal segment has lo equal to hi and gets no
        // rows.
        const auto first_row = std::lower_bound(centres.begin(), centres.end(), lo) - centres.begin();
        const auto end_row = std::lower_bound(centres.begin(), centres.end(), hi) - centres.begin();
        for (auto row = first_row; row < end_row; ++row) {
          int* row_winding = cell_winding.data() + row * GRID_SIZE;
          for (std::uint32_t column = 0; column < GRID_SIZE; ++column) {
            row_winding[column] += grid_segment_winding(s, centres[column], centres[row]);
          }
        }
      }
    }
    for (std::uint32_t row = 0; row < GRID_SIZE; ++row) {
      const float cy = centres[row];
      for (std::uint32_t column = 0; column < GRID_SIZE; ++column) {
        const std::uint32_t cell = row * GRID_SIZE + column;
        // An edge may pass through this cell, so one sample cannot speak for all of it; the plain
        // index is stored without a winding test.
        if (touched[cell]) {
          entries.add(cell, l);
          continue;
        }
        int winding = 0;
        if (winding_mode == GridWinding::row_sweep) {
          winding = cell_winding[cell];
        } else {
          for (const GridSegment& s : segments) winding += grid_segment_winding(s, centres[column], cy);
        }
        // No segment enters an unmarked cell, so the winding at its centre holds for the whole
        // cell. Outside cells get no entry. The path index shares its word with the flag and must
        // not reach the flag's bit.
        if (grid_inside(winding, path.fill_rule)) entries.add(cell, l | GRID_SOLID_FILL_FLAG);
      }
    }
  }
  return lay_out_grid_block(entries);
}

}  // namespace

std::vector<std::uint32_t> build_glyph_grid_block(std::span<const std::array<float, 2>> points,
                                                  std::span<const PathGpu> paths) {
  return build_block(points, paths, GridWinding::row_sweep);
}

std::vector<std::uint32_t> build_glyph_grid_block_per_cell(std::span<const std::array<float, 2>> points,
                                                           std::span<const PathGpu> paths) {
  return build_block(points, paths, GridWinding::per_cell);
}

}  // namespace quillmere::plugins::svg
