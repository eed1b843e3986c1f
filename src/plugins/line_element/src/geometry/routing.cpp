#include "quillmere/plugins/line_element/geometry/routing.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>

#include "geometry/route_candidates.hpp"
#include "geometry/route_obstacles.hpp"
#include "geometry/route_search.hpp"
#include "geometry/vector_math.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line_element {

using core::Vec2;

namespace {

// Only obstacles this close to the ends' box take part.
constexpr float search_margin = 200.0f;
constexpr float bend_cost = 20.0f;

bool is_bound(RouteSide side) { return side <= 3; }

Vec2 outward(RouteSide side) {
  switch (side) {
    case 0: return {0, 1};
    case 1: return {1, 0};
    case 2: return {0, -1};
    case 3: return {-1, 0};
    default: return {};
  }
}

float distance_sq(Vec2 a, Vec2 b) { return length_squared(a - b); }

// The generic exemption loop of route_hits_obstacles: `count` inflated obstacles, the first `exemptable`
// of which have a kept box that may hold an end.
template <typename Hits, typename KeptBox>
bool route_hits(std::span<const Vec2> route, std::size_t count, std::size_t exemptable, RouteSide start_side,
                RouteSide end_side, Hits&& hits, KeptBox&& kept_box) {
  if (route.size() < 2) return false;
  const std::size_t last = route.size() - 2;
  for (std::size_t k = 0; k + 1 < route.size(); ++k) {
    const Vec2 a = route[k], b = route[k + 1];
    // The segment out of a bound start may pass through the shapes that hold the start, when it leaves
    // through the bound side; the segment into a bound end likewise.
    const bool leaves = k == 0 && is_bound(start_side) && first_segment_leaves_side(a, b, start_side);
    const bool enters = k == last && is_bound(end_side) && last_segment_enters_side(a, b, end_side);
    for (std::size_t j = 0; j < count; ++j) {
      if (j < exemptable) {
        if (leaves && point_in_padded_box(route.front(), kept_box(j))) continue;
        if (enters && point_in_padded_box(route.back(), kept_box(j))) continue;
      }
      if (hits(a, b, j)) return true;
    }
  }
  return false;
}

bool takes_shortcut(std::span<const Vec2> current, std::span<const Vec2> next) {
  const std::size_t current_bends = route_bend_count(current);
  const std::size_t next_bends = route_bend_count(next);
  if (next_bends != current_bends) return next_bends < current_bends;
  if (next.size() != current.size()) return next.size() < current.size();
  return route_cost(current) > route_cost(next) + 0.5f;
}

// One pass of the shortcut search; the accepted route, or none when the pass accepts nothing.
std::optional<Route> shortcut_pass(const Route& c, std::span<const KeptObstacle> obstacles, RouteSide start_side,
                                   RouteSide end_side) {
  const std::size_t m = c.size();
  const std::size_t hi_off = is_bound(end_side) ? 2 : 1;
  const std::size_t lo = is_bound(start_side) ? 2 : 1;
  const std::size_t upper = m > hi_off ? m - hi_off : 0;
  if (upper <= lo) return std::nullopt;
  const std::size_t i0 = is_bound(start_side) ? 1 : 0;
  Route joined;
  for (std::size_t i = i0; i < upper; ++i) {
    for (std::size_t j = i + 2; j <= upper; ++j) {
      for (const bool horizontal_first : {true, false}) {
        const Route s = simplify_route(l_route(c[i], c[j], horizontal_first));
        if (s.size() >= j - i + 1) continue;
        joined.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i));
        joined.insert(joined.end(), s.begin(), s.end());
        joined.insert(joined.end(), c.begin() + static_cast<std::ptrdiff_t>(j + 1), c.end());
        Route n = simplify_route(joined);
        if (!route_hits_kept(n, obstacles, start_side, end_side) && takes_shortcut(c, n)) return n;
      }
    }
  }
  return std::nullopt;
}

// The obstacles whose boxes overlap the region, in input order, with their inflated boxes.
KeptObstacles keep_near_obstacles(std::span<const RouteObstacle> obstacles, const core::Rect& region) {
  KeptObstacles kept;
  for (std::optional<std::size_t> i = first_overlapping_obstacle(obstacles, 0, region); i;
       i = first_overlapping_obstacle(obstacles, *i + 1, region)) {
    const RouteObstacle& obstacle = obstacles[*i];
    const core::Rect& b = obstacle.box;
    kept.push_back({b,
                    {b.min_x - route_obstacle_margin, b.min_y - route_obstacle_margin, b.max_x + route_obstacle_margin,
                     b.max_y + route_obstacle_margin},
                    obstacle.outline ? &*obstacle.outline : nullptr});
  }
  return kept;
}

