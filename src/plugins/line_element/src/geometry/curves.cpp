/*
 * Turns a position from 0 to 1 on a line or polyline into a point, and a point back into its
 * nearest position. Positions are fractions of travelled length rather than Bezier parameters, so
 * cubics are measured as sums of short chords. line_cubic and segment_cubic decide whether a piece
 * is curved, and the other functions branch on their result. Nothing is cached: lengths and tables
 * are computed again on each call.
 */
#include "quillmere/plugins/line_element/geometry/curves.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <limits>

#include "geometry/vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::PolylineHandle;

constexpr float largest_float = std::numeric_limits<float>::max();
// Below this a length or a squared length counts as none.
constexpr float negligible_length = 0.0001f;
// line_point_at_position multiplies by 0.03125, which is 1/32, so that literal has to change
// together with this count.
constexpr int table_steps = 32;
constexpr int cubic_length_chords = 16;
constexpr int nearest_line_steps = 64;
constexpr int nearest_path_samples = 24;
// 1/6 as the f32 the auto-smoothed handles are defined with.
constexpr float one_sixth = 0.16666667f;

Vec2 point_on(const Cubic& cubic, float t) {
  return core::cubic_bezier_point(cubic.p0, cubic.c1, cubic.c2, cubic.p3, t);
}

// L[0] = 0 and L[i] the length of the first i of 32 chords.
using ArcTable = std::array<float, table_steps + 1>;

ArcTable arc_length_table(const Cubic& cubic) {
  ArcTable table{};
  Vec2 previous = cubic.p0;
  for (int i = 1; i <= table_steps; ++i) {
    const Vec2 point = point_on(cubic, static_cast<float>(i) / table_steps);
    table[i] = table[i - 1] + distance(point, previous);
    previous = point;
  }
  return table;
}

// Needs index + 1 < points.size(): segment_cubic checks the range itself, but the straight
// fallback indexes points directly.
float segment_length(std::span<const Vec2> points, std::span<const PolylineHandle> handles, std::size_t index) {
  if (const auto cubic = segment_cubic(points, handles, index)) {
    return cubic_length(cubic->p0, cubic->c1, cubic->c2, cubic->p3);
  }
  return distance(points[index + 1], points[index]);
}

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

}  // namespace

std::optional<Cubic> line_cubic(const core::LineGeometry& line) {
  if (!line.ctrl1 || !line.ctrl2) return std::nullopt;
  return Cubic{line.start, *line.ctrl1, *line.ctrl2, line.end};
}

// Handles are offsets from their own point: a point at (10, 0) with out (5, 5) gives a control at
// (15, 5). Unless both facing handles are set the segment is straight, and an empty or short
// handle span has the same effect.
std::optional<Cubic> segment_cubic(std::span<const Vec2> points, std::span<const PolylineHandle> handles,
                                   std::size_t index) {
  if (index + 1 >= handles.size() || index + 1 >= points.size()) return std::nullopt;
  const auto& out = handles[index].out;
  const auto& in = handles[index + 1].in;
  if (!out || !in) return std::nullopt;
  return Cubic{points[index], points[index] + *out, points[index + 1] + *in, points[index + 1]};
}

// Halves the curve by repeated midpoints. Entries 0 to 3 are the first half and 4 to 7 the second,
// each a complete cubic, so mid appears twice.
std::array<Vec2, 8> split_cubic_half(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const Vec2 m01 = (p0 + c1) * 0.5f;
  const Vec2 m12 = (c1 + c2) * 0.5f;
  const Vec2 m23 = (c2 + p3) * 0.5f;
  const Vec2 m012 = (m01 + m12) * 0.5f;
  const Vec2 m123 = (m12 + m23) * 0.5f;
  const Vec2 mid = (m012 + m123) * 0.5f;
  return {p0, m01, m012, mid, mid, m123, m23, p3};
}

