#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

// Lookups over the entities that carry a MindMapNode. Each yields in store order (the order the entity store
// yields a query's entities), sorts nothing and never fails; results are copies, so no component borrow is
// held once they return.
namespace quillmere::plugins::mindmap_node {

// A node's entity with a copy of its whole MindMapNode.
struct MindMapNodeRecord {
  core::Entity entity;
  MindMapNode node;

  friend bool operator==(const MindMapNodeRecord&, const MindMapNodeRecord&) = default;
};

// The direct children of the entity (the nodes whose `parent` is it); empty for a leaf or a non-node.
std::vector<MindMapNodeRecord> collect_mind_map_records(const core::WorldContext& world, core::Entity entity);

// The same children, as entities only.
std::vector<core::Entity> iter_mind_map_children(const core::WorldContext& world, core::Entity entity);

// (entity, parent) of every node whose `root` is the given entity, the root itself included when it names
// itself.
std::vector<std::pair<core::Entity, std::optional<core::Entity>>> iter_mind_map_tree_links(
    const core::WorldContext& world, core::Entity root);

}  // namespace quillmere::plugins::mindmap_node
