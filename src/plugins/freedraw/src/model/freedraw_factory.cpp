/*
 * Turns the JSON object of a brush stroke into the components of an entity and back. Both create
 * and replace parse the whole object with read_record and only then let install write to the
 * world, so an object that cannot be read changes nothing. install leaves an existing transform or
 * z index alone; replace relies on this and first removes the ones that the new object sets.
 * serialize writes keys that read_record and its helpers accept.
 */
#include "quillmere/plugins/freedraw/model/freedraw_factory.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/utils/color.hpp"
#include "model/hex_color.hpp"

namespace quillmere::plugins::freedraw {

namespace {

using core::json_member;
using nlohmann::json;

// The returned span of kind_component_types points here, so the array needs static storage.
constexpr std::array<std::string_view, 1> freedraw_components{freedraw_stroke_key};

// Everything the object asks for, read before the world is touched.
struct FreedrawRecord {
  freedraw::FreedrawGeometry geometry;
  std::optional<core::Transform> placement;  // present when the object carries any placement key
  std::optional<std::int32_t> z_index;  // present when the object carries "zIndex" or "z"
};

core::ComponentResult failure(std::string message) {
  return std::unexpected(core::ComponentError::parse_error(std::move(message)));
}

core::ComponentResult insert_failure(std::string_view what, const core::WorldError& error) {
  return failure(fmt::format("Failed to insert {}: {}", what, error));
}

// A number beyond the f32 range takes the default, as a value that is not a number does.
float number_or(const json* value, float fallback) {
  return value != nullptr ? core::finite_f32_from_json(*value).value_or(fallback) : fallback;
}

// Null past the end lets short arrays fall back to defaults in the callers.
const json* item_at(const json& array, std::size_t index) { return index < array.size() ? &array[index] : nullptr; }

// Accepts an object, an array or a hexadecimal text. Each missing or unusable channel takes its
// own default, 0 for the colours and 1 for alpha, so [1, 0.5] becomes (1, 0.5, 0, 1).
std::expected<utils::Color, std::string> read_color(const json& component) {
  const json* color = json_member(component, "color");
  if (color == nullptr) return utils::Color{0.0f, 0.0f, 0.0f, 1.0f};
  if (color->is_object()) {
    return utils::Color{number_or(json_member(*color, "r"), 0.0f), number_or(json_member(*color, "g"), 0.0f),
                        number_or(json_member(*color, "b"), 0.0f), number_or(json_member(*color, "a"), 1.0f)};
  }
  if (color->is_array()) {
    return utils::Color{number_or(item_at(*color, 0), 0.0f), number_or(item_at(*color, 1), 0.0f),
                        number_or(item_at(*color, 2), 0.0f), number_or(item_at(*color, 3), 1.0f)};
  }
  if (color->is_string()) {
    // One number of up to 32 bits, red in bits 16–23: "#abc" is 0x000abc, and eight digits lose the top byte.
    const auto value = utils::parse_hex_u32(color->get_ref<const std::string&>());
    // Unreadable text is the one colour that fails the whole record; an absent colour or one of
    // another type becomes opaque black.
    if (!value) return std::unexpected(std::string("Invalid hex color"));
    return opaque_color_of(*value);
  }
  return utils::Color{0.0f, 0.0f, 0.0f, 1.0f};
}

// Clamped to the i32 range and truncated toward zero; anything but a number gives 0.
std::int32_t stacking_value(const json& value) {
  if (!value.is_number()) return 0;
  const double number = value.get<double>();
  // NaN compares false with both limits below and would otherwise reach the cast, whose result is
  // undefined for it.
  if (std::isnan(number)) return 0;
  // The limits are returned before the cast because converting a double outside the i32 range is
  // undefined. Between them, 2.9 gives 2 and -2.9 gives -2.
  if (number <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (number >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(number));
}

// Each item falls back on its own, so a scale of [2] reads as (2, 1); a value that is not an array
// gives the fallback twice.
core::Vec2 read_pair(const json& component, std::string_view key, float fallback) {
  const json* pair = json_member(component, key);
  if (pair == nullptr || !pair->is_array()) return {fallback, fallback};
  const auto x = item_at(*pair, 0) ? core::finite_f32_from_json(*item_at(*pair, 0)) : std::nullopt;
  const auto y = item_at(*pair, 1) ? core::finite_f32_from_json(*item_at(*pair, 1)) : std::nullopt;
  return {x.value_or(fallback), y.value_or(fallback)};
}

std::optional<core::Transform> read_placement(const json& component) {
  // Nothing is returned only when all three keys are absent. One key is enough for a full
  // transform with defaults for the others, so an object with just a rotation also sets position
  // (0, 0) and scale (1, 1).
  if (!json_member(component, "position") && !json_member(component, "rotation") && !json_member(component, "scale")) {
    return std::nullopt;
  }
  core::Transform placement;
  placement.position = read_pair(component, "position", 0.0f);
  placement.scale = read_pair(component, "scale", 1.0f);
  if (const json* rotation = json_member(component, "rotation")) {
    placement.rotation = core::finite_f32_from_json(*rotation).value_or(0.0f);
  }
  return placement;
}

std::expected<FreedrawRecord, std::string> read_record(const json& component) {
  FreedrawRecord record;
  record.geometry.points = core::json_point_list(component, "points");
  // Three points are the least that enclose an area. The count is taken from the list as parsed,
  // before any other key is looked at.
  if (record.geometry.points.size() < 3) return std::unexpected(std::string("freedraw.stroke requires at least 3 points"));
  auto color = read_color(component);
  if (!color) return std::unexpected(std::move(color.error()));
  record.geometry.color = *color;
  record.placement = read_placement(component);
  // "z" counts only when "zIndex" is absent, even when "zIndex" holds no number.
  const json* z_index = json_member(component, "zIndex");
  if (z_index == nullptr) z_index = json_member(component, "z");
  // A present key counts even without a usable number: "zIndex": "top" yields 0, not an absent
  // value, and so makes replace reset the stacking.
  if (z_index != nullptr) record.z_index = stacking_value(*z_index);
  return record;
}

core::ComponentResult install(core::WorldContext& world, core::Entity entity, FreedrawRecord record) {
  // Must come before the insertion below, which moves the points out of the record.
  const core::BoundingBox bounds = core::points_bounds(record.geometry.points);
  if (auto inserted = world.insert_component(entity, std::move(record.geometry)); !inserted) {
    return insert_failure("freedraw geometry", inserted.error());
  }
  // Announced as soon as the geometry is in, before the later insertions that can return early.
  mark_freedraw_geometry_changed(world, entity);
  // The marker and the type are added only where missing, and a failure to add them does not fail
  // the stroke.
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(freedraw_kind)});
  }
  if (auto inserted = world.insert_component(entity, bounds); !inserted) return insert_failure("bounds", inserted.error());
  // An existing transform wins over the record's placement. This is how a replace without
  // placement keys keeps the stroke where it is; a new entity gets the placement, or the default
  // transform.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement.value_or(core::Transform{})); !inserted) {
      return insert_failure("transform", inserted.error());
    }
  }
  // The same rule holds for stacking: the record's value is used only when the entity has no z
  // index, with 0 in the normal layer as the default.
  if (!world.world.has<core::ZIndex>(entity)) {
    if (auto inserted =
            world.insert_component(entity, core::ZIndex{record.z_index.value_or(0), core::ZIndex::normal_layer});
        !inserted) {
      return insert_failure("ZIndex", inserted.error());
    }
  }
  return {};
}

