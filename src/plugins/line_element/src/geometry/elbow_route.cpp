#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

constexpr float duplicate_squared = 1e-8f;
constexpr float near_squared = 1e-4f;
constexpr float aligned = 1e-4f;
constexpr float stub_projection_floor = 0.001f;
constexpr float facing_stub_share = 0.45f;
constexpr float elbow_degenerate_scale = 1e-4f;

constexpr std::uint8_t side_top = 0;
constexpr std::uint8_t side_right = 1;
constexpr std::uint8_t side_bottom = 2;
constexpr std::uint8_t side_left = 3;

bool vertical_side(std::uint8_t side) { return side == side_top || side == side_bottom; }
bool horizontal_side(std::uint8_t side) { return side == side_right || side == side_left; }

float squared_distance(Vec2 a, Vec2 b) { return length_squared(a - b); }

float sgn(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// In place: the fits run sixteen times per connector and frame, so the path is not copied for this.
void drop_duplicates(ElbowPath& route) {
  if (route.empty()) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < route.size(); ++i) {
    if (squared_distance(route[i], route[kept - 1]) > duplicate_squared) route[kept++] = route[i];
  }
  route.resize(kept);
}

// Removes each middle point within 1 of the straight run through its neighbours.
void drop_collinear(ElbowPath& route) {
  std::size_t i = 1;
  while (route.size() >= 3 && i + 1 < route.size()) {
    const Vec2 a = route[i - 1];
    const Vec2 b = route[i];
    const Vec2 c = route[i + 1];
    const bool on_x = std::abs(a.x - b.x) < 1.0f && std::abs(b.x - c.x) < 1.0f;
    const bool on_y = std::abs(a.y - b.y) < 1.0f && std::abs(b.y - c.y) < 1.0f;
    if (on_x || on_y) {
      route.erase(route.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// The end stub's point: from `from` along the side's normal u (in the connector's space), as far as the path
// already runs along it, at most the stub limit, or the full limit when the path turns back or sideways.
std::optional<Vec2> stub_point(Vec2 from, Vec2 toward, std::uint8_t side, const core::Transform& target,
                               const std::optional<core::Transform>& connector) {
  const Vec2 u = world_dir_to_local(side_normal_world(static_cast<BindingSide>(side), target), connector);
  const float projection = dot(toward - from, u);
  const float stub = projection > stub_projection_floor ? std::min(projection, elbow_stub_limit) : elbow_stub_limit;
  const Vec2 point = vertical_side(side) ? Vec2{from.x, from.y + u.y * stub} : Vec2{from.x + u.x * stub, from.y};
  if (squared_distance(point, from) <= near_squared) return std::nullopt;
  return point;
}

bool sides_face(std::uint8_t start_side, std::uint8_t end_side) {
  return (start_side == side_top && end_side == side_bottom) || (start_side == side_bottom && end_side == side_top) ||
         (start_side == side_right && end_side == side_left) || (start_side == side_left && end_side == side_right);
}

// Two facing ends joined by a Z whose stubs stop short of each other and whose cross leg runs halfway.
ElbowPath facing_z_route(const ElbowPath& r, std::uint8_t start_side) {
  const Vec2 u0 = r.front();
  const Vec2 u1 = r[1];
  const Vec2 w1 = r[r.size() - 2];
  const Vec2 w = r.back();
  if (vertical_side(start_side)) {
    const float a = u0.y + sgn(u1.y - u0.y) * std::min(std::abs(u1.y - u0.y), facing_stub_share * std::abs(w.y - u0.y));
    const float b = w.y + sgn(w1.y - w.y) * std::min(std::abs(w1.y - w.y), facing_stub_share * std::abs(u0.y - w.y));
    const float mid = (a + b) / 2.0f;
    return {u0, {u1.x, a}, {u1.x, mid}, {w1.x, mid}, {w1.x, b}, w};
  }
  const float a = u0.x + sgn(u1.x - u0.x) * std::min(std::abs(u1.x - u0.x), facing_stub_share * std::abs(w.x - u0.x));
  const float b = w.x + sgn(w1.x - w.x) * std::min(std::abs(w1.x - w.x), facing_stub_share * std::abs(u0.x - w.x));
  const float mid = (a + b) / 2.0f;
  return {u0, {a, u1.y}, {mid, u1.y}, {mid, w1.y}, {b, w1.y}, w};
}

// The stretch: each leg keeps its axis and takes a share of the move in proportion to its length.
ElbowPath stretch_route(std::span<const Vec2> p, Vec2 start, Vec2 end) {
  if (p.size() <= 1) return ElbowPath(p.begin(), p.end());
  float sum_h = 0.0f, abs_h = 0.0f, sum_v = 0.0f, abs_v = 0.0f;
  int count_h = 0, count_v = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 d = p[i + 1] - p[i];
    if (std::abs(d.x) >= std::abs(d.y)) {
      sum_h += d.x, abs_h += std::abs(d.x), ++count_h;
    } else {
      sum_v += d.y, abs_v += std::abs(d.y), ++count_v;
    }
  }
  const float change_x = (end.x - start.x) - sum_h;
  const float change_y = (end.y - start.y) - sum_v;
  ElbowPath route;
  route.reserve(p.size());
  Vec2 at = start;
  route.push_back(at);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 d = p[i + 1] - p[i];
    if (std::abs(d.x) >= std::abs(d.y)) {
      at.x += abs_h > aligned ? d.x + std::abs(d.x) / abs_h * change_x : (end.x - start.x) / count_h;
    } else {
      at.y += abs_v > aligned ? d.y + std::abs(d.y) / abs_v * change_y : (end.y - start.y) / count_v;
    }
    route.push_back(at);
  }
  if (squared_distance(route.back(), end) > near_squared) route.back() = end;
  return route;
}

enum class StubDirection { None, Horizontal, Vertical };

// One corner joining the two ends' stubs, when it crosses neither target.
void take_shortcut(ElbowPath& q, std::uint8_t start_side, std::uint8_t end_side, const std::optional<core::Rect>& start_rect,
                   const std::optional<core::Rect>& end_rect, const std::optional<core::Transform>& connector, Vec2 pivot) {
  const std::size_t k = q.size();
  if (k < 5) return;
  const std::size_t i0 = start_side != no_side ? 1 : 0;
  const std::size_t ie = end_side != no_side ? k - 2 : k - 1;
  const Vec2 a = q[i0];
  const Vec2 b = q[ie];
  StubDirection start_dir = StubDirection::None;
  if (start_side != no_side) {
    start_dir = std::abs(a.y - q[0].y) > std::abs(a.x - q[0].x) ? StubDirection::Vertical : StubDirection::Horizontal;
  }
  StubDirection end_dir = StubDirection::None;
  if (end_side != no_side) {
    const Vec2 after = q[ie + 1];
    end_dir = std::abs(after.y - b.y) > std::abs(after.x - b.x) ? StubDirection::Vertical : StubDirection::Horizontal;
  }
  const int votes_a = (start_dir == StubDirection::Vertical) + (end_dir == StubDirection::Horizontal);
  const int votes_b = (start_dir == StubDirection::Horizontal) + (end_dir == StubDirection::Vertical);
  Vec2 corner;
  if (votes_b > votes_a) {
    corner = {b.x, a.y};
  } else if (votes_b < votes_a) {
    corner = {a.x, b.y};
  } else {
    corner = std::abs(b.x - a.x) <= std::abs(b.y - a.y) ? Vec2{b.x, a.y} : Vec2{a.x, b.y};
  }
  ElbowPath candidate(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(i0) + 1);
  if (squared_distance(corner, candidate.back()) > near_squared) candidate.push_back(corner);
  candidate.insert(candidate.end(), q.begin() + static_cast<std::ptrdiff_t>(ie), q.end());
  if (candidate.size() == k || (!route_crosses_rect_world(start_rect, candidate, connector, pivot) &&
                                !route_crosses_rect_world(end_rect, candidate, connector, pivot))) {
    q = std::move(candidate);
  }
}

Vec2 snap_to_box_side(Vec2 p, const core::Rect& box, BindingSide side) {
  switch (side) {
    case BindingSide::Top: p.y = box.max_y; break;
    case BindingSide::Right: p.x = box.max_x; break;
    case BindingSide::Bottom: p.y = box.min_y; break;
    case BindingSide::Left: p.x = box.min_x; break;
  }
  return p;
}

}  // namespace

ElbowPath orthogonalize_route(std::span<const Vec2> p, std::uint8_t start_side, std::uint8_t end_side) {
  if (p.size() <= 1) return ElbowPath(p.begin(), p.end());
  ElbowPath route;
  route.reserve(p.size() * 2);
  route.push_back(p[0]);
  const std::size_t last = p.size() - 2;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 d = p[i + 1] - p[i];
    bool vertical_first = std::abs(d.x) < std::abs(d.y);
    if (i == last && end_side != no_side) {
      vertical_first = horizontal_side(end_side);
    } else if (i == 0 && start_side != no_side) {
      vertical_first = vertical_side(start_side);
    }
    if (std::abs(d.x) > aligned && std::abs(d.y) > aligned) {
      const Vec2 corner = vertical_first ? Vec2{p[i].x, p[i + 1].y} : Vec2{p[i + 1].x, p[i].y};
      if (squared_distance(corner, p[i]) > near_squared) route.push_back(corner);
    }
    route.push_back(p[i + 1]);
  }
  drop_duplicates(route);
  return route;
}

