/*
 * Builds a grid over one glyph outline in which each cell lists nearby curves and tells whether
 * its centre is inside. Curves are first normalised to the unit square with a common winding;
 * sampling them fills the cells, crowded cells keep their nearest curves, and a ray from each
 * centre decides the inside flag. Packing turns each cell into 16-bit slots, with the flag hidden
 * in the order of two of them. Curve indices in the slots follow the order of the stored points,
 * so no step may reorder the curves. Finished grids are shared through a bounded cache keyed by a
 * hash of the curves.
 */
#include "render/vector_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "quillmere/utils/siphash.hpp"

namespace quillmere::plugins::pdf {

namespace {

using Vec2 = std::array<float, 2>;

struct Curve {
  Vec2 p0;
  Vec2 p1;
  Vec2 p2;
};

struct Cell {
  std::vector<std::uint32_t> curves;  // no duplicates, in the order they were added
  // Nonzero winding at the cell's centre; stays false for an outline without curves.
  bool inside = false;
};

Vec2 point_at(const Curve& curve, float t) {
  const float u = 1.0f - t;
  const float w0 = u * u;
  const float w1 = 2.0f * t * u;
  const float w2 = t * t;
  return {w0 * curve.p0[0] + w1 * curve.p1[0] + w2 * curve.p2[0], w0 * curve.p0[1] + w1 * curve.p1[1] + w2 * curve.p2[1]};
}

float distance(Vec2 a, Vec2 b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// Σ (x2 − x0)(y2 + y0) over the raw curves: its sign tells which way the outline winds.
bool winds_positive(std::span<const QuadCurve> curves) {
  // For closed contours this is twice the signed area of the polygon through the end points;
  // control points are ignored. With y up, the clockwise square (0,0), (0,1), (1,1), (1,0) gives
  // 2.
  double area = 0;
  for (const QuadCurve& curve : curves) {
    area += (double{curve.p2x} - double{curve.p0x}) * (double{curve.p2y} + double{curve.p0y});
  }
  return area > 0;
}

std::vector<Curve> normalised_curves(std::span<const QuadCurve> curves, const std::array<float, 4>& bounds) {
  const float width = bounds[2] - bounds[0];
  const float height = bounds[3] - bounds[1];
  // A flat outline gets scale 0, which puts all its points at 0 on that axis instead of dividing
  // by zero.
  const float sx = width > 0 ? 1.0f / width : 0.0f;
  const float sy = height > 0 ? 1.0f / height : 0.0f;
  // Flips y, so that 0 is the top of the bounds and values grow downwards like the grid's rows.
  const auto normalise = [&](float x, float y) -> Vec2 { return {(x - bounds[0]) * sx, (bounds[3] - y) * sy}; };
  const bool reverse = !curves.empty() && winds_positive(curves);
  std::vector<Curve> out;
  out.reserve(curves.size());
  for (const QuadCurve& raw : curves) {
    Curve curve{normalise(raw.p0x, raw.p0y), normalise(raw.p1x, raw.p1y), normalise(raw.p2x, raw.p2y)};
    if (reverse) {
      // A straight piece keeps the (start, end, end) form: reversed as (end, start, start), its slope would
      // vanish at t = 0, and the ray through its start would meet neither it nor the piece before it.
      const bool straight = raw.p1x == raw.p2x && raw.p1y == raw.p2y;
      // Only the direction within a curve turns; its index stays the same. A straight (A, B, B)
      // becomes (B, A, A).
      curve = straight ? Curve{curve.p2, curve.p0, curve.p0} : Curve{curve.p2, curve.p1, curve.p0};
    }
    out.push_back(curve);
  }
  return out;
}

// Clamping below 1 keeps the far edge in the last cell: with 32 cells, 1.0 gives 31 and 0.5 gives
// 16. NaN is caught first, because converting it to int is undefined.
int cell_coordinate(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::floor(std::min(std::max(value, 0.0f), 0.999999f) * float(grid_cells_per_side)));
}

// Adds the curve to the sampled cell and its neighbours, up to nine cells, so a curve just across
// a cell border is still listed.
void add_to_ring(std::vector<Cell>& cells, int row, int column, std::uint32_t index) {
  constexpr int side = static_cast<int>(grid_cells_per_side);
  for (int dr = -1; dr <= 1; ++dr) {
    const int r = row + dr;
    if (r < 0 || r >= side) continue;
    for (int dc = -1; dc <= 1; ++dc) {
      const int c = column + dc;
      if (c < 0 || c >= side) continue;
      auto& list = cells[static_cast<std::size_t>(r * side + c)].curves;
      // Curves are added in index order, so a repeat can only be the last entry.
      if (list.empty() || list.back() != index) list.push_back(index);
    }
  }
}

void sample_into_cells(const std::vector<Curve>& curves, std::vector<Cell>& cells) {
  for (std::uint32_t index = 0; index < curves.size(); ++index) {
    const Curve& curve = curves[index];
    const float length = distance(curve.p0, curve.p1) + distance(curve.p1, curve.p2);
    // The control polygon is at least as long as the curve, so samples lie on average half a cell
    // apart or closer until the cap. With 32 cells, length 1 takes 64 steps, while length 0.1
    // would want 7 and takes 24.
    const float wanted = std::ceil(length * float(grid_cells_per_side) * 2.0f);
    // A non-number length takes the fewest samples.
    const int steps = std::isnan(wanted) ? 24 : static_cast<int>(std::clamp(wanted, 24.0f, 256.0f));
    for (int s = 0; s <= steps; ++s) {
      const Vec2 p = point_at(curve, float(s) / float(steps));
      add_to_ring(cells, cell_coordinate(p[1]), cell_coordinate(p[0]), index);
    }
  }
}

Vec2 cell_centre(std::size_t cell) {
  const auto row = static_cast<float>(cell / grid_cells_per_side);
  const auto column = static_cast<float>(cell % grid_cells_per_side);
  return {(column + 0.5f) / float(grid_cells_per_side), (row + 0.5f) / float(grid_cells_per_side)};
}

// An estimate from nine points of the curve, left squared because only the ranking matters. A NaN
// distance loses in std::min, so the result is never NaN and the sort that uses it keeps a valid
// order.
float squared_distance_to(const Curve& curve, Vec2 centre) {
  float nearest = std::numeric_limits<float>::infinity();
  for (int k = 0; k <= 8; ++k) {
    const Vec2 p = point_at(curve, float(k) * 0.125f);
    const float dx = p[0] - centre[0];
    const float dy = p[1] - centre[1];
    nearest = std::min(nearest, dx * dx + dy * dy);
  }
  return nearest;
}

// Afterwards no list exceeds grid_slots_per_cell, which pack_cell relies on for its array. Trimmed
// lists run from nearest to farthest, with ties in index order; the others stay in index order.
void keep_nearest_curves(const std::vector<Curve>& curves, std::vector<Cell>& cells) {
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    auto& list = cells[cell].curves;
    if (list.size() <= grid_slots_per_cell) continue;
    const Vec2 centre = cell_centre(cell);
    std::vector<std::pair<float, std::uint32_t>> ranked;
    ranked.reserve(list.size());
    for (std::uint32_t index : list) ranked.emplace_back(squared_distance_to(curves[index], centre), index);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.resize(grid_slots_per_cell);
    for (std::size_t k = 0; k < grid_slots_per_cell; ++k) list[k] = ranked[k].second;
  }
}

// Winding of a ray from `centre` towards +x. A root counts for 0 ≤ t < 1, so a ray through the point
// where one curve ends and the next begins counts it once, on the next curve. Worked in doubles: a straight
// piece (p0, p2, p2) that ends on the ray has a double root at t = 1, which float rounding splits into two
// roots just below 1 that would count a crossing that is not there.
int ray_winding(const std::vector<Curve>& curves, Vec2 centre) {
  constexpr double epsilon = 1e-7;
  int winding = 0;
  for (const Curve& curve : curves) {
    const double y0 = curve.p0[1];
    const double y1 = curve.p1[1];
    const double y2 = curve.p2[1];
    // The curve's height above or below the ray is a·t² + b·t + c. For a straight piece from y 0
    // to 1, stored as (0, 1, 1), and a centre at 0.75, a = -1, b = 2, c = -0.75: the roots are
    // 1.5, which is rejected, and 0.5, where the slope is 1.
    const double a = y0 - 2.0 * y1 + y2;
    const double b = 2.0 * (y1 - y0);
    const double c = y0 - double{centre[1]};
    double roots[2];
    int count = 0;
    if (std::abs(a) < epsilon) {
      // A curve level with the ray throughout has no single crossing and adds nothing.
      if (std::abs(b) >= epsilon) roots[count++] = -c / b;
    } else {
      const double discriminant = b * b - 4.0 * a * c;
      // A discriminant slightly below zero counts as a touch; its slope is about 0, so the slope
      // test below drops it.
      if (discriminant >= -epsilon) {
        const double root = std::sqrt(std::max(discriminant, 0.0));
        roots[count++] = (-b - root) / (2.0 * a);
        roots[count++] = (-b + root) / (2.0 * a);
      }
    }
    for (int k = 0; k < count; ++k) {
      const double t = roots[k];
      // Written as a negation so that a NaN root is skipped too.
      if (!(t >= 0.0 && t < 1.0)) continue;
      const double slope = 2.0 * (1.0 - t) * (y1 - y0) + 2.0 * t * (y2 - y1);
      if (std::abs(slope) <= epsilon) continue;
      const double u = 1.0 - t;
      const double x = u * u * curve.p0[0] + 2.0 * t * u * curve.p1[0] + t * t * curve.p2[0];
      if (x <= double{centre[0]}) continue;
      winding += slope > 0 ? 1 : -1;
    }
  }
  return winding;
}

// The offset of 2 keeps 0 for an empty slot and 1 for the filler in pack_cell, so index 0 is
// stored as 2. Indices from the limit on share 65535.
std::uint16_t slot_value(std::uint32_t index) {
  if (index >= max_grid_curve_index) return 65535;
  return static_cast<std::uint16_t>(index + 2);
}

std::array<std::uint16_t, grid_slots_per_cell> pack_cell(const Cell& cell) {
  std::array<std::uint16_t, grid_slots_per_cell> slots{};
  for (std::size_t k = 0; k < cell.curves.size(); ++k) slots[k] = slot_value(cell.curves[k]);
  // Untrimmed lists already rise by index, so the swap only changes cells ranked by distance.
  if (cell.curves.size() >= 5 && slots[0] != 0 && slots[1] != 0 && slots[0] >= slots[1]) std::swap(slots[0], slots[1]);
  // With two curves or fewer, both slots are free and hold just the flag: 0, 1 for inside and 1, 0
  // for outside.
  if (slots[2] == 0 && slots[3] == 0) {
    slots[2] = cell.inside ? 0 : 1;
    slots[3] = cell.inside ? 1 : 0;
  } else {
    // Inside is told by slot 2 being less than slot 3. With three curves, slots 7 and 0 stay for
    // an outside cell and become 0 and 7 for an inside one.
    const bool encoded = cell.inside ? slots[2] < slots[3] : slots[3] < slots[2];
    if (!encoded) std::swap(slots[2], slots[3]);
  }
  return slots;
}

// Block k holds slots 4k to 4k + 3 of every cell. Slots fill from the front, so if no cell has
// more than six curves, only two blocks remain; copy_grid_into_atlas writes zeros for the dropped
// ones.
std::vector<GridBlock> pack_blocks(const std::vector<Cell>& cells) {
  std::vector<GridBlock> blocks(grid_block_count);
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    const auto slots = pack_cell(cells[cell]);
    for (std::uint32_t k = 0; k < grid_block_count; ++k) {
      blocks[k][cell] = {slots[4 * k], slots[4 * k + 1], slots[4 * k + 2], slots[4 * k + 3]};
    }
  }
  const auto empty = [](const GridBlock& block) {
    return std::all_of(block.begin(), block.end(), [](const GridTexel& texel) { return texel == GridTexel{}; });
  };
  while (blocks.size() > 1 && empty(blocks.back())) blocks.pop_back();
  return blocks;
}

}  // namespace

