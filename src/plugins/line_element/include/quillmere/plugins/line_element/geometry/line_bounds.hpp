#pragma once

#include <array>
#include <cstddef>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// The BoundingBox of a connector, in its own frame: the path with the true extrema of its curves (not their
// control points), each arrow head's outline, the miter points of sharp joints, and a margin of half the
// thickness plus half a unit. Style, colour, fill and pattern spacing do not change it. Whoever writes a
// connector's geometry stores this box in the same step; nothing keeps it up to date by itself.
namespace quillmere::plugins::line_element {

// How far an arrow head reaches, for a connector of thickness w: w + 6 beyond its tip, its base 4w + 6
// behind the tip, the base corners 2.5w + 6 to either side of the axis. The same for every arrow style.
inline constexpr float arrow_reach_extra = 6.0f;
inline constexpr float arrow_base_per_width = 4.0f;
inline constexpr float arrow_half_base_per_width = 2.5f;
// A miter reaches at most this many half widths from its joint.
inline constexpr float miter_limit = 5.0f;

// The parameters 0 < t < 1 where the cubic with coordinates a0 (start), a1, a2 (controls), a3 (end) has a
// zero derivative on that axis; a double root appears twice.
struct DerivativeRoots {
  std::array<float, 2> values{};
  std::size_t count = 0;

  const float* begin() const { return values.data(); }
  const float* end() const { return values.data() + count; }
};
DerivativeRoots cubic_derivative_roots(float a0, float a1, float a2, float a3);

// The box of the curve itself: its ends widened by its points at the derivative roots of each axis.
core::Rect cubic_bezier_bounds(core::Vec2 p0, core::Vec2 c1, core::Vec2 c2, core::Vec2 p3);

// Widens the box by one arrow head at `tip`, `direction` pointing out of the connector; a direction
// shorter than about 0.03 adds nothing.
void add_arrow_head_bounds(core::Vec2 tip, core::Vec2 direction, float thickness, core::Rect& box);
// The same outline for a polyline's heads.
void add_polyline_arrow_bounds(core::Vec2 tip, core::Vec2 direction, float thickness, core::Rect& box);

// Widens the box by the outer miter point of the joint between previous–joint and joint–next, at most
// `limit` half widths away; nothing for a degenerate segment, an almost straight turn or a full reversal.
void add_miter_bounds(core::Vec2 previous, core::Vec2 joint, core::Vec2 next, float half_width, float limit,
                      core::Rect& box);

core::Rect line_bounds(const core::LineGeometry& line);

// (0, 0, 0, 0) for a polyline without points, without margin.
core::Rect polyline_bounds(const core::PolylineGeometry& polyline);

}  // namespace quillmere::plugins::line_element
