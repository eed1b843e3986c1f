#pragma once

// Per-glyph curve grids for the glyph coverage shader. A glyph outline's curves are normalised into the
// unit square (y' = 0 at the outline's bottom, y' up), and each of its 32 × 32 cells lists the curves that pass
// through or next to it (at most 32, the nearest) and whether its centre lies inside the outline. The
// cells are packed as RGBA16 texels, four curve slots a texel, in up to eight blocks.
//
// Slot values: 0 is an empty slot; v ≥ 2 names curve v − 2 of the glyph; slots 2 and 3 of a cell also
// carry its inside flag by their order (slot 2 < slot 3 exactly when the centre is inside), so a cell
// without curves answers the shader with one texel read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "document/model.hpp"

namespace quillmere::plugins::pdf {

inline constexpr std::uint32_t grid_cells_per_side = 32;
inline constexpr std::uint32_t grid_cell_count = grid_cells_per_side * grid_cells_per_side;
inline constexpr std::uint32_t grid_slots_per_cell = 32;
inline constexpr std::uint32_t grid_block_count = grid_slots_per_cell / 4;
inline constexpr std::size_t glyph_grid_cache_capacity = 768;
// Curve indices from here up share the largest slot value, 65535.
inline constexpr std::uint32_t max_grid_curve_index = 65533;

// Four u16 slots: channels R, G, B, A of one Rgba16Uint texel.
using GridTexel = std::array<std::uint16_t, 4>;
// One texel per cell, cells in row-major order (row × 32 + column).
using GridBlock = std::array<GridTexel, grid_cell_count>;

struct GlyphGrid {
  // p0, p1, p2 of every curve, normalised, in curve order.
  std::vector<std::array<float, 2>> points;
  // Block k holds slots 4k to 4k + 3 of every cell; trailing all-zero blocks are left out (block 0 stays).
  std::vector<GridBlock> blocks;
};

// SipHash-1-3 (keys 0, 0) of the curve count (u64) and the bit patterns of every coordinate, little-endian.
// Bounds are not part of it: equal curves share one grid whatever bounds came with them.
std::uint64_t glyph_grid_key(std::span<const QuadCurve> curves);

// The grid of curves whose raw coordinates are in page units, normalised by `bounds` (min x, min y, max x,
// max y). An axis of zero extent maps every point to 0 on it.
GlyphGrid build_glyph_grid(std::span<const QuadCurve> curves, const std::array<float, 4>& bounds);

// Grids by curve content, first in first out. Belongs to the one thread that builds pages.
class GlyphGridCache {
 public:
  // The cached grid of these curves, built (with these bounds) and cached on a miss.
  std::shared_ptr<const GlyphGrid> get(std::span<const QuadCurve> curves, const std::array<float, 4>& bounds);

  std::size_t size() const { return grids_.size(); }
  bool contains(std::uint64_t key) const { return grids_.contains(key); }
  std::uint64_t builds() const { return builds_; }

 private:
  std::unordered_map<std::uint64_t, std::shared_ptr<const GlyphGrid>> grids_;
  std::deque<std::uint64_t> order_;
  std::uint64_t builds_ = 0;
};

// The calling thread's cache.
GlyphGridCache& thread_glyph_grid_cache();

// The outline's grid from the calling thread's cache.
std::shared_ptr<const GlyphGrid> glyph_grid(const GlyphOutline& outline);

}  // namespace quillmere::plugins::pdf
