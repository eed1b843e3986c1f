/*
 * Builds the path shown for an elbow connector while one of its ends is dragged.
 * elbow_default_path first lays out a simple right-angled path from the drag's end points and
 * bound sides. elbow_preview_path then tests that path against the boxes of the other elements and
 * asks the router for another one only when something is crossed. The obstacle list and the last
 * route stay in LineDrag between calls, so clear_caches has to run before that state could stand
 * for another drag or for changed elements.
 */
#include "quillmere/plugins/line/tool/elbow_route.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/tool/end_binding.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_router.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

namespace quillmere::plugins::line {

using core::Vec2;
using line_element::BindingSide;

namespace {

// How far the default path runs straight out from a bound side before it may turn.
constexpr float default_stub = 60.0f;
// A squared distance, so 20 units of movement: elbow_preview_path compares it with a squared
// length and needs no square root.
constexpr float route_reuse_distance_sq = 400.0f;

float elbow_distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool is_horizontal_side(BindingSide side) { return side == BindingSide::Right || side == BindingSide::Left; }

bool segment_crosses(Vec2 a, Vec2 b, const core::Rect& rect) {
  return line_element::segment_crosses_rect(a.x, a.y, b.x, b.y, rect);
}

std::optional<BindingSide> side_of(const std::optional<line_element::BindingEndpoint>& end) {
  if (!end) return std::nullopt;
  return end->side;
}

}  // namespace

// Drops the bindings and the hovered target along with the caches. route_cache_end keeps its old
// value, which does no harm because it only counts while route_cache_valid is true.
void LineDrag::clear_caches() {
  start_binding.reset();
  end_binding.reset();
  hovered_target.reset();
  preview_points.reset();
  obstacle_cache.reset();
  route_cache.reset();
  route_cache_valid = false;
}

bool is_elbow(ToolLineType type) {
  return type == ToolLineType::ElbowHorizontal || type == ToolLineType::ElbowVertical;
}

// Stops at the first crossing. A path of fewer than two points has no segment and gives false;
// writing the bound as i + 1 < size keeps an empty path from wrapping the unsigned size.
bool route_crosses_obstacles(std::span<const Vec2> path, std::span<const core::Rect> obstacles) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    for (const core::Rect& obstacle : obstacles) {
      if (segment_crosses(path[i], path[i + 1], obstacle)) return true;
    }
  }
  return false;
}

std::size_t count_crossed_obstacles(std::span<const Vec2> path, std::span<const core::Rect> obstacles) {
  return line_element::count_elbow_hits(path, obstacles);
}

void drop_near_duplicates(Path& path, float min_distance) { line_element::drop_close_points(path, min_distance); }

void remove_aligned_points(Path& path) { line_element::drop_elbow_collinear(path, line_element::preview_tolerances); }

// Gives a route only when both ends are bound and their sides face each other; in every other case
// the caller has to build the path itself. The last argument to facing_elbow is true when the
// start side is Top or Bottom.
std::optional<Path> facing_sides_route(Vec2 start, std::optional<Vec2> start_stub, std::optional<BindingSide> start_side,
                                       Vec2 end, std::optional<Vec2> end_stub, std::optional<BindingSide> end_side) {
  if (!start_stub || !end_stub || !start_side || !end_side) return std::nullopt;
  const std::uint8_t a = line_element::elbow_side(start_side);
  if (!line_element::sides_face(a, line_element::elbow_side(end_side))) return std::nullopt;
  Path path = line_element::facing_elbow(start, *start_stub, *end_stub, end, !is_horizontal_side(*start_side));
  drop_near_duplicates(path, 1.0f);
  remove_aligned_points(path);
  return path;
}

void make_route_orthogonal(Path& path, std::optional<BindingSide> start_side, std::optional<BindingSide> end_side) {
  path = line_element::orthogonalize_elbow(path, line_element::elbow_side(start_side), line_element::elbow_side(end_side),
                                           line_element::preview_tolerances);
}

