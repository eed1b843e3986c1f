#pragma once

// Where a connector's label is shown while one of its handles is dragged. The connector itself is drawn from
// the drag's preview, but its label is an entity of its own: the select tool sets the transform given here as
// the label's override, so that the label travels with the edited connector. Nothing in the world changes.

#include <cstdint>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::line_element {

// The label of the connector placed where it would sit with handle `handle_id` dropped at the board point
// `point`: at the label's position along the edited connector, in the connector's own frame, unrotated. Empty
// for a connector without a label and for a handle the connector does not have (a point or a segment middle
// of a line, the bend of a polyline).
std::vector<core::HandleFollower> drag_preview_transforms(const core::WorldContext& world, core::Entity entity,
                                                          std::uint32_t handle_id, core::Vec2 point);

}  // namespace quillmere::plugins::line_element
