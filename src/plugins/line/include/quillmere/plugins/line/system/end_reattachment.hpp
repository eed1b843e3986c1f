#pragma once

// Keeping bound connector ends on the elements they are attached to. Every frame the connector system
// re-attaches the ends of each bound connector: a connector that only moves together with its targets is
// left alone; otherwise each bound end is resolved to its anchor on its target, ends that moved by more than
// one unit are rewritten (a curved straight connector gets its control points refitted to leave the targets
// square), and the binding is written back with the sides chosen and a snapshot of each target's transform.
// While a drag is in progress nothing is written back: the first run after the drag decides afresh.

#include <cstddef>
#include <optional>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line/system/polyline_ends.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

class DragObstacles;

// Two moves within this (squared) of each other are alike; a move of at most this (squared) is none.
inline constexpr float rigid_move_tolerance_squared = 0.0001f;

// The common translation of both bound ends' targets in this frame (drag previews and leaders' moves
// included), when both ends are bound and both targets moved alike (a move of zero counts); else none.
std::optional<core::Vec2> shared_target_delta(const core::WorldContext& world, const core::InteractionState& state,
                                              const line_element::LineBinding& binding);

// Whether the connector moves as a whole with its targets, so that its geometry is left alone: while a drag
// is in progress, when it follows the same moving leader as its targets, or is itself moved like them, or
// they all moved alike; without a drag, when both targets were translated alike since their snapshots.
bool moves_with_targets(const core::WorldContext& world, const core::InteractionState* state, bool drag,
                        core::Entity connector, const line_element::LineBinding& binding);

// During a drag, whether the connector's targets are surely not moved by it: both ends are bound, and each
// target is a top-level element with a transform of its own and no override, following no leader or a
// top-level one with a transform and no override. Such a connector moves alike with its targets (by
// nothing), as moves_with_targets finds, which this answers without resolving any transform.
bool drag_leaves_targets_alone(const core::WorldContext& world, const core::InteractionState& state,
                               const line_element::LineBinding& binding);

// What one bindings phase did.
struct ReattachReport {
  // Elbow connectors whose route was chosen again.
  std::size_t routes_chosen = 0;
  // Walks of the whole board for routing (obstacles committed, obstacles shown, connector paths): each at
  // most once per phase, and only when some route needs it.
  std::size_t board_walks = 0;
  // During a drag with a budget: the drag routes made, and those still put off after the phase.
  std::size_t drag_routes = 0;
  std::size_t drag_routes_waiting = 0;
};

// The connector system's bindings phase over every connector with a LineBinding. `state` supplies drag
// previews and the drag flag; `cache` keeps the routes of dragged elbow connectors. The routes of the phase
// share one index of the board, gathered at the first route that needs it. With a budget (and its clock),
// a drag's elbow routes that need the router are put off and then routed, longest waiting first, while the
// budget lasts (route_pending_drag_routes); without one each is routed where it is met. With `kept`, a
// drag's routes look up the shown obstacle boxes it keeps from the drag's earlier runs.
ReattachReport reattach_bound_ends(core::WorldContext& world, const core::InteractionState* state, DragCache& cache,
                                   const DragRouteBudget* budget = nullptr, const utils::Clock* clock = nullptr,
                                   DragObstacles* kept = nullptr);

}  // namespace quillmere::plugins::line
