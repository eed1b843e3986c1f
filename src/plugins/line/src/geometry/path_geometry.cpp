/*
 * Measures and samples connector paths, whether one straight or curved line or a polyline, and
 * tests them against rectangles. Curves are approximated in fixed steps: a table of 32 chords
 * turns a share of the length into a curve parameter, while coarser walks serve segment lengths,
 * nearest points and rectangle tests. For a polyline, PathHandles gives the cubic of each curved
 * segment, and a segment without one is treated as straight. The path's rectangle test first maps
 * its points through the connector's own Transform; the point, tangent and nearest-position
 * functions stay in the geometry's coordinates. No state is kept between calls.
 */
#include "quillmere/plugins/line/geometry/path_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "geometry/path_handles.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line {

namespace {

using line_element::Cubic;

// Chords of a curve's arc-length table, of a curved polyline segment's length, and of the rectangle walks.
constexpr int arc_table_chords = 32;
constexpr int segment_length_chords = 16;
constexpr int line_crossing_chords = 24;
constexpr int segment_crossing_chords = 16;
constexpr int nearest_sample_steps = 16;
// Guards the divisions below against lengths near zero. segment_projection_t compares it with a
// squared length, so there it means a segment shorter than 0.01.
constexpr float no_length = 0.0001f;

using ArcTable = std::array<float, arc_table_chords + 1>;

float path_squared_distance(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return dx * dx + dy * dy;
}

float path_distance(Vec2 a, Vec2 b) { return std::sqrt(path_squared_distance(a, b)); }

// The connector element's cubic point, in the same operations and order so that every sample equals it,
// written out here because the walks below take hundreds of samples per call.
inline Vec2 cubic_at(const Cubic& cubic, float t) {
  const float u = 1.0f - t;
  const float w0 = u * u * u;
  const float w1 = 3.0f * u * u * t;
  const float w2 = 3.0f * u * t * t;
  const float w3 = t * t * t;
  return {w0 * cubic.p0.x + w1 * cubic.c1.x + w2 * cubic.c2.x + w3 * cubic.p3.x,
          w0 * cubic.p0.y + w1 * cubic.c1.y + w2 * cubic.c2.y + w3 * cubic.p3.y};
}

// k / chords for k = 0..chords, divided once at compile time.
template <int chords>
constexpr std::array<float, chords + 1> chord_parameters() {
  std::array<float, chords + 1> parameters{};
  for (int k = 0; k <= chords; ++k) parameters[k] = static_cast<float>(k) / static_cast<float>(chords);
  return parameters;
}

float clamp_unit(float t) { return std::clamp(t, 0.0f, 1.0f); }

// The vector scaled to length 1 when its reciprocal length is a positive finite number, else (0, 0).
Vec2 normalized_or_zero(Vec2 v) {
  // A zero vector gives an infinite reciprocal and an overflowing length gives 0, so testing the
  // reciprocal catches both, and NaN as well, before anything is multiplied.
  const float inverse = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
  if (!(inverse > 0.0f) || !std::isfinite(inverse)) return {0.0f, 0.0f};
  return {v.x * inverse, v.y * inverse};
}

// Entry k: the summed chords from the curve's start to its sample at k/32. The samples and the chord
// lengths are taken in whole passes, which the compiler runs several at a time; each value is the one a
// sample-by-sample walk computes.
ArcTable arc_length_table(const Cubic& cubic) {
  static constexpr auto parameters = chord_parameters<arc_table_chords>();
  std::array<float, arc_table_chords + 1> xs;
  std::array<float, arc_table_chords + 1> ys;
  xs[0] = cubic.p0.x;
  ys[0] = cubic.p0.y;
  for (int k = 1; k <= arc_table_chords; ++k) {
    const Vec2 sample = cubic_at(cubic, parameters[k]);
    xs[k] = sample.x;
    ys[k] = sample.y;
  }
  std::array<float, arc_table_chords> chords;
  for (int k = 0; k < arc_table_chords; ++k) {
    const float dx = xs[k + 1] - xs[k];
    const float dy = ys[k + 1] - ys[k];
    chords[k] = std::sqrt(dx * dx + dy * dy);
  }
  ArcTable table{};
  // table[0] stays 0 from the initialisation, and no chord is negative, so the entries never
  // decrease. The searches for the first entry that reaches a target rely on that order.
  for (int k = 0; k < arc_table_chords; ++k) table[k + 1] = table[k] + chords[k];
  return table;
}

// The curve parameter at `target` along the table: the first chord k whose far end reaches the target, and
// the share of that chord; none when the target lies beyond the last entry.
std::optional<float> table_parameter(const ArcTable& table, float target) {
  for (int k = 0; k < arc_table_chords; ++k) {
    if (target > table[k + 1]) continue;
    const float chord = table[k + 1] - table[k];
    // Repeated samples make a chord of length 0; share 0 then picks its near end instead of
    // dividing by zero. Otherwise, with table[3] = 10, table[4] = 14 and target 11, the share is
    // 0.25 and the parameter 3.25 / 32, about 0.102.
    const float share = std::fabs(chord) < no_length ? 0.0f : (target - table[k]) / chord;
    return (static_cast<float>(k) + share) / arc_table_chords;
  }
  return std::nullopt;
}

float curved_segment_length(const Cubic& cubic) {
  float length = 0.0f;
  Vec2 previous = cubic.p0;
  for (int k = 1; k <= segment_length_chords; ++k) {
    const Vec2 sample = cubic_at(cubic, static_cast<float>(k) / segment_length_chords);
    length += path_distance(previous, sample);
    previous = sample;
  }
  return length;
}

// Needs index + 1 to be a valid point. polyline_point_at calls this in both of its passes, so the
// total and the running sum are built from the same values.
float polyline_segment_length(std::span<const Vec2> points, const PathHandles& handles, std::size_t index) {
  if (const auto cubic = handles.segment(points, index)) return curved_segment_length(*cubic);
  return path_distance(points[index], points[index + 1]);
}

// The point at share b (0 < b < 1) of a curved segment's length, found on its own 32-chord table.
Vec2 curved_segment_point(const Cubic& cubic, float b) {
  const ArcTable table = arc_length_table(cubic);
  // The share is applied to this table's own total, not to the length from curved_segment_length:
  // that one uses 16 chords and can differ slightly from the 32-chord sum, so a length carried
  // over would land elsewhere on the curve.
  const float target = b * table[arc_table_chords];
  for (int k = 1; k <= arc_table_chords; ++k) {
    if (target > table[k]) continue;
    const float chord = table[k] - table[k - 1];
    const float share = chord <= no_length ? 0.0f : (target - table[k - 1]) / chord;
    return cubic_at(cubic, static_cast<float>(k - 1) / arc_table_chords + share / arc_table_chords);
  }
  return cubic.p3;
}

// The sample k/16 of the curve nearest to q; the first of equally near samples wins.
float nearest_curve_sample(const Cubic& cubic, Vec2 q) {
  float best_u = 0.0f;
  float best = std::numeric_limits<float>::infinity();
  for (int k = 0; k <= nearest_sample_steps; ++k) {
    const float u = static_cast<float>(k) / nearest_sample_steps;
    const float squared = path_squared_distance(cubic_at(cubic, u), q);
    if (squared < best) {
      best = squared;
      best_u = u;
    }
  }
  return best_u;
}

// transform_point_about_pivot with the rotation's sine and cosine taken once for a whole path.
class PivotMapping {
 public:
  // Scales about the origin and rotates about the scaled pivot, then adds the position. With pivot
  // (10, 0), scale (2, 2), a quarter turn and position (0, 0), the point (11, 0) has the offset
  // (2, 0), which turns into (0, 2) and lands on (20, 2). With scale (1, 1) and rotation 0 only
  // the position is added.
  PivotMapping(const core::Transform& transform, Vec2 pivot)
      : cos_(std::cos(transform.rotation)),
        sin_(std::sin(transform.rotation)),
        scale_(transform.scale),
        pivot_(pivot),
        scaled_pivot_{pivot.x * transform.scale.x, pivot.y * transform.scale.y},
        position_(transform.position) {}

