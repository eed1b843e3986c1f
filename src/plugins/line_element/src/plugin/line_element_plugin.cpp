#include "quillmere/plugins/line_element/line_element_plugin.hpp"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "plugin/line_element_behavior.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line_element {

namespace {

core::ComponentResult geometry_result(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(core::ComponentError::parse_error(std::move(result.error())));
  return {};
}

std::optional<std::int32_t> stored_z_index(const core::WorldContext& world, core::Entity entity) {
  if (const auto z = world.get<core::ZIndex>(entity)) return z->value;
  return std::nullopt;
}

// "line.element.geometry" and "line.element.polyline": read with the connector readers, which also give the
// entity its bounds. A replacement is parsed in full first, so a refused one leaves the geometry as it was;
// the old geometry then goes, because the readers leave a connector that has one alone. Outline polylines
// belong to their shapes, which write them, so they are never written here.
template <typename Geometry>
class ConnectorGeometryFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return Geometry::registry_key; }

  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override {
    if constexpr (std::is_same_v<Geometry, core::LineGeometry>) {
      return geometry_result(read_line_geometry(world, entity, component));
    } else {
      return geometry_result(read_polyline_geometry(world, entity, component));
    }
  }

  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    // An outline keeps its polyline: its shape derives it.
    if (world.world.has<core::LineElementNoSelection>(entity)) return {};
    if (world.world.has<Geometry>(entity)) (void)world.remove_component<Geometry>(entity);
    return {};
  }

  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override {
    if (world.world.has<core::LineElementNoSelection>(entity)) return {};
    if constexpr (std::is_same_v<Geometry, core::LineGeometry>) {
      if (auto parsed = parse_line_geometry(component); !parsed) {
        return std::unexpected(core::ComponentError::parse_error(std::move(parsed.error())));
      }
    } else {
      if (auto parsed = parse_polyline_geometry(component); !parsed) {
        return std::unexpected(core::ComponentError::parse_error(std::move(parsed.error())));
      }
    }
    if (world.world.has<core::LineGeometry>(entity)) (void)world.remove_component<core::LineGeometry>(entity);
    if (world.world.has<core::PolylineGeometry>(entity)) (void)world.remove_component<core::PolylineGeometry>(entity);
    return create(world, entity, component);
  }

  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    if (world.world.has<core::LineElementNoSelection>(entity)) return std::nullopt;
    const auto geometry = world.get<Geometry>(entity);
    if (!geometry) return std::nullopt;
    if constexpr (std::is_same_v<Geometry, core::LineGeometry>) {
      return write_line_geometry(ConnectorLine{*geometry, stored_z_index(world, entity)}, name());
    } else {
      return write_polyline_geometry(ConnectorPolyline{*geometry, stored_z_index(world, entity)}, name());
    }
  }

  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }

  bool synced_whole() const override { return true; }
};

// "line.element.no-selection": the marker of an outline polyline. Its shape writes the outline, so the marker
// is never written on its own.
class NoSelectionMarkerFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return core::LineElementNoSelection::registry_key; }

  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const nlohmann::json&) const override {
    if (auto inserted = world.insert_component(entity, core::LineElementNoSelection{}); !inserted) {
      return std::unexpected(core::ComponentError::parse_error(
          "Failed to insert line-element no-selection marker: " + core::to_string(inserted.error())));
    }
    return {};
  }

  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    if (world.world.has<core::LineElementNoSelection>(entity)) {
      (void)world.remove_component<core::LineElementNoSelection>(entity);
    }
    return {};
  }

  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override {
    return create(world, entity, component);
  }
};

}  // namespace

void LineElementPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<ConnectorGeometryFactory<core::LineGeometry>>());
  components.register_factory(std::make_unique<ConnectorGeometryFactory<core::PolylineGeometry>>());
  components.register_factory(std::make_unique<NoSelectionMarkerFactory>());
  // "line.binding" is registered by the connector kind's own plug-in, "line", with the label it travels with.
}

void LineElementPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_back(is_connector, std::make_shared<const LineElementBehavior>());
}

}  // namespace quillmere::plugins::line_element
