#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "geometry/connector_route.hpp"
#include "quillmere/core/spatial/cubic_bezier.hpp"
#include "quillmere/core/spatial/rect_contains.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Vec2;

constexpr int cubic_sample_steps = 48;
// A segment is sampled at least this often (world units between samples).
constexpr float segment_sample_spacing = 4.0f;
constexpr float max_segment_samples = 1048576.0f;

bool in_any_obstacle(Vec2 point, ConnectorObstacles obstacles) {
  return std::ranges::any_of(
      obstacles, [&](const RouteObstacle& obstacle) { return core::rect_contains_point(obstacle.box, point.x, point.y); });
}

// The box around a set of points, grown by a hair so that a sample that rounding puts a fraction of a unit
// outside the exact hull still meets the obstacles it would touch.
struct SampleBox {
  core::Rect rect{INFINITY, INFINITY, -INFINITY, -INFINITY};

  void add(Vec2 p) {
    rect.min_x = std::fmin(rect.min_x, p.x);
    rect.min_y = std::fmin(rect.min_y, p.y);
    rect.max_x = std::fmax(rect.max_x, p.x);
    rect.max_y = std::fmax(rect.max_y, p.y);
  }
  core::Rect padded() const {
    const float scale = std::fmax(std::fmax(std::fabs(rect.min_x), std::fabs(rect.max_x)),
                                  std::fmax(std::fabs(rect.min_y), std::fabs(rect.max_y)));
    const float pad = 1e-3f + scale * 1e-5f;
    return {rect.min_x - pad, rect.min_y - pad, rect.max_x + pad, rect.max_y + pad};
  }
};

// Whether one of the samples lies in an obstacle. Every sample lies in `region`, so an obstacle that does not
// meet it cannot hold one; the others are tested sample by sample. The answer is the plain test's.
bool samples_hit(std::span<const Vec2> samples, const core::Rect& region, ConnectorObstacles obstacles) {
  for (const RouteObstacle& obstacle : obstacles) {
    if (!core::rects_intersect(obstacle.box, region)) continue;
    for (const Vec2 p : samples) {
      if (core::rect_contains_point(obstacle.box, p.x, p.y)) return true;
    }
  }
  return false;
}

// A sample of a segment: its point as the sampling computes it, in 32-bit floats.
Vec2 segment_sample(Vec2 a, Vec2 d, std::size_t k, std::size_t n) {
  return a + d * (static_cast<float>(k) / static_cast<float>(n));
}

// The samples that may lie in the box: those whose exact position falls in the box grown by more than the
// rounding of a sample's position, found by clipping the segment to it. Each is still tested as computed, so
// the answer is the one of testing every sample, but a long segment costs a few tests per box, not one per
// sample.
bool segment_samples_hit_box(Vec2 a, Vec2 d, std::size_t n, const core::Rect& box) {
  const double scale = std::fmax(std::fmax(std::fabs(a.x), std::fabs(a.y)),
                                 std::fmax(std::fabs(a.x + d.x), std::fabs(a.y + d.y)));
  const double pad = scale * 1e-6 + 1e-6;
  double t0 = 0.0;
  double t1 = 1.0;
  const auto clip = [&](double origin, double delta, double lo, double hi) {
    if (delta == 0.0) {
      if (origin < lo - pad || origin > hi + pad) t1 = -1.0;
      return;
    }
    double ta = (lo - pad - origin) / delta;
    double tb = (hi + pad - origin) / delta;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::fmax(t0, ta);
    t1 = std::fmin(t1, tb);
  };
  clip(a.x, d.x, box.min_x, box.max_x);
  clip(a.y, d.y, box.min_y, box.max_y);
  if (!(t1 >= t0)) return false;
  const double count = static_cast<double>(n);
  const auto first = static_cast<std::size_t>(std::fmax(std::floor(t0 * count), 0.0));
  const auto last = static_cast<std::size_t>(std::fmin(std::ceil(t1 * count), count));
  for (std::size_t k = first; k <= last; ++k) {
    const Vec2 p = segment_sample(a, d, k, n);
    if (core::rect_contains_point(box, p.x, p.y)) return true;
  }
  return false;
}

bool segment_hits_obstacles(Vec2 a, Vec2 b, ConnectorObstacles obstacles) {
  // A coordinate that is not finite makes every sample not a number, which no box holds.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
  const Vec2 d = b - a;
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  // Beyond this many samples k / n is no longer exact in a float; only a segment millions of units long
  // (a node placed absurdly far away) gets there, and it is sampled more sparsely.
  const float steps = std::fmin(std::fmax(std::ceil(length / segment_sample_spacing), 1.0f), max_segment_samples);
  const auto n = static_cast<std::size_t>(std::isfinite(steps) ? steps : max_segment_samples);
  SampleBox box;
  box.add(a);
  box.add(b);
  const core::Rect region = box.padded();
  return std::ranges::any_of(obstacles, [&](const RouteObstacle& obstacle) {
    return core::rects_intersect(obstacle.box, region) && segment_samples_hit_box(a, d, n, obstacle.box);
  });
}

}  // namespace

bool anchor_blocked(Vec2 point, RouteSide side, ConnectorObstacles obstacles) {
  return in_any_obstacle(point, obstacles) ||
         in_any_obstacle(point + route_side_step(side) * connector_clearance, obstacles);
}

bool cubic_hits_obstacles(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, ConnectorObstacles obstacles) {
  if (obstacles.empty()) return false;
  // The curve lies inside the box of its control points.
  SampleBox hull;
  for (const Vec2 p : {p0, p1, p2, p3}) hull.add(p);
  const core::Rect region = hull.padded();
  if (std::ranges::none_of(obstacles, [&](const RouteObstacle& o) { return core::rects_intersect(o.box, region); })) {
    return false;
  }
  std::array<Vec2, cubic_sample_steps + 1> samples;
  for (int i = 0; i <= cubic_sample_steps; ++i) {
    samples[static_cast<std::size_t>(i)] =
        core::cubic_bezier_point(p0, p1, p2, p3, static_cast<float>(i) / static_cast<float>(cubic_sample_steps));
  }
  return samples_hit(samples, region, obstacles);
}

bool polyline_hits_obstacles(std::span<const Vec2> points, ConnectorObstacles obstacles) {
  if (obstacles.empty()) return false;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (segment_hits_obstacles(points[i], points[i + 1], obstacles)) return true;
  }
  return false;
}

bool rounded_path_hits_obstacles(std::span<const Vec2> points, std::span<const core::PolylineHandle> handles,
                                 ConnectorObstacles obstacles) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[i + 1];
    Vec2 c1 = a;
    Vec2 c2 = b;
    if (i < handles.size() && handles[i].out) c1 = a + *handles[i].out;
    if (i + 1 < handles.size() && handles[i + 1].in) c2 = b + *handles[i + 1].in;
    if (cubic_hits_obstacles(a, c1, c2, b, obstacles)) return true;
  }
  return false;
}

}  // namespace quillmere::plugins::mindmap_node
