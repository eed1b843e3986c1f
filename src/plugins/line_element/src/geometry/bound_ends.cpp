/*
 * Answers two questions about a connector with bound ends: where such an end lies on the board,
 * and whether a running interaction shifts the connector and its targets by one common delta. Both
 * rest on comparing or choosing between a committed transform, read from the world alone, and a
 * shown one, which also takes the interaction state into account. The delta functions give an
 * empty result as soon as something is turned, scaled or not resolvable, so a delta always stands
 * for a pure translation. The point functions copy the target's box, shown transform and geometry
 * into a TargetFrame, resolve the point in the box's coordinates and map it to the board last.
 */
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"
#include "vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// A squared length, so the limit itself is 0.01; it is applied to position deltas and to scale
// differences alike.
constexpr float negligible_squared = 1e-4f;
constexpr float same_rotation = 1e-4f;
// Scale factors of this size or smaller are not divided by, so a flattened axis cannot blow a
// coordinate up.
constexpr float end_degenerate_scale = 1e-4f;

std::optional<core::Transform> own_transform(const core::WorldContext& world, core::Entity entity) {
  if (const auto own = world.get<core::Transform>(entity)) return *own;
  return std::nullopt;
}

// Takes no interaction state, so a drag in progress does not show here. The entity's own Transform
// component stands in when no world transform can be resolved.
std::optional<core::Transform> committed_transform(const core::WorldContext& world, core::Entity entity) {
  if (auto resolved = core::resolve_world_transform(world, entity)) return resolved;
  return own_transform(world, entity);
}

// The counterpart of committed_transform with the same fallback; the difference between the two is
// what target_move_delta measures.
std::optional<core::Transform> shown_transform(const core::WorldContext& world,
                                               const core::InteractionState& interaction, core::Entity entity) {
  if (auto shown = core::world_transform(interaction, world, entity)) return shown;
  return own_transform(world, entity);
}

bool same_scale_and_rotation(const core::Transform& a, const core::Transform& b) {
  return length_squared(a.scale - b.scale) <= negligible_squared && std::abs(a.rotation - b.rotation) <= same_rotation;
}

std::optional<core::Entity> leader_of(const core::WorldContext& world, core::Entity entity) {
  if (const auto follower = world.get<core::Follower>(entity)) return follower->leader;
  return std::nullopt;
}

// What a bound end needs of its target, copied out so that no component stays borrowed.
struct TargetFrame {
  // In the target's own coordinates; to_board takes points of it to the board.
  core::Rect box;
  core::Transform transform;
  std::optional<core::Geometry> geometry;
  // Points into this frame, so it must not outlive it; null when the target has no geometry.
  const core::Geometry* shape() const { return geometry ? &*geometry : nullptr; }
};

// A bounding box and a transform are required and their lack gives no frame, while geometry is
// optional.
std::optional<TargetFrame> target_frame(const core::WorldContext& world, const core::InteractionState& interaction,
                                        core::Entity target) {
  std::optional<core::BoundingBox> bounds;
  if (const auto found = world.get<core::BoundingBox>(target)) bounds = *found;
  if (!bounds) return std::nullopt;
  const auto transform = shown_transform(world, interaction, target);
  if (!transform) return std::nullopt;
  TargetFrame frame{core::Rect{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y}, *transform, std::nullopt};
  if (const auto geometry = world.get<core::Geometry>(target)) frame.geometry = *geometry;
  return frame;
}

Vec2 to_board(Vec2 local, const core::Transform& transform) { return rect_point_to_world(local.x, local.y, transform); }

// The smaller of two sizes, a value that is not a number left out.
float min_ignoring_nan(float a, float b) {
  // std::min returns its first argument when the comparison is false, so a NaN in `a` would
  // otherwise come through.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

}  // namespace

// With a limit of 0.01, a delta of (0.005, 0.005) has the squared length 0.00005 and counts as no
// move, while (0.02, 0) gives 0.0004 and counts as one.
bool delta_negligible(Vec2 delta) { return length_squared(delta) <= negligible_squared; }

