#pragma once

// What a page shows for its text when it is only a few pixels tall: grey bars over the blocks of its
// glyphs. Glyph boxes are cut into lines, lines into runs of words, and runs stacked close together into
// blocks; every block is one bar. H, the median glyph height, sets every distance.

#include <span>
#include <vector>

#include "document/model.hpp"
#include "render/vector_geometry.hpp"

namespace quillmere::plugins::pdf {

// A rectangle in page units: min x, min y, max x, max y.
struct SkeletonBox {
  float min_x = 0;
  float min_y = 0;
  float max_x = 0;
  float max_y = 0;

  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  friend bool operator==(const SkeletonBox&, const SkeletonBox&) = default;
};

// The page-unit box of every glyph use with a positive width and height: the unit square through the
// use's transform after its glyph's quad affine (the identity for an index past the outlines).
std::vector<SkeletonBox> glyph_use_boxes(std::span<const GlyphUse> uses, std::span<const Affine2x3> quad_affines);

// The bars of those boxes; none without boxes.
std::vector<SkeletonBox> skeleton_bars(std::vector<SkeletonBox> boxes);
inline std::vector<SkeletonBox> skeleton_bars(std::span<const GlyphUse> uses, std::span<const Affine2x3> quad_affines) {
  return skeleton_bars(glyph_use_boxes(uses, quad_affines));
}

}  // namespace quillmere::plugins::pdf
