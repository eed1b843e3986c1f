#include "quillmere/plugins/line/system/route_choice.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/end_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/system/end_operations.hpp"
#include "quillmere/plugins/line/system/route_board.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;

// A connector path is tested only when its box comes this close to the candidate's.
constexpr float crossing_box_margin = 8.0f;
// Segment ends this close (squared 0.25) are a shared end point, and orientations within it are collinear.
constexpr float crossing_tolerance = 0.5f;
constexpr float crossing_end_squared = 0.25f;
// A line's cubic is sampled at this many steps.
constexpr int line_curve_steps = 12;
// How much longer a path that crosses fewer connectors may be, and the length gains that pay for a bend
// or for other sides.
constexpr float crossing_length_allowance = 160.0f;
constexpr float router_length_gain = 64.0f;
constexpr float side_change_length_gain = 120.0f;
constexpr float other_sides_length_gain = 48.0f;
// With the shape kept, a change of sides must avoid at least this many more obstacles.
constexpr std::uint64_t keep_shape_hit_gain = 3;
// The router's floor: what leaning runs may save of the Manhattan length, and the anchors' distance from
// which the router's stubs are long enough to fix the runs at the ends.
constexpr float leaning_run_slack = 8.0f;
constexpr float sided_floor_distance = 100.0f;

bool is_excluded(std::span<const core::Entity> excluded, core::Entity entity) {
  return std::find(excluded.begin(), excluded.end(), entity) != excluded.end();
}

bool is_connector(const core::WorldContext& world, core::Entity entity) {
  return (world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity)) &&
         !world.world.has<core::Geometry>(entity);
}

core::Rect bounds_of(std::span<const Vec2> points) {
  core::Rect box{points.front().x, points.front().y, points.front().x, points.front().y};
  for (const Vec2 p : points) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  return box;
}

float choice_squared_distance(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float orient(Vec2 p, Vec2 q, Vec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); }

bool opposite_beyond_tolerance(float a, float b) {
  return (a > crossing_tolerance && b < -crossing_tolerance) || (a < -crossing_tolerance && b > crossing_tolerance);
}

// Whether p lies in the box spanned by a and b grown by the tolerance.
bool within_span(Vec2 p, Vec2 a, Vec2 b) {
  return p.x >= std::min(a.x, b.x) - crossing_tolerance && p.x <= std::max(a.x, b.x) + crossing_tolerance &&
         p.y >= std::min(a.y, b.y) - crossing_tolerance && p.y <= std::max(a.y, b.y) + crossing_tolerance;
}

bool segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  if (choice_squared_distance(a, c) <= crossing_end_squared || choice_squared_distance(a, d) <= crossing_end_squared ||
      choice_squared_distance(b, c) <= crossing_end_squared || choice_squared_distance(b, d) <= crossing_end_squared) {
    return false;
  }
  const float o1 = orient(a, b, c);
  const float o2 = orient(a, b, d);
  const float o3 = orient(c, d, a);
  const float o4 = orient(c, d, b);
  if (opposite_beyond_tolerance(o1, o2) && opposite_beyond_tolerance(o3, o4)) return true;
  return (std::abs(o1) <= crossing_tolerance && within_span(c, a, b)) ||
         (std::abs(o2) <= crossing_tolerance && within_span(d, a, b)) ||
         (std::abs(o3) <= crossing_tolerance && within_span(a, c, d)) ||
         (std::abs(o4) <= crossing_tolerance && within_span(b, c, d));
}

bool paths_meet(std::span<const Vec2> path, std::span<const Vec2> other) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    for (std::size_t j = 0; j + 1 < other.size(); ++j) {
      if (segments_meet(path[i], path[i + 1], other[j], other[j + 1])) return true;
    }
  }
  return false;
}

// Replaces the coordinate across the side by the box side's own.
Vec2 onto_box_side(Vec2 point, const core::Rect& box, BindingSide side) {
  switch (side) {
    case BindingSide::Top: return {point.x, box.max_y};
    case BindingSide::Right: return {box.max_x, point.y};
    case BindingSide::Bottom: return {point.x, box.min_y};
    case BindingSide::Left:
    default: return {box.min_x, point.y};
  }
}

std::optional<core::Transform> anchor_target_transform(const core::WorldContext& world, core::Entity entity) {
  if (auto resolved = core::resolve_world_transform(world, entity)) return resolved;
  if (const auto own = world.get<core::Transform>(entity)) return *own;
  return std::nullopt;
}

