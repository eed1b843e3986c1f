#pragma once

// Glyph outlines built from the path data of a page's glyph paths: quadratic curves that cover the same
// region under the even-odd and the non-zero rule, which the glyph pass needs (it counts windings).

#include <optional>
#include <string_view>
#include <vector>

#include "document/model.hpp"
#include "document/path.hpp"

namespace quillmere::plugins::pdf {

// The path's straight and curved pieces flattened into closed polygons: quadratics at t = 1/4 … 1, cubics
// at t = 1/8 … 1 from the current point; a close returns to the contour's start without starting a new one.
// Contours of fewer than 3 points are dropped.
std::vector<PolygonRing> flatten_for_simplify(const std::vector<PathSegment>& segments);

// The region the rings cover under the non-zero rule as non-overlapping contours, outer boundaries and holes
// oppositely oriented, each a list of straight pieces (start, end, end). Nothing when a coordinate is not a
// finite number within the range the integer grid can hold.
std::optional<GlyphOutline> simplify_to_outline(const std::vector<PolygonRing>& rings);

// The outline of one glyph path's data: its own curves when both fill rules give the same area, else its
// non-zero region simplified into straight pieces. Nothing when the data gives no segments or no curves.
std::optional<GlyphOutline> build_glyph_outline(std::string_view data);

}  // namespace quillmere::plugins::pdf
