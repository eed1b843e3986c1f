#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the property panel reads of a node and what its changes do.
namespace quillmere::plugins::mindmap_node {

// {"mindmap": the node's settings, "text": its title box's properties with how the box is edited in place}
// ("text" only once the node has a title box); none for an entity without a MindMapNode.
std::optional<nlohmann::json> mind_map_properties(const core::WorldContext& world, core::Entity entity);

// Applies "title", "shape", "branchColor" and, on roots only, "direction", "auto" and "connectorStyle" to
// every listed node; a key of the wrong type or an unknown name is ignored. A node that took a value is
// marked changed and refreshed, and a new title reaches its title box (unless it is being typed), since the
// codec writes the box's text.
void apply_mind_map_properties(core::WorldContext& world, std::span<const core::Entity> entities,
                               const nlohmann::json& property);

}  // namespace quillmere::plugins::mindmap_node
