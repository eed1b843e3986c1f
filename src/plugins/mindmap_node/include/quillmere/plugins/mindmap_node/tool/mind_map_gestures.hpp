#pragma once

#include <cstdint>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What a node does when the select tool resizes or moves it. Both write the world directly and mark what
// they change; the select tool builds the gesture's commands from the node's components afterwards.
namespace quillmere::plugins::mindmap_node {

// One step of a resize gesture to the node's new world rectangle. The node is not stretched: its font size
// is scaled by how much the rectangle's diagonal differs from the node's at the gesture's first step (kept
// in a MindMapResizeBaseline), within [6, 144], the node is centred on the rectangle with its scale reset to
// 1, and the refresh sizes it to the larger or smaller title. `mode` (the handle) does not matter here.
// False, with nothing done, when the entity is no node.
bool mind_map_apply_resize(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world, core::Entity entity);

// The end of a gesture that moved (`resized` false) or resized the node. A resize drops the baseline,
// refreshes the node and lays the maps out again. A move of a node in a map without automatic layout, to
// the other side of the root along the map's main axis (by more than one unit), turns its branch over: the
// node and its descendants take the new side and the descendants are mirrored about the node, which stays
// where it was dropped.
void mind_map_finish_drag(core::WorldContext& world, core::Entity entity, bool resized);

}  // namespace quillmere::plugins::mindmap_node