  Vec2 operator()(Vec2 p) const {
    const float dx = (p.x - pivot_.x) * scale_.x;
    const float dy = (p.y - pivot_.y) * scale_.y;
    return {(cos_ * dx - sin_ * dy) + scaled_pivot_.x + position_.x,
            (sin_ * dx + cos_ * dy) + scaled_pivot_.y + position_.y};
  }

 private:
  float cos_;
  float sin_;
  Vec2 scale_;
  Vec2 pivot_;
  Vec2 scaled_pivot_;
  Vec2 position_;
};

// Walks the curve's chords (u = k/chords) in world units; true at the first that meets the rectangle.
template <int chords>
bool curve_chords_meet(const Cubic& cubic, const PivotMapping& to_world, const core::Rect& rect) {
  // Each mapped sample is kept as the next chord's start, so every point is transformed once. The
  // test sees the chords, not the exact curve between them.
  static constexpr auto parameters = chord_parameters<chords>();
  Vec2 previous = to_world(cubic.p0);
  for (int k = 1; k <= chords; ++k) {
    const Vec2 next = to_world(cubic_at(cubic, parameters[k]));
    if (segment_meets_rect(previous, next, rect)) return true;
    previous = next;
  }
  return false;
}

}  // namespace

Vec2 line_point_at(const core::LineGeometry& line, float t) {
  const auto cubic = line_element::line_cubic(line);
  // A straight line needs no table, because equal steps of t are equal steps of length. t is not
  // clamped here, so a value outside 0..1 gives a point beyond the ends; the curved branch clamps.
  if (!cubic) return line.start + (line.end - line.start) * t;
  const ArcTable table = arc_length_table(*cubic);
  const float length = table[arc_table_chords];
  // A curve whose samples all but coincide has no usable share of length, so its start stands for
  // the whole path.
  if (length < no_length) return line.start;
  const auto u = table_parameter(table, clamp_unit(t) * length);
  if (!u) return line.end;
  return cubic_at(*cubic, *u);
}