bool deltas_agree(Vec2 a, Vec2 b) { return length_squared(a - b) <= negligible_squared; }

// Shown minus committed position. A zero delta means the entity is known not to have moved; an
// empty result means that a transform is lacking or that scale or rotation changed, so no single
// delta describes the move.
std::optional<Vec2> target_move_delta(const core::WorldContext& world, const core::InteractionState& interaction,
                                      core::Entity entity) {
  const auto committed = committed_transform(world, entity);
  auto shown = shown_transform(world, interaction, entity);
  if (!committed || !shown) return std::nullopt;
  // The leader's move is added only for an entity without its own override; one that has an
  // override is taken as shown.
  if (!interaction.transform_overrides.contains(entity)) {
    if (const auto leader = leader_of(world, entity)) {
      const auto leader_committed = committed_transform(world, *leader);
      const auto leader_shown = shown_transform(world, interaction, *leader);
      if (!leader_committed || !leader_shown) return std::nullopt;
      // A follower has no override of its own while its leader is dragged, yet it moves with it.
      if (same_scale_and_rotation(*leader_committed, *leader_shown)) {
        // With the follower at (10, 10) and its leader going from (0, 0) to (5, 0), the shown
        // position becomes (15, 10) and the delta (5, 0). A leader that turned or changed scale
        // adds nothing.
        shown->position = shown->position + (leader_shown->position - leader_committed->position);
      }
    }
  }
  if (!same_scale_and_rotation(*committed, *shown)) return std::nullopt;
  return shown->position - committed->position;
}

// The common delta of both targets. It needs both ends bound and a move that is not negligible;
// start (30, 0) and end (30, 0.005) agree and give (30, 0), whereas an end delta of (30, 1) gives
// nothing.
std::optional<Vec2> coincident_endpoint(const core::WorldContext& world, const core::InteractionState& interaction,
                                        const LineBinding& binding) {
  if (!binding.start || !binding.end) return std::nullopt;
  const auto start = target_move_delta(world, interaction, binding.start->target);
  const auto end = target_move_delta(world, interaction, binding.end->target);
  if (!start || !end) return std::nullopt;
  if (delta_negligible(*start) || !deltas_agree(*start, *end)) return std::nullopt;
  return start;
}

// The connector's own delta, given only when its bound targets made the same move.
std::optional<Vec2> connector_move_with_targets_delta(const core::WorldContext& world,
                                                      const core::InteractionState& interaction,
                                                      core::Entity connector, const LineBinding& binding) {
  const auto own = target_move_delta(world, interaction, connector);
  if (!own) return std::nullopt;
  std::optional<Vec2> targets;
  // True when exactly one end is bound. The other branch covers both and none, and for none
  // coincident_endpoint is empty, so an unbound connector gets no delta.
  if (binding.start.has_value() != binding.end.has_value()) {
    targets = target_move_delta(world, interaction, binding.start ? binding.start->target : binding.end->target);
  } else {
    targets = coincident_endpoint(world, interaction, binding);
  }
  if (!targets) return std::nullopt;
  if (delta_negligible(*own) || !deltas_agree(*own, *targets)) return std::nullopt;
  return own;
}

// Covers a connector that follows the same leader as each of its bound targets: the leader's delta
// then holds for them all, and the connector's own transform is not consulted.
std::optional<Vec2> shared_leader_delta(const core::WorldContext& world, const core::InteractionState& interaction,
                                        core::Entity connector, const LineBinding& binding) {
  const auto leader = leader_of(world, connector);
  if (!leader) return std::nullopt;
  bool any_bound = false;
  for (const auto* end : {&binding.start, &binding.end}) {
    if (!end->has_value()) continue;
    any_bound = true;
    // Compares optionals, so a target without a leader differs from the connector's leader and
    // ends the search.
    if (leader_of(world, (*end)->target) != leader) return std::nullopt;
  }
  if (!any_bound) return std::nullopt;
  const auto delta = target_move_delta(world, interaction, *leader);
  if (!delta || delta_negligible(*delta)) return std::nullopt;
  return delta;
}

