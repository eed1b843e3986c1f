#pragma once

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

// Points and directions along a connector's path, for its label, its world system and its plug-in. A
// position t names a point by its share of the path's length, measured on chords at fixed sample counts
// (32 for a curve's arc-length table, 16 for the length of a curved polyline segment, 17 samples for the
// nearest point on one): the counts are part of the answers, so every caller finds the same point for the
// same t. Only a straight LineGeometry takes t as its plain parameter, unclamped, so that t beyond 0..1
// extends it. Points are in the connector's own frame, before its Transform. Nothing here fails:
// degenerate paths answer fixed values. All but path_crosses_rect are pure.
namespace quillmere::plugins::line {

using core::Vec2;

// A curve (both control points): the point at share t (clamped) of its arc length; straight: start +
// (end − start)·t.
Vec2 line_point_at(const core::LineGeometry& line, float t);
// The unit direction there; (0, 0) for a line without length.
Vec2 line_tangent_at(const core::LineGeometry& line, float t);

// (0, 0) without points, the first point for one point or a path without length.
Vec2 polyline_point_at(const core::PolylineGeometry& polyline, float t);
// Unlike polyline_point_at, t picks its segment by count (t·(n − 1)), not by length; (1, 0) below two points.
Vec2 polyline_tangent_at(const core::PolylineGeometry& polyline, float t);
// The position nearest to p, every segment weighted by its chord (a curved one too); 0.5 below two points or
// without length.
float polyline_nearest_position_t(const core::PolylineGeometry& polyline, Vec2 p);

// The parameter of p's projection on a–b, clamped to 0..1; 0.5 for a segment without length.
float segment_projection_t(Vec2 a, Vec2 b, Vec2 p);

Vec2 cubic_bezier_derivative(float u, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

// R(rotation)((p − pivot) ∘ scale) + pivot ∘ scale + position.
Vec2 transform_point_about_pivot(Vec2 p, const core::Transform& transform, Vec2 pivot);

// The axis-aligned box of a rectangle of the given half sizes turned by `angle` (radians) about `center`.
core::Rect rotated_rect_bounds(Vec2 center, float half_width, float half_height, float angle);

// Whether the segment a–b touches the rectangle, borders included.
bool segment_meets_rect(Vec2 a, Vec2 b, const core::Rect& rect);

// Whether the connector's path, in world units (its Transform about the centre of its BoundingBox), meets
// the world rectangle: a curved line as 24 chords, a curved polyline segment as 16. False without geometry.
bool path_crosses_rect(const core::WorldContext& world, core::Entity connector, const core::Rect& rect);

}  // namespace quillmere::plugins::line
