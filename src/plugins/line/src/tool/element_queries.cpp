/*
 * Answers outline questions about shapes in their local frame and finds a plain orthogonal route
 * around boxes. Circles and ellipses are computed from their radii; other kinds offer a size and a
 * box test but no outline point, so a caller has to fall back on the box. route_orthogonal_default
 * builds a fixed set of candidate paths, drops those that segment_hits_obstacle finds blocked and
 * returns the shortest one left. Nothing is kept between calls.
 */
#include "tool/element_queries.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillmere::plugins::line::tool_queries {

using core::Vec2;
using line_element::BindingSide;

namespace {

bool is_round_kind(const core::Geometry& geometry) {
  return geometry.kind == core::Geometry::circle || geometry.kind == core::Geometry::ellipse;
}

// The radii of a circle or an ellipse, each at least 0.001.
Vec2 round_radii(const core::Geometry& geometry) {
  const float rx = geometry.values[0];
  const float ry = geometry.kind == core::Geometry::circle ? geometry.values[0] : geometry.values[1];
  // The lower limit keeps the divisions by a radius in the functions below from dividing by zero.
  return {std::max(std::abs(rx), 0.001f), std::max(std::abs(ry), 0.001f)};
}

// The side whose outward direction is nearest to the direction from the centre.
BindingSide side_of_direction(Vec2 d) {
  // Equal distances go to Top or Bottom, and a zero direction gives Top.
  if (std::abs(d.y) >= std::abs(d.x)) return d.y >= 0.0f ? BindingSide::Top : BindingSide::Bottom;
  return d.x >= 0.0f ? BindingSide::Right : BindingSide::Left;
}

bool path_clear(const std::vector<Vec2>& path, std::span<const core::Rect> obstacles) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    for (const core::Rect& obstacle : obstacles) {
      if (segment_hits_obstacle(path[i], path[i + 1], obstacle)) return false;
    }
  }
  return true;
}

// Skips a point equal to the last one. An unbound end has no stub, so its stub tip is the end
// itself and would otherwise add an empty segment.
void push_distinct(std::vector<Vec2>& path, Vec2 p) {
  if (!path.empty() && std::abs(path.back().x - p.x) < 1e-4f && std::abs(path.back().y - p.y) < 1e-4f) return;
  path.push_back(p);
}

}  // namespace

Vec2 side_direction(BindingSide side) {
  switch (side) {
    case BindingSide::Top: return {0.0f, 1.0f};
    case BindingSide::Right: return {1.0f, 0.0f};
    case BindingSide::Bottom: return {0.0f, -1.0f};
    case BindingSide::Left: return {-1.0f, 0.0f};
  }
  return {0.0f, 1.0f};
}

std::optional<std::vector<Vec2>> contour_polygon(const core::Geometry&) { return std::nullopt; }

// The ray starts at the mean of the vertices, which need not be the polygon's centre of area.
// Fewer than three points give none.
std::optional<Vec2> side_direction_hit(std::span<const Vec2> polygon, BindingSide side) {
  if (polygon.size() < 3) return std::nullopt;
  Vec2 centre;
  for (const Vec2& p : polygon) centre = centre + p;
  centre = centre * (1.0f / static_cast<float>(polygon.size()));
  const Vec2 d = side_direction(side);
  std::optional<float> nearest;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 a = polygon[i];
    const Vec2 b = polygon[(i + 1) % polygon.size()];
    const Vec2 e = b - a;
    const float denom = d.x * e.y - d.y * e.x;
    // An edge parallel to the ray has no single crossing, and dividing by its near-zero denom
    // would give a useless result.
    if (std::abs(denom) < 1e-9f) continue;
    const Vec2 w = a - centre;
    // ray is the distance from the centre, since d has length 1, and along is the share of the
    // edge. For a square of half size 10 and side Right, the edge from (10, -10) to (10, 10) gives
    // denom 20, ray 10 and along 0.5, so the hit is (10, 0).
    const float ray = (w.x * e.y - w.y * e.x) / denom;
    const float along = (w.x * d.y - w.y * d.x) / denom;
    if (ray > 0.0f && along >= 0.0f && along <= 1.0f && (!nearest || ray < *nearest)) nearest = ray;
  }
  if (!nearest) return std::nullopt;
  return centre + d * *nearest;
}

bool contour_contains_point(const core::Geometry& geometry, Vec2 local) {
  if (is_round_kind(geometry)) {
    const Vec2 r = round_radii(geometry);
    const float u = local.x / r.x;
    const float v = local.y / r.y;
    // A point exactly on the outline counts as inside, as it does in the box test below.
    return u * u + v * v <= 1.0f;
  }
  const Vec2 half = shape_size(geometry) * 0.5f;
  return std::abs(local.x) <= half.x && std::abs(local.y) <= half.y;
}

std::optional<ContourHit> contour_nearest_point(const core::Geometry& geometry, Vec2 local) {
  if (!is_round_kind(geometry)) return std::nullopt;
  const float length = std::hypot(local.x, local.y);
  if (length < 1e-6f) return std::nullopt;  // the centre is equally near every outline point
  const Vec2 r = round_radii(geometry);
  // The outline point on the ray through the local point: near enough to the nearest for connector ends.
  const float k = 1.0f / std::sqrt((local.x / r.x) * (local.x / r.x) + (local.y / r.y) * (local.y / r.y));
  // Scaling by k puts the point on the ellipse. Radii 40 and 20 with local (30, 20) give k = 0.8
  // and the hit (24, 16).
  const Vec2 hit = local * k;
  const BindingSide side = side_of_direction(local);
  const bool across_x = side == BindingSide::Top || side == BindingSide::Bottom;
  // t grows from left to right on Top and Bottom and from bottom to top on Left and Right. The hit
  // (24, 16) is on Right, so t = (16 + 20) / 40 = 0.9; contour_side_point turns that back into the
  // same point.
  const float t = across_x ? (hit.x + r.x) / (2.0f * r.x) : (hit.y + r.y) / (2.0f * r.y);
  return ContourHit{hit, side, std::clamp(t, 0.0f, 1.0f)};
}

