#include "mind_map_behavior.hpp"

#include <optional>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/tool/mind_map_gestures.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// The selection frame shows its four corner handles only: a node is resized as a whole.
constexpr std::uint8_t corner_handles = 1;

// The root of a child node; none for a root or an entity that is no node.
std::optional<core::Entity> root_of_child(const core::WorldContext& world, core::Entity entity) {
  const auto node = get_mind_map_node(world, entity);
  if (!node || !node->parent) return std::nullopt;
  return node->root;
}

// After the box took a key or lost its editor, the node takes the typed text and is sized to it.
void take_typed_title(core::WorldContext& world, core::Entity entity) {
  take_title_from_text_box(world, entity);
  refresh_mind_map_node(world, entity);
}

}  // namespace

std::optional<bool> MindMapBehavior::can_move(const core::WorldContext& world, core::Entity entity) const {
  const auto root_entity = root_of_child(world, entity);
  if (!root_entity) return true;
  // In a map with automatic layout the layout places every node but the root.
  const auto root = get_mind_map_node(world, *root_entity);
  return root && !root->auto_layout;
}

std::uint8_t MindMapBehavior::handle_mode(const core::WorldContext&, core::Entity) const { return corner_handles; }

bool MindMapBehavior::resizes_by_size(const core::WorldContext&, core::Entity) const { return true; }

bool MindMapBehavior::uses_own_size_resize(std::uint8_t) const { return true; }

bool MindMapBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                                     core::Entity entity) const {
  return mind_map_apply_resize(rect, mode, world, entity);
}

std::vector<std::string> MindMapBehavior::snapshot_component_types() const {
  return {std::string(MindMapNode::registry_key)};
}

std::optional<std::vector<std::string>> MindMapBehavior::resized_component_types(bool) const {
  return std::vector<std::string>{std::string(MindMapNode::registry_key)};
}

void MindMapBehavior::kind_hook_c(core::WorldContext& world, core::Entity entity, bool was_resize) const {
  mind_map_finish_drag(world, entity, was_resize);
}

std::optional<std::string> MindMapBehavior::text_component_type() const {
  return std::string(MindMapNode::registry_key);
}

void MindMapBehavior::begin_editing(core::WorldContext& world, core::Entity entity,
                                    std::optional<core::Vec2> point) const {
  // A node whose title was never shown yet gets its box here, so that there is something to type into.
  sync_node_title_text_box(world, entity);
  EmbeddedTextBoxBehavior::begin_editing(world, entity, point);
  refresh_mind_map_node(world, entity);
}

void MindMapBehavior::end_editing(core::WorldContext& world, core::Entity entity) const {
  EmbeddedTextBoxBehavior::end_editing(world, entity);
  take_typed_title(world, entity);
  // A title of another size moves the node's neighbours in an automatic map.
  layout_mind_maps(world);
}

bool MindMapBehavior::edit_key(core::WorldContext& world, core::Entity entity, std::string_view text,
                               std::string_view key, core::KeyModifiers modifiers) const {
  const bool handled = EmbeddedTextBoxBehavior::edit_key(world, entity, text, key, modifiers);
  if (handled) take_typed_title(world, entity);
  return handled;
}

}  // namespace quillmere::plugins::mindmap_node