std::uint64_t glyph_grid_key(std::span<const QuadCurve> curves) {
  utils::SipHasher13 hasher;
  hasher.write_u64(curves.size());
  // Guarantees that the raw bytes hashed below are six floats without padding, whose contents
  // would be arbitrary.
  static_assert(sizeof(QuadCurve) == 6 * sizeof(float));
  if constexpr (std::endian::native == std::endian::little) {
    hasher.write(std::span(reinterpret_cast<const std::uint8_t*>(curves.data()), curves.size_bytes()));
  } else {
    for (const QuadCurve& curve : curves) {
      for (float value : {curve.p0x, curve.p0y, curve.p1x, curve.p1y, curve.p2x, curve.p2y}) {
        hasher.write_u32(std::bit_cast<std::uint32_t>(value));
      }
    }
  }
  return hasher.finish();
}

GlyphGrid build_glyph_grid(std::span<const QuadCurve> curves, const std::array<float, 4>& bounds) {
  const std::vector<Curve> normalised = normalised_curves(curves, bounds);
  std::vector<Cell> cells(grid_cell_count);
  sample_into_cells(normalised, cells);
  keep_nearest_curves(normalised, cells);
  // Without curves all cells stay outside, yet the first block still carries their flags.
  if (!normalised.empty()) {
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      cells[cell].inside = ray_winding(normalised, cell_centre(cell)) != 0;
    }
  }
  GlyphGrid grid;
  grid.points.reserve(normalised.size() * 3);
  // Curve i lands at points 3i to 3i + 2, which is what a slot value of i + 2 refers to.
  for (const Curve& curve : normalised) {
    grid.points.push_back(curve.p0);
    grid.points.push_back(curve.p1);
    grid.points.push_back(curve.p2);
  }
  grid.blocks = pack_blocks(cells);
  return grid;
}

