#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::task_card {

// The matcher of the card behaviour and the plug-in's ownership test: the entity has a TaskCard.
bool is_task_card(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "task-card". Stateless: it registers the "task-card" codec and the card
// behaviour (ahead of every behaviour registered before it, since a card also carries the shape and text
// components that more general matchers accept), shows a card's fields to the panels and applies their
// property changes.
class TaskCardPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "task-card";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // The card's fields (absent optional texts as null) and, with a title box, its "text" properties with
  // "textWorldBounds" when the card is placed. Sizes are not shown. None without a TaskCard.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // Whether a selected card moved, was resized or changed since the last frame, so its outline is stale.
  bool previews_stale(core::ToolCallContext& context, std::span<const core::Entity> entities) const override;
};

}  // namespace quillmere::plugins::task_card
