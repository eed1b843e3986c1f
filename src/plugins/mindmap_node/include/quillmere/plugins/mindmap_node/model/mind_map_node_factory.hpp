#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::plugins::mindmap_node {

// The codec of "mindmap.node". Besides the MindMapNode it keeps the node's Transform (only when the entity
// has none), BoundingBox, ZIndex, EntityType "mindmap-node", SkipTextScaleBake, NoRotation and, on roots
// only, ElementMarker. No key of the JSON is required: every missing or unusable one takes its default.
//
// Entity ids inside the JSON ("root", "parent") are generation x 2^32 + index; the registry rewrites them
// between local entities and wire ids through entity_ref_fields.
class MindMapNodeFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view registry_key = MindMapNode::registry_key;
  static constexpr std::string_view kind_name = "mindmap-node";

  std::string_view name() const override { return registry_key; }
  // Fails only when the entity is gone: "Failed to insert transform: " (nothing inserted), or "Failed to
  // insert mind-map node: ", "Failed to insert bounds: ", "Failed to insert zIndex: " (what came before
  // stays), each followed by the store's error.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the node, Transform, BoundingBox, ZIndex and ElementMarker; succeeds also without a node.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // The whole node is rebuilt: remove, then create, so a JSON without "x" and "y" puts the node at (0, 0).
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without a MindMapNode or a Transform.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  // The node's direct children: deleting a node takes its branch with it.
  std::vector<core::Entity> dependent_entities(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // Only roots stand for their map when the host collects elements of the kind.
  bool include_entity(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const std::string_view> entity_ref_fields() const override;
};

// The node JSON read into a value, without touching the world; `entity` is the root when "root" is absent.
MindMapNode read_mind_map_node(const nlohmann::json& component, core::Entity entity);

// The entity's MindMapNode, shared; an empty guard when the entity is gone or is no node.
core::Ref<MindMapNode> get_mind_map_node(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::mindmap_node
