#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::shape {

// The codec of the "shape" record (shape_codec.hpp) as the component registry uses it. It declares the
// element kind "shape", whose whole element is this one record. Paste offsets use the registry's shared
// "x", "y" and "position" shift.
class ShapeFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view registry_key = "shape";

  std::string_view name() const override { return registry_key; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // The same steps as create, on an entity that already carries the components.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  void after_command(core::WorldContext& world, core::Entity entity) const override;
  void reserve_storage(core::WorldContext& world, std::size_t count) const override;
  std::optional<core::ComponentResult> create_from_text(core::WorldContext& world, core::Entity entity,
                                                        std::string_view component) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // The record is created after the kind and the transform it reads (and, in a received spawn, after a
  // container's switched-off text and settings), before the older geometry form and everything plain.
  core::LoadRank load_rank() const override { return {.snapshot = 3, .received = 4}; }
};

}  // namespace quillmere::plugins::shape
