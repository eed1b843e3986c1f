#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// A shape's stroke is a connector polyline on the shape entity itself, in the shape's local frame (origin
// at its centre, y downwards). These functions derive that path from the Geometry, inset so that the stroke
// stays inside the shape's box.
namespace quillmere::plugins::shape {

// A path with optional cubic Bezier handles. Closed paths repeat their first point (and its handles) at the
// end. No points: the geometry has no outline, and callers leave an existing one alone.
struct ShapeOutline {
  std::vector<core::Vec2> points;
  // None, or one entry per point.
  std::optional<std::vector<core::PolylineHandle>> handles;
  core::LineJoint joint = core::LineJoint::Sharp;

  bool empty() const { return points.empty(); }
  friend bool operator==(const ShapeOutline&, const ShapeOutline&) = default;
};

// The per-axis inset of a patterned stroke on a scaled shape: for dashed and dotted, half the thickness
// divided by each scale's magnitude (at least 0.001), so that the drawn stroke keeps to the box after the
// scale; (0, 0) for every other pattern (a solid stroke is inset by shape_outline itself, a wavy one not at
// all).
core::Vec2 stroke_half_inset(std::uint32_t pattern, float thickness, float scale_x, float scale_y);
inline core::Vec2 outline_inset(std::uint32_t pattern, float thickness, float scale_x, float scale_y) {
  return stroke_half_inset(pattern, thickness, scale_x, scale_y);
}

// The outline of a stroke of this thickness and pattern: a solid stroke inset by half its thickness on both
// axes, any other by stroke_half_inset.
ShapeOutline shape_outline(const core::Geometry& geometry, float thickness, std::uint32_t pattern, float scale_x,
                           float scale_y);

// The outline of the geometry's kind, inset by (inset_x, inset_y). Polygon kinds are offset inwards by the
// larger of the two.
ShapeOutline shape_outline_points(const core::Geometry& geometry, float inset_x, float inset_y);

// The cloud of half width a and half height b around the origin: six circular lobes, as cubic arcs, closed,
// with a handle pair on every point and rounded joints.
ShapeOutline cloud_outline_path(float half_width, float half_height);

// The vertical radius of a database shape's lid for its half width and half height.
float db_lid_radius(float half_width, float half_height);

}  // namespace quillmere::plugins::shape