std::uint8_t search_direction_of(RouteSide side) {
  switch (side) {
    case 0: return route_pos_y;
    case 1: return route_pos_x;
    case 2: return route_neg_y;
    case 3: return route_neg_x;
    default: return route_none;
  }
}

struct FirstPass {
  std::optional<Route> best;
  bool found = false;
};

FirstPass first_pass(std::span<const Route> candidates, std::span<const KeptObstacle> obstacles, RouteSide start_side,
                     RouteSide end_side, float stub) {
  FirstPass pass;
  float best_cost = std::numeric_limits<float>::infinity();
  // No route is cheaper than the plain L between the ends (one bend and the Manhattan length, or the
  // straight segment when a leg is too short for a bend): once a route that cheap is found, the remaining
  // candidates can only tie it, and ties keep the earlier route.
  const float least_cost = candidates.empty() ? 0.0f : route_cost(candidates.front());
  for (const Route& c : candidates) {
    if (pass.found && best_cost <= least_cost) break;
    const bool leaves = !is_bound(start_side) || (c.size() >= 2 && first_segment_leaves_side(c[0], c[1], start_side));
    const bool enters = !is_bound(end_side) || (c.size() >= 2 && last_segment_enters_side(c[c.size() - 2], c.back(), end_side));
    if (c.size() >= 2 && leaves && enters && !route_hits_kept(c, obstacles, start_side, end_side)) {
      pass.found = true;
      const float cost = route_cost(c);
      if (cost < best_cost) {
        pass.best = c;
        best_cost = cost;
      }
      if (best_cost <= least_cost) break;
    }
    const Route stubbed = simplify_route(add_route_stubs(c, start_side, end_side, stub));
    if (route_hits_kept(stubbed, obstacles, start_side, end_side)) continue;
    pass.found = true;
    Route shortened = shortcut_kept(stubbed, obstacles, start_side, end_side);
    const float cost = route_cost(shortened);
    if (cost < best_cost) {
      pass.best = std::move(shortened);
      best_cost = cost;
    }
  }
  return pass;
}

enum class PlainL : std::uint8_t { no_obstacle_near, clear, not_taken };

// What the first candidate, the horizontal-first L route, gives without a deviation weight, found in one
// pass over the caller's obstacles: when it leaves and enters through the bound sides and keeps clear of
// the near obstacles it is the answer (no route is cheaper, see first_pass), so keeping, growing and
// copying the obstacles is left to the routes that need it.
PlainL plain_l_outcome(Vec2 start, Vec2 end, RouteSide start_side, RouteSide end_side,
                       std::span<const RouteObstacle> obstacles, const core::Rect& region) {
  const Route l = l_route(start, end, true);
  const bool sided = (!is_bound(start_side) || first_segment_leaves_side(l[0], l[1], start_side)) &&
                     (!is_bound(end_side) || last_segment_enters_side(l[l.size() - 2], l.back(), end_side));
  // The segment out of a bound start and the one into a bound end are exempt for the obstacles holding
  // those ends, as in route_hits_obstacles.
  const std::size_t last = l.size() - 2;
  const bool leaves = is_bound(start_side);
  const bool enters = is_bound(end_side);
  bool any_near = false;
  for (const RouteObstacle& obstacle : obstacles) {
    const core::Rect& b = obstacle.box;
    if (!(b.max_x >= region.min_x && region.max_x >= b.min_x && b.max_y >= region.min_y && region.max_y >= b.min_y)) {
      continue;
    }
    if (!sided) return PlainL::not_taken;
    any_near = true;
    const core::Rect grown{b.min_x - route_obstacle_margin, b.min_y - route_obstacle_margin,
                           b.max_x + route_obstacle_margin, b.max_y + route_obstacle_margin};
    const std::vector<Vec2>* outline = obstacle.outline ? &*obstacle.outline : nullptr;
    for (std::size_t k = 0; k + 1 < l.size(); ++k) {
      if (k == 0 && leaves && point_in_padded_box(l.front(), b)) continue;
      if (k == last && enters && point_in_padded_box(l.back(), b)) continue;
      if (segment_hits(l[k], l[k + 1], grown, outline)) return PlainL::not_taken;
    }
  }
  return any_near ? PlainL::clear : PlainL::no_obstacle_near;
}

