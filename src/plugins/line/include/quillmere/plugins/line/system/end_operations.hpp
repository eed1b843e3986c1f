#pragma once

// The operations on one bound connector end that re-attaching ends every frame and choosing an elbow
// route share: resolving the end to a board point on its target, estimating that point cheaply, the end's
// point on a given side, and snapshots of the target's transform that tell whether it moved; and, for elbow
// connectors, a plain elbow path between two end points and a test of a path against a rectangle.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line/system/route_shaping.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// The connector element's own rule, so that drawn and re-attached ends pick the same side.
using line_element::choose_auto_side;

enum class EndResolution : std::uint8_t {
  // The end had been resolved before and its target moved or its side changed.
  Changed,
  // First resolution, or nothing moved.
  Unchanged,
  // The target has no bounding box or no transform; the end was left as it was.
  Unresolved,
};

struct ResolvedEnd {
  // Board units; (0, 0) when unresolved.
  core::Vec2 point;
  EndResolution status = EndResolution::Unresolved;
};

// The end's board point from its anchor on its target. An autoCenter end that was resolved before picks its
// side afresh as seen from `hint` (the other end's point); on its first resolution it keeps the side it was
// drawn with. Stores the target's transform as the end's snapshot. `state` supplies drag overrides.
// `keep_side_unmoved` keeps the side of an autoCenter end whose target is where its snapshot has it: an
// elbow connector's sides are chosen by its route, which runs again only when something moved.
ResolvedEnd resolve_bound_end(const core::WorldContext& world, const core::InteractionState* state,
                              line_element::BindingEndpoint& end, core::Vec2 hint,
                              bool keep_side_unmoved = false);

// A cheap board point for the end (drag override honoured, no outline snapping), good as the other end's
// hint; none without the target's box or transform.
std::optional<core::Vec2> estimate_end_point(const core::WorldContext& world, const core::InteractionState* state,
                                             const line_element::BindingEndpoint& end);

// Where the end would meet its target on `side`: any side for autoCenter, only its own side for the fixed
// anchors; none otherwise or without the target's box or transform.
std::optional<core::Vec2> end_point_on_side(const core::WorldContext& world, const line_element::BindingEndpoint& end,
                                            line_element::BindingSide side);

// How far the target moved since the snapshot, when it only moved (scale and rotation unchanged); none
// without an end, a snapshot or a target transform.
std::optional<core::Vec2> snapshot_translation(const core::WorldContext& world,
                                               const line_element::BindingEndpoint* end);

// The target's composed board transform; none without an end or a target transform.
std::optional<core::Transform> take_target_snapshot(const core::WorldContext& world,
                                                    const line_element::BindingEndpoint* end);

// An elbow path from `start` to `end` that leaves and enters at right angles to the sides, with stubs
// along the targets' board normals; it ignores obstacles.
RoutePath build_simple_elbow(core::Vec2 start, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                             core::Vec2 end, OptionalSide end_side, const std::optional<core::Transform>& end_target);

// Whether a run of the path, mapped by `transform` when given, crosses the rectangle; false without one.
bool route_hits_rect(const std::optional<core::Rect>& rect, std::span<const core::Vec2> path,
                     const std::optional<core::Transform>& transform);

// All six numbers equal (a NaN equals nothing).
bool transform_snapshots_equal(const core::Transform& a, const core::Transform& b);

// Both present and unequal, or exactly one present.
bool target_snapshots_differ(const std::optional<core::Transform>& a, const std::optional<core::Transform>& b);

}  // namespace quillmere::plugins::line
