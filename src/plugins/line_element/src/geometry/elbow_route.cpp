/*
 * Chooses the sides on which an elbow connector leaves and enters its bound targets, and builds
 * the route between them. choose_elbow_sides refits the route for the possible side pairs,
 * discards those that cross a target, ranks the rest with elbow_candidate_beats and finishes the
 * winner. Routes are held in the connector's local frame while target rectangles are in world
 * space, so points are transformed before a crossing test. The small wrappers pass the same
 * refit_tolerances to the shared elbow routines, so that the clean-up steps agree on what counts
 * as straight.
 */
#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_router.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// Scale factors up to this size are not divided by, since the quotient would be huge or infinite.
constexpr float elbow_degenerate_scale = 1e-4f;

// Only the coordinate across the side changes; the position along the side is kept.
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
  return orthogonalize_elbow(p, start_side, end_side, refit_tolerances);
}

ElbowPath prune_route_points(std::span<const Vec2> input, bool keep_start, bool keep_end) {
  return prune_elbow(input, keep_start, keep_end, refit_tolerances);
}

std::optional<ElbowPath> collapse_end_step(std::span<const Vec2> p, std::uint8_t start_side, std::uint8_t end_side,
                                           bool at_start) {
  return straighten_end_step(p, start_side, end_side, at_start, {}, refit_tolerances);
}

void normalize_route_ends(ElbowPath& route, std::uint8_t start_side, std::uint8_t end_side) {
  straighten_end_steps(route, start_side, end_side, {}, refit_tolerances);
}

// The ends are attached first, so that both clean-up steps work on a route that already has its
// final end points.
void finish_orthogonal_route(ElbowPath& route, Vec2 start, Vec2 end, std::uint8_t start_side, std::uint8_t end_side) {
  attach_elbow_ends(route, start, end, 0.5f);
  drop_elbow_collinear(route, refit_tolerances);
  normalize_route_ends(route, start_side, end_side);
}

// Undoes rotation first and scale second, the reverse of how a transform applies them. Translation
// and pivot play no part, because d is a direction. With a rotation of 90 degrees, (0, 1) becomes
// (1, 0). Without a connector d comes back as given, not normalized.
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

// rect is axis-aligned in world space, so the route points are brought there rather than the
// rectangle into the local frame, where a rotated connector would tilt it. A missing rect counts
// as not crossed.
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

// Puts the given side first and the others after it in ascending order: 2 gives 2, 0, 1, 3. side
// must be one of the values 0 to 3, because only then does the loop skip exactly one value and
// stay within the four slots.
std::array<BindingSide, 4> side_candidate_order(BindingSide side) {
  std::array<BindingSide, 4> order{side, side, side, side};
  std::size_t next = 1;
  for (std::uint8_t s = 0; s < 4; ++s) {
    if (s != static_cast<std::uint8_t>(side)) order[next++] = static_cast<BindingSide>(s);
  }
  return order;
}

// Returns the world point where the end would sit on the given side, or nothing if the target has
// no bounds or transform, or the anchor does not allow that side. The point lies on the bounding
// box in most cases rather than on the outline, which suits routing; the final attachment uses
// bound_end_point_for_side instead.
std::optional<Vec2> elbow_end_point_for_side(const BindingEndpoint& endpoint, const core::WorldContext& world,
                                             const core::InteractionState& interaction, BindingSide side,
                                             const utils::Clock& clock) {
  std::optional<core::BoundingBox> bounds;
  if (const auto found = world.get<core::BoundingBox>(endpoint.target)) bounds = *found;
  if (!bounds) return std::nullopt;
  std::optional<core::Transform> placed = core::world_transform(interaction, world, endpoint.target);
  // The target's own transform stands in when no world transform can be obtained.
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
      // An automatic anchor accepts whatever side is asked for. The two fixed anchors refuse sides
      // other than their own, which cuts the search in choose_elbow_sides down to one candidate
      // for that end.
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
      // For this anchor t and local_y are the x and y of a local point, not a fraction along the
      // side. Without a contour hit that point is used as it is, with no snapping to the box.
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
  // Runs before the null check, so time spent on a refused side is counted too.
  prepare_timers().resolve_ms += steady_ms(clock) - started;
  if (!local) return std::nullopt;
  return rect_point_to_world(local->x, local->y, *placed);
}