// How deep inside a box a stub point must lie to be boxed in: the grid point of its cell is within 1 of it
// on each axis, the other end of a move along x shorter than 1 within 1 more, and the box hits every
// segment that reaches into it shrunk by 0.5.
constexpr float boxed_in_depth = 3.0f;

bool deep_inside(Vec2 p, const core::Rect& box) {
  return box.min_x + boxed_in_depth < p.x && p.x < box.max_x - boxed_in_depth && box.min_y + boxed_in_depth < p.y &&
         p.y < box.max_y - boxed_in_depth;
}

// Whether the grid search between the stub points can only fail: one of them lies deep inside an inflated
// box (a frame around both ends, say), so that every move out of the start cell, or into the end cell, hits
// that box, and the two are far enough apart not to share a cell.
bool stub_boxed_in(Vec2 p0, Vec2 p1, std::span<const KeptObstacle> obstacles) {
  if (!(std::abs(p0.x - p1.x) > 2.0f || std::abs(p0.y - p1.y) > 2.0f)) return false;
  return std::any_of(obstacles.begin(), obstacles.end(), [&](const KeptObstacle& obstacle) {
    return obstacle.outline == nullptr && (deep_inside(p0, obstacle.inflated) || deep_inside(p1, obstacle.inflated));
  });
}

// The grid route with its ends put exactly on the route's ends, shortened; none when the grid has none or
// its route hits.
std::optional<Route> grid_pass(Vec2 start, Vec2 end, RouteSide start_side, RouteSide end_side,
                               std::span<const KeptObstacle> obstacles, float stub, float deviation_weight) {
  const Vec2 p0 = is_bound(start_side) ? start + outward(start_side) * stub : start;
  const Vec2 p1 = is_bound(end_side) ? end + outward(end_side) * stub : end;
  if (stub_boxed_in(p0, p1, obstacles)) return std::nullopt;
  const RouteGridAxes axes = route_grid_axes(p0, p1, obstacles);
  if (!route_grid_searchable(axes, obstacles.size())) return std::nullopt;
  auto path = route_grid_search(axes, p0, p1, search_direction_of(start_side), obstacles, deviation_weight);
  if (!path || path->empty()) return std::nullopt;
  if (is_bound(start_side) && distance_sq(path->front(), start) > 1) path->insert(path->begin(), start);
  if (is_bound(end_side) && distance_sq(path->back(), end) > 1) path->push_back(end);
  // Both ends must be there to be put in place, even when the search started on the end's own cell.
  if (path->size() == 1) path->push_back(path->front());
  path->front() = start;
  path->back() = end;
  Route shortened = shortcut_kept(*path, obstacles, start_side, end_side);
  if (route_hits_kept(shortened, obstacles, start_side, end_side)) return std::nullopt;
  return shortened;
}

std::optional<Route> last_pass(std::span<const Route> candidates, std::span<const KeptObstacle> obstacles,
                               RouteSide start_side, RouteSide end_side, float stub) {
  std::optional<Route> best;
  float best_cost = std::numeric_limits<float>::infinity();
  for (const Route& c : candidates) {
    Route shortened = shortcut_kept(add_route_stubs(c, start_side, end_side, stub), obstacles, start_side, end_side);
    if (route_hits_kept(shortened, obstacles, start_side, end_side)) continue;
    const float cost = route_cost(shortened);
    if (cost < best_cost) {
      best = std::move(shortened);
      best_cost = cost;
    }
  }
  return best;
}

}  // namespace

RouteSide route_side(std::optional<BindingSide> side) {
  return side ? static_cast<RouteSide>(*side) : free_side;
}

bool segment_hits_box(Vec2 a, Vec2 b, const core::Rect& box) {
  if (std::abs(a.x - b.x) < 1) {
    return box.min_x + 0.5f < a.x && a.x < box.max_x - 0.5f && std::max(a.y, b.y) > box.min_y + 0.5f &&
           box.max_y - 0.5f > std::min(a.y, b.y);
  }
  return box.min_y + 0.5f < a.y && a.y < box.max_y - 0.5f && std::max(a.x, b.x) > box.min_x + 0.5f &&
         box.max_x - 0.5f > std::min(a.x, b.x);
}

