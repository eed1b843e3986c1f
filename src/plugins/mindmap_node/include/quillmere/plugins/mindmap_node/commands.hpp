#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::core {
struct WorldCommand;
struct WorldContext;
}  // namespace quillmere::core

// What the application builds a mind-map action from: the spawn of a new node under an anchor, and a node's
// component JSON to change one field of and write back. Neither changes the world beyond reserving an id, so
// the host reads the inverse commands off the world as it was.
namespace quillmere::plugins::mindmap_node {

// New nodes stand this far from their anchor along the main axis, and this far apart per order step across it.
inline constexpr float mind_map_new_node_distance = 230.0f;
inline constexpr float mind_map_new_node_order_step = 90.0f;

// The spawn of a new, untitled node whose parent is `anchor`. Under a non-root anchor it takes the anchor's
// side (right when it has none) and branch colour, and `side` is not used; under a root it takes `side`, else
// the side with fewer children (left or up only when right or down has more), and the palette colour the
// root's child count picks. Its order is `order` when `at_order` is set, else the count of the anchor's
// children on its side. The shape, font size and connector style are the anchor's. It is placed 230 units
// out along the anchor's own direction and 90 per order step across. Empty when the anchor is no node;
// otherwise one spawn command, with one entity id reserved in the world.
std::vector<core::WorldCommand> mind_map_child_commands(core::WorldContext& world, core::Entity anchor,
                                                        std::optional<MindMapSide> side, bool at_order,
                                                        std::int32_t order);

// The node's component as the actions write it back: its `title` field (not its text box), the position of
// its Transform ((0, 0) without one), "parent" and "side" only when it has them, and "zIndex" only when the
// node's is not 0, so that writing it back keeps the node's place in the stack. None for an entity that is
// no node.
std::optional<nlohmann::json> mind_map_node_json(const core::WorldContext& world, core::Entity node);

}  // namespace quillmere::plugins::mindmap_node