// How far the shaping of a path (finish_elbow_route) reaches beyond the path's box: its end stubs are at
// most 60 long, and every later pass stays within the stubbed path's box.
constexpr float finish_reach = 64.0f;
// The router looks only at obstacles within 200 of its ends' box.
constexpr float router_reach = 201.0f;
// A wider area than asked for is taken, so that the next paths of the choice mostly fall within it.
constexpr float cover_slack = 128.0f;

bool rect_has_nan(const core::Rect& r) {
  return std::isnan(r.min_x) || std::isnan(r.min_y) || std::isnan(r.max_x) || std::isnan(r.max_y);
}

bool rect_holds(const core::Rect& outer, const core::Rect& inner) {
  return outer.min_x <= inner.min_x && outer.min_y <= inner.min_y && inner.max_x <= outer.max_x &&
         inner.max_y <= outer.max_y;
}

core::Rect rect_union(const core::Rect& a, const core::Rect& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

// What one choice reads of the board. Every measure, shaping pass and route of the choice looks only at
// the obstacles and connector paths that meet a box around the path or ends it works on, so the choice
// holds just those that meet the places it has covered, and takes more from the run's index when a path
// reaches beyond them: what each step sees is what it would see of the whole board. Without an index the
// whole board is read once, as a reference.
class RouteBoard {
 public:
  RouteBoard(const core::WorldContext& world, RouteBoardIndex* index, core::Entity connector,
             std::array<core::Entity, 2> targets)
      : index_(index), connector_(connector), targets_(targets) {
    if (index_ != nullptr) return;
    rects = collect_obstacle_rects(world, {}, nullptr);
    obstacles.reserve(rects.size());
    for (const core::Rect& rect : rects) obstacles.push_back({std::nullopt, rect});
    connectors = collect_connector_paths(world, connector, targets);
  }

  // From now on every obstacle and connector path that meets `area` is held.
  void cover(const core::Rect& area) {
    if (index_ == nullptr || rect_has_nan(area)) return;
    if (covered_ && rect_holds(*covered_, area)) return;
    const core::Rect wanted = grown_rect(covered_ ? rect_union(*covered_, area) : area, cover_slack);
    covered_ = wanted;
    rects.clear();
    obstacles.clear();
    connectors.clear();
    index_->obstacles_meeting(wanted, {}, false, rects);
    for (const core::Rect& rect : rects) obstacles.push_back({std::nullopt, rect});
    index_->connector_paths_meeting(wanted, connector_, targets_, connectors);
  }

  void cover_path(std::span<const Vec2> path, float reach) {
    if (const auto box = points_box(path)) cover(grown_rect(*box, reach));
  }

  std::vector<core::Rect> rects;
  std::vector<line_element::RouteObstacle> obstacles;
  std::vector<ConnectorPath> connectors;

 private:
  RouteBoardIndex* index_;
  core::Entity connector_;
  std::array<core::Entity, 2> targets_;
  std::optional<core::Rect> covered_;
};

RouteMeasures measure(std::span<const Vec2> path, RouteBoard& board) {
  board.cover_path(path, crossing_box_margin + 1.0f);
  RouteMeasures measures;
  measures.hits = count_obstacle_hits(path, board.obstacles);
  measures.crossings = count_connector_crossings(path, board.connectors);
  measures.bends = line_element::count_direction_changes(path);
  measures.length = line_element::polyline_length(path);
  return measures;
}

// finish_elbow_route against the obstacles near the path.
void finish_near(RoutePath& path, BindingSide s, const std::optional<core::Transform>& start_target, BindingSide e,
                 const std::optional<core::Transform>& end_target, RouteBoard& board) {
  board.cover_path(path, finish_reach);
  finish_elbow_route(path, s, start_target, e, end_target, board.rects);
}

// The path shaped from the current points for one pair of sides.
RoutePath base_path(std::span<const Vec2> current, Vec2 anchor_s, Vec2 anchor_e, BindingSide s, BindingSide e,
                    bool keep_shape, const std::optional<core::Transform>& start_target,
                    const std::optional<core::Transform>& end_target, RouteBoard& board) {
  RoutePath path(current.begin(), current.end());
  path.front() = anchor_s;
  path.back() = anchor_e;
  path = orthogonalize_route(path, s, e);
  path = simplify_route(path, false, false);
  if (!keep_shape) finish_near(path, s, start_target, e, end_target, board);
  return path;
}

// The router's path for one pair of sides, finished when that runs through fewer obstacles.
std::optional<RoutePath> router_path(Vec2 anchor_s, Vec2 anchor_e, BindingSide s, BindingSide e,
                                     const std::optional<core::Transform>& start_target,
                                     const std::optional<core::Transform>& end_target, RouteBoard& board) {
  const std::array<Vec2, 2> ends{anchor_s, anchor_e};
  board.cover_path(ends, router_reach);
  auto routed = line_element::route_orthogonal_default(anchor_s, anchor_e, line_element::route_side(s),
                                                       line_element::route_side(e), board.obstacles);
  if (!routed) return std::nullopt;
  RoutePath plain = std::move(*routed);
  insert_route_corners(plain);
  RoutePath finished = plain;
  finish_near(finished, s, start_target, e, end_target, board);
  if (count_obstacle_hits(finished, board.obstacles) < count_obstacle_hits(plain, board.obstacles)) return finished;
  return plain;
}

// The best measures any path of the router between the anchors can have: no hits or crossings, the
// anchors' Manhattan distance (less a little for runs that lean by up to 0.5), and the bends that leaving
// along the start side's axis and arriving along the end side's force: one between crossed axes, two
// between parallel ones that do not line up. Close anchors may get too short a stub to count as a run, so
// there only a difference on both axes counts as a bend.
RouteMeasures measures_floor(Vec2 anchor_s, Vec2 anchor_e, BindingSide s, BindingSide e) {
  const float dx = std::abs(anchor_e.x - anchor_s.x);
  const float dy = std::abs(anchor_e.y - anchor_s.y);
  RouteMeasures floor;
  floor.length = std::max(0.0f, dx + dy - leaning_run_slack);
  if (dx + dy < sided_floor_distance) {
    floor.bends = dx > 1.0f && dy > 1.0f ? 1 : 0;
  } else if (is_vertical_side(s) != is_vertical_side(e)) {
    floor.bends = 1;
  } else {
    const float across = is_vertical_side(s) ? dx : dy;
    floor.bends = across > 1.0f ? 2 : 0;
  }
  return floor;
}

// Whether the router's path could change the outcome: both comparisons only ever favour better measures, so
// when even the floor loses to the base path, or the candidate with the floor loses to the best, the router
// is not asked.
bool router_may_matter(const RouteCandidate& candidate, const std::optional<RouteCandidate>& best, Vec2 anchor_s,
                       Vec2 anchor_e) {
  const RouteMeasures floor = measures_floor(anchor_s, anchor_e, candidate.start_side, candidate.end_side);
  if (!router_path_beats(floor, candidate.measures)) return false;
  if (!best) return true;
  RouteCandidate ideal;
  ideal.start_side = candidate.start_side;
  ideal.end_side = candidate.end_side;
  ideal.side_changes = candidate.side_changes;
  ideal.measures = floor;
  return route_candidate_beats(ideal, *best, false);
}

}  // namespace

