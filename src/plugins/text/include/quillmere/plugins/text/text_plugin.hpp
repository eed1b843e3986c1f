#pragma once

// The element plug-in of kind "text" (every entity with a text box): its "text.content" factory, the
// text-box behaviour, the property panel's view of a box and the panel's changes to it.
// Its public headers are also the text-box service that other kinds with text boxes build on: see
// text_box_service.hpp.

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::text {

class TextPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "text";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is a text when it carries a text box, unless a kind that embeds text boxes
  // claims it.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"text": the box's properties}, with "rotation" inside when the element is turned; none for an entity
  // without a text box or marked DisableShapeText.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // {"format": property name, "value": its value}: changes every listed unlocked text box in place and
  // lays a changed one out at once when the fonts are there.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::text