std::optional<Vec2> bound_end_world_point(const core::WorldContext& world, const core::InteractionState& interaction,
                                          const BindingEndpoint& endpoint, const utils::Clock& clock) {
  const auto frame = target_frame(world, interaction, endpoint.target);
  if (!frame) return std::nullopt;
  return to_board(resolve_endpoint_point(endpoint, frame->box, endpoint.side, frame->shape(), clock), frame->transform);
}

// Like bound_end_world_point, but with the side passed in, so a side can be tried without changing
// the endpoint.
std::optional<Vec2> bound_end_point_for_side(const BindingEndpoint& endpoint, const core::WorldContext& world,
                                             const core::InteractionState& interaction, BindingSide side,
                                             const utils::Clock& clock) {
  // Only an autoCenter end may move to another side.
  if (endpoint.anchor != BindingAnchor::AutoCenter && side != endpoint.side) return std::nullopt;
  const auto frame = target_frame(world, interaction, endpoint.target);
  if (!frame) return std::nullopt;
  return to_board(resolve_endpoint_point(endpoint, frame->box, side, frame->shape(), clock), frame->transform);
}

// An autoCenter end takes the nearest side whose anchor the hint can reach without crossing the
// target's board bounds; an end with another anchor keeps its stored side and only has its point
// resolved. An unbound end, or a target without box or transform, gives a default placement.
AutoSidePlacement choose_auto_side(const std::optional<BindingEndpoint>& endpoint, const core::WorldContext& world,
                                   const core::InteractionState& interaction, float hint_x, float hint_y,
                                   const utils::Clock& clock) {
  if (!endpoint) return {};
  std::optional<core::BoundingBox> bounds;
  if (const auto found = world.get<core::BoundingBox>(endpoint->target)) bounds = *found;
  if (!bounds) return {};
  const auto frame = target_frame(world, interaction, endpoint->target);
  if (!frame) return {};
  const Vec2 hint{hint_x, hint_y};
  BindingSide chosen = endpoint->side;
  if (endpoint->anchor == BindingAnchor::AutoCenter) {
    const core::Rect board_rect = core::transformed_aabb(*bounds, frame->transform);
    std::optional<BindingSide> best;
    float best_distance = std::numeric_limits<float>::infinity();
    std::optional<float> stored_distance;
    for (const BindingSide side : {BindingSide::Top, BindingSide::Right, BindingSide::Bottom, BindingSide::Left}) {
      const Vec2 anchor = to_board(side_anchor_point(frame->box, side, frame->shape()), frame->transform);
      if (segment_crosses_rect(hint.x, hint.y, anchor.x, anchor.y, board_rect)) continue;
      const float d = distance(anchor, hint);
      // The strict comparison lets the earlier side in the order top, right, bottom, left win a
      // tie.
      if (!best || d < best_distance) {
        best = side;
        best_distance = d;
      }
      // Reached only when the stored side passed the crossing test, so a stored side hidden behind
      // the target is not held on to.
      if (side == endpoint->side) stored_distance = d;
    }
    if (best) {
      // Keeps the side from flickering as the hint moves: with the best side at 100, the stored
      // one stays up to and including 100 + auto_side_hysteresis.
      chosen = stored_distance && *stored_distance <= best_distance + auto_side_hysteresis ? endpoint->side : *best;
    } else {
      // The hint sees no anchor (it is inside the target): the side its dominant axis points to.
      const core::Transform& t = frame->transform;
      // Rotation and scale are undone so that the axes compared are the target's, not the board's.
      Vec2 v = rotated(hint - t.position, -t.rotation);
      if (std::abs(t.scale.x) > end_degenerate_scale) v.x /= t.scale.x;
      if (std::abs(t.scale.y) > end_degenerate_scale) v.y /= t.scale.y;
      const Vec2 size = core::rect_size(frame->box);
      // A tenth of the smaller box side, held to 2..12: an 80 by 50 box gives 5, a 10 by 10 box 2,
      // a 300 by 200 box 12.
      const float margin = std::clamp(0.1f * min_ignoring_nan(size.x, size.y), 2.0f, 12.0f);
      // One axis must lead by more than the margin, else the stored side stays: at margin 5, (20,
      // 17) changes nothing and (20, 10) picks right.
      if (std::abs(v.x) > std::abs(v.y) + margin) {
        chosen = v.x >= 0.0f ? BindingSide::Right : BindingSide::Left;
      } else if (std::abs(v.y) > std::abs(v.x) + margin) {
        // Positive local y is the top side.
        chosen = v.y >= 0.0f ? BindingSide::Top : BindingSide::Bottom;
      }
    }
  }
  // Resolved afresh from the whole endpoint, so it need not equal the side anchor used for
  // ranking.
  const Vec2 point = to_board(resolve_endpoint_point(*endpoint, frame->box, chosen, frame->shape(), clock),
                              frame->transform);
  return {point.x, point.y, static_cast<std::uint8_t>(chosen)};
}

