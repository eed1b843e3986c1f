/*
 * Ties the highlighter's stroke geometry to the engine, leaving the work to the pen's shared
 * stroke code. Ownership, the behaviour's matcher and the panel's readings all hinge on whether an
 * entity carries a HighlighterGeometry.
 */
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/highlighter/model/highlighter_factory.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/panel/stroke_properties.hpp"
#include "quillmere/plugins/pen/stroke_element_behavior.hpp"

namespace quillmere::plugins::highlighter {

bool has_highlighter_geometry(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<pen::HighlighterGeometry>(entity);
}

void mark_highlighter_geometry_changed(core::WorldContext& world, core::Entity entity) {
  world.changes.mark_changed<pen::HighlighterGeometry>(entity);
}

bool HighlighterPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_highlighter_geometry(world, entity);
}

std::optional<nlohmann::json> HighlighterPlugin::properties(const core::WorldContext& world,
                                                            core::Entity entity) const {
  const auto geometry = world.get<pen::HighlighterGeometry>(entity);
  if (!geometry) return std::nullopt;
  // The section name is the one apply_property looks for, so what the panel reads and what it
  // sends back use the same key.
  return nlohmann::json{{"highlighter", pen::stroke_properties_json(*geometry, true)}};
}

void HighlighterPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<HighlighterFactory>());
}

// No keys are recorded around a handle edit: a highlighter has no handles of its own.
void HighlighterPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // The matcher is the same function owns uses, so behaviour and ownership cannot disagree about
  // an entity. One immutable behaviour object serves all highlighter strokes.
  behaviors.push_back(has_highlighter_geometry, std::make_shared<const pen::StrokeElementBehavior>());
}

void HighlighterPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                       const nlohmann::json& property) const {
  // The change is parsed once and then applied to the whole selection. The rgb target keeps a
  // colour change from overwriting the stroke's alpha, which opacity sets separately.
  const pen::StrokePropertyChange change = pen::read_stroke_property_change(property, "highlighter", true);
  pen::apply_stroke_property<pen::HighlighterGeometry>(world, entities, change, pen::ColorTarget::rgb);
}

}  // namespace quillmere::plugins::highlighter
