#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::file {

// The codec of a file card under the registry key "file", element kind "file". Create gives the card every
// component it lacks: Transform, a BoundingBox one unit wider on each side than the card (half its outline),
// a document Geometry, a white solid Fill (or the JSON's), a black Stroke of 2, ZIndex 1, NoRotation,
// ElementMarker and EntityType "file"; what the entity already carries is never overwritten, so an update
// neither moves, resizes nor recolours a card. FileElement itself is replaced whole. Paste offsets use the
// shared "x", "y" and "position" shift.
class FileFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "file";

  std::string_view name() const override;
  // Fails only when an insert does ("Failed to insert transform: " and the world's text, and so on);
  // what earlier steps inserted stays.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Despawns the four child entities, then takes off FileElement, NoRotation and ElementMarker; the outline,
  // its placement and the entity type stay. Always succeeds.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove, then create.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without FileElement, Transform and BoundingBox.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  // The child entities FileElement names: badge text, badge shape, name text, size text.
  std::vector<core::Entity> dependent_entities(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  // "file" and "shape-element.fill".
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::file