bool segment_hits(Vec2 a, Vec2 b, const core::Rect& box, const std::vector<Vec2>* outline) {
  if (outline == nullptr) return segment_hits_box(a, b, box);
  const std::vector<Vec2>& polygon = *outline;
  if (polygon.size() < 3) return false;
  const Vec2 n = normalized_or_zero(b - a);
  const Vec2 from = a + n * 0.5f;
  const Vec2 to = b - n * 0.5f;
  if (point_in_polygon(from.x, from.y, polygon) || point_in_polygon(to.x, to.y, polygon)) return true;
  const auto side_of = [](Vec2 p, Vec2 c, Vec2 e) { return (p.y - c.y) * (e.x - c.x) - (p.x - c.x) * (e.y - c.y); };
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 c = polygon[i];
    const Vec2 e = polygon[(i + 1) % polygon.size()];
    const float sa = side_of(a, c, e), sb = side_of(b, c, e);
    const float sc = side_of(c, a, b), se = side_of(e, a, b);
    if (((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) && ((sc > 0 && se < 0) || (sc < 0 && se > 0))) return true;
  }
  return false;
}

bool segment_hits_obstacle(Vec2 a, Vec2 b, const RouteObstacle& obstacle) {
  return segment_hits(a, b, obstacle.box, obstacle.outline ? &*obstacle.outline : nullptr);
}

Route l_route(Vec2 a, Vec2 b, bool horizontal_first) {
  const Vec2 corner = horizontal_first ? Vec2{b.x, a.y} : Vec2{a.x, b.y};
  if (distance_sq(a, corner) >= 1 && distance_sq(corner, b) >= 1) return {a, corner, b};
  return {a, b};
}

Route z_route(Vec2 a, Vec2 b, bool vertical_middle) {
  if (vertical_middle) {
    const float mx = (a.x + b.x) / 2;
    return {a, {mx, a.y}, {mx, b.y}, b};
  }
  const float my = (a.y + b.y) / 2;
  return {a, {a.x, my}, {b.x, my}, b};
}

Route add_route_stubs(Route route, RouteSide start_side, RouteSide end_side, float length) {
  if (route.size() < 2) return route;
  if (end_side <= 3) {
    const Vec2 last = route.back();
    const Vec2 q = last + outward(end_side) * length;
    if (distance_sq(q, last) > 1) route.insert(route.end() - 1, q);
  }
  if (start_side <= 3) {
    const Vec2 first = route.front();
    const Vec2 q = first + outward(start_side) * length;
    if (distance_sq(q, first) > 1) route.insert(route.begin() + 1, q);
  }
  return route;
}

Route simplify_route(std::span<const Vec2> route) {
  if (route.size() <= 2) return Route(route.begin(), route.end());
  Route kept;
  kept.reserve(route.size());
  kept.push_back(route.front());
  for (std::size_t i = 1; i + 1 < route.size(); ++i) {
    const Vec2 prev = kept.back(), p = route[i], next = route[i + 1];
    const bool vertical_run = std::abs(prev.x - p.x) < 0.5f && std::abs(p.x - next.x) < 0.5f;
    const bool horizontal_run = std::abs(prev.y - p.y) < 0.5f && std::abs(p.y - next.y) < 0.5f;
    if (!vertical_run && !horizontal_run) kept.push_back(p);
  }
  kept.push_back(route.back());
  Route out;
  out.reserve(kept.size());
  for (const Vec2& p : kept) {
    if (out.empty() || !(distance_sq(p, out.back()) < 0.25f)) out.push_back(p);
  }
  return out;
}

std::size_t route_bend_count(std::span<const Vec2> route) {
  if (route.size() < 3) return 0;
  std::size_t bends = 0;
  const auto mostly_horizontal = [](Vec2 a, Vec2 b) { return std::abs(b.y - a.y) < std::abs(b.x - a.x); };
  for (std::size_t i = 1; i + 1 < route.size(); ++i) {
    if (mostly_horizontal(route[i - 1], route[i]) != mostly_horizontal(route[i], route[i + 1])) ++bends;
  }
  return bends;
}