std::vector<core::Rect> collect_obstacle_rects(const core::WorldContext& world, std::span<const core::Entity> excluded,
                                               const core::InteractionState* state) {
  std::vector<core::Rect> rects;
  core::WorldTransformResolver resolver(world);
  for (auto [entity, box] : world.query<const core::BoundingBox>()) {
    if (is_excluded(excluded, entity) || is_connector(world, entity)) continue;
    const auto transform = state != nullptr ? core::world_transform(*state, world, entity) : resolver.resolve(entity);
    if (!transform) continue;
    rects.push_back(core::transformed_aabb(box, *transform));
  }
  return rects;
}

std::vector<line_element::RouteObstacle> collect_obstacles(const core::WorldContext& world,
                                                           std::span<const core::Entity> excluded,
                                                           const core::InteractionState* state) {
  std::vector<line_element::RouteObstacle> obstacles;
  for (const core::Rect& rect : collect_obstacle_rects(world, excluded, state)) obstacles.push_back({std::nullopt, rect});
  return obstacles;
}

std::vector<ConnectorPath> collect_connector_paths(const core::WorldContext& world, core::Entity connector,
                                                   std::span<const core::Entity> targets) {
  std::vector<ConnectorPath> paths;
  const auto skipped = [&](core::Entity entity) {
    return entity == connector || is_excluded(targets, entity) || world.world.has<core::Geometry>(entity);
  };
  const auto keep = [&](RoutePath points, const core::Transform& transform) {
    if (points.empty()) return;
    for (Vec2& p : points) p = to_world(p, transform);
    const core::Rect box = bounds_of(points);
    paths.push_back({std::move(points), box});
  };
  for (auto [entity, line] : world.query<const core::LineGeometry>()) {
    if (skipped(entity)) continue;
    const auto transform = core::resolve_world_transform(world, entity);
    if (!transform) continue;
    keep(flatten_line_path(line), *transform);
  }
  for (auto [entity, polyline] : world.query<const core::PolylineGeometry>()) {
    if (skipped(entity)) continue;
    const auto transform = core::resolve_world_transform(world, entity);
    if (!transform) continue;
    keep(flatten_polyline_path(polyline.points, line_element::polyline_handles(polyline)), *transform);
  }
  return paths;
}

