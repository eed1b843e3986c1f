/*
 * Works out where connectors and polylines stand in world space for drawing, and keeps running
 * timings of that work. A connector's placement is chosen from several cases, depending on whether
 * an interaction is under way, whether its direct parent is overridden and whether it is bound to
 * targets. The time spent on that choice goes into the shared prepare timers, which
 * record_prepare_timing later drains into per-thread diagnostics and logs at debug level about
 * once a second. The ancestor checks at the end share one bounded walk up the Parent links.
 */
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/utils/log.hpp"
#include "../geometry/vector_math.hpp"

namespace quillmere::plugins::line_element {

namespace {

// Deeper Parent chains than this are cut short; boards nest a few levels at most.
constexpr std::size_t longest_ancestor_walk = 256;

// Walks the entity and its ancestors until `hit` answers true; a Parent link back onto the walked chain
// ends it.
template <typename Hit>
bool walk_up(const core::WorldContext& world, core::Entity entity, Hit&& hit) {
  // A fixed array keeps the walk free of heap allocation. Only the first 16 entities are
  // remembered, so a loop lying wholly above them runs until the step limit.
  std::array<core::Entity, 16> seen{};
  std::size_t count = 0;
  core::Entity current = entity;
  for (std::size_t step = 0; step < longest_ancestor_walk; ++step) {
    // The test comes before the Parent lookup, so the starting entity itself counts as a match.
    if (hit(current)) return true;
    if (count < seen.size()) seen[count++] = current;
    const auto parent = world.get<core::Parent>(current);
    if (!parent) return false;
    const core::Entity next = parent->entity;
    // Short chains are checked exactly for a loop; a longer one relies on the step limit.
    const auto walked = seen.begin() + static_cast<std::ptrdiff_t>(count);
    if (std::find(seen.begin(), walked, next) != walked) return false;
    current = next;
  }
  return false;
}

}  // namespace

PrepareDiagnostics& prepare_diagnostics() {
  // Each thread accumulates its own window, so no locking is needed, but totals from different
  // threads are never combined.
  thread_local PrepareDiagnostics diagnostics;
  return diagnostics;
}

void record_prepare_timing(double started_ms, const utils::Clock& clock) {
  const double now = steady_ms(clock);
  PrepareTimers& timers = prepare_timers();
  // Copy before the reset: timers is a reference, so its values would be lost otherwise. Clearing
  // on every call keeps one prepare's phase times from being counted again in the next.
  const PrepareTimers taken = timers;
  timers = PrepareTimers{};
  PrepareDiagnostics& d = prepare_diagnostics();
  // Zero marks a window not yet opened. The first prepare opens it at its own end time, so with
  // ends at 5000 and 6000 ms the second call sees a window of 1000 and reports both.
  if (d.window_start <= 0.0) d.window_start = now;
  d.total_ms += now - started_ms;
  d.route_ms += taken.route_ms;
  d.resolve_ms += taken.resolve_ms;
  d.scan_ms += taken.scan_ms;
  d.count += 1;
  const double window = now - d.window_start;
  if (window < 1000.0) return;
  spdlog::logger& log = utils::logger("quillmere_plugin_line_element::plugin");
  if (log.should_log(spdlog::level::debug)) {
    // Time not covered by the three phases: a total of 12 with 5, 3 and 2 leaves 2. The clamp
    // stops the remainder going negative if the phases add up to more than the total.
    const double other = std::max(0.0, d.total_ms - d.route_ms - d.resolve_ms - d.scan_ms);
    log.debug("[line-diag] {} prepares/{:.0f}ms | total {:.1f}ms | route {:.1f} | resolve {:.1f} | scan {:.1f} | other {:.1f}ms",
              d.count, window, d.total_ms, d.route_ms, d.resolve_ms, d.scan_ms, other);
  }
  // The window starts anew whether or not the line was written.
  d = PrepareDiagnostics{};
}

std::optional<core::Transform> connector_world_transform(const core::WorldContext& world,
                                                         const core::InteractionState* interaction,
                                                         core::Entity connector, const utils::Clock& clock) {
  const double started = steady_ms(clock);
  // The choice runs in a lambda called on the spot, so each early return still reaches the timing
  // line below.
  const auto result = [&]() -> std::optional<core::Transform> {
    const auto own = [&]() -> std::optional<core::Transform> {
      if (const auto t = world.get<core::Transform>(connector)) return *t;
      return std::nullopt;
    };
    std::optional<core::Entity> parent;
    if (const auto link = world.get<core::Parent>(connector)) parent = link->entity;
    // A connector inside a dragged frame moves with the frame's preview; its own override is not applied.
    if (interaction && parent && has_transform_override(*interaction, *parent)) {
      const auto child = own();
      const auto shown_parent = core::world_transform(*interaction, world, *parent);
      // There is no fallback in this case: without both transforms the connector gets no
      // placement.
      if (!child || !shown_parent) return std::nullopt;
      core::Vec2 center;
      if (const auto bounds = world.get<core::BoundingBox>(*parent)) center = (bounds->min + bounds->max) * 0.5f;
      core::Transform placed;
      // The child's offset from the frame's centre is scaled and rotated, then added to the shown
      // centre. With centre (50,50), child (70,50), parent shown at (100,100), scale 2 and no
      // rotation, the result is (240,200).
      placed.position = shown_parent->position + scaled(center, shown_parent->scale) +
                        rotated(scaled(child->position - center, shown_parent->scale), shown_parent->rotation);
      placed.scale = scaled(child->scale, shown_parent->scale);
      placed.rotation = child->rotation + shown_parent->rotation;
      placed.extra = 0.0f;
      return placed;
    }
    if (!interaction) {
      if (auto resolved = core::resolve_world_transform(world, connector)) return resolved;
      return own();
    }
    std::optional<LineBinding> binding;
    if (const auto found = world.get<LineBinding>(connector)) binding = *found;
    if (binding) {
      // A connector dragged together with its targets moves rigidly instead of being re-fitted.
      auto delta = connector_move_with_targets_delta(world, *interaction, connector, *binding);
      if (!delta) delta = coincident_endpoint(world, *interaction, *binding);
      if (delta) {
        // The delta is added to the stored transform, not the shown one, so a preview already
        // applied to the connector is not counted twice. If no stored transform exists, control
        // falls through to the general lookup.
        auto base = core::resolve_world_transform(world, connector);
        if (!base) base = own();
        if (base) {
          base->position = base->position + *delta;
          return base;
        }
      }
    }
    if (auto shown = core::world_transform(*interaction, world, connector)) return shown;
    if (auto resolved = core::resolve_world_transform(world, connector)) return resolved;
    return own();
  }();
  prepare_timers().resolve_ms += steady_ms(clock) - started;
  return result;
}

PolylineStroke polyline_to_world(const core::PolylineGeometry& geometry, const std::optional<core::Transform>& transform,
                                 core::Vec2 pivot) {
  // An explicit spacing wins; otherwise it is derived from the pattern and the untransformed
  // thickness.
  const float spacing = geometry.dash_spacing > 0.0f ? geometry.dash_spacing
                                                     : core::pattern_spacing_for(geometry.pattern, geometry.thickness);
  PolylineStroke stroke;
  if (!transform) {
    stroke = polyline_stroke_from_geometry(geometry);
  } else {
    core::PolylineGeometry mapped = geometry;
    for (core::Vec2& point : mapped.points) point = apply_transform_to_point(point, pivot, *transform);
    if (mapped.handles) {
      // Taking the shorter length guards against lists of unequal size; handles beyond the last
      // point stay as they were.
      const std::size_t count = std::min(geometry.points.size(), mapped.handles->size());
      for (std::size_t i = 0; i < count; ++i) {
        core::PolylineHandle& handle = (*mapped.handles)[i];
        const core::Vec2 point = geometry.points[i];
        const core::Vec2 placed = mapped.points[i];
        // Handles are offsets from their point, so each is made absolute, transformed and made
        // relative to the placed point again. The original point is needed here, which is why the
        // mapping works on a copy.
        if (handle.in) handle.in = apply_transform_to_point(point + *handle.in, pivot, *transform) - placed;
        if (handle.out) handle.out = apply_transform_to_point(point + *handle.out, pivot, *transform) - placed;
      }
    }
    stroke = polyline_stroke_from_geometry(mapped);
  }
  // The sign tells the stroke's consumer whether the polyline has handles: a spacing of 8 is
  // stored as -8 with them and 8 without. A spacing of zero or less leaves the stroke's own value
  // alone.
  if (spacing > 0.0f) stroke.pattern_spacing = polyline_handles(geometry) ? -spacing : spacing;
  return stroke;
}

bool has_transform_override(const core::InteractionState& interaction, core::Entity entity) {
  return interaction.transform_overrides.contains(entity);
}

bool target_or_ancestor_overridden(const core::WorldContext& world, const core::InteractionState& interaction,
                                   core::Entity entity) {
  // With no overrides nothing can match, so the ancestor walk and its component lookups are
  // skipped.
  if (interaction.transform_overrides.empty()) return false;
  return walk_up(world, entity, [&](core::Entity e) { return has_transform_override(interaction, e); });
}

bool target_or_ancestor_in_set(const core::WorldContext& world, const core::EntitySet& set, core::Entity entity) {
  if (set.empty()) return false;
  return walk_up(world, entity, [&](core::Entity e) { return set.contains(e); });
}

}  // namespace quillmere::plugins::line_element
