#pragma once

// The end of a connector handle drag: the world changes at once (an end, a bend, a point or a segment moved,
// a bent line turned into a polyline, the label slid along), with the bounds, the transform and the label
// kept consistent. The select tool turns the change into undoable commands by comparing the connector's
// components before and after; a binding change cannot be told apart from the geometry that way, so it is
// queued as an action of its own in PendingCommitActions, which the host commits in its next frame.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

enum class ConnectorEnd : std::uint8_t { Start, End };

// Applies the drag of handle `handle_id` released at the board point `point` and answers whether the
// connector changed. A dragged end binds or unbinds by the "line.snap" record when that record names this
// connector and handle; a bound connector then keeps its points in board coordinates (its transform baked
// in). A connector that cannot be selected, or one without geometry, answers false and is left alone.
bool commit_handle_drag(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world, core::Entity entity,
                        const core::InteractionState& interaction, float zoom);

// Binds one end of the connector to `endpoint`, or clears that end when there is none, and queues the change
// as an action (set, add or remove of "line.binding", with its inverse). Nothing is queued when the binding
// JSON ends as it was.
void bind_connector_end(core::WorldContext& world, core::Entity entity, ConnectorEnd end,
                        const std::optional<BindingEndpoint>& endpoint);

// Folds the connector's own Transform into its points (about the centre of its bounds) and resets it to the
// identity, so that its geometry holds board coordinates. Needs a Transform and a BoundingBox; an identity
// transform is left alone.
void bake_connector_transform(core::WorldContext& world, core::Entity entity);

// Drags the middle of polyline segment `index` to `local` (the connector's own frame): the segment is split
// there, or, for an elbow path's first or last segment, given a jog that keeps its end where it is. False,
// with nothing changed, without a polyline or when the segment does not exist.
bool split_polyline_segment(core::WorldContext& world, core::Entity entity, std::size_t index, core::Vec2 local);

}  // namespace quillmere::plugins::line_element
