/*
 * Connects file cards to the host's element plug-in interface. Registration hands over a factory
 * for the stored form and a behaviour chosen by owns_file_element, the same test that owns uses.
 * Property reads and fill changes are passed on to the panel's functions, so the plug-in itself
 * keeps no state between calls.
 */
#include "quillmere/plugins/file/file_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "file_behavior.hpp"
#include "model/file_factory.hpp"
#include "panel/file_panel.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/file/components.hpp"

namespace quillmere::plugins::file {

bool owns_file_element(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<FileElement>(entity);
}

bool FilePlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_file_element(world, entity);
}

std::optional<nlohmann::json> FilePlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  const auto file = world.get<FileElement>(entity);
  if (!file) return std::nullopt;
  const auto fill = world.get<core::Fill>(entity);
  // A card may have no Fill; it is still described, with a null pointer in the fill's place.
  return file_properties(*file, fill ? &*fill : nullptr);
}

std::vector<std::string> FilePlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return {};
}

void FilePlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<FileFactory>());
}

void FilePlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // One const behaviour object is shared by all cards, since its methods take each card's
  // transform and box as arguments.
  behaviors.push_front(owns_file_element, std::make_shared<const FileElementBehavior>());
}

void FilePlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                const nlohmann::json& property) const {
  // The entities are passed on unfiltered; which of them take the change is settled in
  // apply_fill_change.
  apply_fill_change(world, entities, property);
}

}  // namespace quillmere::plugins::file