Vec2 line_tangent_at(const core::LineGeometry& line, float t) {
  const auto cubic = line_element::line_cubic(line);
  if (!cubic) return normalized_or_zero(line.end - line.start);
  const ArcTable table = arc_length_table(*cubic);
  const float length = table[arc_table_chords];
  // Without a measurable length the curve's own direction is unreliable, so the direction from
  // start to end is taken; that is (0, 0) when both ends coincide.
  if (length < no_length) return normalized_or_zero(line.end - line.start);
  const float u = table_parameter(table, clamp_unit(t) * length).value_or(1.0f);
  // A control point lying on its end makes the derivative zero at that end, and the result is then
  // (0, 0) rather than a unit vector.
  return normalized_or_zero(cubic_bezier_derivative(u, cubic->p0, cubic->c1, cubic->c2, cubic->p3));
}

Vec2 polyline_point_at(const core::PolylineGeometry& polyline, float t) {
  const std::span<const Vec2> points = polyline.points;
  if (points.empty()) return {0.0f, 0.0f};
  if (points.size() == 1) return points[0];
  const PathHandles handles(polyline);
  const std::size_t segments = points.size() - 1;
  float total = 0.0f;
  // First pass: the whole length is needed before t can be turned into a distance along the path.
  for (std::size_t j = 0; j < segments; ++j) total += polyline_segment_length(points, handles, j);
  if (total < no_length) return points[0];

  const float target = clamp_unit(t) * total;
  float start = 0.0f;
  std::size_t j = 0;
  float length = 0.0f;
  for (;; ++j) {
    length = polyline_segment_length(points, handles, j);
    // Second pass: stops at the segment containing the target. The last segment is accepted
    // unconditionally, so rounding cannot push j past the points. With lengths 30 and 10 and t =
    // 0.8, the target is 32, the loop stops at j = 1 with start 30, and b becomes 0.2.
    if (target <= start + length || j + 1 == segments) break;
    start += length;
  }
  const float b = length <= no_length ? 0.0f : (target - start) / length;
  const auto cubic = handles.segment(points, j);
  if (!cubic) return points[j] + (points[j + 1] - points[j]) * b;
  // The ends are returned exactly, which also keeps b strictly between 0 and 1 for
  // curved_segment_point.
  if (b <= 0.0f) return points[j];
  if (b >= 1.0f) return points[j + 1];
  return curved_segment_point(*cubic, b);
}

