#include "quillmere/plugins/line/system/end_reattachment.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/end_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line/system/end_operations.hpp"
#include "quillmere/plugins/line/system/route_board.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;
using line_element::BindingEndpoint;
using line_element::LineBinding;

// A bound end is rewritten only when its point moved by more than one unit (squared), so floating-point
// noise never rewrites geometry.
constexpr float reattach_move_squared = 1.0f;
// The refitted control points of a curved connector lie this share of its length out from its ends.
constexpr float control_share = 0.35f;
constexpr float control_min = 48.0f;
constexpr float control_max = 200.0f;
constexpr float normal_none_squared = 0.000001f;

float squared_length(Vec2 v) { return v.x * v.x + v.y * v.y; }

std::optional<core::Entity> leader_of(const core::WorldContext& world, core::Entity entity) {
  if (const auto follower = world.get<core::Follower>(entity)) return follower->leader;
  return std::nullopt;
}

// The connector follows leader L, and so does every bound end's target, and L moves.
bool follows_moving_leader(const core::WorldContext& world, const core::InteractionState& state,
                           core::Entity connector, const LineBinding& binding) {
  const auto leader = leader_of(world, connector);
  if (!leader) return false;
  bool any = false;
  for (const auto* end : {&binding.start, &binding.end}) {
    if (!end->has_value()) continue;
    any = true;
    if (leader_of(world, (*end)->target) != leader) return false;
  }
  if (!any) return false;
  const auto delta = line_element::target_move_delta(world, state, *leader);
  return delta && squared_length(*delta) > rigid_move_tolerance_squared;
}

// The connector's own preview move equals its targets' move.
bool moved_like_targets(const core::WorldContext& world, const core::InteractionState& state,
                        core::Entity connector, const LineBinding& binding) {
  const auto own = line_element::target_move_delta(world, state, connector);
  if (!own) return false;
  std::optional<Vec2> targets;
  if (binding.start.has_value() != binding.end.has_value()) {
    const core::Entity target = binding.start ? binding.start->target : binding.end->target;
    targets = line_element::target_move_delta(world, state, target);
  } else {
    targets = shared_target_delta(world, state, binding);
  }
  return targets && squared_length(*own) > rigid_move_tolerance_squared &&
         squared_length(*own - *targets) <= rigid_move_tolerance_squared;
}

std::optional<core::Transform> end_target_transform(const core::WorldContext& world,
                                                    const core::InteractionState* state,
                                                    const std::optional<BindingEndpoint>& end) {
  if (!end) return std::nullopt;
  if (state != nullptr) {
    if (auto shown = core::world_transform(*state, world, end->target)) return shown;
  }
  if (const auto own = world.get<core::Transform>(end->target)) return *own;
  return std::nullopt;
}

struct StraightUpdate {
  bool binding_changed = false;
};

