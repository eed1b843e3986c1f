/*
 * Finds where the bound ends of a connector lie on their targets, and builds a plain elbow path
 * between two ends. A point is first found in the target's own coordinates, by kind of anchor and
 * from the target's bounds and optional shape, and is then taken through the target's transform to
 * the board. resolve_bound_end also writes that transform into the end as a snapshot, and later
 * calls compare against it to tell whether the target has changed. The remaining functions test
 * paths against a rectangle and compare snapshots.
 */
#include "quillmere/plugins/line/system/end_operations.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/end_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;

// Compared with a squared length, so a combined scale change of up to about 0.01 counts as none.
constexpr float unchanged_scale_squared = 0.0001f;
constexpr float unchanged_rotation = 0.0001f;
constexpr float simple_stub_limit = 60.0f;
constexpr float simple_stub_share = 0.45f;
constexpr float open_stub_min = 20.0f;
constexpr float behind_corner = 8.0f;
constexpr float repeated_squared = 1e-4f;

// What the end operations read of a target.
struct Target {
  core::Rect box;
  core::BoundingBox bounds;
  std::optional<core::Geometry> geometry;

  // Points into this Target's own copy of the geometry, so it must not be used after the Target is
  // gone.
  const core::Geometry* shape() const { return geometry ? &*geometry : nullptr; }
};

std::optional<Target> read_target(const core::WorldContext& world, core::Entity entity) {
  const auto bounds = world.get<core::BoundingBox>(entity);
  // Bounds are required, because the side anchors are measured on them; the shape is optional.
  if (!bounds) return std::nullopt;
  Target target;
  target.bounds = *bounds;
  target.box = {bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
  if (const auto geometry = world.get<core::Geometry>(entity)) target.geometry = *geometry;
  return target;
}

std::optional<core::Transform> own_transform(const core::WorldContext& world, core::Entity entity) {
  if (const auto own = world.get<core::Transform>(entity)) return *own;
  return std::nullopt;
}

// The committed board transform, else the element's own.
std::optional<core::Transform> committed_transform(const core::WorldContext& world, core::Entity entity) {
  if (auto resolved = core::resolve_world_transform(world, entity)) return resolved;
  return own_transform(world, entity);
}

Vec2 fixed_side_point(const Target& target, BindingSide side, float t) {
  if (target.geometry) {
    // The outline comes first. The side of the box stands in when there is no shape or the outline
    // gives no point for that side.
    if (const auto on_outline = line_element::contour_side_point(*target.geometry, side, t)) return *on_outline;
  }
  return line_element::side_point_at(target.box, side, t);
}

Vec2 fixed_point(const Target& target, Vec2 stored) {
  if (target.geometry) {
    // The stored point is moved to the nearest place on the outline. Without a shape or a nearest
    // point it is used as stored.
    if (const auto nearest = line_element::contour_nearest_point(*target.geometry, stored)) return nearest->point;
  }
  return stored;
}


// The stub point out of `from` along the side's board normal, or `from` itself without a side or target.
Vec2 simple_stub(Vec2 from, OptionalSide side, const std::optional<core::Transform>& target, float length) {
  if (!side || !target) return from;
  const Vec2 normal = line_element::side_normal_world(*side, *target);
  // One component of the normal is used, so the stub stays level or upright even when the target
  // is turned. The turn shortens it: a normal.y of 0.8 with length 50 moves the point by 40.
  return is_vertical_side(*side) ? Vec2{from.x, from.y + normal.y * length} : Vec2{from.x + normal.x * length, from.y};
}

}  // namespace

ResolvedEnd resolve_bound_end(const core::WorldContext& world, const core::InteractionState* state,
                              BindingEndpoint& end, Vec2 hint, bool keep_side_unmoved) {
  const auto target = read_target(world, end.target);
  if (!target) return {};
  std::optional<core::Transform> transform;
  if (state != nullptr) transform = core::world_transform(*state, world, end.target);
  // The target's own transform is used when no interaction state is given or the state yields
  // none.
  if (!transform) transform = own_transform(world, end.target);
  if (!transform) return {};

  // Remembered before the switch, because an automatic anchor may overwrite end.side.
  const BindingSide previous_side = end.side;
  Vec2 local;
  switch (end.anchor) {
    case BindingAnchor::FixedSide: local = fixed_side_point(*target, end.side, end.t); break;
    case BindingAnchor::FixedPoint: local = fixed_point(*target, {end.t, end.local_y}); break;
    case BindingAnchor::AutoCenter:
    default:
      // Only a resolved end chooses afresh: a newly drawn one keeps the side the tool gave it.
      if (end.target_snapshot && !(keep_side_unmoved && transform_snapshots_equal(*end.target_snapshot, *transform))) {
        end.side = choose_auto_side(target->bounds, *transform, hint, end.side, target->shape());
      }
      // Also runs when the side was kept, so the point still follows the target's current box and
      // transform.
      local = line_element::side_anchor_point(target->box, end.side, target->shape());
      break;
  }
  // Has to be worked out before the snapshot is replaced on the next line. A first resolution has
  // no snapshot to compare with and reports Unchanged, although it stores one.
  const bool changed = end.target_snapshot && (end.side != previous_side ||
                                               !transform_snapshots_equal(*end.target_snapshot, *transform));
  end.target_snapshot = *transform;
  return {to_world(local, *transform), changed ? EndResolution::Changed : EndResolution::Unchanged};
}