// Fewer side changes win outright, then fewer turns, and length decides only between equals. A
// route on different sides must be shorter by more than elbow_side_change_gain: 300 replaces 320
// only if that gain is below 20. This keeps the sides from switching over small differences.
bool elbow_candidate_beats(const ElbowScore& candidate, const ElbowScore& best) {
  if (candidate.side_changes != best.side_changes) return candidate.side_changes < best.side_changes;
  if (candidate.turns != best.turns) return candidate.turns < best.turns;
  const bool same_sides = candidate.start_side == best.start_side && candidate.end_side == best.end_side;
  return same_sides ? candidate.length < best.length : candidate.length + elbow_side_change_gain < best.length;
}

// points, end, pivot and the returned route are in the connector's local frame, while start_rect
// and end_rect are in world space. Returns nothing if no side pair yields a route that stays clear
// of both rectangles.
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
  // no_side must be replaced before the cast below, since side_candidate_order accepts only real
  // sides.
  const std::uint8_t ps =
      preferred_start == no_side ? static_cast<std::uint8_t>(start_endpoint.side) : preferred_start;
  std::uint8_t pe = preferred_end;
  if (pe == no_side) {
    // A free end has no side of its own, so Right merely sets where the search begins.
    pe = end_endpoint ? static_cast<std::uint8_t>(end_endpoint->side) : static_cast<std::uint8_t>(BindingSide::Right);
  }
  const auto start_order = side_candidate_order(static_cast<BindingSide>(ps));
  const auto end_order = side_candidate_order(static_cast<BindingSide>(pe));

  // The end's candidate points do not depend on the start's side: found once, not once per start side.
  std::array<std::optional<Vec2>, 4> end_points;
  for (std::size_t i = 0; i < end_order.size(); ++i) {
    if (!end_endpoint) {
      // A free end sits at the same point for all four sides, so only the direction of arrival
      // varies.
      end_points[i] = end;
    } else if (const auto point = elbow_end_point_for_side(*end_endpoint, world, interaction, end_order[i], clock)) {
      end_points[i] = world_to_connector_local(point->x, point->y, connector, pivot);
    }
  }

  std::optional<ElbowPath> best_route;
  ElbowScore best;
  ElbowPath board;
  // The preferred sides come first, and a later pair has to beat the best so far, so ties stay
  // with the earlier pair.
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
      ElbowPath route = refit_on_drag(points, start_local, end_local, ss, es, start_target, end_target, start_rect,
                                      end_rect, connector, pivot, clock);
      // board is the world copy used for the crossing tests; route itself stays local, because it
      // is what gets scored and returned.
      board.assign(route.begin(), route.end());
      if (connector) {
        for (Vec2& p : board) p = apply_transform_to_point(p, pivot, *connector);
      }
      if ((start_rect && route_crosses_rect(board, *start_rect)) || (end_rect && route_crosses_rect(board, *end_rect))) {
        continue;
      }
      // The two comparisons add up to 0, 1 or 2 side changes. A free end adds none, whichever side
      // it arrives from. Turns and length are read here, before the route is moved into
      // best_route.
      const ElbowScore score{(ss != ps) + (end_endpoint.has_value() && es != pe), count_direction_changes(route),
                             polyline_length(route), ss, es};
      if (!best_route || elbow_candidate_beats(score, best)) {
        best = score;
        best_route = std::move(route);
      }
    }
  }
  if (!best_route) return std::nullopt;

  // The fallback is a point of the route and therefore already local, so only board_point is
  // converted.
  const auto to_local = [&](const std::optional<Vec2>& board_point, Vec2 fallback) {
    return board_point ? world_to_connector_local(board_point->x, board_point->y, connector, pivot) : fallback;
  };
  // The search used the simpler candidate points; now that the sides are settled, the real
  // attachment points are looked up once for the winner. If a lookup gives nothing, the route
  // keeps its own end point.
  const Vec2 start_point = to_local(bound_end_point_for_side(start_endpoint, world, interaction,
                                                             static_cast<BindingSide>(best.start_side), clock),
                                    best_route->front());
  Vec2 end_point = end;
  if (end_endpoint) {
    end_point = to_local(
        bound_end_point_for_side(*end_endpoint, world, interaction, static_cast<BindingSide>(best.end_side), clock),
        best_route->back());
  }
  // Both end points must be computed before this call, because their fallbacks read the front and
  // back of the route that it modifies.
  finish_orthogonal_route(*best_route, start_point, end_point, best.start_side, best.end_side);
  return ElbowRoute{std::move(*best_route), best.start_side, best.end_side};
}

}  // namespace quillmere::plugins::line_element
