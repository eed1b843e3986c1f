#pragma once

// The connector kind's world system. Once a frame, after the renderers' world updates, it keeps every
// connector consistent with what it is attached to and with its label, in five phases that always run in
// this order:
//   "bake"           a rotated or scaled connector gets its Transform folded into its points;
//   "bindings"       every bound end is re-attached to its target;
//   "z"              a bound connector is stacked one above the highest of its targets;
//   "pending_labels" labels asked for by a double click get their text entities;
//   "cleanup"        a label whose text is blank when its editing ends is deleted.
// The first three are skipped on frames where nothing could have moved a connector (no drag, no change of a
// Transform, a LineBinding or a ZIndex, no despawn, no structural change); the other two run every time.
// During a drag the elbow routes that moved are routed within a budget per run, those waiting longest
// first; the first run after the drag routes the rest before anything else.
// A run of 4 ms or more is logged at debug level under "quillmere_plugin_line::plugin" with its phase times.

#include <cstdint>

#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/plugins/line/system/end_reattachment.hpp"
#include "quillmere/plugins/line/system/polyline_ends.hpp"
#include "quillmere/plugins/line/system/route_board.hpp"

namespace quillmere::core {
struct ChangeTracker;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// The milliseconds of one run, read from the world's clock; a skipped phase counts 0.
struct LineUpdateTimes {
  double total = 0.0;
  double bake = 0.0;
  double bindings = 0.0;
  double z = 0.0;
  double pending_labels = 0.0;
  double cleanup = 0.0;
  // Whether bake, bindings and z ran.
  bool geometric_phases = false;
  // Of the bindings phase: the elbow connectors routed again, and the walks of the board their routing made.
  std::size_t routes_chosen = 0;
  std::size_t board_walks = 0;
  // Drag routes made in this run (those put off by earlier runs when a drag ends included), and those
  // still put off after it.
  std::size_t drag_routes = 0;
  std::size_t drag_routes_waiting = 0;
};

class LineSystem final : public core::WorldSystem {
 public:
  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  const LineUpdateTimes& last_times() const { return last_times_; }

  // The routes of elbow connectors dragged in the current drag; emptied by the first run without a drag,
  // which first routes those the budget put off, so that a drag leaves the routes it would have left with
  // every route made at once.
  DragCache drag_cache;
  // What routing one drag run may spend on elbow routes that moved: the rest are shown shifted and routed
  // on the next runs.
  DragRouteBudget drag_route_budget;

 private:
  LineUpdateTimes last_times_;
  std::uint64_t runs_ = 0;
  DragObstacles drag_obstacles_;
};

// Whether anything recorded since the change sets were last cleared could move a connector: a structural
// change, a despawn, an entity created whole, or a changed Transform, LineBinding or ZIndex.
bool connectors_may_have_moved(const core::ChangeTracker& changes);

}  // namespace quillmere::plugins::line
