#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::file {

// Whether the entity is a file card: it carries a FileElement. The one test of the kind: the behaviour's
// matcher and the plug-in's ownership.
bool owns_file_element(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "file": registers the "file" codec and the card's behaviour (in front of every
// behaviour registered before it: a card also has the shape components that other matchers accept),
// describes a card to the property panel and applies the panel's fill change.
class FilePlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "file";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is a file card when it carries a file.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "file", kind_name, 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // None without a FileElement.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::file
