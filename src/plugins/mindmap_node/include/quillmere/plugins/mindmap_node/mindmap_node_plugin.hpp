#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::mindmap_node {

// The element plug-in of kind "mindmap-node": every entity with a MindMapNode. It registers the
// "mindmap.node" factory and the node behaviour (ahead of every behaviour registered before it, so a node's
// title box is edited as a node, not as a plain text box), describes a node to the property panel ("mindmap"
// and "text") and applies the panel's changes. The host turns the changes it makes into one undo step.
class MindMapPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "mindmap-node";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["text"] for a node: toolbars treat its title as text.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // A listed node whose Transform, BoundingBox or MindMapNode changed in this frame.
  bool previews_stale(core::ToolCallContext& context, std::span<const core::Entity> entities) const override;
  // 0 for a selection that is exactly one whole map, 3 for any other selection holding a node, no answer
  // (no_handle_mode) for one without nodes.
  std::uint8_t classify_entities(core::ToolCallContext& context, std::span<const core::Entity> entities) const override;
  // While a listed node's title is not being typed, the host keeps its selection update after commands back:
  // the mind-map actions open the new node for editing and report the selection themselves.
  bool suppresses_selection_update(const core::WorldContext& world,
                                   std::span<const core::Entity> selection) const override;
};

// The matcher of the node behaviour: the entity carries a MindMapNode.
bool is_mind_map_node(const core::WorldContext& world, core::Entity entity);

// The component types whose change makes the mind-map update run again: Transform, MindMapNode,
// TextBoxContent, ZIndex and ZOrder, in this order. Built on first use and shared.
std::span<const core::TypeId> mind_map_watched_components();

}  // namespace quillmere::plugins::mindmap_node
