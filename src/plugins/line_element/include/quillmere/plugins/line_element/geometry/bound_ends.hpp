#pragma once

// Where a connector's bound ends are in the current frame. Drags, resizes and rotations of the targets are
// previews held as transform overrides in the interaction state, not yet in their Transform components;
// every answer here reads the world and the interaction state and writes nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

// Where an autoCenter end is placed and on which side; side no_side (and no point) when nothing was placed.
struct AutoSidePlacement {
  float x = 0.0f;
  float y = 0.0f;
  std::uint8_t side = no_side;

  friend constexpr bool operator==(const AutoSidePlacement&, const AutoSidePlacement&) = default;
};

// A translation is negligible within 0.01 units; two agree within 0.01 of each other.
bool delta_negligible(core::Vec2 delta);
bool deltas_agree(core::Vec2 a, core::Vec2 b);

// How far a preview moved the entity: shown minus committed position, a follower carried by its dragged
// leader too. None when the entity has no transform, or when the preview also scales or rotates it (a
// resized or rotated target is not a rigid move).
std::optional<core::Vec2> target_move_delta(const core::WorldContext& world, const core::InteractionState& interaction,
                                            core::Entity entity);

// The connector's own move when it is dragged together with its targets: its own delta, when that is not
// negligible and agrees with its one bound target's delta (or, with both ends bound or none,
// coincident_endpoint).
std::optional<core::Vec2> connector_move_with_targets_delta(const core::WorldContext& world,
                                                            const core::InteractionState& interaction,
                                                            core::Entity connector, const LineBinding& binding);

// The move of the leader the connector follows, when every bound end's target follows that same leader and
// the move is not negligible.
std::optional<core::Vec2> shared_leader_delta(const core::WorldContext& world, const core::InteractionState& interaction,
                                              core::Entity connector, const LineBinding& binding);

// The common move of both bound ends' targets, when they moved alike and not negligibly.
std::optional<core::Vec2> coincident_endpoint(const core::WorldContext& world, const core::InteractionState& interaction,
                                              const LineBinding& binding);

// The bound end's board point on its target as shown in this frame, with its stored side. None when the
// target has no BoundingBox or no transform.
std::optional<core::Vec2> bound_end_world_point(const core::WorldContext& world,
                                                const core::InteractionState& interaction,
                                                const BindingEndpoint& endpoint,
                                                const utils::Clock& clock = utils::system_clock());

// The same on another side; none when a fixedSide or fixedPoint end is asked for a side it is not on.
std::optional<core::Vec2> bound_end_point_for_side(const BindingEndpoint& endpoint, const core::WorldContext& world,
                                                   const core::InteractionState& interaction, BindingSide side,
                                                   const utils::Clock& clock = utils::system_clock());

// Within this many units of the nearest side's anchor an autoCenter end keeps its side, so that it does not
// flicker between two nearly equal sides.
inline constexpr float auto_side_hysteresis = 24.0f;

// The side and board point of the end, facing the hint point (the connector's other end). An autoCenter end
// takes the nearest side whose anchor the hint sees without crossing the target, keeping its stored side
// within the hysteresis; a hint that sees none (inside the target) picks the side of its dominant axis.
// Fixed ends keep their stored side.
AutoSidePlacement choose_auto_side(const std::optional<BindingEndpoint>& endpoint, const core::WorldContext& world,
                                   const core::InteractionState& interaction, float hint_x, float hint_y,
                                   const utils::Clock& clock = utils::system_clock());

// The board point in the connector's own space: the inverse of apply_transform_to_point about the pivot. An
// axis whose scale is 1e-4 or less in magnitude is left undivided. Without a transform, unchanged.
core::Vec2 world_to_connector_local(float x, float y, const std::optional<core::Transform>& transform, core::Vec2 pivot);

// Moves an elbow path's first (or last) point to (x, y) and its neighbour with it, so that the end segment
// stays vertical for a top or bottom side and horizontal for a right or left side.
void move_elbow_end(std::vector<core::Vec2>& points, bool at_start, BindingSide side, float x, float y);

// None without a point, else apply_optional_transform.
std::optional<core::Vec2> map_optional_point(const std::optional<core::Vec2>& point,
                                             const std::optional<core::Transform>& transform, core::Vec2 pivot);

// One boundary p·t ≤ q of a Liang–Barsky clip: false when the segment lies wholly outside it, else narrows
// t_enter or t_exit.
bool clip_param_update(float& t_exit, float& t_enter, float p, float q);

}  // namespace quillmere::plugins::line_element
