/*
 * Makes entities that carry a Geometry known to the plug-in host: it claims and tags them, and
 * passes property reads and edits on to the shape property functions. The methods keep nothing in
 * the plug-in itself; what they answer is read from the world on each call.
 */
#include "quillmere/plugins/shape/shape_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "model/shape_factory.hpp"
#include "panel/shape_panel.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "shape_behavior.hpp"

namespace quillmere::plugins::shape {

std::optional<core::KindReading> ShapePlugin::kind_of(const core::WorldContext& world, const core::ComponentRegistry&,
                                                      core::Entity entity) const {
  if (!world.world.has<core::Geometry>(entity)) return std::nullopt;
  return core::KindReading{kind_name, 2};
}

bool ShapePlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<core::Geometry>(entity);
}

std::optional<nlohmann::json> ShapePlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return shape_properties(world, entity);
}

std::vector<std::string> ShapePlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  if (!world.world.has<core::Geometry>(entity)) return {};
  // Stricter than kind_of and owns, which look at Geometry alone: an EntityType naming another
  // kind yields no tags. An entity without an EntityType passes.
  if (const auto type = world.get<core::EntityType>(entity); type && type->name != kind_name) return {};
  std::vector<std::string> tags{std::string(kind_name)};
  // The "text" tag follows the kind's own tag, and DisableShapeText suppresses it even when text
  // content is present.
  if (!world.world.has<core::DisableShapeText>(entity) && world.world.has<core::text::TextBoxContent>(entity)) {
    tags.emplace_back("text");
  }
  return tags;
}

void ShapePlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<ShapeFactory>());
}

void ShapePlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // Function-local statics, so each later call registers the same two const objects.
  static const auto plain = std::make_shared<const ShapeBehavior>();
  static const auto labelled = std::make_shared<const ShapeTextBehavior>();
  // Each push goes to the front, so the labelled pair, pushed last, stands ahead of the plain one;
  // swapping the lines would reverse that.
  behaviors.push_front(matches_plain_shape, plain);
  behaviors.push_front(matches_text_shape, labelled);
}

void ShapePlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                 const nlohmann::json& property) const {
  apply_shape_property(world, entities, property);
}

}  // namespace quillmere::plugins::shape
