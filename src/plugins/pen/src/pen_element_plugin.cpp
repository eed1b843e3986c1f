/*
 * Makes pen strokes known to the element system by registering their factory and behavior and by
 * serving their panel properties. Ownership rests solely on the entity having pen geometry, and
 * the same test selects the behavior. Property edits are parsed once and then applied to the whole
 * list of entities.
 */
#include "quillmere/plugins/pen/pen_element_plugin.hpp"

#include <array>
#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/pen/model/stroke_factory.hpp"
#include "quillmere/plugins/pen/panel/stroke_properties.hpp"
#include "quillmere/plugins/pen/stroke_element_behavior.hpp"
#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::plugins::pen {

namespace {

constexpr std::array<std::string_view, 1> pen_handle_edit_keys{pen_geometry_key};

}  // namespace

bool PenElementPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_pen_geometry(world, entity);
}

std::optional<nlohmann::json> PenElementPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  const auto geometry = world.get<pen::PenGeometry>(entity);
  if (!geometry) return std::nullopt;
  // Yields an object with the single member "pen", the same section apply_property looks for
  // first. Opacity is left out here and not read there.
  return nlohmann::json{{"pen", stroke_properties_json(*geometry, false)}};
}

void PenElementPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<PenElementFactory>());
}

void PenElementPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_back(has_pen_geometry, std::make_shared<const StrokeElementBehavior>(pen_handle_edit_keys));
}

void PenElementPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                      const nlohmann::json& property) const {
  const StrokePropertyChange change = read_stroke_property_change(property, "pen", false);
  // The rgba target lets the colour text set alpha as well, so a six-digit colour makes the stroke
  // opaque.
  apply_stroke_property<pen::PenGeometry>(world, entities, change, ColorTarget::rgba);
}

}  // namespace quillmere::plugins::pen
