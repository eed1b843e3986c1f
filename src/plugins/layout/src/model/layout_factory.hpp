#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {

// The codec of a container's settings, registry key "layout", element kind "layout". Creating or updating
// it turns the entity (a rectangle made by the "shape" codec) into a container: the shape's text box is
// switched off, the kind becomes "layout" and the container is pinned under its layer's elements. Removing
// it takes the settings and DisableShapeText off and leaves the kind and stacking as they are.
class LayoutContainerFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "layout";

  std::string_view name() const override { return LayoutContainer::registry_key; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // A received container's spawn creates the settings after the kind, the transform and the switched-off
  // text, before the shape record that reads them.
  core::LoadRank load_rank() const override { return {.received = 3}; }
  // The settings shape the container, not its content: a paste never stamps a stacking value on them.
  bool describes_structure() const override { return true; }
};

// The codec of a membership, registry key "layout-item". Its "container" is an entity reference, so the
// core translates it between wire ids and local entities wherever the JSON crosses the wire or is pasted.
class LayoutItemFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return LayoutItem::registry_key; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Also records the change when the entity carried none, so that the former container is looked at again.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const std::string_view> entity_ref_fields() const override;
  // A pasted membership whose container stayed behind is left out: it would name the member itself.
  bool drops_with_unresolved_reference() const override { return true; }
  // A membership places its member, it is no content of it.
  bool describes_structure() const override { return true; }
};

// Puts the container at the bottom of the normal layer (value -1000000, layer 1), inserting a ZIndex when it
// has none. True when it wrote (and recorded) one; a container already there is left unrecorded.
bool pin_container_z_index(core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::layout
