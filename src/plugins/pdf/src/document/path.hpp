#pragma once

// Path data ("d" attributes) read into segments, and the geometry made of them that needs no tessellator:
// quadratic outlines (glyphs, bounding boxes), clip quadrilaterals and polygon rings.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "document/affine.hpp"
#include "document/model.hpp"

namespace quillmere::plugins::pdf {

enum class PathSegmentKind : std::uint32_t { MoveTo = 0, LineTo = 1, QuadTo = 2, CubicTo = 3, Close = 4 };

// Up to three points in absolute user units of the path, before any transform: MoveTo and LineTo the end
// point; QuadTo control, end; CubicTo first control, second control, end; Close none.
struct PathSegment {
  PathSegmentKind kind = PathSegmentKind::Close;
  std::array<float, 6> points{};

  Point2f point(std::size_t index) const { return {points[index * 2], points[index * 2 + 1]}; }
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// Never fails: malformed text ends the list at the fault, keeping what came before. Arcs become straight
// lines to their end points.
std::vector<PathSegment> parse_path_data(std::string_view text);

struct QuadOutline {
  std::vector<QuadCurve> curves;
  // min x, min y, max x, max y over every point of every curve, control points included; NaN coordinates
  // stay out (all (0, 0, 0, 0) when no coordinate is a number).
  std::array<float, 4> bounds{};
};

// Every subpath closed by a straight piece back to its start; nothing when no curve results.
std::optional<QuadOutline> path_outline(std::string_view text);

// Appends the straight piece (start, end, end).
void line_as_quad(Point2f start, Point2f end, std::vector<QuadCurve>& curves);

// Appends quadratics approximating the cubic, in order along it; call with depth 0. Splits in halves while
// the cubic bends too far from one quadratic, five levels at most: never more than 32 pieces.
void cubic_to_quadratics(Point2f p0, Point2f p1, Point2f p2, Point2f p3, std::vector<QuadCurve>& curves,
                         int depth);

// The first four distinct move/line points of a clip path, each mapped by the transform; nothing with fewer.
std::optional<ClipQuad> clip_quad_from_path(std::string_view text, const Affine& transform);

using PolygonRing = std::vector<Point2d>;

// Ends the ring being built: one of at least 3 points moves to the end of rings, a shorter one is dropped.
// Either way ring is empty afterwards.
void flush_ring(PolygonRing& ring, std::vector<PolygonRing>& rings);

}  // namespace quillmere::plugins::pdf