// Undoes a transform that scales and turns about the pivot. With position (10, 0), scale 2, no
// rotation and pivot (5, 5), the board point (22, 10) leaves q = (2, 0), which becomes (1, 0) and
// then (6, 5).
Vec2 world_to_connector_local(float x, float y, const std::optional<core::Transform>& transform, Vec2 pivot) {
  if (!transform) return {x, y};
  const Vec2 q = Vec2{x, y} - transform->position - scaled(pivot, transform->scale);
  // The rotation must come off before the scale, since the scale acts along the unrotated axes.
  Vec2 r = rotated(q, -transform->rotation);
  if (std::abs(transform->scale.x) > end_degenerate_scale) r.x /= transform->scale.x;
  if (std::abs(transform->scale.y) > end_degenerate_scale) r.y /= transform->scale.y;
  return r + pivot;
}

// Moves an end and shifts its neighbour so that their segment still leaves the side squarely. With
// (0, 0), (0, 20), (30, 20) and a top start moved to (4, 1), the neighbour becomes (4, 20).
void move_elbow_end(std::vector<Vec2>& points, bool at_start, BindingSide side, float x, float y) {
  const std::size_t n = points.size();
  if (n == 0) return;
  const std::size_t end = at_start ? 0 : n - 1;
  points[end] = {x, y};
  if (n < 2) return;
  Vec2& neighbour = points[at_start ? 1 : n - 2];
  if (side == BindingSide::Top || side == BindingSide::Bottom) {
    neighbour.x = x;
  } else {
    neighbour.y = y;
  }
}

std::optional<Vec2> map_optional_point(const std::optional<Vec2>& point, const std::optional<core::Transform>& transform,
                                       Vec2 pivot) {
  if (!point) return std::nullopt;
  return apply_optional_transform(transform, pivot, *point);
}

// One boundary of a Liang–Barsky clip, keeping the part of the segment where p·t ≤ q; false means
// nothing is left. For x running from −10 to 30, a left edge at 0 has p = −40, q = −10 and raises
// t_enter to 0.25; a right edge at 20 has p = 40, q = 30 and lowers t_exit to 0.75.
bool clip_param_update(float& t_exit, float& t_enter, float p, float q) {
  // The segment runs parallel to this boundary, so there is no crossing to divide for; the sign of
  // q tells which side it lies on.
  if (std::abs(p) < 1e-6f) return q >= 0.0f;
  const float r = q / p;
  if (p < 0.0f) {
    if (r > t_exit) return false;
    if (r > t_enter) t_enter = r;
  } else {
    if (r < t_enter) return false;
    if (r < t_exit) t_exit = r;
  }
  return true;
}

}  // namespace quillmere::plugins::line_element