// The straight connector's ends moved onto their resolved points, curved control points refitted, bounds
// and position reset written with their changes recorded. `binding` is the copy written back later.
StraightUpdate update_straight_ends(core::WorldContext& world, const core::InteractionState* state,
                                    core::Entity connector, core::LineGeometry geometry, LineBinding& binding) {
  StraightUpdate update;
  std::optional<core::Transform> own;
  if (const auto transform = world.get<core::Transform>(connector)) own = *transform;
  const auto current = [&](Vec2 p) { return own ? to_world(p, *own) : p; };

  // Each end is resolved as seen from the other end's cheap estimate, else from the other stored point.
  Vec2 start_hint = geometry.end;
  Vec2 end_hint = geometry.start;
  if (binding.end) {
    if (const auto estimate = estimate_end_point(world, state, *binding.end)) start_hint = *estimate;
  }
  if (binding.start) {
    if (const auto estimate = estimate_end_point(world, state, *binding.start)) end_hint = *estimate;
  }

  bool moved_start = false;
  bool moved_end = false;
  Vec2 start_point;
  Vec2 end_point;
  if (binding.start) {
    const ResolvedEnd resolved = resolve_bound_end(world, state, *binding.start, start_hint);
    if (resolved.status != EndResolution::Unresolved) {
      start_point = resolved.point;
      moved_start = squared_length(resolved.point - current(geometry.start)) > reattach_move_squared;
    }
    update.binding_changed |= resolved.status == EndResolution::Changed;
  }
  if (binding.end) {
    const ResolvedEnd resolved = resolve_bound_end(world, state, *binding.end, end_hint);
    if (resolved.status != EndResolution::Unresolved) {
      end_point = resolved.point;
      moved_end = squared_length(resolved.point - current(geometry.end)) > reattach_move_squared;
    }
    update.binding_changed |= resolved.status == EndResolution::Changed;
  }
  if (!moved_start && !moved_end) return update;

  const auto start_target = end_target_transform(world, state, binding.start);
  const auto end_target = end_target_transform(world, state, binding.end);
  // The geometry is about to hold board points and the connector's position is reset to the origin. Points
  // kept from a connector that is only translated move into the board frame with it, so a free end or a
  // kept control point stays where it is shown instead of jumping by the old position.
  const bool resets_position = own && (own->position.x != 0.0f || own->position.y != 0.0f);
  if (resets_position && own->scale.x == 1.0f && own->scale.y == 1.0f && own->rotation == 0.0f) {
    const Vec2 shift = own->position;
    geometry.start = geometry.start + shift;
    geometry.end = geometry.end + shift;
    if (geometry.ctrl1) geometry.ctrl1 = *geometry.ctrl1 + shift;
    if (geometry.ctrl2) geometry.ctrl2 = *geometry.ctrl2 + shift;
  }
  if (moved_start) geometry.start = start_point;
  if (moved_end) geometry.end = end_point;
  if (geometry.ctrl1 || geometry.ctrl2) {
    // Both control points leave their targets square to the sides in use, as far out as the connector is long.
    const float length = std::sqrt(squared_length(geometry.end - geometry.start));
    const float reach = std::clamp(control_share * length, control_min, control_max);
    if (binding.start && start_target) {
      const Vec2 n = line_element::side_normal_world(binding.start->side, *start_target);
      if (squared_length(n) > normal_none_squared) geometry.ctrl1 = geometry.start + n * reach;
    }
    if (binding.end && end_target) {
      const Vec2 n = line_element::side_normal_world(binding.end->side, *end_target);
      if (squared_length(n) > normal_none_squared) geometry.ctrl2 = geometry.end + n * reach;
    }
  }
  const core::Rect bounds = line_element::line_bounds(geometry);
  // The geometry now holds board points, so the connector's frame is the board's.
  if (resets_position) {
    core::Transform reset = *own;
    reset.position = {0.0f, 0.0f};
    (void)world.insert_component(connector, reset);
  }
  const core::BoundingBox box{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}};
  (void)world.insert_component(connector, box);
  (void)world.insert_component(connector, std::move(geometry));
  return update;
}

// Without a change to report, only the snapshots taken during the update are kept, unrecorded: they are what
// the next run compares with.
void keep_new_snapshots(core::WorldContext& world, core::Entity connector, const LineBinding& updated) {
  auto stored = world.get_mut<LineBinding>(connector);
  if (!stored) return;
  const auto copy = [](const std::optional<BindingEndpoint>& from, std::optional<BindingEndpoint>& to) {
    if (from && to && target_snapshots_differ(from->target_snapshot, to->target_snapshot)) {
      to->target_snapshot = from->target_snapshot;
    }
  };
  copy(updated.start, stored->start);
  copy(updated.end, stored->end);
}

}  // namespace

std::optional<Vec2> shared_target_delta(const core::WorldContext& world, const core::InteractionState& state,
                                        const LineBinding& binding) {
  if (!binding.start || !binding.end) return std::nullopt;
  const auto start = line_element::target_move_delta(world, state, binding.start->target);
  const auto end = line_element::target_move_delta(world, state, binding.end->target);
  if (!start || !end || squared_length(*start - *end) > rigid_move_tolerance_squared) return std::nullopt;
  return start;
}

