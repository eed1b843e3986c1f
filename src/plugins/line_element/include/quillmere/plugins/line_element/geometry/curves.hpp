#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/cubic_bezier.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// The curve routines of connectors: cubic Bezier curves, positions along a line or a polyline (a fraction
// from 0 to 1 of its arc length from the start), nearest positions, distances and polyline handles. All in
// 32-bit floats, pure, never failing. Arc lengths are sums of chords at fixed sample counts, so a position
// names the same point wherever it is computed.
//
// A line is a curve exactly when it has both control points; a polyline segment i is curved exactly when
// handle entry i has an out offset and entry i + 1 an in offset. Handle lists are passed as spans: an absent
// list and an empty one shape no segment. The position routines follow the open path only; a closed
// polyline's closing segment counts in its bounds alone.
namespace quillmere::plugins::line_element {

using core::Vec2;

// The cubic from p0 to p3 with control points c1 and c2.
struct Cubic {
  Vec2 p0;
  Vec2 c1;
  Vec2 c2;
  Vec2 p3;

  friend constexpr bool operator==(const Cubic&, const Cubic&) = default;
};

// The cubic of a line that has both control points, else none: one control point bends nothing.
std::optional<Cubic> line_cubic(const core::LineGeometry& line);

// The cubic of polyline segment `index` (p[index] to p[index + 1]) when that segment is curved, else none.
std::optional<Cubic> segment_cubic(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles,
                                   std::size_t index);

// The two halves of the curve (de Casteljau at t = 0.5): the first half's four points, then the second's.
std::array<Vec2, 8> split_cubic_half(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

// The sum of 16 chords.
float cubic_length(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

// The point at fraction s of the curve's arc length, from a table of 32 chords; s ≤ 0 is p0, s ≥ 1 is p3.
Vec2 cubic_point_at_fraction(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float s);

// A curve's point at position t (clamped to 0..1); a straight line's start + (end − start)·t, unclamped, so
// a t beyond 0..1 extends the line.
Vec2 line_point_at_position(const core::LineGeometry& line, float t);

// (0, 0) without points, p[0] when there is one point or the path has no length.
Vec2 path_point_at_position(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles, float t);

// path_point_at_position over the polyline's points with its effective handles.
Vec2 polyline_point_at_position(const core::PolylineGeometry& polyline, float t);

// The position of the line's point nearest to p: a curve is sampled at 65 points; 0.5 for a line without
// length. The first of equally near samples wins.
float nearest_position_t(const core::LineGeometry& line, Vec2 p);

// The position along the path nearest to p: 24 samples per curved segment (not its start), the exact
// projection on straight ones; 0.5 for fewer than two points or no length. The first of equally near
// candidates wins.
float path_nearest_position(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles, Vec2 p);

// Handles that smooth the path through its points, from each point's neighbours (one sixth of the
// difference of the neighbours): one entry per point, the first's in and the last's out offset absent.
// Fewer than two points give as many empty entries.
std::vector<core::PolylineHandle> auto_smooth_handles(std::span<const Vec2> points);

// The handles the polyline is drawn with: auto-smoothed when its flag is set (any stored list ignored),
// else a copy of the stored list, none when it has none.
std::optional<std::vector<core::PolylineHandle>> polyline_handles(const core::PolylineGeometry& polyline);

}  // namespace quillmere::plugins::line_element