ElbowPath prune_route_points(std::span<const Vec2> input, bool keep_start, bool keep_end) {
  ElbowPath p(input.begin(), input.end());
  drop_duplicates(p);
  // Points on straight runs and spike tips; every removal shortens the path, so the passes end.
  for (bool removed = true; removed && p.size() >= 3;) {
    removed = false;
    std::size_t i = 1;
    while (p.size() >= 3 && i + 1 < p.size()) {
      const std::size_t n = p.size();
      if ((keep_start && i == 1) || (keep_end && i == n - 2)) {
        ++i;
        continue;
      }
      const Vec2 a = p[i - 1];
      const Vec2 b = p[i];
      const Vec2 c = p[i + 1];
      const bool straight = std::abs(a.x - c.x) <= aligned || std::abs(a.y - c.y) <= aligned ||
                            (std::abs(a.x - b.x) <= aligned && std::abs(b.x - c.x) <= aligned) ||
                            (std::abs(a.y - b.y) <= aligned && std::abs(b.y - c.y) <= aligned);
      if (straight) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        i = std::max<std::size_t>(1, i - 1);
      } else {
        ++i;
      }
    }
  }
  // Two-point detours between aligned points.
  const std::size_t first = keep_start ? 1 : 0;
  for (bool removed = true; removed && p.size() >= 4;) {
    removed = false;
    std::size_t k = first;
    while (k + 3 < p.size()) {
      if (keep_end && k + 3 == p.size() - 1) break;
      if (std::abs(p[k].x - p[k + 3].x) <= aligned || std::abs(p[k].y - p[k + 3].y) <= aligned) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(k) + 1, p.begin() + static_cast<std::ptrdiff_t>(k) + 3);
        removed = true;
        k = k > first ? k - 1 : first;
      } else {
        ++k;
      }
    }
  }
  return p;
}