// Evicts in order of insertion; a hit does not renew an entry. Keys enter order_ only on a miss,
// so each is queued once. The shared pointer keeps a grid alive for its holder after eviction.
std::shared_ptr<const GlyphGrid> GlyphGridCache::get(std::span<const QuadCurve> curves,
                                                     const std::array<float, 4>& bounds) {
  const std::uint64_t key = glyph_grid_key(curves);
  if (auto found = grids_.find(key); found != grids_.end()) return found->second;
  auto grid = std::make_shared<const GlyphGrid>(build_glyph_grid(curves, bounds));
  ++builds_;
  while (grids_.size() >= glyph_grid_cache_capacity && !order_.empty()) {
    grids_.erase(order_.front());
    order_.pop_front();
  }
  grids_.insert_or_assign(key, grid);
  order_.push_back(key);
  return grid;
}

// Each thread has its own cache, so lookups need no lock, but a grid may be built once per thread.
GlyphGridCache& thread_glyph_grid_cache() {
  thread_local GlyphGridCache cache;
  return cache;
}

// An outline with null curves is treated as one with none.
std::shared_ptr<const GlyphGrid> glyph_grid(const GlyphOutline& outline) {
  static const std::vector<QuadCurve> no_curves;
  const std::vector<QuadCurve>& curves = outline.curves ? *outline.curves : no_curves;
  return thread_glyph_grid_cache().get(curves, outline.bounds);
}

}  // namespace quillmere::plugins::pdf
