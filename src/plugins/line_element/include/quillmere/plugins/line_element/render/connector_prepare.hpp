#pragma once

// What the connector renderer's frame preparation does per connector and around it: the transform a
// connector is drawn with in this frame, its stroke in board space, the tests that decide whether a bound
// end's target moved, the rebuild of one connector's segments, and the per-thread phase timers.

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
class EntitySet;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

class ConnectorGpuStore;

// This thread's preparation statistics over the current window of about a second; all zero before the first
// preparation of a window.
struct PrepareDiagnostics {
  double window_start = 0.0;
  double total_ms = 0.0;
  double route_ms = 0.0;
  double resolve_ms = 0.0;
  double scan_ms = 0.0;
  std::uint32_t count = 0;
};

PrepareDiagnostics& prepare_diagnostics();

// Ends one preparation that started at `started_ms` (a steady_ms reading): takes the three timers, sets
// them to 0 and adds them to this thread's statistics. Once the window spans a second it logs one
// "[line-diag] " debug line splitting the time into route, resolve, scan and other, and starts a new window.
void record_prepare_timing(double started_ms, const utils::Clock& clock = utils::system_clock());

// The transform the connector is drawn with in this frame. Inside a frame whose preview is set it follows
// that frame; dragged together with its bound targets it is its committed transform moved by their common
// delta; otherwise its shown transform (overrides of it and of its parents applied), else its committed
// one, else its own Transform. Without an interaction state, its committed transform. None when it has none
// of them. The time taken goes to the "resolve" timer.
std::optional<core::Transform> connector_world_transform(const core::WorldContext& world,
                                                         const core::InteractionState* interaction,
                                                         core::Entity connector,
                                                         const utils::Clock& clock = utils::system_clock());

// The polyline's stroke in board space: points mapped through the transform about the pivot, handle offsets
// mapped as offsets. A dashed or dotted pattern keeps the period of the untransformed geometry; it is
// negated for a polyline with handles so that the pattern runs on across its curved pieces.
PolylineStroke polyline_to_world(const core::PolylineGeometry& geometry, const std::optional<core::Transform>& transform,
                                 core::Vec2 pivot);

bool has_transform_override(const core::InteractionState& interaction, core::Entity entity);

// The entity, or any ancestor reached through Parent links, has a transform override. A cycle of Parent
// links ends the walk.
bool target_or_ancestor_overridden(const core::WorldContext& world, const core::InteractionState& interaction,
                                   core::Entity entity);

// The entity, or any ancestor reached through Parent links, is in the set.
bool target_or_ancestor_in_set(const core::WorldContext& world, const core::EntitySet& set, core::Entity entity);

}  // namespace quillmere::plugins::line_element
