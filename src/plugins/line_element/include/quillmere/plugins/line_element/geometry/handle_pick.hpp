#pragma once

// Editing a selected connector through its handles: which handle lies under the pointer, and where a dragged
// handle really goes (an end snapping to an element that accepts connections, an inner point falling into
// line with its neighbours).

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

// Handle flags: every geometry handle is 1; the label's also carries bit 8, so that it may be picked on a
// connector that is not the lone selected element.
inline constexpr std::uint32_t geometry_handle_flags = 1;
inline constexpr std::uint32_t label_handle_flags = 9;

// Screen tolerances, divided by max(zoom, 0.01).
inline constexpr float handle_pick_reach = 10.0f;
inline constexpr float side_anchor_snap_reach = 14.0f;
inline constexpr float outline_snap_reach = 22.0f;
inline constexpr float inside_outline_snap_reach = 44.0f;
inline constexpr float snap_marker_reach = 60.0f;

// The look of the four side markers shown while an end is dragged near an element.
inline constexpr float snap_marker_radius = 6.0f;
inline constexpr float snap_marker_border = 1.0f;
inline constexpr core::preview::Rgba snap_marker_blue{0.231f, 0.51f, 0.965f, 1.0f};
inline constexpr core::preview::Rgba snap_marker_white{1.0f, 1.0f, 1.0f, 1.0f};

// The handle under a board point: the ends, a line's bend, a polyline's points and segment middles, then the
// label; none for no hit and for a connector that cannot be selected. `transform` is the connector's world
// transform and `bounds` its BoundingBox.
std::optional<core::ElementHandle> connector_handle_at(core::Vec2 point, const core::Transform& transform,
                                                       const core::BoundingBox& bounds,
                                                       const core::WorldContext& world, core::Entity entity,
                                                       float zoom);

// Where a dragged end snaps, and the markers to show for it.
struct EndSnap {
  // anchor LineSnap::no_anchor when it snaps to nothing; `connector` and `handle` are left to the caller.
  LineSnap snap;
  // The snapped board point; the pointer when nothing snaps.
  core::Vec2 point;
  // Top, right, bottom, left of the nearest element in reach; empty when none is.
  std::vector<core::preview::Dot> markers;
};

// The snap of a connector end dragged to the board point `pointer`, among every entity with Connectable and a
// BoundingBox (its shape Geometry read when it has one); `connector` itself is never a candidate.
EndSnap snap_connector_end(const core::WorldContext& world, core::Entity connector, core::Vec2 pointer, float zoom);

// The corrected point of a dragged handle. An end snaps (snap_connector_end), its record stored as "line.snap"
// and its markers replacing the earlier ones; an inner polyline point aligns within 12° with a neighbour;
// other handles keep the point. A connector that cannot be selected gets the point and no state.
core::Vec2 adjust_connector_handle_drag(std::uint32_t handle_id, core::Vec2 point, const core::WorldContext& world,
                                        core::Entity entity, core::InteractionState& interaction, float zoom);

}  // namespace quillmere::plugins::line_element
