/*
 * Answers questions about the tree by scanning all mind map nodes, so each call costs time in
 * proportion to the whole world and results follow the query's order, not the nodes' order field.
 */
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::mindmap_node {

std::vector<MindMapNodeRecord> collect_mind_map_records(const core::WorldContext& world, core::Entity entity) {
  std::vector<MindMapNodeRecord> children;
  world.query<const MindMapNode>().for_each([&](core::Entity child, const MindMapNode& node) {
    // Only direct children match; a node without a parent compares unequal to any entity.
    if (node.parent == entity) children.push_back({child, node});
  });
  return children;
}

std::vector<core::Entity> iter_mind_map_children(const core::WorldContext& world, core::Entity entity) {
  std::vector<core::Entity> children;
  world.query<const MindMapNode>().for_each([&](core::Entity child, const MindMapNode& node) {
    if (node.parent == entity) children.push_back(child);
  });
  return children;
}

std::vector<std::pair<core::Entity, std::optional<core::Entity>>> iter_mind_map_tree_links(
    const core::WorldContext& world, core::Entity root) {
  std::vector<std::pair<core::Entity, std::optional<core::Entity>>> links;
  world.query<const MindMapNode>().for_each([&](core::Entity entity, const MindMapNode& node) {
    // Membership goes by the root field alone, so a node is listed even if its parent lies in
    // another map.
    if (node.root == root) links.emplace_back(entity, node.parent);
  });
  return links;
}

}  // namespace quillmere::plugins::mindmap_node
