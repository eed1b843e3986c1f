#pragma once

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::text {

// The text box's record ("text.content"): builds a text box from its record together with the components a
// free-standing text element needs, and writes the record back. The text plug-in registers it.
class TextBoxContentFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // Create, then re-place a free-standing text element at the record's position and size.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  // A shape captures its own label, so a text box on a shape has no snapshot of its own (table cells do).
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  void after_command(core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // Rich text only means something as a whole.
  bool synced_whole() const override;
  // The text box and its links; the components a free-standing text element adds are the core types'.
  void reserve_storage(core::WorldContext& world, std::size_t count) const override;
};

}  // namespace quillmere::plugins::text