float route_cost(std::span<const Vec2> route) {
  float length_total = 0;
  for (std::size_t i = 0; i + 1 < route.size(); ++i) length_total += distance(route[i], route[i + 1]);
  float cost = length_total + bend_cost * static_cast<float>(route_bend_count(route));
  if (route.size() > 3) {
    for (std::size_t i = 1; i + 2 < route.size(); ++i) {
      const float l = distance(route[i], route[i + 1]);
      if (l < short_segment_length) cost += short_segment_cost * std::max(0.0f, 1 - l / short_segment_length);
    }
  }
  return cost;
}

bool first_segment_leaves_side(Vec2 a, Vec2 b, RouteSide side) {
  const Vec2 d = b - a;
  switch (side) {
    case 0: return d.y > 0.5f && std::abs(d.x) < 0.5f;
    case 1: return d.x > 0.5f && std::abs(d.y) < 0.5f;
    case 2: return d.y < -0.5f && std::abs(d.x) < 0.5f;
    case 3: return d.x < -0.5f && std::abs(d.y) < 0.5f;
    default: return false;
  }
}

bool last_segment_enters_side(Vec2 a, Vec2 b, RouteSide side) {
  const Vec2 d = b - a;
  switch (side) {
    case 0: return d.y < -0.5f && std::abs(d.x) < 0.5f;
    case 1: return d.x < -0.5f && std::abs(d.y) < 0.5f;
    case 2: return d.y > 0.5f && std::abs(d.x) < 0.5f;
    case 3: return d.x > 0.5f && std::abs(d.y) < 0.5f;
    default: return false;
  }
}

