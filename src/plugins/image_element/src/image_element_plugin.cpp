/*
 * Ties image elements to the core by a single test, whether the entity carries an ImageSource.
 * That test answers ownership and selects the rectangle behaviour, and the properties are read
 * from the same component.
 */
#include "quillmere/plugins/image_element/image_element_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "model/image_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/rect_element_behavior.hpp"
#include "quillmere/plugins/image_element/components.hpp"

namespace quillmere::plugins::image_element {

bool owns_image_source(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<ImageSource>(entity);
}

bool ImageElementPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_image_source(world, entity);
}

std::optional<nlohmann::json> ImageElementPlugin::properties(const core::WorldContext& world,
                                                             core::Entity entity) const {
  const auto source = world.get<ImageSource>(entity);
  if (!source) return std::nullopt;
  // Size and corner radius are left out, so they cannot be read through the properties.
  return nlohmann::json{{"url", source->url}, {"object_key", source->object_key}, {"filename", source->filename}};
}

void ImageElementPlugin::register_components(core::ComponentRegistry& components) const {
  // The registry takes over the factory.
  components.register_factory(std::make_unique<ImageFactory>());
}

void ImageElementPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // The free function serves as the predicate, so the entry does not depend on this plug-in object
  // staying alive.
  behaviors.push_back(owns_image_source, std::make_shared<const core::RectElementBehavior>());
}

}  // namespace quillmere::plugins::image_element