std::array<BindingSide, 4> side_try_order(BindingSide side) {
  std::array<BindingSide, 4> order{side, side, side, side};
  std::size_t next = 1;
  for (const BindingSide other : {BindingSide::Top, BindingSide::Right, BindingSide::Bottom, BindingSide::Left}) {
    if (other != side) order[next++] = other;
  }
  return order;
}

std::optional<Vec2> route_anchor_on_side(const BindingEndpoint& end, const core::WorldContext& world, BindingSide side) {
  const auto bounds = world.get<core::BoundingBox>(end.target);
  if (!bounds) return std::nullopt;
  const core::Rect box{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
  const auto transform = anchor_target_transform(world, end.target);
  if (!transform) return std::nullopt;
  std::optional<core::Geometry> shape;
  if (const auto geometry = world.get<core::Geometry>(end.target)) shape = *geometry;

  Vec2 local;
  switch (end.anchor) {
    case BindingAnchor::FixedSide: {
      if (end.side != side) return std::nullopt;
      const auto hit = shape ? line_element::contour_side_point(*shape, side, end.t) : std::nullopt;
      local = hit ? onto_box_side(*hit, box, side) : line_element::side_point_at(box, side, end.t);
      break;
    }
    case BindingAnchor::FixedPoint: {
      if (end.side != side) return std::nullopt;
      const Vec2 stored{end.t, end.local_y};
      const auto hit = shape ? line_element::contour_nearest_point(*shape, stored) : std::nullopt;
      local = hit ? onto_box_side(hit->point, box, side) : stored;
      break;
    }
    case BindingAnchor::AutoCenter:
    default: local = line_element::side_midpoint_fallback(box, side); break;
  }
  return to_world(local, *transform);
}

std::uint64_t count_obstacle_hits(std::span<const Vec2> path, std::span<const line_element::RouteObstacle> obstacles) {
  if (path.empty()) return 0;
  // A segment reaches only into obstacles whose box meets the path's box.
  const core::Rect reach = bounds_of(path);
  std::uint64_t hits = 0;
  for (const line_element::RouteObstacle& obstacle : obstacles) {
    if (!core::rects_intersect(reach, obstacle.box)) continue;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      if (line_element::segment_hits_obstacle(path[i], path[i + 1], obstacle)) {
        ++hits;
        break;
      }
    }
  }
  return hits;
}

std::uint64_t count_connector_crossings(std::span<const Vec2> path, std::span<const ConnectorPath> paths) {
  if (path.empty()) return 0;
  core::Rect reach = bounds_of(path);
  reach.min_x -= crossing_box_margin;
  reach.min_y -= crossing_box_margin;
  reach.max_x += crossing_box_margin;
  reach.max_y += crossing_box_margin;
  std::uint64_t crossings = 0;
  for (const ConnectorPath& other : paths) {
    if (!core::rects_intersect(reach, other.box)) continue;
    if (paths_meet(path, other.points)) ++crossings;
  }
  return crossings;
}

RoutePath flatten_line_path(const core::LineGeometry& line) {
  if (!line.ctrl1 || !line.ctrl2) return {line.start, line.end};
  RoutePath points;
  points.reserve(line_curve_steps + 1);
  for (int k = 0; k <= line_curve_steps; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(line_curve_steps);
    points.push_back(core::cubic_bezier_point(line.start, *line.ctrl1, *line.ctrl2, line.end, t));
  }
  return points;
}

RoutePath flatten_polyline_path(std::span<const Vec2> points,
                                const std::optional<std::vector<core::PolylineHandle>>& handles) {
  std::optional<std::span<const core::PolylineHandle>> view;
  if (handles) view = std::span<const core::PolylineHandle>(*handles);
  return line_element::flatten_polyline(points, view);
}

bool router_path_beats(const RouteMeasures& alternative, const RouteMeasures& base) {
  if (alternative.hits != base.hits) return alternative.hits < base.hits;
  if (alternative.crossings < base.crossings && alternative.length <= base.length + crossing_length_allowance) {
    return true;
  }
  if (alternative.crossings > base.crossings && alternative.length + crossing_length_allowance >= base.length) {
    return false;
  }
  if (alternative.bends != base.bends) return alternative.bends < base.bends;
  return alternative.length + router_length_gain < base.length;
}

