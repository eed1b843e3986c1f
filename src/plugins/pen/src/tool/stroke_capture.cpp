/*
 * Turns pointer positions into the points and curve handles of a stroke. accept_stroke_sample
 * thins the input as it arrives; smooth_pen_points and smooth_highlighter_points then turn the
 * kept samples into a line, both ending in corner smoothing followed by hook removal.
 * stroke_handles derives the curve offsets from the finished points. The functions share no state,
 * and zoom sets both the sample spacing and the simplifying tolerance.
 */
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::pen {

using core::Vec2;

namespace {

constexpr float min_zoom = 0.1f;
constexpr int pen_presmooth_passes = 5;
constexpr std::size_t simplify_from_count = 5;
// Squared distance under which a neighbour counts as the same place (0.001 world units).
constexpr float coincident_sq = 1e-6f;
// u·v above this is a soft turn (below about 31.8°); at or below it the point is a corner.
constexpr float soft_turn_cos = 0.85f;
constexpr float hook_length_ratio = 0.6f;
constexpr float hook_turn_cos = 0.5f;
constexpr float tiny_length = 1e-4f;

// The maximum taken in single precision: "not a number" fails the comparison and so counts as the floor.
float effective_zoom(float zoom) { return zoom >= min_zoom ? zoom : min_zoom; }

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 v) { return std::sqrt(dot(v, v)); }
// The divisor must not be zero; callers test the length first or put a floor under it.
Vec2 divided(Vec2 v, float s) { return {v.x / s, v.y / s}; }
Vec2 blend(Vec2 prev, Vec2 point, Vec2 next) { return prev * 0.25f + point * 0.5f + next * 0.25f; }

// Both end points stay where they are, so the stroke still starts and ends at its samples.
void presmooth(std::vector<Vec2>& points) {
  std::vector<Vec2> previous(points.size());
  for (int pass = 0; pass < pen_presmooth_passes; ++pass) {
    // Each pass reads the previous pass's values only, never its own writes.
    previous.assign(points.begin(), points.end());
    for (std::size_t i = 1; i + 1 < points.size(); ++i) points[i] = blend(previous[i - 1], previous[i], previous[i + 1]);
  }
}

void finish(std::vector<Vec2>& points) {
  // Checked here because simplifying may have left fewer points than the caller passed in.
  if (points.size() < 3) return;
  points = smooth_corners(points);
  straighten_end_hook(points);
}

}  // namespace

// Spacing in world units shrinks as the view zooms in: 2.5 at zoom 1, held at 0.4 for zoom 10 and
// at 6 for zoom 0.1.
double stroke_sample_spacing(float zoom) {
  return std::clamp(2.5 / static_cast<double>(effective_zoom(zoom)), 0.4, 6.0);
}

double stroke_simplify_tolerance(float zoom) {
  return std::clamp(0.8 / static_cast<double>(effective_zoom(zoom)), 0.15, 2.5);
}

bool accept_stroke_sample(std::vector<Vec2>& samples, Vec2 point, float zoom) {
  // The first two samples are taken at any distance, so even a tiny movement gives a line; from
  // the third on, a sample too close to the last kept one is refused.
  if (samples.size() >= 2) {
    const Vec2 last = samples.back();
    const double dx = static_cast<double>(point.x) - last.x;
    const double dy = static_cast<double>(point.y) - last.y;
    if (std::sqrt(dx * dx + dy * dy) < stroke_sample_spacing(zoom)) return false;
  }
  samples.push_back(point);
  return true;
}

std::vector<Vec2> smooth_pen_points(std::span<const Vec2> points, float zoom) {
  if (points.size() < 2) return {};
  std::vector<Vec2> result(points.begin(), points.end());
  if (result.size() == 2) return result;
  presmooth(result);
  if (result.size() >= simplify_from_count) result = simplify_stroke_points(result, zoom);
  finish(result);
  return result;
}

std::vector<Vec2> smooth_highlighter_points(std::span<const Vec2> points, float zoom, bool simplify) {
  if (points.size() < 2) return {};
  std::vector<Vec2> result = simplify && points.size() >= simplify_from_count
                                 ? simplify_stroke_points(points, zoom)
                                 : std::vector<Vec2>(points.begin(), points.end());
  finish(result);
  return result;
}

