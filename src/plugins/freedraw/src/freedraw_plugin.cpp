/*
 * Connects brush strokes to the host's plugin interface, with nearly every method handing its work
 * to a function or class of this plugin. Ownership and behaviour lookup rest on the same test, the
 * presence of the geometry component, so the two agree about which entities are brush strokes.
 */
#include "quillmere/plugins/freedraw/freedraw_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_behavior.hpp"
#include "quillmere/plugins/freedraw/model/freedraw_factory.hpp"
#include "quillmere/plugins/freedraw/panel/freedraw_properties.hpp"

namespace quillmere::plugins::freedraw {

std::string_view FreedrawPlugin::kind() const { return freedraw_kind; }

// The component decides, not the entity's type text, so an entity stops being owned once its
// geometry is removed.
bool FreedrawPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_freedraw_geometry(world, entity);
}

std::optional<nlohmann::json> FreedrawPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return freedraw_properties_json(world, entity);
}

void FreedrawPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<FreedrawFactory>());
}

void FreedrawPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // The predicate is the test that owns uses; changing one without the other would let them
  // disagree.
  behaviors.push_back(has_freedraw_geometry, std::make_shared<const FreedrawBehavior>());
}

void FreedrawPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                    const nlohmann::json& property) const {
  apply_freedraw_property(world, entities, property);
}

}  // namespace quillmere::plugins::freedraw