// Turns a stored binding into a world point. The result is none when the target has no box or no
// transform, and also when a fixed anchor sits on another side than the one asked for. AutoCenter
// accepts every side.
std::optional<Vec2> bound_end_point(const core::WorldContext& world, const line_element::BindingEndpoint& end,
                                    BindingSide side) {
  const auto box = world.get<core::BoundingBox>(end.target);
  if (!box) return std::nullopt;
  const auto transform = target_transform(world, end.target);
  if (!transform) return std::nullopt;
  const auto geometry = world.get<core::Geometry>(end.target);
  const float w = box->max.x - box->min.x;
  const float h = box->max.y - box->min.y;
  Vec2 local;
  switch (end.anchor) {
    // The middle of a side is taken at local coordinate 0, the origin of the target's frame, and
    // not at the middle of the box. A box from x = -10 to 30 gives x = 0 for Top, not 10.
    case line_element::BindingAnchor::AutoCenter:
      switch (side) {
        case BindingSide::Top: local = {0.0f, box->max.y}; break;
        case BindingSide::Right: local = {box->max.x, 0.0f}; break;
        case BindingSide::Bottom: local = {0.0f, box->min.y}; break;
        case BindingSide::Left: local = {box->min.x, 0.0f}; break;
      }
      break;
    case line_element::BindingAnchor::FixedSide: {
      if (end.side != side) return std::nullopt;
      const float t = std::clamp(end.t, 0.0f, 1.0f);
      // The outline supplies only the coordinate along the side; the other one comes from the box,
      // so the end lies on the box edge even where the outline curves inward. Without an outline
      // point t is a plain share: min.x = -50, w = 100 and t = 0.25 give x = -25.
      const std::optional<Vec2> on_outline =
          geometry ? line_element::contour_side_point(*geometry, side, t) : std::nullopt;
      switch (side) {
        case BindingSide::Top: local = {on_outline ? on_outline->x : box->min.x + t * w, box->max.y}; break;
        case BindingSide::Right: local = {box->max.x, on_outline ? on_outline->y : box->min.y + t * h}; break;
        case BindingSide::Bottom: local = {on_outline ? on_outline->x : box->min.x + t * w, box->min.y}; break;
        case BindingSide::Left: local = {box->min.x, on_outline ? on_outline->y : box->min.y + t * h}; break;
      }
      break;
    }
    case line_element::BindingAnchor::FixedPoint: {
      if (end.side != side) return std::nullopt;
      // For this anchor t holds the local x, not a share of the side, just as evaluate_target in
      // end_binding.cpp stores it. Clamping it to 0..1 here would move the point.
      local = {end.t, end.local_y};
      if (geometry) {
        if (const auto hit = line_element::contour_nearest_point(*geometry, local)) {
          local = hit->point;
          switch (side) {
            case BindingSide::Top: local.y = box->max.y; break;
            case BindingSide::Right: local.x = box->max.x; break;
            case BindingSide::Bottom: local.y = box->min.y; break;
            case BindingSide::Left: local.x = box->min.x; break;
          }
        }
      }
      break;
    }
  }
  return line_element::rect_point_to_world(local.x, local.y, *transform);
}

Path elbow_default_path(const LineDrag& drag) {
  const Vec2 start = drag.start_point;
  const Vec2 end = drag.end_point;
  const std::optional<BindingSide> start_side = side_of(drag.start_binding);
  const std::optional<BindingSide> end_side = side_of(drag.end_binding);
  Path path{start};
  // The point the elbow turns from: the tip of the start stub, or the start itself when that end
  // is unbound.
  Vec2 s = start;
  std::optional<Vec2> start_stub;
  std::optional<Vec2> end_stub;
  if (start_side) {
    s = start + line_element::side_direction(*start_side) * default_stub;
    start_stub = s;
    path.push_back(s);
  }
  // The end stub serves the facing-sides route alone. The path built below reaches the end
  // directly and respects its side through the choice of the first run.
  if (end_side) end_stub = end + line_element::side_direction(*end_side) * default_stub;
  if (auto facing = facing_sides_route(start, start_stub, start_side, end, end_stub, end_side)) return *facing;

  // The last run should meet a bound end along its side's direction, so a Left or Right end needs
  // the vertical run first. With only the start bound, the first run carries on in the direction
  // of its stub.
  bool vertical_first;
  if (end_side) {
    vertical_first = is_horizontal_side(*end_side);
  } else if (!start_side) {
    vertical_first = drag.line_type == ToolLineType::ElbowHorizontal;
  } else {
    vertical_first = !is_horizontal_side(*start_side);
  }
  const Vec2 corner = vertical_first ? Vec2{s.x, end.y} : Vec2{end.x, s.y};
  // True when the corner lies behind the stub tip, so that the next run would double back over the
  // stub. With start (0, 0) on Right, the tip is (60, 0); an unbound end at (20, 100) puts the
  // corner at (20, 0), which is 40 behind.
  bool detour = false;
  if (start_side) {
    switch (*start_side) {
      case BindingSide::Top: detour = corner.y - s.y < -0.5f; break;
      case BindingSide::Right: detour = corner.x - s.x < -0.5f; break;
      case BindingSide::Bottom: detour = corner.y - s.y > 0.5f; break;
      case BindingSide::Left: detour = corner.x - s.x > 0.5f; break;
    }
  }
  if (detour) {
    if (vertical_first) {
      float m = (end.x + s.x) * 0.5f;
      if (*start_side == BindingSide::Left) m = std::min(m, s.x);
      if (*start_side == BindingSide::Right) m = std::max(m, s.x);
      // Keeps the middle run on the outer side of a bound end, so the last run arrives from
      // outside the element. Comparing an empty end_side with a side gives false, so an unbound
      // end leaves m at the midpoint.
      if (end_side == BindingSide::Left) m = std::min(m, end.x);
      if (end_side == BindingSide::Right) m = std::max(m, end.x);
      path.push_back({m, s.y});
      path.push_back({m, end.y});
    } else {
      // In the example above m is 50, and the path becomes (0, 0), (60, 0), (60, 50), (20, 50),
      // (20, 100).
      float m = (end.y + s.y) * 0.5f;
      if (*start_side == BindingSide::Bottom) m = std::min(m, s.y);
      if (*start_side == BindingSide::Top) m = std::max(m, s.y);
      if (end_side == BindingSide::Bottom) m = std::min(m, end.y);
      if (end_side == BindingSide::Top) m = std::max(m, end.y);
      path.push_back({s.x, m});
      path.push_back({end.x, m});
    }
  } else if (elbow_distance(corner, s) > 1.0f) {
    path.push_back(corner);
  }
  path.push_back(end);
  drop_near_duplicates(path, 1.0f);
  remove_aligned_points(path);
  return path;
}