bool route_candidate_beats(const RouteCandidate& candidate, const RouteCandidate& best, bool keep_shape) {
  const RouteMeasures& c = candidate.measures;
  const RouteMeasures& b = best.measures;
  const std::uint64_t hits_saved = b.hits > c.hits ? b.hits - c.hits : 0;
  const bool guarded = candidate.side_changes > 0 && hits_saved < keep_shape_hit_gain && keep_shape;

  if (candidate.side_changes < best.side_changes && c.bends <= b.bends) {
    if (guarded) return false;
    if (c.bends < b.bends) return c.hits <= b.hits;
    if (c.hits != b.hits) return c.hits < b.hits;
    return c.length <= b.length + side_change_length_gain;
  }
  if (guarded) return false;
  if (c.hits != b.hits) return c.hits < b.hits;
  if (candidate.side_changes > best.side_changes) {
    if (c.crossings > b.crossings && c.length + crossing_length_allowance >= b.length) return false;
    if (c.bends != b.bends) return c.bends < b.bends;
    return c.length + side_change_length_gain < b.length;
  }
  if (candidate.side_changes != best.side_changes) return false;
  if (c.crossings < b.crossings && c.length <= b.length + crossing_length_allowance) return true;
  if (c.crossings > b.crossings && c.length + crossing_length_allowance >= b.length) return false;
  if (c.bends != b.bends) return c.bends < b.bends;
  const bool same_sides = candidate.start_side == best.start_side && candidate.end_side == best.end_side;
  if (same_sides) return c.length < b.length;
  return c.length + other_sides_length_gain < b.length;
}

std::optional<ElbowRoute> choose_elbow_route(core::Entity connector, const std::optional<BindingEndpoint>& start,
                                             const std::optional<BindingEndpoint>& end,
                                             const core::WorldContext& world, std::span<const Vec2> current_points,
                                             bool keep_shape, const std::optional<core::Transform>& start_target,
                                             const std::optional<core::Transform>& end_target,
                                             RouteBoardIndex* index) {
  if (!start || !end || current_points.size() < 2) return std::nullopt;

  RouteBoard board(world, index, connector, {start->target, end->target});
  // Most paths of the choice stay near the current points and the targets: one look covers them.
  if (index != nullptr) {
    std::vector<Vec2> reach(current_points.begin(), current_points.end());
    for (const core::Entity target : {start->target, end->target}) {
      const auto box = world.get<core::BoundingBox>(target);
      const auto transform = anchor_target_transform(world, target);
      if (!box || !transform) continue;
      const core::Rect placed = core::transformed_aabb(*box, *transform);
      reach.push_back({placed.min_x, placed.min_y});
      reach.push_back({placed.max_x, placed.max_y});
    }
    board.cover_path(reach, router_reach + finish_reach);
  }

  std::optional<RouteCandidate> best;
  for (const BindingSide s : side_try_order(start->side)) {
    const auto anchor_s = route_anchor_on_side(*start, world, s);
    if (!anchor_s) continue;
    for (const BindingSide e : side_try_order(end->side)) {
      const auto anchor_e = route_anchor_on_side(*end, world, e);
      if (!anchor_e) continue;

      RouteCandidate candidate;
      candidate.start_side = s;
      candidate.end_side = e;
      candidate.path = base_path(current_points, *anchor_s, *anchor_e, s, e, keep_shape, start_target, end_target, board);
      candidate.measures = measure(candidate.path, board);
      candidate.side_changes = static_cast<int>(s != start->side) + static_cast<int>(e != end->side);
      if (!keep_shape && router_may_matter(candidate, best, *anchor_s, *anchor_e)) {
        if (auto alternative = router_path(*anchor_s, *anchor_e, s, e, start_target, end_target, board)) {
          const RouteMeasures measures = measure(*alternative, board);
          if (router_path_beats(measures, candidate.measures)) {
            candidate.path = std::move(*alternative);
            candidate.measures = measures;
          }
        }
      }
      if (!best || route_candidate_beats(candidate, *best, keep_shape)) best = std::move(candidate);
    }
  }
  if (!best) return std::nullopt;

  RoutePath path = std::move(best->path);
  attach_route_ends(path, end_point_on_side(world, *start, best->start_side),
                    end_point_on_side(world, *end, best->end_side), best->start_side, best->end_side);
  return ElbowRoute{std::move(path), static_cast<std::uint8_t>(best->start_side),
                    static_cast<std::uint8_t>(best->end_side)};
}

}  // namespace quillmere::plugins::line