std::optional<ElbowPath> collapse_end_step(std::span<const Vec2> p, std::uint8_t start_side, std::uint8_t end_side,
                                           bool at_start) {
  const std::size_t n = p.size();
  if (n < 4) return std::nullopt;
  const std::size_t base = at_start ? 0 : n - 4;
  const Vec2 p0 = p[base], p1 = p[base + 1], p2 = p[base + 2], p3 = p[base + 3];
  const SegmentAxis a1 = classify_segment_axis(p0, p1);
  const SegmentAxis a2 = classify_segment_axis(p1, p2);
  const SegmentAxis a3 = classify_segment_axis(p2, p3);
  if (a1.axis == SegmentAxisKind::Other || a2.axis == SegmentAxisKind::Other || a3.axis == SegmentAxisKind::Other) return std::nullopt;
  if (a1.axis != a3.axis || a2.axis == a1.axis || a2.length > elbow_short_step || a1.sign != a3.sign) {
    return std::nullopt;
  }
  const bool first_vertical = a1.axis == SegmentAxisKind::Vertical;
  Vec2 corner;
  if (at_start) {
    corner = first_vertical ? Vec2{p0.x, p3.y} : Vec2{p3.x, p0.y};
  } else {
    corner = first_vertical ? Vec2{p3.x, p0.y} : Vec2{p0.x, p3.y};
  }
  const std::uint8_t side = at_start ? start_side : end_side;
  if (side != no_side) {
    const SegmentAxis c = at_start ? classify_segment_axis(p0, corner) : classify_segment_axis(corner, p3);
    if (c.axis == SegmentAxisKind::Other || (c.axis == SegmentAxisKind::Horizontal && vertical_side(side)) ||
        (c.axis == SegmentAxisKind::Vertical && horizontal_side(side))) {
      return std::nullopt;
    }
  }
  ElbowPath collapsed(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(base));
  collapsed.push_back(p0);
  if (distance(corner, p0) > 1.0f && distance(corner, p3) > 1.0f) collapsed.push_back(corner);
  collapsed.push_back(p3);
  collapsed.insert(collapsed.end(), p.begin() + static_cast<std::ptrdiff_t>(base) + 4, p.end());
  drop_collinear(collapsed);
  if (count_direction_changes(collapsed) < count_direction_changes(p) ||
      polyline_length(p) > polyline_length(collapsed) + 1.0f) {
    return collapsed;
  }
  return std::nullopt;
}