bool point_in_polygon(float x, float y, std::span<const Vec2> polygon) {
  bool inside = false;
  if (polygon.empty()) return false;
  std::size_t j = polygon.size() - 1;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 a = polygon[i], b = polygon[j];
    if ((y < a.y) != (y < b.y) && x < (y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    j = i;
  }
  return inside;
}

bool point_in_padded_box(Vec2 point, const core::Rect& box) {
  return box.min_x - 0.5f <= point.x && point.x <= box.max_x + 0.5f && box.min_y - 0.5f <= point.y &&
         point.y <= box.max_y + 0.5f;
}

std::optional<std::size_t> first_overlapping_obstacle(std::span<const RouteObstacle> obstacles, std::size_t from,
                                                      const core::Rect& region) {
  for (std::size_t i = from; i < obstacles.size(); ++i) {
    const core::Rect& b = obstacles[i].box;
    if (b.max_x >= region.min_x && region.max_x >= b.min_x && b.max_y >= region.min_y && region.max_y >= b.min_y) {
      return i;
    }
  }
  return std::nullopt;
}

bool route_hits_kept(std::span<const Vec2> route, std::span<const KeptObstacle> obstacles, RouteSide start_side,
                     RouteSide end_side) {
  return route_hits(
      route, obstacles.size(), obstacles.size(), start_side, end_side,
      [&](Vec2 a, Vec2 b, std::size_t j) { return segment_hits(a, b, obstacles[j].inflated, obstacles[j].outline); },
      [&](std::size_t j) -> const core::Rect& { return obstacles[j].box; });
}

bool route_hits_obstacles(std::span<const Vec2> route, std::span<const RouteObstacle> kept,
                          std::span<const RouteObstacle> inflated, RouteSide start_side, RouteSide end_side) {
  return route_hits(
      route, inflated.size(), std::min(kept.size(), inflated.size()), start_side, end_side,
      [&](Vec2 a, Vec2 b, std::size_t j) { return segment_hits_obstacle(a, b, inflated[j]); },
      [&](std::size_t j) -> const core::Rect& { return kept[j].box; });
}

Route shortcut_kept(std::span<const Vec2> route, std::span<const KeptObstacle> obstacles, RouteSide start_side,
                    RouteSide end_side) {
  Route r = simplify_route(route);
  if (r.size() <= 3) return r;
  while (auto accepted = shortcut_pass(r, obstacles, start_side, end_side)) r = std::move(*accepted);
  return r;
}

Route shortcut_route(std::span<const Vec2> route, std::span<const RouteObstacle> kept,
                     std::span<const RouteObstacle> inflated, RouteSide start_side, RouteSide end_side) {
  // Routes are tested against the inflated obstacles, with the kept boxes for the exemptions; an inflated
  // obstacle beyond the kept ones gets a box of NaN, which holds no end and so is never exempt.
  KeptObstacles obstacles;
  obstacles.reserve(inflated.size());
  for (std::size_t j = 0; j < inflated.size(); ++j) {
    obstacles.push_back({j < kept.size() ? kept[j].box : core::Rect{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
                         inflated[j].box, inflated[j].outline ? &*inflated[j].outline : nullptr});
  }
  return shortcut_kept(route, obstacles, start_side, end_side);
}

float route_first_stub(Vec2 start, Vec2 end) {
  const float d = std::abs(end.x - start.x) + std::abs(end.y - start.y);
  if (d >= 160) return 48;
  return std::min(48.0f, std::max(8.0f, 0.25f * d));
}

float route_stub(Vec2 start, Vec2 end, float max_stub) {
  return std::min(route_first_stub(start, end), std::max(max_stub, 1.0f));
}

std::vector<Route> route_candidates(Vec2 start, Vec2 end, RouteSide start_side, RouteSide end_side) {
  std::vector<Route> candidates;
  candidates.reserve(5);
  candidates.push_back(l_route(start, end, true));
  candidates.push_back(l_route(start, end, false));
  candidates.push_back(z_route(start, end, true));
  candidates.push_back(z_route(start, end, false));
  if (is_bound(start_side)) {
    const bool vertical_middle = start_side == 1 || start_side == 3;
    candidates.push_back(simplify_route(
        add_route_stubs(z_route(start, end, vertical_middle), start_side, end_side, route_first_stub(start, end))));
  }
  return candidates;
}

std::optional<Route> route_orthogonal(Vec2 start, Vec2 end, RouteSide start_side, RouteSide end_side,
                                      std::span<const RouteObstacle> obstacles, float max_stub,
                                      float deviation_weight) {
  assert((start_side <= 3 || start_side == free_side) && "a route side is 0 to 3, or free");
  assert((end_side <= 3 || end_side == free_side) && "a route side is 0 to 3, or free");
  if (obstacles.empty()) return std::nullopt;
  // Ends at no finite place have no route; the grid could not order them.
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y)) {
    return std::nullopt;
  }
  const core::Rect region{std::min(start.x, end.x) - search_margin, std::min(start.y, end.y) - search_margin,
                          std::max(start.x, end.x) + search_margin, std::max(start.y, end.y) + search_margin};
  if (deviation_weight <= 0) {
    switch (plain_l_outcome(start, end, start_side, end_side, obstacles, region)) {
      case PlainL::no_obstacle_near: return std::nullopt;
      case PlainL::clear: return l_route(start, end, true);
      case PlainL::not_taken: break;
    }
  }
  const KeptObstacles kept = keep_near_obstacles(obstacles, region);
  if (kept.empty()) return std::nullopt;

  const float stub = route_stub(start, end, max_stub);
  const std::vector<Route> candidates = route_candidates(start, end, start_side, end_side);

  FirstPass first = first_pass(candidates, kept, start_side, end_side, stub);
  if (deviation_weight <= 0 && first.found) return std::move(first.best);
  if (auto grid = grid_pass(start, end, start_side, end_side, kept, stub, deviation_weight)) return grid;
  if (auto last = last_pass(candidates, kept, start_side, end_side, stub)) return last;
  return std::move(first.best);
}

std::optional<Route> route_orthogonal_default(Vec2 start, Vec2 end, RouteSide start_side, RouteSide end_side,
                                              std::span<const RouteObstacle> obstacles) {
  return route_orthogonal(start, end, start_side, end_side, obstacles, 48.0f, 0.0f);
}

Route flatten_polyline(std::span<const Vec2> points, std::optional<std::span<const core::PolylineHandle>> handles) {
  if (points.size() <= 1) return Route(points.begin(), points.end());
  const auto handle = [&](std::size_t i) -> const core::PolylineHandle* {
    return handles && i < handles->size() ? &(*handles)[i] : nullptr;
  };
  Route out;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 p = points[i], q = points[i + 1];
    const core::PolylineHandle* from = handle(i);
    const core::PolylineHandle* to = handle(i + 1);
    if (out.empty()) out.push_back(p);
    if (from != nullptr && from->out && to != nullptr && to->in) {
      const Vec2 c1 = p + *from->out;
      const Vec2 c2 = q + *to->in;
      for (int k = 1; k <= 12; ++k) out.push_back(core::cubic_bezier_point(p, c1, c2, q, static_cast<float>(k) / 12));
    } else {
      out.push_back(q);
    }
  }
  return out;
}

}  // namespace quillmere::plugins::line_element
