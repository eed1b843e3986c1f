#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::button {

// The "button" codec. Board data holds a button as one JSON object (size, corner radius, colours, icon,
// label, stacking value); create expands it into the shape components the shape renderer draws, an icon
// child and a label child, and the button's marker and config, reading every key leniently (a value of the
// wrong kind takes its default). Only a failed insertion is an error: "Failed to insert <component>: " and
// the world's text, with what was inserted before it left in place.
class ButtonFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view key = "button";

  std::string_view name() const override { return key; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Despawns the children, then takes off the button's components (its entity type and parent stay).
  // Always succeeds.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove, then create: the children are made again and the transform is rebuilt from "x" and "y".
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None unless the entity carries the marker, a transform, a geometry, a fill and the config.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  // Once another user's command touched its "button" component: despawns the button's direct children
  // that its config does not name, keeping the icon and the label the command's JSON has just made.
  void after_command(core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override { return key; }
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::button