std::optional<Vec2> estimate_end_point(const core::WorldContext& world, const core::InteractionState* state,
                                       const BindingEndpoint& end) {
  const auto target = read_target(world, end.target);
  if (!target) return std::nullopt;
  std::optional<core::Transform> transform;
  // This takes the state's override for the target itself, where resolve_bound_end asks for its
  // world transform. Fixed anchors are not moved to the outline and the end is not written to, so
  // the result can differ from the resolved point.
  if (state != nullptr) transform = state->transform_override(end.target);
  if (!transform) transform = own_transform(world, end.target);
  if (!transform) return std::nullopt;
  Vec2 local;
  switch (end.anchor) {
    case BindingAnchor::FixedSide: local = line_element::side_point_at(target->box, end.side, end.t); break;
    case BindingAnchor::FixedPoint: local = {end.t, end.local_y}; break;
    case BindingAnchor::AutoCenter:
    default: local = line_element::side_anchor_point(target->box, end.side, target->shape()); break;
  }
  return to_world(local, *transform);
}

std::optional<Vec2> end_point_on_side(const core::WorldContext& world, const BindingEndpoint& end, BindingSide side) {
  const auto target = read_target(world, end.target);
  if (!target) return std::nullopt;
  const auto transform = committed_transform(world, end.target);
  if (!transform) return std::nullopt;
  Vec2 local;
  switch (end.anchor) {
    case BindingAnchor::FixedPoint:
      // A fixed anchor has a point on its own side alone, so a question about another side gets
      // none. An automatic anchor answers for whichever side is asked.
      if (end.side != side) return std::nullopt;
      local = fixed_point(*target, {end.t, end.local_y});
      break;
    case BindingAnchor::FixedSide:
      if (end.side != side) return std::nullopt;
      local = fixed_side_point(*target, side, end.t);
      break;
    case BindingAnchor::AutoCenter:
    default: local = line_element::side_anchor_point(target->box, side, target->shape()); break;
  }
  return to_world(local, *transform);
}

std::optional<Vec2> snapshot_translation(const core::WorldContext& world, const BindingEndpoint* end) {
  if (end == nullptr || !end->target_snapshot) return std::nullopt;
  const core::Transform& snapshot = *end->target_snapshot;
  const auto now = committed_transform(world, end->target);
  if (!now) return std::nullopt;
  const float sx = now->scale.x - snapshot.scale.x;
  const float sy = now->scale.y - snapshot.scale.y;
  // A translation describes the move only if the size and turn stayed the same. Scale differences
  // of (0.005, 0) give 0.000025 and pass; (0.02, 0) gives 0.0004 and the result is none.
  if (sx * sx + sy * sy <= unchanged_scale_squared && std::abs(now->rotation - snapshot.rotation) <= unchanged_rotation) {
    return now->position - snapshot.position;
  }
  return std::nullopt;
}

std::optional<core::Transform> take_target_snapshot(const core::WorldContext& world, const BindingEndpoint* end) {
  if (end == nullptr) return std::nullopt;
  // Unlike committed_transform, there is no fallback to the target's own transform, so an
  // unresolved target gives an empty snapshot.
  return core::resolve_world_transform(world, end->target);
}

