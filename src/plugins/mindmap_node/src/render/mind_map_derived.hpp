#pragma once

namespace quillmere::core {
struct WorldContext;
}

// The steps of the mind-map update that make and remove the derived connector and badge entities.
namespace quillmere::plugins::mindmap_node {

// A connector for every node with a parent that has none yet; the connectors of nodes that are gone or have
// lost their parent are despawned.
void spawn_missing_connectors(core::WorldContext& world);

// Brings the badges in step with the plan: kept ones show the new count, the rest are despawned, missing
// ones are made (placed later by place_mind_map_badges).
void update_mind_map_badges(core::WorldContext& world);

}  // namespace quillmere::plugins::mindmap_node
