/*
 * Makes an entity that carries a Geometry behave as a canvas element by registering the geometry,
 * fill, stroke and shadow factories and pairing a Geometry test with the default behaviour.
 */
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"

#include <memory>

#include "model/shape_element_factories.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

namespace quillmere::plugins::shape_element {

namespace {

// Broad on purpose: a sticky note has a geometry too and passes this test.
bool has_geometry(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<core::Geometry>(entity);
}

}  // namespace

void ShapeElementPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<GeometryFactory>());
  components.register_factory(std::make_unique<FillFactory>());
  components.register_factory(std::make_unique<StrokeFactory>());
  components.register_factory(std::make_unique<ShadowFactory>());
}

// The pair is appended at the end, so matchers put at the front, as the sticky notes' are, get
// asked first.
void ShapeElementPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // The registry's default behaviour: every operation of ElementBehavior as it stands.
  behaviors.push_back(has_geometry, std::make_shared<const core::ElementBehavior>());
}

}  // namespace quillmere::plugins::shape_element
