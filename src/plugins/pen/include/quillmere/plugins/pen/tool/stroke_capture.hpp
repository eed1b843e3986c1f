#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::pen {

// The capture pipeline of the pen and highlighter tools: pure functions of world-space points. The camera
// zoom enters only through the sample spacing and the simplification tolerance, so a stroke drawn zoomed
// in keeps finer detail. A zoom below 0.1, or not a number, counts as 0.1.

// Minimum distance between retained samples: clamp(2.5 / zoom, 0.4, 6) world units.
double stroke_sample_spacing(float zoom);
// Simplification tolerance: clamp(0.8 / zoom, 0.15, 2.5) world units.
double stroke_simplify_tolerance(float zoom);

// Appends the point unless the list already holds two samples or more and it lies closer than the spacing
// to the last one (the first two samples are kept even when they coincide). True when appended.
bool accept_stroke_sample(std::vector<core::Vec2>& samples, core::Vec2 point, float zoom);

// The pen's pipeline: five passes of pre-smoothing, simplification from five points on, then the corner
// pass and the end hook. Empty below two samples; two samples come back unchanged.
std::vector<core::Vec2> smooth_pen_points(std::span<const core::Vec2> points, float zoom);

// The highlighter's pipeline: no pre-smoothing; simplification (from five points on) only when `simplify`
// is set, then the corner pass and the end hook. Empty below two samples.
std::vector<core::Vec2> smooth_highlighter_points(std::span<const core::Vec2> points, float zoom, bool simplify);

// A radial-distance pass then Douglas–Peucker, both on squared distances in double precision; on equal
// distances the earliest point is retained. Two points or fewer pass through.
std::vector<core::Vec2> simplify_stroke_points(std::span<const core::Vec2> points, float zoom);

// Softens inner points whose neighbours run on nearly straight (u·v > 0.85) and keeps corners; points
// within 0.001 of a neighbour are never moved. The point count never changes.
std::vector<core::Vec2> smooth_corners(std::span<const core::Vec2> points);
// The same pass written into `out` (cleared first), so that callers can reuse its storage.
void smooth_corners_into(std::span<const core::Vec2> points, std::vector<core::Vec2>& out);

// Moves a short last segment that turns away by more than 60° onto the line of the one before it; changes
// at most the last point.
void straighten_end_hook(std::vector<core::Vec2>& points);

// Centripetal cubic handles, one per point, the first without "in" and the last without "out"; none for
// three points or fewer (the stroke is then a polyline).
std::optional<std::vector<core::StrokeHandle>> stroke_handles(std::span<const core::Vec2> points);

}  // namespace quillmere::plugins::pen
