/*
 * Connects mind-map nodes to the host: it registers their factory and behavior, says which
 * entities belong to the plugin, and answers what the select tool asks about a selection. An
 * entity counts as a node when it has a MindMapNode component, and the answers are worked out
 * afresh from the world passed in. Reading and applying properties is handed on to the panel's
 * functions.
 */
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "mind_map_behavior.hpp"
#include "panel/mind_map_panel.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// The select tool's frame styles for a selection holding mind-map nodes.
constexpr std::uint8_t whole_map_style = 0;
constexpr std::uint8_t partial_map_style = 3;

// The one root the listed entities share when every one of them is a node; none otherwise.
std::optional<core::Entity> shared_root(const core::WorldContext& world, std::span<const core::Entity> entities) {
  // Stays empty for an empty list, so that gives no shared root either. Two nodes of one map
  // followed by a node of another end the search at the third entity.
  std::optional<core::Entity> root;
  for (const core::Entity entity : entities) {
    const auto node = get_mind_map_node(world, entity);
    if (!node || (root && *root != node->root)) return std::nullopt;
    root = node->root;
  }
  return root;
}

// Whether every node of the map is listed.
bool lists_whole_map(const core::WorldContext& world, std::span<const core::Entity> entities, core::Entity root) {
  core::EntitySet listed;
  for (const core::Entity entity : entities) listed.insert(entity);
  // Goes through the nodes of every map on the board, so the cost grows with the board and not
  // with the selection. Listed entities from outside the map are not noticed here; shared_root has
  // to rule them out first.
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    if (node.root == root && !listed.contains(entity)) return false;
  }
  return true;
}

}  // namespace

bool is_mind_map_node(const core::WorldContext& world, core::Entity entity) { return world.world.has<MindMapNode>(entity); }

// The span points into a static array built on the first call, so it stays valid after the return.
// The title being typed and the stacking order live in components of their own, which is why
// MindMapNode alone is not enough.
std::span<const core::TypeId> mind_map_watched_components() {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(), core::TypeId::of<MindMapNode>(),
                                         core::TypeId::of<core::text::TextBoxContent>(),
                                         core::TypeId::of<core::ZIndex>(), core::TypeId::of<core::ZOrder>()};
  return watched;
}

bool MindMapPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return is_mind_map_node(world, entity);
}

std::optional<nlohmann::json> MindMapPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return mind_map_properties(world, entity);
}

std::vector<std::string> MindMapPlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  if (!is_mind_map_node(world, entity)) return {};
  return {"text"};
}

void MindMapPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<MindMapNodeFactory>());
}

void MindMapPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // One const instance serves every node, which works because MindMapBehavior holds no data;
  // anything kept per node has to live in the world.
  behaviors.push_front(is_mind_map_node, std::make_shared<const MindMapBehavior>());
}

void MindMapPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                   const nlohmann::json& property) const {
  apply_mind_map_properties(world, entities, property);
}

// A change counts only if it falls on a listed entity that is still a node; a moved shape of
// another kind in the same list does not make the previews stale.
bool MindMapPlugin::previews_stale(core::ToolCallContext& context, std::span<const core::Entity> entities) const {
  const core::WorldContext& world = context.world;
  const core::EntitySet changed = world.changes.changed_entities_of<core::Transform, core::BoundingBox, MindMapNode>();
  if (changed.empty()) return false;
  return std::ranges::any_of(
      entities, [&](core::Entity entity) { return is_mind_map_node(world, entity) && changed.contains(entity); });
}

// For a map of four nodes, selecting all four gives whole_map_style. Three of them, or all four
// plus another element, give partial_map_style. An empty selection or one without nodes gives
// no_handle_mode.
std::uint8_t MindMapPlugin::classify_entities(core::ToolCallContext& context,
                                              std::span<const core::Entity> entities) const {
  const core::WorldContext& world = context.world;
  if (std::ranges::none_of(entities, [&](core::Entity entity) { return is_mind_map_node(world, entity); })) {
    return core::no_handle_mode;
  }
  const auto root = shared_root(world, entities);
  return root && lists_whole_map(world, entities, *root) ? whole_map_style : partial_map_style;
}

// One node that is not being edited is enough: with two nodes selected and one in its editor, the
// answer is still true. A node that has no text box yet counts as not being edited.
bool MindMapPlugin::suppresses_selection_update(const core::WorldContext& world,
                                                std::span<const core::Entity> selection) const {
  return std::ranges::any_of(selection, [&](core::Entity entity) {
    if (!is_mind_map_node(world, entity)) return false;
    const auto box = world.get<core::text::TextBoxContent>(entity);
    return !box || !box->is_editing;
  });
}

}  // namespace quillmere::plugins::mindmap_node
