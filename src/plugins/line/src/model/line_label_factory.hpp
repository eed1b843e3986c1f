#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::line {

// The codec of "line.label": the LineLabel on the connector, the LineGap its stroke leaves open around the
// label, and the label's text entity placed on the path and turned with it. "textEntity" is an entity
// reference, so the registry hands the codec local entities. The text entity is the label's dependant; a
// copy without it drops the label rather than pointing it at nothing.
class LineLabelFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view registry_key = "line.label";

  std::string_view name() const override { return registry_key; }
  // "Missing textEntity" unless it is a non-negative integer, "Invalid textEntity" below 2^32; both change
  // nothing. A connector without geometry still gets its label and gap, only the text is not placed.
  core::ComponentResult create(core::WorldContext& world, core::Entity connector,
                               const nlohmann::json& component) const override;
  // Takes the label and the gap off and marks the geometry changed, so the stroke is drawn whole again. The
  // text entity stays. Never fails.
  core::ComponentResult remove(core::WorldContext& world, core::Entity connector) const override;
  // Checks the text entity before removing anything: a refused one keeps label and gap as they were.
  core::ComponentResult replace(core::WorldContext& world, core::Entity connector,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity connector) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity connector) const override;
  std::vector<core::Entity> dependent_entities(const core::WorldContext& world, core::Entity connector) const override;
  std::span<const std::string_view> entity_ref_fields() const override;
  bool drops_with_unresolved_reference() const override { return true; }
  bool synced_whole() const override { return true; }
};

}  // namespace quillmere::plugins::line
