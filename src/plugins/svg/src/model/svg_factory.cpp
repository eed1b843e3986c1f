/*
 * Converts between "svg.icon" JSON and the components of an icon entity. Creating and replacing
 * both run in two stages: the JSON is first read into an IconRecord with no access to the world,
 * then install_icon inserts the components from that record, so unusable JSON is refused while the
 * entity is still untouched. Replacing differs only in taking the old components off between the
 * two stages. Serializing goes the other way, from the stored icon source, transform and z-index
 * back to JSON keys that the reading stage accepts.
 */
#include "model/svg_factory.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/svg/components.hpp"

namespace quillmere::plugins::svg {

namespace {

using core::json_member;
using nlohmann::json;

// Needs static storage, because kind_component_types hands out a span that points into this array.
constexpr std::array<std::string_view, 1> icon_kind_components{svg_icon_key};

// The first of the keys that holds a string.
std::optional<std::string> icon_text(const json& component, std::string_view key, std::string_view alternative) {
  if (auto text = core::json_fields::optional_string(component, key)) return text;
  return core::json_fields::optional_string(component, alternative);
}

// Takes a pointer so that the result of a json_member lookup can be passed straight in; a null
// pointer is simply no number.
std::optional<float> icon_number(const json* value) {
  if (value == nullptr) return std::nullopt;
  return core::finite_f32_from_json(*value);
}

struct IconSize {
  float width = default_icon_size;
  float height = default_icon_size;
};

// "width" and "height" as a pair; else "size", an array [w, h] whose entries default one by one, or an
// object whose "width" and "height" count only together.
IconSize read_icon_size(const json& component) {
  // The two keys count only as a pair: {"width": 32} with no "height" falls through to "size", and
  // without that key the icon is 24 × 24, not 32 × 24.
  const auto width = icon_number(json_member(component, "width"));
  const auto height = icon_number(json_member(component, "height"));
  if (width && height) return {*width, *height};
  const json* size = json_member(component, "size");
  if (size == nullptr) return {};
  if (size->is_array()) {
    // The index is checked before the element is touched, so a short array is fine: [32] gives 32
    // × 24 and [] gives 24 × 24.
    const auto entry = [&](std::size_t at) {
      return at < size->size() ? icon_number(&(*size)[at]).value_or(default_icon_size) : default_icon_size;
    };
    return {entry(0), entry(1)};
  }
  if (!size->is_object()) return {};
  const auto inner_width = icon_number(json_member(*size, "width"));
  const auto inner_height = icon_number(json_member(*size, "height"));
  // Unlike the array form, half an object is dropped whole: {"width": 32} under "size" yields 24 ×
  // 24.
  if (inner_width && inner_height) return {*inner_width, *inner_height};
  return {};
}

std::optional<std::uint8_t> icon_hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// For example " #f80 " is trimmed to "f80", whose digits 15, 8 and 0 become the channels 255, 136
// and 0 with alpha 255.
std::optional<utils::Color> icon_color_from_text(std::string_view text) {
  // The cast matters for bytes above 127: where char is signed they are negative, and std::isspace
  // is undefined for negative values other than EOF.
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::array<std::uint8_t, 8> digits{};
  // This check also bounds the loop below, which writes one entry of the eight-element array for
  // each character left.
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto digit = icon_hex_digit(text[i]);
    if (!digit) return std::nullopt;
    digits[i] = *digit;
  }
  // Alpha starts at 255 and is overwritten only by the eight-digit form, the one that fills a
  // fourth channel.
  std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
  if (text.size() == 3) {
    // Multiplying by 17 repeats the digit, since d * 16 + d = d * 17: 8 becomes 136, which is
    // 0x88.
    for (std::size_t i = 0; i < 3; ++i) channels[i] = static_cast<std::uint8_t>(digits[i] * 17);
  } else {
    // Six digits fill three channels and eight fill four; the pair "80" gives 8 * 16 + 0 = 128.
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
      channels[i] = static_cast<std::uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    }
  }
  return utils::Color{channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f};
}

// Unusable JSON and failed inserts both leave through here, so callers see a parse error for
// either and can tell them apart only by the text.
core::ComponentResult icon_refused(std::string text) {
  return std::unexpected(core::ComponentError::parse_error(std::move(text)));
}

core::ComponentResult icon_insert_failure(std::string_view what, const core::WorldError& error) {
  return icon_refused(fmt::format("Failed to insert {}: {}", what, error));
}