float cubic_length(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  float total = 0.0f;
  Vec2 previous = p0;
  for (int k = 1; k <= cubic_length_chords; ++k) {
    const Vec2 point = core::cubic_bezier_point(p0, c1, c2, p3, static_cast<float>(k) / cubic_length_chords);
    total += distance(point, previous);
    previous = point;
  }
  return total;
}

// Finds the chord that contains the target length, then interpolates t inside it: with table[4] =
// 10, table[5] = 14 and target 11, f is 0.25 and t is 4.25 / 32.
Vec2 cubic_point_at_fraction(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float s) {
  if (s <= 0.0f) return p0;
  if (s >= 1.0f) return p3;
  const Cubic cubic{p0, c1, c2, p3};
  const ArcTable table = arc_length_table(cubic);
  const float target = s * table[table_steps];
  for (int i = 1; i <= table_steps; ++i) {
    if (!(target <= table[i])) continue;
    const float step = table[i] - table[i - 1];
    const float f = step > negligible_length ? (target - table[i - 1]) / step : 0.0f;
    return point_on(cubic, (static_cast<float>(i - 1) + f) / table_steps);
  }
  return p3;
}

// Without both controls t is applied linearly and not clamped, so 1.5 lands beyond the end; the
// curved branch clamps it.
Vec2 line_point_at_position(const core::LineGeometry& line, float t) {
  const auto cubic = line_cubic(line);
  if (!cubic) return line.start + (line.end - line.start) * t;
  const ArcTable table = arc_length_table(*cubic);
  if (table[table_steps] < negligible_length) return line.start;
  const float target = clamp01(t) * table[table_steps];
  for (int i = 0; i < table_steps; ++i) {
    if (!(target <= table[i + 1])) continue;
    const float step = table[i + 1] - table[i];
    const float f = std::abs(step) < negligible_length ? 0.0f : (target - table[i]) / step;
    return point_on(*cubic, (static_cast<float>(i) + f) * 0.03125f);
  }
  return line.end;
}

// Sums the segments for the total, then walks them again to find the one holding the target. With
// lengths 30 and 10 and t = 0.9 the target is 36, so segment 1 is chosen with before = 30 and f =
// 0.6.
Vec2 path_point_at_position(std::span<const Vec2> points, std::span<const PolylineHandle> handles, float t) {
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];
  const std::size_t segments = points.size() - 1;
  float total = 0.0f;
  for (std::size_t i = 0; i < segments; ++i) total += segment_length(points, handles, i);
  if (total < negligible_length) return points[0];

  const float target = clamp01(t) * total;
  std::size_t chosen = 0;
  float before = 0.0f;
  float chosen_length = 0.0f;
  for (std::size_t i = 0; i < segments; ++i) {
    chosen = i;
    chosen_length = segment_length(points, handles, i);
    // Float error can leave the target just past the last sum: the last segment then takes it.
    if (target <= before + chosen_length || i + 1 == segments) break;
    before += chosen_length;
  }

  // f is a fraction of this segment, so the 16-chord length used here need not match the 32-chord
  // table in cubic_point_at_fraction.
  const float f = chosen_length > negligible_length ? (target - before) / chosen_length : 0.0f;
  if (const auto cubic = segment_cubic(points, handles, chosen)) {
    return cubic_point_at_fraction(cubic->p0, cubic->c1, cubic->c2, cubic->p3, f);
  }
  return points[chosen] + (points[chosen + 1] - points[chosen]) * f;
}

Vec2 polyline_point_at_position(const core::PolylineGeometry& polyline, float t) {
  // This optional owns the handles that the span below points to, so it must outlive the call.
  const auto handles = polyline_handles(polyline);
  return path_point_at_position(polyline.points, handles ? std::span<const PolylineHandle>(*handles)
                                                         : std::span<const PolylineHandle>(), t);
}

