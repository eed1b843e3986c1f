/*
 * Maintains the connector entities that join mind map nodes to their parents.
 * spawn_missing_connectors adds a connector for a parented node that lacks one and despawns those
 * whose node no longer qualifies. refresh_mind_map_connectors then brings the path and bounds of
 * the existing ones up to date, using the caller's resolver for node positions. Both get the shape
 * from mind_map_connector_path and leave things as they are when it gives none.
 */
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/write_if_changed.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "render/mind_map_derived.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

core::BoundingBox path_box(const MindMapConnectorPath& path) {
  const core::Rect& bounds = connector_path_bounds(path);
  return core::BoundingBox{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}};
}

// Connectors stack just below their map's root, so they pass under the nodes they join.
core::ZIndex connector_z_index(const core::WorldContext& world, core::Entity root) {
  // A root at 5 puts its connectors at 4; a root without a ZIndex puts them at 0.
  const auto z = world.get<core::ZIndex>(root);
  return core::ZIndex{z ? z->value - 1 : 0, core::ZIndex::normal_layer};
}

void spawn_connector(core::WorldContext& world, core::Entity node, core::Entity root, const MindMapConnectorPath& path) {
  const core::ZIndex z = connector_z_index(world, root);
  const core::Entity connector = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(connector, core::Transform{});
  (void)world.world.insert(connector, path_box(path));
  (void)world.world.insert(connector, core::NonSelectable{});
  (void)world.world.insert(connector, z);
  (void)world.world.insert(connector, MindMapConnector{root, node});
  // One created mark stands for every component inserted above.
  world.changes.mark_created(connector);
  world.changes.mark_changed<MindMapConnector>(connector);
  // The same call shapes a connector here and on each refresh, so a new one does not differ from
  // an old one.
  apply_connector_path(world, connector, path);
}

}  // namespace

void spawn_missing_connectors(core::WorldContext& world) {
  std::unordered_map<core::Entity, core::Entity> existing;
  for (auto [entity, marker] : world.query<const MindMapConnector>()) existing.emplace(marker.node, entity);

  // Copied out so that the query has ended before connectors are spawned.
  std::vector<std::pair<core::Entity, core::Entity>> parented;  // (node, root)
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    if (node.parent) parented.emplace_back(entity, node.root);
  }
  core::EntitySet seen;
  for (const auto& [node, root] : parented) {
    // Recorded before the checks below, so a node whose path cannot be worked out does not lose
    // the connector it already has.
    seen.insert(node);
    if (existing.contains(node)) continue;
    const std::optional<MindMapConnectorPath> path = mind_map_connector_path(world, nullptr, node);
    // Without a path nothing is spawned; the node still counts as missing a connector and is tried
    // again on the next call.
    if (!path) continue;
    spawn_connector(world, node, root, *path);
  }
  std::vector<core::Entity> stale;
  for (const auto& [node, connector] : existing) {
    if (!seen.contains(node)) stale.push_back(connector);
  }
  for (const core::Entity connector : stale) (void)world.despawn(connector);
}

void refresh_mind_map_connectors(core::WorldContext& world, const MindMapTransformResolver* resolver) {
  std::vector<std::pair<core::Entity, core::Entity>> connectors;  // (connector, node)
  for (auto [entity, marker] : world.query<const MindMapConnector>()) connectors.emplace_back(entity, marker.node);
  for (const auto& [connector, node] : connectors) {
    if (world.world.has<MindMapHidden>(node)) {
      // A hidden node's connector loses its bounds but stays in the world, and its path is not
      // worked out while the node is hidden.
      if (world.world.has<core::BoundingBox>(connector)) (void)world.remove_component<core::BoundingBox>(connector);
      continue;
    }
    const std::optional<MindMapConnectorPath> path = mind_map_connector_path(world, resolver, node);
    // With no path the connector keeps its last shape and bounds.
    if (!path) continue;
    apply_connector_path(world, connector, *path);
    (void)core::set_bounds_if_changed(world, connector, path_box(*path));
  }
}

}  // namespace quillmere::plugins::mindmap_node
