#include "model/file_factory.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geometry/card_geometry.hpp"
#include "model/fill_json.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/plugins/shape_element/components.hpp"

namespace quillmere::plugins::file {

namespace {

using core::json_member;
using nlohmann::json;

// The fill goes with the card's own record: the panel's recolour changes the Fill alone (an update never
// overwrites one), so only a record of the Fill itself carries the new colour to other clients and back on
// undo.
constexpr std::array<std::string_view, 2> file_kind_components{FileElement::registry_key, shape_element::fill_key};

constexpr float default_card_width = 120.0f;
constexpr float default_card_height = 140.0f;
constexpr float outline_width = 2.0f;
constexpr std::int32_t card_z_index = 1;

constexpr utils::Color opaque_white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr utils::Color opaque_black{0.0f, 0.0f, 0.0f, 1.0f};

// What a "file" JSON asks for, read before the world is touched.
struct CardRecord {
  FileElement file;
  float width = default_card_width;
  float height = default_card_height;
  float x = 0.0f;
  float y = 0.0f;
  std::optional<std::string> fill_text;
  std::optional<float> fill_opacity;  // 0 to any multiple of 1/100
};

std::optional<float> percent_of(const json* value) {
  if (value == nullptr) return std::nullopt;
  const auto percent = core::json_non_negative_integer(*value);
  if (!percent) return std::nullopt;
  return static_cast<float>(static_cast<double>(*percent) / 100.0);
}

std::optional<float> fill_opacity_of(const json& component) {
  if (const json* opacity = json_member(component, "fillOpacity")) {
    if (auto percent = percent_of(opacity)) return percent;
  }
  const json* fill = json_member(component, "fill");
  if (fill == nullptr || !fill->is_object()) return std::nullopt;
  return percent_of(json_member(*fill, "opacity"));
}

// The [r, g, b, a] form that serialize writes, each a number that a 32-bit float holds.
std::optional<utils::Color> color_array(const json& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  std::array<float, 4> channels{};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto channel = core::finite_f32_from_json(value[i]);
    if (!channel) return std::nullopt;
    channels[i] = *channel;
  }
  return utils::Color{channels[0], channels[1], channels[2], channels[3]};
}

// A present key is parsed even when it is null, which the shared parser's missing-value rule makes black;
// a value that does not parse takes the fallback. The array a saved card holds is read back too: the
// shared parser knows no arrays, and a saved badge colour would otherwise come back as the fallback.
utils::Color label_color(const json& component, std::string_view key, utils::Color fallback) {
  const json* value = json_member(component, key);
  if (value == nullptr) return fallback;
  if (auto saved = color_array(*value)) return *saved;
  auto parsed = value->is_null() ? utils::parse_color(nullptr) : utils::parse_color(*value);
  return parsed.value_or(fallback);
}

CardRecord read_card_record(const json& component) {
  CardRecord record;
  // A number that a 32-bit float cannot hold (1e39) counts as absent: a card of endless size would have no
  // bounds to draw or pick.
  record.width = core::json_fields::finite_f32_or(component, "width", default_card_width);
  record.height = core::json_fields::finite_f32_or(component, "height", default_card_height);
  record.x = core::json_fields::finite_f32_or(component, "x", 0.0f);
  record.y = core::json_fields::finite_f32_or(component, "y", 0.0f);
  FileElement& file = record.file;
  file.file_name = core::json_fields::string_or(component, "fileName");
  file.url = core::json_fields::string_or(component, "url");
  file.object_key = core::json_fields::string_or(component, "object_key");
  if (const json* size = json_member(component, "sizeBytes")) file.size_bytes = core::json_non_negative_integer(*size).value_or(0);
  if (const json* label = json_member(component, "label"); label != nullptr && label->is_string()) {
    file.label = label->get<std::string>();
  } else {
    file.label = label_or_doc(file.file_name);
  }
  if (const std::string* text = fill_color_member(component)) record.fill_text = *text;
  record.fill_opacity = fill_opacity_of(component);
  file.label_text_color = label_color(component, "labelTextColor", opaque_white);
  file.label_fill_color = label_color(component, "labelFillColor", opaque_black);
  return record;
}

core::Fill card_fill(const CardRecord& record) {
  if (!record.fill_text) return core::Fill::solid_color(opaque_white);
  utils::Color color = utils::parse_color(json(*record.fill_text)).value_or(opaque_white);
  const float alpha = record.fill_opacity.value_or(color.a);
  // A NaN alpha cannot come from a parsed text or a percentage; clamp only bounds what can.
  color.a = std::clamp(alpha, 0.0f, 1.0f);
  return core::Fill::solid_color(color);
}

core::ComponentResult card_insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// Inserts the component unless the entity has one; an insert that fails names the component.
template <typename T>
core::ComponentResult insert_missing(core::WorldContext& world, core::Entity entity, std::string_view what, T value) {
  if (world.world.has<T>(entity)) return {};
  if (auto inserted = world.insert_component(entity, std::move(value)); !inserted) {
    return card_insert_failure(what, inserted.error());
  }
  return {};
}

core::ComponentResult install_card(core::WorldContext& world, core::Entity entity, CardRecord record) {
  const float w = record.width;
  const float h = record.height;
  core::Transform placement;
  placement.position = {record.x, record.y};
  if (auto done = insert_missing(world, entity, "transform", placement); !done) return done;
  const core::BoundingBox bounds{{-(w / 2.0f + 1.0f), -(h / 2.0f + 1.0f)}, {w / 2.0f + 1.0f, h / 2.0f + 1.0f}};
  if (auto done = insert_missing(world, entity, "bounds", bounds); !done) return done;
  const core::Geometry outline{core::Geometry::document, {w, h, std::min(w, h) / 2.0f}};
  if (auto done = insert_missing(world, entity, "geometry", outline); !done) return done;
  if (record.fill_text != "none") {
    if (auto done = insert_missing(world, entity, "fill", card_fill(record)); !done) return done;
  }
  if (auto done = insert_missing(world, entity, "stroke", core::Stroke{opaque_black, outline_width}); !done) return done;
  if (auto done = insert_missing(world, entity, "zIndex", core::ZIndex{card_z_index, core::ZIndex::normal_layer});
      !done) {
    return done;
  }
  (void)insert_missing(world, entity, "no rotation", core::NoRotation{});
  (void)insert_missing(world, entity, "element marker", core::ElementMarker{});
  (void)insert_missing(world, entity, "entity type", core::EntityType{std::string(FileFactory::element_kind_name)});
  // Replaced whole: the card system makes the children of the new record afresh.
  if (auto inserted = world.insert_component(entity, std::move(record.file)); !inserted) {
    return card_insert_failure("file", inserted.error());
  }
  return {};
}

json color_json(const utils::Color& color) {
  return json::array({core::f32_to_json(color.r), core::f32_to_json(color.g), core::f32_to_json(color.b),
                      core::f32_to_json(color.a)});
}

}  // namespace

