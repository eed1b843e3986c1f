#include "quillmere/plugins/pen/model/stroke_factory.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"

namespace quillmere::plugins::pen {

namespace {

using core::json_member;
using nlohmann::json;

constexpr std::array<std::string_view, 1> pen_components{core::PenGeometry::registry_key};

const StrokeKindTable pen_table{
    .registry_key = core::PenGeometry::registry_key,
    .element_kind = "pen",
    .kind_components = pen_components,
    .geometry_name = "PenGeometry",
    .default_color = {0.0f, 0.0f, 0.0f, 1.0f},
    .default_thickness = 2.0f,
    .default_z_index = 100,
    .reads_color_object = false,
    .writes_identity_placement = true,
};

// A number as a finite f32, else the fallback: a number beyond the f32 range is no more usable than text.
float stroke_number(const json* value, float fallback) {
  if (value == nullptr) return fallback;
  return core::finite_f32_from_json(*value).value_or(fallback);
}

const json* item_at(const json& array, std::size_t index) { return index < array.size() ? &array[index] : nullptr; }

std::optional<core::Vec2> handle_offset(const json& handle, std::string_view key) {
  const json* offset = json_member(handle, key);
  if (offset == nullptr) return std::nullopt;
  std::span<const json> single(offset, 1);
  return core::json_first_point(single);
}

std::optional<std::vector<core::StrokeHandle>> read_handles(const json& component) {
  const json* listed = json_member(component, "handles");
  if (listed == nullptr || !listed->is_array()) return std::nullopt;
  std::vector<core::StrokeHandle> handles;
  handles.reserve(listed->size());
  // Every item gives a handle, so that handle i stays with point i; one that is not an object has none.
  for (const json& item : *listed) handles.push_back({handle_offset(item, "in"), handle_offset(item, "out")});
  return handles;
}

utils::Color read_color(const json& component, const StrokeKindTable& table) {
  const utils::Color fallback = table.default_color;
  const json* color = json_member(component, "color");
  if (color == nullptr) return fallback;
  if (color->is_array()) {
    return {stroke_number(item_at(*color, 0), fallback.r), stroke_number(item_at(*color, 1), fallback.g),
            stroke_number(item_at(*color, 2), fallback.b), stroke_number(item_at(*color, 3), fallback.a)};
  }
  if (color->is_object() && table.reads_color_object) {
    return {stroke_number(json_member(*color, "r"), fallback.r), stroke_number(json_member(*color, "g"), fallback.g),
            stroke_number(json_member(*color, "b"), fallback.b), stroke_number(json_member(*color, "a"), fallback.a)};
  }
  return fallback;
}

core::Vec2 read_pair(const json& component, std::string_view key, float fallback) {
  const json* pair = json_member(component, key);
  if (pair == nullptr || !pair->is_array()) return {fallback, fallback};
  return {stroke_number(item_at(*pair, 0), fallback), stroke_number(item_at(*pair, 1), fallback)};
}

core::Transform read_placement(const json& component) {
  core::Transform placement;
  placement.position = read_pair(component, "position", 0.0f);
  placement.scale = read_pair(component, "scale", 1.0f);
  placement.rotation = stroke_number(json_member(component, "rotation"), 0.0f);
  return placement;
}

// Clamped to the i32 range and truncated toward zero; a value that is not a number gives the fallback.
std::int32_t stacking_value(const json& value, std::int32_t fallback) {
  if (!value.is_number()) return fallback;
  const double number = value.get<double>();
  if (std::isnan(number)) return fallback;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  if (number <= low) return std::numeric_limits<std::int32_t>::min();
  if (number >= high) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(number));
}

json point_json(core::Vec2 point) { return core::f32_pair_to_json(point); }

json offset_json(const std::optional<core::Vec2>& offset) { return offset ? point_json(*offset) : json(nullptr); }

json points_json(const std::vector<core::Vec2>& points) {
  json::array_t written;
  written.reserve(points.size());
  for (const core::Vec2 point : points) written.push_back(point_json(point));
  return json(std::move(written));
}

json handles_json(const std::optional<std::vector<core::StrokeHandle>>& handles) {
  if (!handles) return nullptr;
  json::array_t written;
  written.reserve(handles->size());
  for (const core::StrokeHandle& handle : *handles) {
    json::object_t entry;
    entry.emplace("in", offset_json(handle.in));
    entry.emplace("out", offset_json(handle.out));
    written.emplace_back(std::move(entry));
  }
  return json(std::move(written));
}

json color_json(const utils::Color& color) {
  return json::array({core::f32_to_json(color.r), core::f32_to_json(color.g), core::f32_to_json(color.b),
                      core::f32_to_json(color.a)});
}

bool is_identity(const core::Transform& placement) {
  return placement.position == core::Vec2{0.0f, 0.0f} && placement.scale == core::Vec2{1.0f, 1.0f} &&
         placement.rotation == 0.0f;
}

core::ComponentResult insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

template <typename G>
core::ComponentResult install_stroke(core::WorldContext& world, core::Entity entity, StrokeRecord record,
                                     const StrokeKindTable& table) {
  const core::BoundingBox bounds = core::stroke_local_bounds(record.geometry);
  G geometry;
  static_cast<core::StrokeGeometry&>(geometry) = std::move(record.geometry);
  // The insert records the geometry's change, which is what the renderers' per-type sets watch.
  if (auto inserted = world.insert_component(entity, std::move(geometry)); !inserted) {
    return insert_failure(table.geometry_name, inserted.error());
  }
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  // An entity that already names a kind keeps it; failing to name one is not the stroke's failure.
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(table.element_kind)});
  }
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return insert_failure("BoundingBox", inserted.error());
  }
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return insert_failure("Transform", inserted.error());
    }
  }
  if (!world.world.has<core::ZIndex>(entity)) {
    if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
        !inserted) {
      return insert_failure("ZIndex", inserted.error());
    }
  }
  return {};
}

}  // namespace