RoutePath build_simple_elbow(Vec2 start, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                             Vec2 end, OptionalSide end_side, const std::optional<core::Transform>& end_target) {
  const float dx = end.x - start.x;
  const float dy = end.y - start.y;
  const bool facing_vertically =
      start_side && end_side &&
      ((*start_side == BindingSide::Top && *end_side == BindingSide::Bottom) ||
       (*start_side == BindingSide::Bottom && *end_side == BindingSide::Top));
  const bool facing_horizontally =
      start_side && end_side &&
      ((*start_side == BindingSide::Right && *end_side == BindingSide::Left) ||
       (*start_side == BindingSide::Left && *end_side == BindingSide::Right));
  float stub;
  if (facing_vertically) {
    stub = std::max(simple_stub_share * std::abs(dy), facing_stub_min);
  } else if (facing_horizontally) {
    stub = std::max(simple_stub_share * std::abs(dx), facing_stub_min);
  } else {
    // Ends 100 apart get stubs of 45. At 20 apart the share is 9 and the minimum raises it to 20;
    // at 200 it is 90 and the limit below cuts it to 60.
    stub = std::max(simple_stub_share * std::sqrt(dx * dx + dy * dy), open_stub_min);
  }
  stub = std::min(stub, simple_stub_limit);
  const Vec2 s = simple_stub(start, start_side, start_target, stub);
  const Vec2 e = simple_stub(end, end_side, end_target, stub);

  RoutePath path;
  if (facing_vertically) {
    // The crossing run lies halfway between the stub points: with s.y = 40 and e.y = 60 it is at
    // 50.
    const float m = (s.y + e.y) / 2.0f;
    path = {start, s, {s.x, m}, {e.x, m}, e, end};
  } else if (facing_horizontally) {
    const float m = (s.x + e.x) / 2.0f;
    path = {start, s, {m, s.y}, {m, e.y}, e, end};
  } else {
    // A path leaving a left or right side has already gone along x, so it turns along y next, and
    // the other way round for top and bottom. Without a start side the longer distance is covered
    // first.
    const bool turn_vertically_first = start_side ? !is_vertical_side(*start_side) : std::abs(dx) < std::abs(dy);
    if (!end_side) {
      const Vec2 corner = turn_vertically_first ? Vec2{s.x, e.y} : Vec2{e.x, s.y};
      path = {start, s, corner, e, end};
    } else if (!turn_vertically_first) {
      // The corner (e.x, s.y) would reach a top or bottom end from behind: go round through the middle.
      const bool behind = (*end_side == BindingSide::Top && e.y - s.y > behind_corner) ||
                          (*end_side == BindingSide::Bottom && e.y - s.y < -behind_corner);
      if (behind) {
        const float m = (s.x + e.x) / 2.0f;
        path = {start, s, {m, s.y}, {m, e.y}, e, end};
      } else {
        path = {start, s, {e.x, s.y}, e, end};
      }
    } else {
      // A right-hand end has its stub point to its right. With s.x = 50 and e.x = 100 the path
      // would come from the left and double back over the stub, so it crosses at the middle height
      // instead. Differences of up to 8 are let through.
      const bool behind = (*end_side == BindingSide::Right && e.x - s.x > behind_corner) ||
                          (*end_side == BindingSide::Left && e.x - s.x < -behind_corner);
      if (behind) {
        const float m = (s.y + e.y) / 2.0f;
        path = {start, s, {s.x, m}, {e.x, m}, e, end};
      } else {
        path = {start, s, {s.x, e.y}, e, end};
      }
    }
  }
  // An end without a side or target has its stub point on the end itself, so the path can hold the
  // same point twice in a row. Such repeats are removed before the collinear points, as a run of
  // no length has no direction.
  RoutePath kept;
  kept.reserve(path.size());
  for (const Vec2 p : path) {
    if (kept.empty()) {
      kept.push_back(p);
      continue;
    }
    const float ddx = p.x - kept.back().x;
    const float ddy = p.y - kept.back().y;
    // Measured from the last point kept, so a chain of tiny steps cannot pass one by one; points
    // less than about 0.01 away are dropped.
    if (ddx * ddx + ddy * ddy >= repeated_squared) kept.push_back(p);
  }
  drop_collinear_points(kept);
  return kept;
}

bool route_hits_rect(const std::optional<core::Rect>& rect, std::span<const Vec2> path,
                     const std::optional<core::Transform>& transform) {
  if (!rect) return false;
  // The transform places the path and not the rectangle, so the rectangle must already be in the
  // coordinates the path is taken to.
  const auto placed = [&](Vec2 p) { return transform ? to_world(p, *transform) : p; };
  // Written as i + 1 because size() - 1 would wrap round for an empty path. A path of no points or
  // one point hits nothing.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Vec2 a = placed(path[i]);
    const Vec2 b = placed(path[i + 1]);
    if (line_element::segment_crosses_rect(a.x, a.y, b.x, b.y, *rect)) return true;
  }
  return false;
}

bool transform_snapshots_equal(const core::Transform& a, const core::Transform& b) {
  // An exact comparison, so the smallest move counts as a change, unlike the tolerances in
  // snapshot_translation.
  return a.position.x == b.position.x && a.position.y == b.position.y && a.scale.x == b.scale.x &&
         a.scale.y == b.scale.y && a.rotation == b.rotation && a.extra == b.extra;
}

bool target_snapshots_differ(const std::optional<core::Transform>& a, const std::optional<core::Transform>& b) {
  if (a && b) return !transform_snapshots_equal(*a, *b);
  // Two missing snapshots count as the same; one missing and one present count as different.
  return a.has_value() != b.has_value();
}

}  // namespace quillmere::plugins::line
