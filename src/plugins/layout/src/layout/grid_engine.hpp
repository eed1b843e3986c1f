#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quillmere/plugins/layout/components.hpp"

// The subset of CSS Grid that auto-layout containers use: a border-box root of definite size with padding
// and gaps; `repeat(columns, minmax(auto, 1fr))` columns; `rows` explicit `minmax(auto, 1fr)` rows plus
// implicit rows of the same sizing; row auto-flow, one cell per leaf in order; leaves of a definite size or a
// percentage of their grid area. Track sizing: each track's base is its largest definite leaf, fr tracks
// share the free space and a track whose base exceeds its share keeps its base. Content alignment follows
// CSS, falling back to start or center when the free space is negative; results are rounded to whole units.
namespace quillmere::plugins::layout {

struct GridRootStyle {
  float width = 0.0f;
  float height = 0.0f;
  LayoutPadding padding{0.0f, 0.0f, 0.0f, 0.0f};
  float column_gap = 0.0f;
  float row_gap = 0.0f;
  std::uint32_t columns = 1;
  // Explicit rows; further rows are implicit.
  std::uint32_t rows = 0;
  LayoutAlign align_items = LayoutAlign::start;
  LayoutAlignContent align_content = LayoutAlignContent::start;
  LayoutJustify justify_content = LayoutJustify::start;
};

// One side of a leaf: a length, or a fraction (0 to 1) of its grid area.
struct GridLeafSide {
  bool percent = false;
  float value = 0.0f;
};

struct GridLeaf {
  GridLeafSide width;
  GridLeafSide height;
};

// A laid-out leaf, relative to the root's top-left corner.
struct GridLeafBox {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const GridLeafBox&, const GridLeafBox&) = default;
};

// One box per leaf, in the leaves' order.
std::vector<GridLeafBox> compute_grid_layout(const GridRootStyle& root, std::span<const GridLeaf> leaves);

}  // namespace quillmere::plugins::layout