Vec2 polyline_tangent_at(const core::PolylineGeometry& polyline, float t) {
  const std::span<const Vec2> points = polyline.points;
  if (points.size() < 2) return {1.0f, 0.0f};
  const float x = clamp_unit(t) * static_cast<float>(points.size() - 1);
  const auto last_segment = static_cast<float>(points.size() - 2);
  // At t = 1, x equals the number of segments, one past the last index. The clamp holds j on the
  // last segment and leaves u = 1: four points give x = 3, j = 2, u = 1.
  const float j_float = std::clamp(std::floor(x), 0.0f, last_segment);
  const auto j = static_cast<std::size_t>(j_float);
  const float u = x - j_float;
  const PathHandles handles(polyline);
  if (const auto cubic = handles.segment(points, j)) {
    return normalized_or_zero(cubic_bezier_derivative(u, cubic->p0, cubic->c1, cubic->c2, cubic->p3));
  }
  return normalized_or_zero(points[j + 1] - points[j]);
}

float polyline_nearest_position_t(const core::PolylineGeometry& polyline, Vec2 p) {
  const std::span<const Vec2> points = polyline.points;
  // With no segment, or a total length near zero, there is no position to measure and the middle,
  // 0.5, is returned.
  if (points.size() <= 1) return 0.5f;
  float total = 0.0f;
  for (std::size_t j = 0; j + 1 < points.size(); ++j) total += path_distance(points[j], points[j + 1]);
  if (total < no_length) return 0.5f;

  const PathHandles handles(polyline);
  float best = std::numeric_limits<float>::max();
  float best_position = 0.0f;
  float before = 0.0f;
  for (std::size_t j = 0; j + 1 < points.size(); ++j) {
    // Each segment counts by the straight distance between its points, as in the total above, so
    // the result stays within 0..1 apart from rounding. With straight segments of 30 and 10 and
    // the nearest point halfway along the second, it is (30 + 0.5 * 10) / 40 = 0.875.
    const float weight = path_distance(points[j], points[j + 1]);
    Vec2 candidate;
    float u = 0.0f;
    if (const auto cubic = handles.segment(points, j)) {
      u = nearest_curve_sample(*cubic, p);
      candidate = cubic_at(*cubic, u);
    } else {
      u = segment_projection_t(points[j], points[j + 1], p);
      candidate = points[j] + (points[j + 1] - points[j]) * u;
    }
    const float squared = path_squared_distance(candidate, p);
    // The strict comparison lets the earlier segment win a tie, for instance at a corner that two
    // segments share.
    if (squared < best) {
      best = squared;
      best_position = before + u * weight;
    }
    before += weight;
  }
  return best_position / total;
}

float segment_projection_t(Vec2 a, Vec2 b, Vec2 p) {
  const Vec2 d = b - a;
  const float squared = d.x * d.x + d.y * d.y;
  // A segment this short has no direction to project on, so its middle is reported.
  if (squared < no_length) return 0.5f;
  // The dot product over the squared length is the share along the segment: from (0, 0) to (10,
  // 0), the point (4, 7) gives 40 / 100 = 0.4. Points before a or past b are clamped to 0 or 1.
  return clamp_unit(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / squared);
}

// Weights the three edges of the control polygon; at u = 0 only 3 * (c1 - p0) remains, at u = 1
// only 3 * (p3 - c2). The result is not normalised.
Vec2 cubic_bezier_derivative(float u, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const float v = 1.0f - u;
  const float w0 = 3.0f * v * v;
  const float w1 = 6.0f * v * u;
  const float w2 = 3.0f * u * u;
  return {w0 * (c1.x - p0.x) + w1 * (c2.x - c1.x) + w2 * (p3.x - c2.x),
          w0 * (c1.y - p0.y) + w1 * (c2.y - c1.y) + w2 * (p3.y - c2.y)};
}