bool drag_leaves_targets_alone(const core::WorldContext& world, const core::InteractionState& state,
                               const LineBinding& binding) {
  if (!binding.start || !binding.end) return false;
  const auto still = [&](core::Entity entity) {
    return world.world.has<core::Transform>(entity) && !world.world.has<core::Parent>(entity) &&
           !state.transform_overrides.contains(entity);
  };
  for (const auto* end : {&binding.start, &binding.end}) {
    const core::Entity target = (*end)->target;
    if (!still(target)) return false;
    if (const auto leader = leader_of(world, target); leader && !still(*leader)) return false;
  }
  return true;
}

bool moves_with_targets(const core::WorldContext& world, const core::InteractionState* state, bool drag,
                        core::Entity connector, const LineBinding& binding) {
  if (drag && state != nullptr) {
    return follows_moving_leader(world, *state, connector, binding) ||
           moved_like_targets(world, *state, connector, binding) ||
           shared_target_delta(world, *state, binding).has_value();
  }
  if (!binding.start || !binding.end) return false;
  const auto start = snapshot_translation(world, &*binding.start);
  const auto end = snapshot_translation(world, &*binding.end);
  return start && end && squared_length(*start) > rigid_move_tolerance_squared &&
         squared_length(*start - *end) <= rigid_move_tolerance_squared;
}

ReattachReport reattach_bound_ends(core::WorldContext& world, const core::InteractionState* state, DragCache& cache,
                                   const DragRouteBudget* budget, const utils::Clock* clock, DragObstacles* kept) {
  ReattachReport report;
  const bool drag = state != nullptr && state->dragging;
  const bool defer = drag && budget != nullptr && clock != nullptr;
  RouteBoardIndex board(world, state, drag ? kept : nullptr);
  std::vector<core::Entity> connectors;
  for (auto [entity, binding] : world.query<const LineBinding>()) connectors.push_back(entity);

  for (const core::Entity connector : connectors) {
    // Copies taken now: earlier connectors' writes are seen, and nothing borrowed is held across writes.
    LineBinding binding;
    {
      const auto stored = world.get<LineBinding>(connector);
      if (!stored) continue;
      binding = *stored;
    }
    if (drag && state != nullptr && drag_leaves_targets_alone(world, *state, binding)) continue;
    if (moves_with_targets(world, state, drag, connector, binding)) {
      if (drag) continue;
      if (auto writable = world.get_mut<LineBinding>(connector)) {
        if (writable->start) writable->start->target_snapshot = take_target_snapshot(world, &*writable->start);
        if (writable->end) writable->end->target_snapshot = take_target_snapshot(world, &*writable->end);
      }
      continue;
    }
    // The geometry is copied only for connectors that are updated: during a drag most of the board's move
    // with their targets, that is not at all.
    std::optional<core::LineGeometry> line;
    if (const auto geometry = world.get<core::LineGeometry>(connector)) line = *geometry;
    std::optional<core::PolylineGeometry> polyline;
    if (!line) {
      if (const auto geometry = world.get<core::PolylineGeometry>(connector)) polyline = *geometry;
    }

    LineBinding updated = binding;
    bool changed = false;
    if (line) {
      changed = update_straight_ends(world, state, connector, *line, updated).binding_changed;
    } else if (polyline) {
      const PolylineEndsUpdate result =
          update_polyline_ends(world, connector, *polyline, &updated, state, drag, cache, &board, defer);
      report.routes_chosen += result.routes_chosen;
      if (!result.ran) continue;
      changed = result.binding_changed;
    }
    // Later routes must not cross this connector where it now runs.
    board.connector_changed(connector);

    if (drag) continue;
    if (changed) {
      (void)world.insert_component(connector, std::move(updated));
    } else {
      keep_new_snapshots(world, connector, updated);
    }
  }
  if (defer) {
    report.drag_routes = route_pending_drag_routes(world, state, cache, &board, budget, *clock);
    for (const auto& [connector, entry] : cache) report.drag_routes_waiting += entry.pending ? 1 : 0;
  }
  report.board_walks = board.walks();
  return report;
}

}  // namespace quillmere::plugins::line
