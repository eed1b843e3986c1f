#include "quillmere/plugins/layout/layout_plugin.hpp"

#include <memory>

#include "model/layout_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {

bool LayoutPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  if (world.world.has<LayoutContainer>(entity)) return true;
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kind_name;
}

void LayoutPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<LayoutContainerFactory>());
  components.register_factory(std::make_unique<LayoutItemFactory>());
}

}  // namespace quillmere::plugins::layout