void normalize_route_ends(ElbowPath& route, std::uint8_t start_side, std::uint8_t end_side) {
  // A free end beside a bound start is tidied last, so the bound start's step goes first.
  const bool start_first = start_side != no_side && end_side == no_side;
  // Every collapse removes points, so the passes end.
  for (bool changed = true; changed;) {
    changed = false;
    for (const bool at_start : {start_first, !start_first}) {
      if (auto collapsed = collapse_end_step(route, start_side, end_side, at_start)) {
        route = std::move(*collapsed);
        changed = true;
      }
    }
  }
}

void finish_orthogonal_route(ElbowPath& route, Vec2 start, Vec2 end, std::uint8_t start_side, std::uint8_t end_side) {
  if (route.empty() || distance(route.front(), start) > 0.5f) route.insert(route.begin(), start);
  if (distance(route.back(), end) > 0.5f) route.push_back(end);
  ElbowPath kept;
  kept.reserve(route.size());
  for (const Vec2 p : route) {
    if (kept.empty() || distance(p, kept.back()) >= 0.5f) kept.push_back(p);
  }
  route = std::move(kept);
  drop_collinear(route);
  normalize_route_ends(route, start_side, end_side);
}

Vec2 world_dir_to_local(Vec2 d, const std::optional<core::Transform>& connector) {
  if (!connector) return d;
  const float c = std::cos(connector->rotation);
  const float s = std::sin(connector->rotation);
  Vec2 local{d.x * c + d.y * s, d.y * c - d.x * s};
  if (std::abs(connector->scale.x) > elbow_degenerate_scale) local.x /= connector->scale.x;
  if (std::abs(connector->scale.y) > elbow_degenerate_scale) local.y /= connector->scale.y;
  return normalized_or_zero(local);
}

bool route_crosses_rect(std::span<const Vec2> points, const core::Rect& rect) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (segment_crosses_rect(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, rect)) return true;
  }
  return false;
}

bool route_crosses_rect_world(const std::optional<core::Rect>& rect, std::span<const Vec2> route,
                              const std::optional<core::Transform>& connector, Vec2 pivot) {
  if (!rect) return false;
  if (!connector) return route_crosses_rect(route, *rect);
  for (std::size_t i = 0; i + 1 < route.size(); ++i) {
    const Vec2 a = apply_transform_to_point(route[i], pivot, *connector);
    const Vec2 b = apply_transform_to_point(route[i + 1], pivot, *connector);
    if (segment_crosses_rect(a.x, a.y, b.x, b.y, *rect)) return true;
  }
  return false;
}

std::array<BindingSide, 4> side_candidate_order(BindingSide side) {
  std::array<BindingSide, 4> order{side, side, side, side};
  std::size_t next = 1;
  for (std::uint8_t s = 0; s < 4; ++s) {
    if (s != static_cast<std::uint8_t>(side)) order[next++] = static_cast<BindingSide>(s);
  }
  return order;
}

