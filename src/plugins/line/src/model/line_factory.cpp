/*
 * Turns the JSON object of a connector into components and back. On the way in, read_line_object
 * parses the object into a line or a polyline, store_connector rewrites that as the geometry
 * element's JSON and passes it to the element's reader, and create_from then adds the marker and
 * type an element needs. On the way out, serialize writes whichever geometry the entity holds
 * together with its z-index, and snapshot adds a log line to the same result. Parsing comes before
 * any change to the world, in create as in replace.
 */
#include "model/line_factory.hpp"

#include <array>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "model/line_object.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {

namespace {

using line_element::ConnectorGeometry;
using line_element::ConnectorLine;
using line_element::ConnectorPolyline;
using nlohmann::json;

constexpr std::array<std::string_view, 4> line_kind_components{"line", "transform", "line.binding", "line.label"};
constexpr std::array<std::string_view, 2> line_carried_components{line_element::line_geometry_key,
                                                                   line_element::polyline_key};

core::ComponentResult component_failure(std::string message) {
  return std::unexpected(core::ComponentError::parse_error(std::move(message)));
}

template <typename T>
void remove_if_present(core::WorldContext& world, core::Entity entity) {
  // The check lets remove run on a connector that has only some of these components. The result is
  // dropped because remove reports success whatever it finds.
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

// The element's own JSON of the connector, handed to the element's reader for that geometry.
std::expected<void, std::string> store_connector(core::WorldContext& world, core::Entity entity,
                                                 const ConnectorGeometry& connector) {
  // The JSON is written under the element's own key rather than "line", since it goes straight to
  // that element's reader. Whatever is not a ConnectorLine is taken to be a ConnectorPolyline;
  // std::get would throw for a further alternative, so a new form needs its own branch here.
  if (const auto* line = std::get_if<ConnectorLine>(&connector)) {
    return line_element::read_line_geometry(world, entity,
                                            line_element::write_line_geometry(*line, line_element::line_geometry_key));
  }
  return line_element::read_polyline_geometry(
      world, entity,
      line_element::write_polyline_geometry(std::get<ConnectorPolyline>(connector),
                                            line_element::polyline_key));
}

core::ComponentResult create_from(core::WorldContext& world, core::Entity entity, const ConnectorGeometry& connector) {
  // Geometry comes first: if the reader refuses it, the function returns before the marker and the
  // type are added.
  if (auto stored = store_connector(world, entity, connector); !stored)
    return component_failure(std::move(stored.error()));
  // Both inserts are skipped when the component is already there. After a replace the marker is
  // missing, because remove took it off, while the type has stayed and keeps its name.
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(LineFactory::registry_key)});
  }
  return {};
}

std::string optional_text(const json& object, std::string_view key) {
  const auto found = object.find(key);
  // Absent and non-string values both log as None. A style of elbow logs as Some("elbow"), with
  // the quotes, because dump writes the string as JSON.
  if (found == object.end() || !found->is_string()) return "None";
  return fmt::format("Some({})", found->dump());
}

std::size_t listed_points(const json& object) {
  const auto found = object.find("points");
  return found != object.end() && found->is_array() ? found->size() : 0;
}

}  // namespace

core::ComponentResult LineFactory::create(core::WorldContext& world, core::Entity entity, const json& component) const {
  auto connector = read_line_object(component);
  if (!connector) return component_failure(std::move(connector.error()));
  return create_from(world, entity, *connector);
}

core::ComponentResult LineFactory::remove(core::WorldContext& world, core::Entity entity) const {
  // The two geometry blocks are independent, so an entity holding both geometries loses both. The
  // bounding box is then already gone when the second block asks for it, which remove_if_present
  // allows. A transform is taken off only together with a line; a polyline's transform stays.
  if (world.world.has<core::LineGeometry>(entity)) {
    (void)world.remove_component<core::LineGeometry>(entity);
    remove_if_present<core::BoundingBox>(world, entity);
    remove_if_present<core::Transform>(world, entity);
  }
  if (world.world.has<core::PolylineGeometry>(entity)) {
    (void)world.remove_component<core::PolylineGeometry>(entity);
    remove_if_present<core::BoundingBox>(world, entity);
  }
  remove_if_present<core::ElementMarker>(world, entity);
  return {};
}

core::ComponentResult LineFactory::replace(core::WorldContext& world, core::Entity entity,
                                           const json& component) const {
  // Removing first and then failing to read would leave the connector without geometry.
  auto connector = read_line_object(component);
  // Up to this return only the JSON has been read, so a refused object leaves the world untouched.
  if (!connector) return component_failure(std::move(connector.error()));
  (void)remove(world, entity);
  return create_from(world, entity, *connector);
}

std::optional<json> LineFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  // The z-index is a component of its own and not part of the geometry, so it is fetched
  // separately and stays empty when the entity has none.
  std::optional<std::int32_t> z_index;
  if (const auto z = world.get<core::ZIndex>(entity)) z_index = z->value;
  // The line is tried first, so an entity that held both geometries would be written as a line.
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    return line_element::write_line_geometry(ConnectorLine{*line, z_index}, registry_key);
  }
  if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    return line_element::write_polyline_geometry(ConnectorPolyline{*polyline, z_index}, registry_key);
  }
  return std::nullopt;
}

std::optional<json> LineFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  const bool has_polyline = world.world.has<core::PolylineGeometry>(entity);
  const bool has_line = world.world.has<core::LineGeometry>(entity);
  auto object = serialize(world, entity);
  if (!object) return std::nullopt;
  spdlog::logger& log = utils::logger(log_target);
  // The level is tested before the arguments are built, so the JSON lookups and string formatting
  // cost nothing while info logging is off.
  if (log.should_log(spdlog::level::info)) {
    log.info("line.to_sync_value entity={} has_polyline={} has_line_geom={} points={} style={} type={}",
             entity.to_bits(), has_polyline, has_line, listed_points(*object), optional_text(*object, "style"),
             optional_text(*object, "type"));
  }
  return object;
}

void LineFactory::offset_position(json& component, float dx, float dy) const {
  line_element::translate_line_json(component, dx, dy);
  line_element::translate_polyline_json(component, dx, dy);
}

bool LineFactory::accepts_offset(const json&, std::span<const json> element_components) const {
  // The answer depends on the components that come with the connector, not on the connector object
  // itself, which is why the first parameter is unnamed.
  return line_element::translates_without_transform(element_components);
}

std::optional<std::span<const std::string_view>> LineFactory::kind_component_types() const {
  // The span views a constexpr array with static storage, so it stays valid after the call
  // returns.
  return std::span<const std::string_view>(line_kind_components);
}

std::span<const std::string_view> LineFactory::carried_components() const { return line_carried_components; }

}  // namespace quillmere::plugins::line