// Builds the sine and cosine anew for each call; code mapping a whole path should keep one
// PivotMapping instead.
Vec2 transform_point_about_pivot(Vec2 p, const core::Transform& transform, Vec2 pivot) {
  return PivotMapping(transform, pivot)(p);
}

core::Rect rotated_rect_bounds(Vec2 center, float half_width, float half_height, float angle) {
  const float c = std::fabs(std::cos(angle));
  const float s = std::fabs(std::sin(angle));
  // Absolute values give the farthest corner on each axis for any angle and for negative half
  // sizes. Half sizes 20 and 10 at a quarter turn give ex = 10 and ey = 20.
  const float ex = c * std::fabs(half_width) + s * std::fabs(half_height);
  const float ey = s * std::fabs(half_width) + c * std::fabs(half_height);
  return {center.x - ex, center.y - ey, center.x + ex, center.y + ey};
}

bool segment_meets_rect(Vec2 a, Vec2 b, const core::Rect& rect) {
  const auto inside = [&](Vec2 p) {
    return p.x >= rect.min_x && p.x <= rect.max_x && p.y >= rect.min_y && p.y <= rect.max_y;
  };
  // Borders count as inside, so touching the rectangle is a meeting. This also settles a segment
  // of length zero that lies in it.
  if (inside(a) || inside(b)) return true;
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  // A point a + r * (b - a) is on the inner side of a border when r * p <= q. Negative p means the
  // segment enters across that border as r grows, positive p that it leaves.
  const std::array<std::array<float, 2>, 4> borders{{
      {-dx, a.x - rect.min_x},
      {dx, rect.max_x - a.x},
      {-dy, a.y - rect.min_y},
      {dy, rect.max_y - a.y},
  }};
  float entry = 0.0f;
  float exit = 1.0f;
  for (const auto& [p, q] : borders) {
    // The segment runs parallel to this border, so q / p is unusable: it is either outside all
    // along (q < 0) or not limited by this border.
    if (std::fabs(p) < 0.000001f) {
      if (q < 0.0f) return false;
      continue;
    }
    // From (0, 5) to (10, 5) against x 4..6 and y 0..10, the left border raises entry to 0.4 and
    // the right one lowers exit to 0.6. The range is not empty, so they meet.
    const float r = q / p;
    if (p < 0.0f) {
      if (r > exit) return false;
      entry = std::max(entry, r);
    } else {
      if (r < entry) return false;
      exit = std::min(exit, r);
    }
  }
  return exit >= entry;
}

// The rectangle must be in the units the Transform maps to. Without a stored Transform or
// BoundingBox the default values serve, and a connector with neither geometry crosses nothing.
bool path_crosses_rect(const core::WorldContext& world, core::Entity connector, const core::Rect& rect) {
  core::Transform transform;
  if (const auto stored = world.get<core::Transform>(connector)) transform = *stored;
  Vec2 pivot;
  if (const auto box = world.get<core::BoundingBox>(connector)) {
    pivot = {(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2};
  }
  const PivotMapping to_world(transform, pivot);

  if (const auto line = world.get<core::LineGeometry>(connector)) {
    if (const auto cubic = line_element::line_cubic(*line)) {
      return curve_chords_meet<line_crossing_chords>(*cubic, to_world, rect);
    }
    // The mapping keeps straight lines straight, so testing the two mapped ends is exact and no
    // chords are needed.
    return segment_meets_rect(to_world(line->start), to_world(line->end), rect);
  }
  const auto polyline = world.get<core::PolylineGeometry>(connector);
  // Fewer than two points form no segment; returning here also keeps the loop from reading a
  // missing neighbour.
  if (!polyline || polyline->points.size() < 2) return false;
  const std::span<const Vec2> points = polyline->points;
  const PathHandles handles(*polyline);
  for (std::size_t j = 0; j + 1 < points.size(); ++j) {
    if (const auto cubic = handles.segment(points, j)) {
      if (curve_chords_meet<segment_crossing_chords>(*cubic, to_world, rect)) return true;
    } else if (segment_meets_rect(to_world(points[j]), to_world(points[j + 1]), rect)) {
      return true;
    }
  }
  return false;
}

}  // namespace quillmere::plugins::line
