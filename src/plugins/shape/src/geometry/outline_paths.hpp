#pragma once

#include <span>

#include "geometry/shape_outline.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// The path builders and small checks the outlines, the database rings and the shape system share.
namespace quillmere::plugins::shape {

// The cubic approximation of a quarter circle: handle length over radius.
inline constexpr float quarter_circle_kappa = 0.5522848f;

// max(v, 0), keeping a NaN (which then fails every "above 0" test).
inline float max0(float value) { return value < 0.0f ? 0.0f : value; }

// At least 1; NaN counts as below.
inline float at_least_one(float value) { return value >= 1.0f ? value : 1.0f; }

// An outline that draws a stroke: some thickness and some opacity.
inline bool stroke_visible(const core::PolylineGeometry& outline) {
  return outline.thickness > 0.0f && outline.color.a > 0.0f;
}

// The closed ellipse of radii a, b through (a, 0), (0, b), (-a, 0), (0, -b), with handles, rounded.
ShapeOutline ellipse_outline(float a, float b);

// The lower half of that ellipse, from (-a, 0) through (0, b) to (a, 0), with handles, rounded.
ShapeOutline half_ellipse_arc(float a, float b);

// The closed polygon (given without its closing point) offset by d, outwards for positive d, with its
// first point repeated at the end. Each vertex moves to where its two offset edges meet, pulled back to
// 4·|d| from the vertex at the sharpest corners. Fewer than 3 points, or |d| below 0.001, only closes it.
ShapeOutline inset_polygon(std::span<const core::Vec2> points, float d);

}  // namespace quillmere::plugins::shape
