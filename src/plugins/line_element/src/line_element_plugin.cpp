#include "quillmere/plugins/line_element/line_element_plugin.hpp"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "line_element_behavior.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/components/transform.hpp"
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

template <typename T>
void remove_if_present(core::WorldContext& world, core::Entity entity) {
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

// "line.element.geometry" and "line.element.polyline": read with the connector readers, which also give the
// entity its bounds, and written with the colour digits truncated. Removing a line takes its bounds and
// transform with it (the reader gives a new line the identity transform again); removing a polyline takes
// its bounds. A replacement is parsed in full first, so a refused one leaves the connector as it was. Outline
// polylines belong to their shapes, which write and remove them, so this factory neither writes nor removes
// them. A pasted connector is moved by its points, unless a transform travels with it.
template <typename Geometry>
class ConnectorGeometryFactory final : public core::ComponentFactory {
  static constexpr bool is_line = std::is_same_v<Geometry, core::LineGeometry>;

 public:
  std::string_view name() const override { return is_line ? line_geometry_key : polyline_key; }

  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override {
    if constexpr (is_line) {
      return geometry_result(read_line_geometry(world, entity, component));
    } else {
      return geometry_result(read_polyline_geometry(world, entity, component));
    }
  }

  std::optional<core::ComponentResult> create_from_text(core::WorldContext& world, core::Entity entity,
                                                        std::string_view component) const override {
    if constexpr (is_line) {
      auto read = read_line_geometry_text(world, entity, component);
      if (!read) return std::nullopt;
      return geometry_result(std::move(*read));
    } else {
      return std::nullopt;
    }
  }

  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    if (world.world.has<core::LineElementNoSelection>(entity)) return {};
    // Bounds and transform go only with the geometry: a stray removal never strips another element.
    if (!world.world.has<Geometry>(entity)) return {};
    (void)world.remove_component<Geometry>(entity);
    remove_if_present<core::BoundingBox>(world, entity);
    if constexpr (is_line) remove_if_present<core::Transform>(world, entity);
    return {};
  }

  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override {
    if (world.world.has<core::LineElementNoSelection>(entity)) return {};
    if constexpr (is_line) {
      if (auto parsed = parse_line_geometry(component); !parsed) {
        return std::unexpected(core::ComponentError::parse_error(std::move(parsed.error())));
      }
    } else {
      if (auto parsed = parse_polyline_geometry(component); !parsed) {
        return std::unexpected(core::ComponentError::parse_error(std::move(parsed.error())));
      }
    }
    (void)remove(world, entity);
    // The reader leaves a connector that holds either geometry alone, so the other kind goes as well.
    remove_if_present<core::LineGeometry>(world, entity);
    remove_if_present<core::PolylineGeometry>(world, entity);
    return create(world, entity, component);
  }

  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    if constexpr (is_line) {
      const auto geometry = world.get<core::LineGeometry>(entity);
      if (!geometry) return std::nullopt;
      return write_line_geometry(ConnectorLine{*geometry, stored_z_index(world, entity)}, name(), HexDigits::truncated);
    } else {
      if (world.world.has<core::LineElementNoSelection>(entity)) return std::nullopt;
      const auto geometry = world.get<core::PolylineGeometry>(entity);
      if (!geometry) return std::nullopt;
      return write_polyline_geometry(ConnectorPolyline{*geometry, stored_z_index(world, entity)}, name(),
                                     HexDigits::truncated);
    }
  }

  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }

  void offset_position(nlohmann::json& component, float dx, float dy) const override {
    if constexpr (is_line) {
      translate_line_json(component, dx, dy);
    } else {
      translate_polyline_json(component, dx, dy);
    }
  }

  bool accepts_offset(const nlohmann::json&, std::span<const nlohmann::json> element_components) const override {
    return translates_without_transform(element_components);
  }

  bool synced_whole() const override { return true; }

  // A connector's geometry is created after its plain components, the polyline after the line, and the
  // connector loads after the elements it may bind.
  core::LoadRank load_rank() const override { return {.snapshot = is_line ? 100 : 101, .entity = 1}; }

  // A polyline supersedes the plain line geometry of its connector.
  std::span<const std::string_view> superseded_on_load() const override {
    if constexpr (is_line) {
      return {};
    } else {
      return polyline_supersedes;
    }
  }

 private:
  static constexpr std::array<std::string_view, 1> polyline_supersedes{line_geometry_key};
};

// "line.element.no-selection": the marker of an outline polyline, saved as an object without fields.
class NoSelectionMarkerFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return no_selection_key; }

  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const nlohmann::json&) const override {
    if (auto inserted = world.insert_component(entity, core::LineElementNoSelection{}); !inserted) {
      return std::unexpected(core::ComponentError::parse_error(
          "Failed to insert line-element no-selection marker: " + core::to_string(inserted.error())));
    }
    return {};
  }

  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    remove_if_present<core::LineElementNoSelection>(world, entity);
    return {};
  }

  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override {
    (void)remove(world, entity);
    return create(world, entity, component);
  }

  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    if (!world.world.has<core::LineElementNoSelection>(entity)) return std::nullopt;
    return nlohmann::json{{"type", std::string(name())}};
  }

  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }

  // An outline's marker comes right after the kind and the transform, before its geometry reads it.
  core::LoadRank load_rank() const override { return {.snapshot = 2}; }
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