const StrokeKindTable& pen_kind_table() { return pen_table; }

StrokeRecord read_stroke_record(const json& component, const StrokeKindTable& table) {
  StrokeRecord record;
  record.geometry.points = core::json_point_list(component, "points");
  record.geometry.handles = read_handles(component);
  record.geometry.color = read_color(component, table);
  record.geometry.thickness = stroke_number(json_member(component, "thickness"), table.default_thickness);
  record.placement = read_placement(component);
  // "z" counts only when "zIndex" is absent, even when "zIndex" holds no number.
  const json* z_index = json_member(component, "zIndex");
  if (z_index == nullptr) z_index = json_member(component, "z");
  record.names_z_index = z_index != nullptr;
  record.z_index = z_index != nullptr ? stacking_value(*z_index, table.default_z_index) : table.default_z_index;
  return record;
}

template <typename G>
core::ComponentResult StrokeElementFactory<G>::create(core::WorldContext& world, core::Entity entity,
                                                      const json& component) const {
  return install_stroke<G>(world, entity, read_stroke_record(component, table_), table_);
}

template <typename G>
core::ComponentResult StrokeElementFactory<G>::remove(core::WorldContext& world, core::Entity entity) const {
  // Each removal is recorded only when the component was there.
  (void)world.remove_component<G>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  return {};
}

template <typename G>
core::ComponentResult StrokeElementFactory<G>::replace(core::WorldContext& world, core::Entity entity,
                                                       const json& component) const {
  StrokeRecord record = read_stroke_record(component, table_);
  (void)world.remove_component<G>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::Transform>(entity);
  if (record.names_z_index) (void)world.remove_component<core::ZIndex>(entity);
  return install_stroke<G>(world, entity, std::move(record), table_);
}

template <typename G>
std::optional<json> StrokeElementFactory<G>::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto geometry = world.get<G>(entity);
  if (!geometry) return std::nullopt;
  core::Transform placement;
  if (const auto transform = world.get<core::Transform>(entity)) placement = *transform;
  json::object_t out;
  out.emplace("type", std::string(table_.registry_key));
  out.emplace("points", points_json(geometry->points));
  out.emplace("handles", handles_json(geometry->handles));
  out.emplace("color", color_json(geometry->color));
  out.emplace("thickness", core::f32_to_json(geometry->thickness));
  if (table_.writes_identity_placement || !is_identity(placement)) {
    out.emplace("position", core::f32_pair_to_json(placement.position));
    out.emplace("rotation", core::f32_to_json(placement.rotation));
    out.emplace("scale", core::f32_pair_to_json(placement.scale));
  }
  return json(std::move(out));
}

template <typename G>
std::optional<json> StrokeElementFactory<G>::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

template class StrokeElementFactory<core::PenGeometry>;
template class StrokeElementFactory<core::HighlighterGeometry>;

}  // namespace quillmere::plugins::pen
