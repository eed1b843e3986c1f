/*
 * Brings connectors up to date once per run: routes left over from a finished drag are computed,
 * transforms baked, bound ends reattached, connectors stacked above their targets, and labels
 * spawned and cleaned up, in that order. Baking, reattaching and stacking run only during a drag
 * or when the change tracker reports something that can move a connector; the label phases always
 * run. The drag cache and its obstacles persist between runs of one drag and are emptied by a run
 * without one. One clock times the phases, and the results go to the last times and to a debug log
 * for slow runs.
 */
#include "quillmere/plugins/line/system/line_system.hpp"

#include <chrono>
#include <cstddef>

#include <spdlog/spdlog.h>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/change_tracker.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/plugins/line/system/end_reattachment.hpp"
#include "quillmere/plugins/line/system/label_cleanup.hpp"
#include "quillmere/plugins/line/system/label_spawn.hpp"
#include "quillmere/plugins/line/system/route_board.hpp"
#include "quillmere/plugins/line/system/target_stacking.hpp"
#include "quillmere/plugins/line/system/transform_bake.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::line {

namespace {

constexpr std::string_view log_target = "quillmere_plugin_line::plugin";
constexpr double slow_run_ms = 4.0;

// A missing resource and a published null pointer both fall back to the system clock. The result
// is a reference to a clock owned elsewhere.
const utils::Clock& clock_of(const core::WorldContext& world) {
  const auto* published = world.resource<core::WorldClock>();
  return published != nullptr && published->clock != nullptr ? *published->clock : utils::system_clock();
}

double steady_ms(const utils::Clock& clock) {
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

// A type that is listed with an empty set counts as unchanged.
bool type_changed(const core::ChangeTracker& changes, core::TypeId type) {
  const auto found = changes.changed_by_type.find(type);
  return found != changes.changed_by_type.end() && !found->second.empty();
}

// Runs one phase and gives its duration.
template <typename Phase>
double timed(const utils::Clock& clock, Phase&& phase) {
  const double start = steady_ms(clock);
  phase();
  return steady_ms(clock) - start;
}

std::size_t bound_connector_count(const core::WorldContext& world) {
  std::size_t count = 0;
  for (auto [entity, binding] : world.query<const line_element::LineBinding>()) {
    (void)entity;
    (void)binding;
    ++count;
  }
  return count;
}

void log_slow_run(const core::WorldContext& world, const LineUpdateTimes& times, std::size_t cached_routes) {
  if (times.total < slow_run_ms) return;
  auto& log = utils::logger(log_target);
  // Tested before the message is built, because its arguments include a count that walks every
  // binding.
  if (!log.should_log(spdlog::level::debug)) return;
  log.debug("perf line.update took {:.2f}ms bindings={} drag_cache={} bake={:.2f} bindings={:.2f} z={:.2f} "
            "pending_labels={:.2f} cleanup={:.2f}",
            times.total, bound_connector_count(world), cached_routes, times.bake, times.bindings, times.z,
            times.pending_labels, times.cleanup);
}

}  // namespace

// One hit on any entity is enough, since a connector also follows changes to its targets.
bool connectors_may_have_moved(const core::ChangeTracker& changes) {
  return changes.structure_changed || !changes.despawned.empty() || !changes.created.empty() ||
         type_changed(changes, core::TypeId::of<core::Transform>()) ||
         type_changed(changes, core::TypeId::of<line_element::LineBinding>()) ||
         type_changed(changes, core::TypeId::of<core::ZIndex>());
}

void LineSystem::run(core::WorldContext& world, core::InteractionState* interaction) {
  const utils::Clock& clock = clock_of(world);
  const double start = steady_ms(clock);
  LineUpdateTimes times;

  const bool drag = interaction != nullptr && interaction->dragging;
  ++runs_;
  // Drag routes live only as long as their drag; those still put off are routed first, where the drag left
  // their connectors.
  if (!drag) {
    if (!drag_cache.empty()) {
      RouteBoardIndex board(world, interaction);
      // The null budget lifts the limits on count and time, so no waiting route is cut off before
      // the cache is cleared.
      times.drag_routes = route_pending_drag_routes(world, interaction, drag_cache, &board, nullptr, clock);
    }
    drag_cache.clear();
    drag_obstacles_.clear();
  }
  times.geometric_phases = drag || connectors_may_have_moved(world.changes);
  if (times.geometric_phases) {
    // Reattaching maps points through the connectors' transforms, so these are baked first.
    times.bake = timed(clock, [&] { bake_connector_transforms(world); });
    ReattachReport report;
    // Entries routed under the budget are stamped with this number, and older stamps are served
    // first.
    drag_route_budget.run = runs_;
    times.bindings = timed(clock, [&] {
      report = reattach_bound_ends(world, interaction, drag_cache, drag ? &drag_route_budget : nullptr, &clock,
                                   &drag_obstacles_);
    });
    times.routes_chosen = report.routes_chosen;
    times.board_walks = report.board_walks;
    // Added, not assigned: 3 leftover routes computed above plus 2 reported here give 5.
    times.drag_routes += report.drag_routes;
    times.drag_routes_waiting = report.drag_routes_waiting;
    times.z = timed(clock, [&] { stack_above_targets(world); });
  }
  times.pending_labels = timed(clock, [&] { spawn_line_label(world); });
  times.cleanup = timed(clock, [&] { delete_empty_labels(world); });

  // Measured from the start of the run, so it also covers the leftover drag routes, which have no
  // duration of their own.
  times.total = steady_ms(clock) - start;
  last_times_ = times;
  log_slow_run(world, times, drag_cache.size());
}

}  // namespace quillmere::plugins::line
