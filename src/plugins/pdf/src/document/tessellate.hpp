#pragma once

// Paths turned into triangles: the tessellator's path, fill tessellation (the GLU sweep over contours we
// flatten ourselves), our own stroker, areas under a fill rule, and the flat-colour mesh of one SVG path.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "document/affine.hpp"
#include "document/model.hpp"
#include "document/path.hpp"

namespace quillmere::plugins::pdf {

// One subpath of a tessellator path: its start and its drawing pieces (LineTo, QuadTo, CubicTo segments).
struct TessSubpath {
  Point2f start;
  std::vector<PathSegment> pieces;
  bool closed = false;
};

// Untransformed user coordinates; transforms apply to the tessellator's output.
struct TessPath {
  std::vector<TessSubpath> subpaths;
};

// A subpath is open from a move until the next move, a close or the end; drawing segments outside a
// subpath (after a close with no new move) are passed over.
TessPath segments_to_path(std::span<const PathSegment> segments);

enum class FillRule { EvenOdd, NonZero };

enum class TessError {
  OutOfRange,  // a non-finite coordinate, or one beyond ±1e7, which the sweep cannot be trusted with
  Failed,      // the tessellator gave up on the contours
};

struct FillGeometry {
  std::vector<Point2d> positions;
  std::vector<std::uint32_t> indices;  // complete triangles
};

// Curves flattened to within tolerance (user units), then swept: self-intersections are split.
std::expected<FillGeometry, TessError> fill_path(const TessPath& path, float tolerance, FillRule rule);

// Every stroke vertex knows its point on the centre line and its point on the outline.
struct StrokeVertex {
  Point2d centre;
  Point2d outline;
};

struct StrokeGeometry {
  std::vector<StrokeVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Butt caps and miter joins, with a bevel where the miter would reach further than miter_limit times the
// width (SVG's measure); curves flattened to within tolerance.
struct StrokeStyle {
  float width = 1;
  float miter_limit = 4;
  float tolerance = 0.4f;
};

std::expected<StrokeGeometry, TessError> stroke_path(const TessPath& path, const StrokeStyle& style);

// The area the path covers under the rule, from a fill at tolerance 0.1; 0 when the fill fails.
float path_area(const TessPath& path, FillRule rule);

// Alphas come already multiplied out; present is set by the caller whenever it asks for the part.
struct FillRequest {
  bool present = false;
  float r = 0;
  float g = 0;
  float b = 0;
  float alpha = 0;
};

struct StrokeRequest {
  bool present = false;
  float r = 0;
  float g = 0;
  float b = 0;
  float alpha = 0;
  float width = 0;  // user units, before the transform
};

// The triangles of a filled and/or stroked path, fill first: fills even-odd, or as one centre-line quad
// when the path is a rectangle under 2 units thick; strokes with butt caps and miter joins (limit 4).
// Nothing for a part fainter than 1/255, a stroke of width 0, or a path with a non-finite coordinate or one
// beyond ±1e7 before or after the transform.
std::vector<MeshVertex> tessellate_svg_path(std::string_view text, const Affine& transform, const FillRequest& fill,
                                            const StrokeRequest& stroke);
// The same triangles appended to a page's mesh, without a list of their own on the way.
void append_svg_path_mesh(std::string_view text, const Affine& transform, const FillRequest& fill,
                          const StrokeRequest& stroke, std::vector<MeshVertex>& mesh);

}  // namespace quillmere::plugins::pdf