// Exact comparison is intended to be strict: a transform that differs at all from the default is
// not an identity and gets written out.
bool is_identity(const core::Transform& placement) {
  return placement.position == core::Vec2{0.0f, 0.0f} && placement.scale == core::Vec2{1.0f, 1.0f} &&
         placement.rotation == 0.0f;
}

}  // namespace

std::string_view FreedrawFactory::name() const { return freedraw_stroke_key; }

core::ComponentResult FreedrawFactory::create(core::WorldContext& world, core::Entity entity,
                                              const json& component) const {
  auto record = read_record(component);
  if (!record) return failure(std::move(record.error()));
  return install(world, entity, std::move(*record));
}

core::ComponentResult FreedrawFactory::remove(core::WorldContext& world, core::Entity entity) const {
  // Each removal is recorded only when the component was there.
  if (world.remove_component<freedraw::FreedrawGeometry>(entity)) mark_freedraw_geometry_changed(world, entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  return {};
}

core::ComponentResult FreedrawFactory::replace(core::WorldContext& world, core::Entity entity,
                                               const json& component) const {
  // Parsing comes before the removals, so a failed replace leaves the old stroke complete.
  auto record = read_record(component);
  if (!record) return failure(std::move(record.error()));
  (void)world.remove_component<freedraw::FreedrawGeometry>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  // Removed only when the object brings a placement; install then finds no transform and inserts
  // the new one. Otherwise the old transform stays and install skips it.
  if (record->placement) (void)world.remove_component<core::Transform>(entity);
  if (record->z_index) (void)world.remove_component<core::ZIndex>(entity);
  return install(world, entity, std::move(*record));
}

std::optional<json> FreedrawFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto geometry = world.get<freedraw::FreedrawGeometry>(entity);
  // An entity without stroke geometry has nothing to write, whatever other components it carries.
  if (!geometry) return std::nullopt;
  json::array_t points;
  points.reserve(geometry->points.size());
  for (const core::Vec2 point : geometry->points) points.push_back(core::f32_pair_to_json(point));
  json::object_t out;
  out.emplace("type", std::string(freedraw_stroke_key));
  out.emplace("points", json(std::move(points)));
  // Written in the order r, g, b, a, which read_color takes back by index.
  out.emplace("color", json::array({core::f32_to_json(geometry->color.r), core::f32_to_json(geometry->color.g),
                                    core::f32_to_json(geometry->color.b), core::f32_to_json(geometry->color.a)}));
  // The three placement keys are written together or not at all. Leaving them out for an identity
  // loses nothing when a new entity is created, since install then uses the default transform.
  if (const auto transform = world.get<core::Transform>(entity); transform && !is_identity(*transform)) {
    out.emplace("position", core::f32_pair_to_json(transform->position));
    out.emplace("rotation", core::f32_to_json(transform->rotation));
    out.emplace("scale", core::f32_pair_to_json(transform->scale));
  }
  return json(std::move(out));
}

std::optional<json> FreedrawFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  // A snapshot has the same form as the serialized object, so create and replace can read it too.
  return serialize(world, entity);
}

std::optional<std::string_view> FreedrawFactory::element_kind() const { return freedraw_kind; }

std::optional<std::span<const std::string_view>> FreedrawFactory::kind_component_types() const {
  return std::span<const std::string_view>(freedraw_components);
}

}  // namespace quillmere::plugins::freedraw