// A straight line uses the clamped projection of p. A curve takes the closest of 65 samples, so
// its answer is only as fine as the sample spacing.
float nearest_position_t(const core::LineGeometry& line, Vec2 p) {
  const auto cubic = line_cubic(line);
  if (!cubic) {
    const Vec2 d = line.end - line.start;
    const float d_squared = length_squared(d);
    if (d_squared < negligible_length) return 0.5f;
    return clamp01(dot(p - line.start, d) / d_squared);
  }
  std::array<Vec2, nearest_line_steps + 1> samples;
  float best_squared = largest_float;
  int best = 0;
  for (int i = 0; i <= nearest_line_steps; ++i) {
    samples[i] = point_on(*cubic, static_cast<float>(i) / nearest_line_steps);
    const float squared = length_squared(samples[i] - p);
    if (squared < best_squared) {
      best_squared = squared;
      best = i;
    }
  }
  float total = 0.0f;
  float up_to_best = 0.0f;
  // The winning index becomes a travelled length, because equal steps of t do not cover equal
  // distances on a curve. best = 0 matches no i and leaves up_to_best at 0.
  for (int i = 1; i <= nearest_line_steps; ++i) {
    total += distance(samples[i], samples[i - 1]);
    if (i == best) up_to_best = total;
  }
  if (total < negligible_length) return 0.5f;
  return clamp01(up_to_best / total);
}

// passed is the length of the segments already walked and best_position is measured on the same
// scale, so their quotient is the position. The strict comparisons keep the earlier candidate on a
// tie.
float path_nearest_position(std::span<const Vec2> points, std::span<const PolylineHandle> handles, Vec2 p) {
  if (points.size() < 2) return 0.5f;
  float best_squared = largest_float;
  float best_position = 0.0f;
  float passed = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (const auto cubic = segment_cubic(points, handles, i)) {
      // The segment's start (k = 0) is the previous segment's end, already a candidate there.
      float along = 0.0f;
      Vec2 previous = points[i];
      for (int k = 1; k <= nearest_path_samples; ++k) {
        const Vec2 sample = point_on(*cubic, static_cast<float>(k) / nearest_path_samples);
        along += distance(sample, previous);
        previous = sample;
        const float squared = length_squared(sample - p);
        if (squared < best_squared) {
          best_squared = squared;
          best_position = passed + along;
        }
      }
      passed += along;
      continue;
    }
    const Vec2 v = points[i + 1] - points[i];
    const float v_squared = length_squared(v);
    const float u = v_squared < negligible_length ? 0.5f : clamp01(dot(p - points[i], v) / v_squared);
    const Vec2 candidate = points[i] + v * u;
    const float squared = length_squared(candidate - p);
    const float v_length = std::sqrt(v_squared);
    if (squared < best_squared) {
      best_squared = squared;
      best_position = passed + u * v_length;
    }
    passed += v_length;
  }
  if (passed < negligible_length) return 0.5f;
  return clamp01(best_position / passed);
}

// The handles at an inner point are plus and minus a sixth of the step between its neighbours,
// which keeps the curve smooth there. For (0, 0), (6, 0), (12, 6) the middle point gets in (-2,
// -1) and out (2, 1). At the ends the missing neighbour is replaced by the end point itself.
std::vector<PolylineHandle> auto_smooth_handles(std::span<const Vec2> points) {
  const std::size_t n = points.size();
  std::vector<PolylineHandle> handles(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec2 previous = i == 0 ? points[0] : points[i - 1];
    const Vec2 after = i + 2 >= n ? points[i + 1] : points[i + 2];
    const Vec2 c1 = points[i] + (points[i + 1] - previous) * one_sixth;
    const Vec2 c2 = points[i + 1] - (after - points[i]) * one_sixth;
    // Control point minus point, so the offsets carry that subtraction's rounding.
    handles[i].out = c1 - points[i];
    handles[i + 1].in = c2 - points[i + 1];
  }
  return handles;
}

// auto_smooth wins over stored handles, which are then ignored.
std::optional<std::vector<PolylineHandle>> polyline_handles(const core::PolylineGeometry& polyline) {
  if (polyline.auto_smooth) return auto_smooth_handles(polyline.points);
  return polyline.handles;
}

}  // namespace quillmere::plugins::line_element
