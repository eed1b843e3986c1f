#include "quillmere/plugins/button/button_plugin.hpp"

#include <memory>

#include "button_behavior.hpp"
#include "model/button_factory.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

namespace quillmere::plugins::button {
namespace {

bool carries_button_marker(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<core::ButtonMarker>(entity);
}

}  // namespace

bool ButtonPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return carries_button_marker(world, entity);
}

std::vector<std::string> ButtonPlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  if (!carries_button_marker(world, entity)) return {};
  return {std::string(kind_name)};
}

void ButtonPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<ButtonFactory>());
}

// In front of every pair registered before, so that a reaction button, whose note's kind registered earlier,
// still gets the button behaviour.
void ButtonPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_front(carries_button_marker, std::make_shared<const ButtonBehavior>());
}

}  // namespace quillmere::plugins::button