std::optional<Vec2> elbow_end_point_for_side(const BindingEndpoint& endpoint, const core::WorldContext& world,
                                             const core::InteractionState& interaction, BindingSide side,
                                             const utils::Clock& clock) {
  std::optional<core::BoundingBox> bounds;
  if (const auto found = world.get<core::BoundingBox>(endpoint.target)) bounds = *found;
  if (!bounds) return std::nullopt;
  std::optional<core::Transform> placed = core::world_transform(interaction, world, endpoint.target);
  if (!placed) {
    if (const auto own = world.get<core::Transform>(endpoint.target)) placed = *own;
  }
  if (!placed) return std::nullopt;
  std::optional<core::Geometry> geometry;
  if (const auto found = world.get<core::Geometry>(endpoint.target)) geometry = *found;
  const double started = steady_ms(clock);
  const core::Rect box{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
  const std::optional<Vec2> local = [&]() -> std::optional<Vec2> {
    switch (endpoint.anchor) {
      case BindingAnchor::AutoCenter: return side_midpoint_fallback(box, side);
      case BindingAnchor::FixedSide: {
        if (side != endpoint.side) return std::nullopt;
        if (geometry) {
          if (const auto on_outline = contour_side_point(*geometry, side, endpoint.t)) {
            return snap_to_box_side(*on_outline, box, side);
          }
        }
        return side_point_at(box, side, endpoint.t);
      }
      case BindingAnchor::FixedPoint: {
        if (side != endpoint.side) return std::nullopt;
        if (geometry) {
          if (const auto nearest = contour_nearest_point(*geometry, {endpoint.t, endpoint.local_y})) {
            return snap_to_box_side(nearest->point, box, side);
          }
        }
        return Vec2{endpoint.t, endpoint.local_y};
      }
    }
    return std::nullopt;
  }();
  prepare_timers().resolve_ms += steady_ms(clock) - started;
  if (!local) return std::nullopt;
  return rect_point_to_world(local->x, local->y, *placed);
}

ElbowPath adjust_orthogonal_route(std::span<const Vec2> points, Vec2 start, Vec2 end, std::uint8_t start_side,
                                  std::uint8_t end_side, const std::optional<core::Transform>& start_target,
                                  const std::optional<core::Transform>& end_target,
                                  const std::optional<core::Rect>& start_rect, const std::optional<core::Rect>& end_rect,
                                  const std::optional<core::Transform>& connector, Vec2 pivot, const utils::Clock& clock) {
  const double started = steady_ms(clock);
  const ElbowPath stretched = stretch_route(points, start, end);
  ElbowPath q = prune_route_points(orthogonalize_route(stretched, start_side, end_side), false, false);
  ElbowPath r;
  if (q.size() >= 2) {
    const std::size_t m = q.size();
    r.reserve(m + 2);
    r.push_back(q.front());
    if (start_side != no_side && start_target) {
      if (const auto stub = stub_point(q[0], q[1], start_side, *start_target, connector)) r.push_back(*stub);
    }
    r.insert(r.end(), q.begin() + 1, q.end() - 1);
    if (end_side != no_side && end_target) {
      if (const auto stub = stub_point(q[m - 1], q[m - 2], end_side, *end_target, connector)) r.push_back(*stub);
    }
    r.push_back(q.back());
  } else {
    r = q;
  }
  if (r.size() >= 4 && start_side != no_side && end_side != no_side && sides_face(start_side, end_side)) {
    q = prune_route_points(facing_z_route(r, start_side), true, true);
  } else {
    q = prune_route_points(orthogonalize_route(r, start_side, end_side), start_side != no_side, end_side != no_side);
    take_shortcut(q, start_side, end_side, start_rect, end_rect, connector, pivot);
  }
  normalize_route_ends(q, start_side, end_side);
  prepare_timers().route_ms += steady_ms(clock) - started;
  return q;
}

bool elbow_candidate_beats(const ElbowScore& candidate, const ElbowScore& best) {
  if (candidate.side_changes != best.side_changes) return candidate.side_changes < best.side_changes;
  if (candidate.turns != best.turns) return candidate.turns < best.turns;
  const bool same_sides = candidate.start_side == best.start_side && candidate.end_side == best.end_side;
  return same_sides ? candidate.length < best.length : candidate.length + elbow_side_change_gain < best.length;
}

std::optional<ElbowRoute> choose_elbow_sides(const BindingEndpoint& start_endpoint,
                                             const std::optional<BindingEndpoint>& end_endpoint,
                                             const core::WorldContext& world,
                                             const core::InteractionState& interaction, std::span<const Vec2> points,
                                             Vec2 end, std::uint8_t preferred_start, std::uint8_t preferred_end,
                                             const std::optional<core::Transform>& start_target,
                                             const std::optional<core::Transform>& end_target,
                                             const std::optional<core::Rect>& start_rect,
                                             const std::optional<core::Rect>& end_rect,
                                             const std::optional<core::Transform>& connector, Vec2 pivot,
                                             const utils::Clock& clock) {
  const std::uint8_t ps =
      preferred_start == no_side ? static_cast<std::uint8_t>(start_endpoint.side) : preferred_start;
  std::uint8_t pe = preferred_end;
  if (pe == no_side) pe = end_endpoint ? static_cast<std::uint8_t>(end_endpoint->side) : side_right;
  const auto start_order = side_candidate_order(static_cast<BindingSide>(ps));
  const auto end_order = side_candidate_order(static_cast<BindingSide>(pe));

  // The end's candidate points do not depend on the start's side: found once, not once per start side.
  std::array<std::optional<Vec2>, 4> end_points;
  for (std::size_t i = 0; i < end_order.size(); ++i) {
    if (!end_endpoint) {
      end_points[i] = end;
    } else if (const auto point = elbow_end_point_for_side(*end_endpoint, world, interaction, end_order[i], clock)) {
      end_points[i] = world_to_connector_local(point->x, point->y, connector, pivot);
    }
  }

  std::optional<ElbowPath> best_route;
  ElbowScore best;
  ElbowPath board;
  for (const BindingSide s : start_order) {
    const auto start_point = elbow_end_point_for_side(start_endpoint, world, interaction, s, clock);
    if (!start_point) continue;
    const Vec2 start_local = world_to_connector_local(start_point->x, start_point->y, connector, pivot);
    for (std::size_t i = 0; i < end_order.size(); ++i) {
      const BindingSide e = end_order[i];
      if (!end_points[i]) continue;
      const Vec2 end_local = *end_points[i];
      const auto ss = static_cast<std::uint8_t>(s);
      const auto es = static_cast<std::uint8_t>(e);
      ElbowPath route = adjust_orthogonal_route(points, start_local, end_local, ss, es, start_target, end_target,
                                                start_rect, end_rect, connector, pivot, clock);
      board.assign(route.begin(), route.end());
      if (connector) {
        for (Vec2& p : board) p = apply_transform_to_point(p, pivot, *connector);
      }
      if ((start_rect && route_crosses_rect(board, *start_rect)) || (end_rect && route_crosses_rect(board, *end_rect))) {
        continue;
      }
      const ElbowScore score{(ss != ps) + (end_endpoint.has_value() && es != pe), count_direction_changes(route),
                             polyline_length(route), ss, es};
      if (!best_route || elbow_candidate_beats(score, best)) {
        best = score;
        best_route = std::move(route);
      }
    }
  }
  if (!best_route) return std::nullopt;

  const auto to_local = [&](const std::optional<Vec2>& board_point, Vec2 fallback) {
    return board_point ? world_to_connector_local(board_point->x, board_point->y, connector, pivot) : fallback;
  };
  const Vec2 start_point = to_local(bound_end_point_for_side(start_endpoint, world, interaction,
                                                             static_cast<BindingSide>(best.start_side), clock),
                                    best_route->front());
  Vec2 end_point = end;
  if (end_endpoint) {
    end_point = to_local(
        bound_end_point_for_side(*end_endpoint, world, interaction, static_cast<BindingSide>(best.end_side), clock),
        best_route->back());
  }
  finish_orthogonal_route(*best_route, start_point, end_point, best.start_side, best.end_side);
  return ElbowRoute{std::move(*best_route), best.start_side, best.end_side};
}

}  // namespace quillmere::plugins::line_element