// Gathers the world boxes of the elements the path should avoid. Bound targets are left out
// because the path has to touch them. Connectors are left out too, but an element that also
// carries a Geometry counts as a shape and stays in.
std::vector<core::Rect> collect_obstacles(const core::WorldContext& world, const LineDrag& drag) {
  std::vector<core::Rect> obstacles;
  const auto is_target = [&](core::Entity entity) {
    return (drag.start_binding && drag.start_binding->target == entity) ||
           (drag.end_binding && drag.end_binding->target == entity);
  };
  core::WorldTransformResolver resolver(world);
  for (auto [entity, box] : world.query<const core::BoundingBox>()) {
    if (is_target(entity)) continue;
    const bool connector = (world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity)) &&
                           !world.world.has<core::Geometry>(entity);
    if (connector) continue;
    const auto transform = resolver.resolve(entity);
    if (!transform) continue;
    obstacles.push_back(core::transformed_aabb(box, *transform));
  }
  return obstacles;
}

// Returns the default path unless it crosses an obstacle and a route is available. It writes the
// obstacle and route caches in drag, which is why drag is not const.
Path elbow_preview_path(const core::WorldContext& world, LineDrag& drag, const Path& default_path) {
  if (!drag.obstacle_cache) drag.obstacle_cache = collect_obstacles(world, drag);
  const std::vector<core::Rect>& obstacles = *drag.obstacle_cache;
  if (obstacles.empty() || default_path.size() < 2) return default_path;
  if (count_crossed_obstacles(default_path, obstacles) == 0) return default_path;
  const std::optional<BindingSide> start_side = side_of(drag.start_binding);
  const std::optional<BindingSide> end_side = side_of(drag.end_binding);
  std::optional<Vec2> a_point, b_point;
  if (drag.start_binding) a_point = bound_end_point(world, *drag.start_binding, drag.start_binding->side);
  if (drag.end_binding) b_point = bound_end_point(world, *drag.end_binding, drag.end_binding->side);
  const Vec2 a = a_point.value_or(default_path.front());
  const Vec2 b = b_point.value_or(default_path.back());

  std::optional<Path> routed;
  // The reuse test looks at how far b has moved since the route was stored. A move of (12, 16)
  // gives 400 and still reuses it; (15, 15) gives 450 and routes again.
  const Vec2 moved = b - drag.route_cache_end;
  if (drag.route_cache_valid && drag.route_cache && moved.x * moved.x + moved.y * moved.y <= route_reuse_distance_sq) {
    routed = drag.route_cache;
  } else {
    // The router takes the world boxes alone: an elbow connector keeps clear of elements' boxes, not of
    // their outlines.
    std::vector<line_element::RouteObstacle> fresh;
    for (const core::Rect& box : collect_obstacles(world, drag)) fresh.push_back({std::nullopt, box});
    // Counts every attempt, including those that find no path. A failed attempt leaves the stored
    // route and its end as they were.
    ++drag.router_runs;
    if (auto path = line_element::route_orthogonal_default(a, b, line_element::route_side(start_side),
                                                           line_element::route_side(end_side), fresh)) {
      drag.route_cache = *path;
      drag.route_cache_end = b;
      drag.route_cache_valid = true;
      routed = std::move(path);
    }
  }
  if (!routed) return default_path;
  // The reused route may have been made for a slightly different end, so the current a and b are
  // passed along with it.
  return line_element::route_preview(default_path, std::move(*routed), a, b, line_element::elbow_side(start_side),
                                     line_element::elbow_side(end_side), obstacles);
}

}  // namespace quillmere::plugins::line