std::string_view FileFactory::name() const { return FileElement::registry_key; }

core::ComponentResult FileFactory::create(core::WorldContext& world, core::Entity entity, const json& component) const {
  return install_card(world, entity, read_card_record(component));
}

core::ComponentResult FileFactory::remove(core::WorldContext& world, core::Entity entity) const {
  for (const core::Entity child : dependent_entities(world, entity)) (void)world.despawn(child);
  (void)world.remove_component<FileElement>(entity);
  (void)world.remove_component<core::NoRotation>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  return {};
}

core::ComponentResult FileFactory::replace(core::WorldContext& world, core::Entity entity, const json& component) const {
  (void)remove(world, entity);
  return create(world, entity, component);
}

std::optional<json> FileFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto file = world.get<FileElement>(entity);
  const auto transform = world.get<core::Transform>(entity);
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!file || !transform || !bounds) return std::nullopt;
  const auto fill = world.get<core::Fill>(entity);
  const core::Fill* fill_value = fill ? &*fill : nullptr;
  const auto z = world.get<core::ZIndex>(entity);
  json out = json::object();
  out["type"] = std::string(FileElement::registry_key);
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  out["width"] = core::f32_to_json(bounds->max.x - bounds->min.x - outline_width);
  out["height"] = core::f32_to_json(bounds->max.y - bounds->min.y - outline_width);
  out["url"] = file->url;
  out["object_key"] = file->object_key;
  out["fileName"] = file->file_name;
  out["label"] = file->label;
  out["sizeBytes"] = file->size_bytes;
  out["labelTextColor"] = color_json(file->label_text_color);
  out["labelFillColor"] = color_json(file->label_fill_color);
  out["fillColor"] = fill_color_text(fill_value);
  out["fillOpacity"] = fill_opacity_percent(fill_value);
  out["zIndex"] = z ? z->value : card_z_index;
  return out;
}

std::optional<json> FileFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

std::vector<core::Entity> FileFactory::dependent_entities(const core::WorldContext& world, core::Entity entity) const {
  std::vector<core::Entity> children;
  const auto file = world.get<FileElement>(entity);
  if (!file) return children;
  for (const auto& child : {file->badge_text, file->badge_shape, file->name_text, file->size_text}) {
    if (child) children.push_back(*child);
  }
  return children;
}

std::optional<std::string_view> FileFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> FileFactory::kind_component_types() const {
  return std::span<const std::string_view>(file_kind_components);
}

}  // namespace quillmere::plugins::file