std::optional<Vec2> contour_side_point(const core::Geometry& geometry, BindingSide side, float t) {
  if (!is_round_kind(geometry)) return std::nullopt;
  const Vec2 r = round_radii(geometry);
  t = std::clamp(t, 0.0f, 1.0f);
  const bool across_x = side == BindingSide::Top || side == BindingSide::Bottom;
  if (across_x) {
    const float x = -r.x + 2.0f * r.x * t;
    // Rounding can push the ratio slightly above 1, and the max keeps the root from receiving a
    // negative number. At t = 0 or 1 the height is 0, so the point sits at the ellipse's extreme
    // left or right.
    const float y = r.y * std::sqrt(std::max(0.0f, 1.0f - (x / r.x) * (x / r.x)));
    return Vec2{x, side == BindingSide::Top ? y : -y};
  }
  const float y = -r.y + 2.0f * r.y * t;
  const float x = r.x * std::sqrt(std::max(0.0f, 1.0f - (y / r.y) * (y / r.y)));
  return Vec2{side == BindingSide::Right ? x : -x, y};
}

// Round kinds store radii and have to be doubled; the other kinds already store full width and
// height.
Vec2 shape_size(const core::Geometry& geometry) {
  if (geometry.kind == core::Geometry::circle) return {2.0f * geometry.values[0], 2.0f * geometry.values[0]};
  if (geometry.kind == core::Geometry::ellipse) return {2.0f * geometry.values[0], 2.0f * geometry.values[1]};
  return {geometry.values[0], geometry.values[1]};
}

bool segment_hits_obstacle(Vec2 a, Vec2 b, const core::Rect& obstacle) {
  // A segment whose ends differ by less than 1 in x is taken as vertical and everything else as
  // horizontal, judged by a's position alone. Slanted segments are therefore not supported.
  // Running along an edge is allowed: for an obstacle from x = 0 to 100, a vertical run at 99.5
  // misses and one at 99 can hit.
  if (std::abs(a.x - b.x) < 1.0f) {
    if (!(a.x > obstacle.min_x + 0.5f && a.x < obstacle.max_x - 0.5f)) return false;
    const float lo = std::min(a.y, b.y);
    const float hi = std::max(a.y, b.y);
    return hi > obstacle.min_y + 0.5f && lo < obstacle.max_y - 0.5f;
  }
  if (!(a.y > obstacle.min_y + 0.5f && a.y < obstacle.max_y - 0.5f)) return false;
  const float lo = std::min(a.x, b.x);
  const float hi = std::max(a.x, b.x);
  return hi > obstacle.min_x + 0.5f && lo < obstacle.max_x - 0.5f;
}

std::optional<std::vector<Vec2>> route_orthogonal_default(Vec2 start, Vec2 end, std::optional<BindingSide> start_side,
                                                          std::optional<BindingSide> end_side,
                                                          std::span<const core::Rect> obstacles) {
  if (obstacles.empty()) return std::nullopt;
  constexpr float max_stub = 48.0f;
  constexpr float margin = 24.0f;
  const Vec2 s = start_side ? start + side_direction(*start_side) * max_stub : start;
  const Vec2 e = end_side ? end + side_direction(*end_side) * max_stub : end;

  // Grows into the common box of all obstacles; the last four candidates pass outside it by the
  // margin.
  core::Rect around = obstacles.front();
  for (const core::Rect& r : obstacles) {
    around.min_x = std::min(around.min_x, r.min_x);
    around.min_y = std::min(around.min_y, r.min_y);
    around.max_x = std::max(around.max_x, r.max_x);
    around.max_y = std::max(around.max_y, r.max_y);
  }
  const float mx = (s.x + e.x) * 0.5f;
  const float my = (s.y + e.y) * 0.5f;
  // Middles between the stubs: corners first, then one middle run, then runs around every obstacle.
  const std::array<std::vector<Vec2>, 8> middles{{
      {{e.x, s.y}},
      {{s.x, e.y}},
      {{mx, s.y}, {mx, e.y}},
      {{s.x, my}, {e.x, my}},
      {{s.x, around.max_y + margin}, {e.x, around.max_y + margin}},
      {{s.x, around.min_y - margin}, {e.x, around.min_y - margin}},
      {{around.min_x - margin, s.y}, {around.min_x - margin, e.y}},
      {{around.max_x + margin, s.y}, {around.max_x + margin, e.y}},
  }};
  std::optional<std::vector<Vec2>> best;
  float best_length = 0.0f;
  for (const auto& middle : middles) {
    std::vector<Vec2> path;
    push_distinct(path, start);
    push_distinct(path, s);
    for (const Vec2& p : middle) push_distinct(path, p);
    push_distinct(path, e);
    push_distinct(path, end);
    // The stubs are tested as well. They are part of every candidate, so one blocked stub makes
    // the whole search return none.
    if (!path_clear(path, obstacles)) continue;
    float length = 0.0f;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) length += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
    // A later candidate has to be shorter by more than 0.001, so among equal lengths the earlier
    // and simpler shape wins whatever the rounding.
    if (!best || length < best_length - 1e-3f) {
      best = std::move(path);
      best_length = length;
    }
  }
  return best;
}

}  // namespace quillmere::plugins::line::tool_queries
