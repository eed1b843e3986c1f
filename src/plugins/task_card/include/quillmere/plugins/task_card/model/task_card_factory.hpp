#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace quillmere::plugins::task_card {

// The codec of a task card under the registry key "task-card", element kind "task-card": the one way a card
// enters or leaves the world as data. A card is its TaskCard with a Transform, a centred BoundingBox, a
// ZIndex, an ElementMarker unless it has a Parent, an EntityType "task-card" and SkipTextScaleBake (the
// card bakes scale into its own sizes). Its title box and child entities are made by the model and the
// renderer later, never here. Paste offsets use the shared "x", "y" and "position" shift.
class TaskCardFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "task-card";

  static std::span<const std::string_view> component_keys();

  std::string_view name() const override { return TaskCard::registry_key; }
  // Reads every field leniently (a value of the wrong type takes its default); a blank title without a
  // "collapsedHeight" gets the natural height of an empty title. The placement keys are used only on an
  // entity without a Transform. Fails only when an insertion does ("Failed to insert transform: " and
  // the world's text, and likewise "task card", "bounds", "zIndex"), keeping what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off TaskCard, Transform, BoundingBox, ZIndex and ElementMarker, each where present, recording
  // each; EntityType, SkipTextScaleBake, the title box and the child entities stay. Never fails.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove, then create: the JSON's placement replaces the card's. Reading never fails, so nothing is
  // removed for a JSON that could not be applied.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without a TaskCard or a Transform. The title is the title box's plain text when the card has one:
  // what the user typed is what is stored. Absent optional texts and no pinned height are written as null;
  // "rotation", "scale" and "zIndex" only when they differ from 0, (1, 1) and 0.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::task_card