// Shared last stage of create and replace. It takes the record by value because the icon source is
// moved out of it into the world. Nothing is rolled back when a later insert fails.
core::ComponentResult install_icon(core::WorldContext& world, core::Entity entity, IconRecord record) {
  // On create an existing Transform wins over the JSON's placement. On replace it has just been
  // removed, so the record's placement goes in.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return icon_insert_failure("transform", inserted.error());
    }
  }
  // Worked out before record.source is moved from. A 24 × 24 icon gets half sizes of 12 and so
  // bounds from (-12, -12) to (12, 12).
  const float half_width = record.source.width / 2.0f;
  const float half_height = record.source.height / 2.0f;
  if (auto inserted = world.insert_component(entity, std::move(record.source)); !inserted) {
    return icon_insert_failure("svg icon source", inserted.error());
  }
  // Only an entity without a Parent becomes an element in its own right. The result is dropped
  // here and for the type below, so a failure of either insert does not fail the icon.
  if (!world.world.has<core::ElementMarker>(entity) && !world.world.has<core::Parent>(entity)) {
    (void)world.insert_component(entity, core::ElementMarker{});
  }
  // A type already present is kept, which includes the one that remove leaves behind during a
  // replace.
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(SvgFactory::element_kind_name)});
  }
  if (auto inserted =
          world.insert_component(entity, core::BoundingBox{{-half_width, -half_height}, {half_width, half_height}});
      !inserted) {
    return icon_insert_failure("bounds", inserted.error());
  }
  // Not guarded by a check for an existing ZIndex, unlike the transform: the stacking value of the
  // JSON is applied on every install.
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return icon_insert_failure("zIndex", inserted.error());
  }
  return {};
}

}  // namespace

std::optional<utils::Color> parse_icon_color(const json& value) {
  if (value.is_string()) return icon_color_from_text(value.get_ref<const std::string&>());
  if (!value.is_array()) return std::nullopt;
  // Missing entries become 1, so [0.5] reads as red 0.5 with green, blue and alpha 1, and an empty
  // array is opaque white rather than no colour.
  const auto entry = [&](std::size_t at) { return at < value.size() ? icon_number(&value[at]).value_or(1.0f) : 1.0f; };
  return utils::Color{entry(0), entry(1), entry(2), entry(3)};
}

std::expected<IconRecord, std::string> read_icon_record(const json& component) {
  // The icon name is checked before the atlas, so JSON lacking both reports only the missing name.
  auto icon = icon_text(component, "icon", "name");
  if (!icon) return std::unexpected(std::string("Missing icon name"));
  auto atlas = icon_text(component, "atlas", "atlas_url");
  if (!atlas) return std::unexpected(std::string("Missing atlas url"));
  IconRecord record;
  record.source.icon = std::move(*icon);
  record.source.atlas = std::move(*atlas);
  const IconSize size = read_icon_size(component);
  record.source.width = size.width;
  record.source.height = size.height;
  record.source.opacity = icon_number(json_member(component, "opacity")).value_or(1.0f);
  // A colour that cannot be parsed leaves the field without a value, the same as an absent key; it
  // does not refuse the icon.
  if (const json* color = json_member(component, "color")) record.source.color = parse_icon_color(*color);
  record.placement = core::element_placement_from_json(component);
  record.z_index = core::element_z_index_from_json(component);
  return record;
}

core::ComponentResult SvgFactory::create(core::WorldContext& world, core::Entity entity, const json& component) const {
  auto record = read_icon_record(component);
  if (!record) return icon_refused(std::move(record.error()));
  return install_icon(world, entity, std::move(*record));
}

// Each removal's result is discarded, so this reports success whatever the entity carried.
core::ComponentResult SvgFactory::remove(core::WorldContext& world, core::Entity entity) const {
  (void)world.remove_component<SvgIconSource>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  return {};
}

core::ComponentResult SvgFactory::replace(core::WorldContext& world, core::Entity entity, const json& component) const {
  // Read before removing: a JSON that builds no icon must not strip the icon it was meant to update.
  auto record = read_icon_record(component);
  if (!record) return icon_refused(std::move(record.error()));
  (void)remove(world, entity);
  // With the old Transform gone, install_icon takes its insert branch and the placement from the
  // JSON is applied. Without the removal the element would stay where it was.
  return install_icon(world, entity, std::move(*record));
}

std::optional<json> SvgFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto source = world.get<SvgIconSource>(entity);
  const auto transform = world.get<core::Transform>(entity);
  // Both are required because the JSON always states a position; a missing ZIndex is tolerated
  // below and counts as 0.
  if (!source || !transform) return std::nullopt;
  json out = json::object();
  out["type"] = std::string(svg_icon_key);
  out["icon"] = source->icon;
  out["atlas"] = source->atlas;
  // Written as a pair at the top level, the form read_icon_size tries first, so the size survives
  // a round trip without "size".
  out["width"] = core::f32_to_json(source->width);
  out["height"] = core::f32_to_json(source->height);
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  // Left out at full opacity because read_icon_record fills in 1 when the key is missing.
  if (source->opacity < 1.0f) out["opacity"] = core::f32_to_json(source->opacity);
  if (source->color) out["color"] = utils::format_hex_rgb(*source->color);
  const auto z = world.get<core::ZIndex>(entity);
  core::write_turn_scale_and_stacking(out, *transform, z ? z->value : 0);
  return out;
}

std::optional<json> SvgFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> SvgFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> SvgFactory::kind_component_types() const {
  return std::span<const std::string_view>(icon_kind_components);
}

}  // namespace quillmere::plugins::svg