// The output must not be the list that points views, since it is cleared before the input is read.
// The end points are copied unchanged.
void smooth_corners_into(std::span<const Vec2> points, std::vector<Vec2>& out) {
  out.clear();
  if (points.size() < 3) {
    out.assign(points.begin(), points.end());
    return;
  }
  out.reserve(points.size());
  out.push_back(points.front());
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2 prev = points[i - 1];
    const Vec2 point = points[i];
    const Vec2 next = points[i + 1];
    const Vec2 in = point - prev;
    const Vec2 onward = next - point;
    const float in_sq = dot(in, in);
    const float onward_sq = dot(onward, onward);
    // A neighbour in the same place gives no direction, and dividing by its length could divide by
    // zero, so the point is kept.
    if (in_sq <= coincident_sq || onward_sq <= coincident_sq) {
      out.push_back(point);
      continue;
    }
    const Vec2 u = divided(in, std::sqrt(in_sq));
    const Vec2 v = divided(onward, std::sqrt(onward_sq));
    // Blending reads the input, not points already written. For (0,0), (10,2), (20,0) the cosine
    // is 96/104, about 0.92, so the middle becomes (10,1); a right angle has cosine 0 and keeps
    // its corner.
    out.push_back(dot(u, v) > soft_turn_cos ? blend(prev, point, next) : point);
  }
  out.push_back(points.back());
}

std::vector<Vec2> smooth_corners(std::span<const Vec2> points) {
  std::vector<Vec2> out;
  smooth_corners_into(points, out);
  return out;
}

// Flattens a short last segment that turns sharply, by 60° or more away from the one before. With
// (0,0), (10,0), (11,4) the last length is about 4.1, under 0.6 of 10, and the cosine about 0.24,
// so the end moves to (11,0). If the hook points backwards, the end lands on b and the last two
// points coincide.
void straighten_end_hook(std::vector<Vec2>& points) {
  const std::size_t n = points.size();
  if (n < 3) return;
  const Vec2 a = points[n - 3];
  const Vec2 b = points[n - 2];
  const Vec2 c = points[n - 1];
  const Vec2 d1 = b - a;
  const Vec2 d2 = c - b;
  const float before = length(d1);
  const float last = length(d2);
  if (before <= tiny_length || last <= tiny_length || last >= hook_length_ratio * before) return;
  const Vec2 direction = divided(d1, before);
  if (dot(divided(d2, last), direction) >= hook_turn_cos) return;
  // The projection onto the previous segment's line, never behind b and never longer than the hook was.
  const float along = std::min(last, std::max(0.0f, dot(d2, direction)));
  points[n - 1] = b + direction * along;
}

std::optional<std::vector<core::StrokeHandle>> stroke_handles(std::span<const Vec2> points) {
  const std::size_t n = points.size();
  if (n <= 3) return std::nullopt;
  std::vector<core::StrokeHandle> handles(n);
  // The floor keeps a knot at about 0.01 or more, so coincident points still give a usable
  // divisor.
  const auto knot = [](Vec2 from, Vec2 to) { return std::sqrt(std::max(length(to - from), 1e-4f)); };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec2 p0 = points[i];
    const Vec2 p1 = points[i + 1];
    // Past either end the neighbour is the reflection of the segment's far point.
    const Vec2 prev = i == 0 ? p0 * 2.0f - p1 : points[i - 1];
    const Vec2 next = i + 2 < n ? points[i + 2] : p1 * 2.0f - p0;
    const float t01 = knot(prev, p0);
    const float t12 = knot(p0, p1);
    const float t23 = knot(p1, next);
    // For points 9 apart on a straight line each knot is 3 and reach is 0.5; the slope 18/6 is 3,
    // which puts each control point 1.5 from its own point, a sixth of the segment.
    const float reach = t12 / 3.0f * 0.5f;
    // Formed as absolute control points, stored relative to their own point.
    const Vec2 out_control = p0 + divided(p1 - prev, std::max(t01 + t12, 0.01f)) * reach;
    const Vec2 in_control = p1 - divided(next - p0, std::max(t12 + t23, 0.01f)) * reach;
    // Each segment fills the out side of its first point and the in side of its second, so the
    // first point's in and the last point's out are not set here.
    handles[i].out = out_control - p0;
    handles[i + 1].in = in_control - p1;
  }
  return handles;
}

}  // namespace quillmere::plugins::pen
