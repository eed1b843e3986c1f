#pragma once

// The 64 × 64 cell grid of one glyph: for each cell the glyph-local indexes of the paths that may touch
// it, in paint order, with GRID_SOLID_FILL_FLAG on fills that cover the whole cell. Large icons read only
// their pixel's cell, so each list must hold every path that can colour a pixel of the cell.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/stroke/stroke_records.hpp"

namespace quillmere::plugins::svg {

// The glyph's block: GRID_HEADER_WORDS header words (word 2c: start of cell c's list from the block's
// start, word 2c + 1: its length), then the lists of cells 0 to 4095. `paths` are the glyph's own records;
// curves whose points lie past `points` are left out. Fill cells away from every segment get their winding
// from one pass over the flattened segments, each adding to the 64 centres of only the rows it crosses.
std::vector<std::uint32_t> build_glyph_grid_block(std::span<const std::array<float, 2>> points,
                                                  std::span<const PathGpu> paths);

// The same block with the winding number evaluated at every cell centre against every segment: the
// plain form the row sweep must agree with, kept for comparison.
std::vector<std::uint32_t> build_glyph_grid_block_per_cell(std::span<const std::array<float, 2>> points,
                                                           std::span<const PathGpu> paths);

}  // namespace quillmere::plugins::svg
