/*
 * Presents connectors to the plugin host: it tells which entities are connectors, passes property
 * reads and edits on to the connector property functions, and registers the codecs for the line,
 * its label and its bindings. An entity counts as a connector when it holds a LineGeometry or a
 * PolylineGeometry and no core::Geometry. kind_of and owns each spell out that test, so a change
 * to one has to be made in the other. copied_along goes by the stored EntityType name instead.
 */
#include "quillmere/plugins/line/line_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "model/line_factory.hpp"
#include "model/line_label_factory.hpp"
#include "panel/line_panel.hpp"
#include "panel/property_change.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/model/line_binding_factory.hpp"

namespace quillmere::plugins::line {

std::optional<core::KindReading> LinePlugin::kind_of(const core::WorldContext& world, const core::ComponentRegistry&,
                                                     core::Entity entity) const {
  const core::EntityStore& store = world.world;
  // A core::Geometry settles the matter before the connector geometries are looked at, so an
  // entity holding both kinds is not read as a connector.
  if (store.has<core::Geometry>(entity)) return std::nullopt;
  if (!store.has<core::LineGeometry>(entity) && !store.has<core::PolylineGeometry>(entity)) return std::nullopt;
  return core::KindReading{kind_name, 2};
}

bool LinePlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  if (world.world.has<core::Geometry>(entity)) return false;
  return world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity);
}

std::optional<nlohmann::json> LinePlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return connector_properties(world, entity);
}

void LinePlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                const nlohmann::json& property) const {
  apply_connector_property(world, entities, property);
}

void LinePlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<LineFactory>());
  components.register_factory(std::make_unique<LineLabelFactory>());
  components.register_factory(std::make_unique<line_element::LineBindingFactory>());
}

std::vector<core::Entity> LinePlugin::copied_along(const core::WorldContext& world, const core::ComponentRegistry&,
                                                   core::Entity entity) const {
  {
    const auto type = world.get<core::EntityType>(entity);
    // Without a type, or with another type name, nothing is copied along, even if the entity
    // carries a LineLabel.
    if (!type || type->name != kind_name) return {};
  }
  // The label's text is an entity of its own, so the connector has to name it for it to be copied
  // too.
  if (const auto label = world.get<LineLabel>(entity)) return {label->text_entity};
  return {};
}

void LinePlugin::describe_kinds(core::KindTraits& traits) const { traits.transform_in_json.emplace_back(kind_name); }

}  // namespace quillmere::plugins::line
