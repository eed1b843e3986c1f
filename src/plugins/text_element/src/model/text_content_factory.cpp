/*
 * Turns the JSON record of a text element into a TextContent, a bounding box and a z index on an
 * entity. A record comes in as a parsed tree through create or as raw text through
 * create_from_text. Either way its values are gathered in a ContentFields, content_of fills in the
 * defaults, and insert_content puts the components on the entity. Entities that
 * is_stored_text_element accepts go to read_as_text_box instead, and only from the tree. The two
 * readers must agree on every field, so a change in content_from needs its match in
 * fields_from_text.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/text_content_factory.hpp"
#include "quillmere/core/json/text_members.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "model/stored_text_element.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text_element/geometry/text_bounds.hpp"
#include "quillmere/plugins/text_element/components.hpp"

namespace quillmere::plugins::text_element {

namespace {

using core::text::TextContent;

constexpr std::string_view kNotSupported = "remove not supported";

// A hex colour with any number of leading "#", read as one 32-bit number (a leading "+" allowed); the
// bits above the lowest 24 are ignored. Anything else is black. Alpha is always 1.
std::array<float, 4> color_of_text(std::string_view digits) {
  while (digits.starts_with('#')) digits.remove_prefix(1);
  // std::from_chars takes no plus sign, so one is dropped here. A second one stays in and makes
  // the colour black.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // An error covers a number above 32 bits, and the end test refuses trailing characters.
  // "#ff8000" gives red 1, green 128/255 and blue 0. Short forms are not widened: "#f00" is the
  // number 0x000f00, so red 0 and green 15/255.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return {0.0f, 0.0f, 0.0f, 1.0f};
  const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; };
  return {channel(16), channel(8), channel(0), 1.0f};
}

std::array<float, 4> element_color(const nlohmann::json& component) {
  const auto found = component.find("color");
  if (found == component.end() || !found->is_string()) return {0.0f, 0.0f, 0.0f, 1.0f};
  return color_of_text(found->get_ref<const std::string&>());
}

// Casting a double outside the range of int32 is undefined, so NaN becomes 0 and values beyond
// either end become that end. In between the fraction is cut off: 2.9 gives 2 and -2.9 gives -2.
std::int32_t saturated_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// What a text element's record gives, read from its tree or its text.
struct ContentFields {
  // Stays empty when the record gives no usable number, so that content_of can tell "absent" from
  // a real value.
  std::optional<float> font_size;
  std::string text;
  std::optional<std::string> font_id;
  bool bold = false;
  bool italic = false;
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<float> line_height;
  // Filled by fields_from_text only; create reads the stacking value from the tree itself and
  // passes it on separately.
  std::optional<double> z;
};

// Moves the text and the font id out of the fields, so a caller must not read those two
// afterwards.
TextContent content_of(ContentFields& fields) {
  const float font_size = fields.font_size.value_or(24.0f);
  TextContent content = TextContent(std::move(fields.text), font_size)
                            .with_font_id(fields.font_id ? std::move(*fields.font_id)
                                                          : std::string(TextContent::default_font_id()));
  content.bold = fields.bold;
  content.italic = fields.italic;
  content.color = fields.color;
  if (fields.line_height) {
    // The line height is a factor of the font size, held to 0.8 through 3, and only its distance
    // from 1 is stored. At size 24 a factor of 1.5 adds 12 per line, while 0.5 is raised to 0.8
    // and gives -4.8. Without a line height the content keeps its own default.
    const float clamped = std::min(3.0f, std::max(0.8f, *fields.line_height));
    content.extra_line_spacing = (clamped - 1.0f) * font_size;
  }
  return content;
}

TextContent content_from(const nlohmann::json& component) {
  ContentFields fields;
  fields.font_size = core::json_fields::optional_finite_f32(component, "fontSize");
  fields.text = core::json_fields::string_or(component, "text", "");
  if (const auto found = component.find("fontId"); found != component.end() && found->is_string()) {
    fields.font_id = found->get<std::string>();
  }
  fields.bold = core::json_fields::is_true(component, "bold");
  fields.italic = core::json_fields::is_true(component, "italic");
  fields.color = element_color(component);
  fields.line_height = core::json_fields::optional_finite_f32(component, "lineHeight");
  return content_of(fields);
}

// The record's fields read from its text as content_from and create read its tree; none for a text that
// is no well-formed object or that names a field twice (the tree keeps one of them).
std::optional<ContentFields> fields_from_text(std::string_view component) {
  using core::json_text::ValueKind;
  ContentFields fields;
  // The fields read, one bit each, and whether "zIndex" was there (it hides "z" whatever it holds).
  unsigned seen = 0;
  bool has_z_index = false;
  std::optional<double> z_index;
  std::optional<double> z;
  // Sets the bit and tells whether it was clear before: true the first time a key comes, false the
  // second time, which makes the whole read fail.
  const auto once = [&seen](unsigned bit) { return (std::exchange(seen, seen | bit) & bit) == 0; };
  const auto finite_f32 = [](const core::json_text::TextValue& value) -> std::optional<float> {
    if (value.kind != ValueKind::number) return std::nullopt;
    // The test for finite comes after narrowing, so a number that fits a double but not a float
    // counts as absent.
    const float narrowed = core::text::json_number_to_f32(value.number);
    if (!std::isfinite(narrowed)) return std::nullopt;
    return narrowed;
  };
  const auto number = [](const core::json_text::TextValue& value) -> std::optional<double> {
    if (value.kind != ValueKind::number) return std::nullopt;
    return value.number;
  };
  const bool read = core::json_text::for_each_member(component, [&](const core::json_text::TextMember& member) {
    const auto& value = member.value;
    // The comma makes the result true whatever was assigned, so a value of the wrong kind only
    // leaves the field empty and does not end the read.
    if (member.key == "fontSize") return once(1u << 0) && (fields.font_size = finite_f32(value), true);
    if (member.key == "text") {
      // A value that is no string keeps the default but still marks the key as seen. A second
      // "text" overwrites the first before once refuses it, which does no harm because a failed
      // read drops all fields.
      if (value.kind == ValueKind::string) fields.text = std::string(value.text);
      return once(1u << 1);
    }
    if (member.key == "fontId") {
      if (value.kind == ValueKind::string) fields.font_id = std::string(value.text);
      return once(1u << 2);
    }
    if (member.key == "bold") return once(1u << 3) && (fields.bold = value.kind == ValueKind::boolean && value.flag, true);
    if (member.key == "italic") {
      return once(1u << 4) && (fields.italic = value.kind == ValueKind::boolean && value.flag, true);
    }
    if (member.key == "color") {
      if (value.kind == ValueKind::string) fields.color = color_of_text(value.text);
      return once(1u << 5);
    }
    if (member.key == "lineHeight") return once(1u << 6) && (fields.line_height = finite_f32(value), true);
    if (member.key == "zIndex") return once(1u << 7) && (has_z_index = true, z_index = number(value), true);
    if (member.key == "z") return once(1u << 8) && (z = number(value), true);
    return true;
  });
  if (!read) return std::nullopt;
  // With "zIndex": "top" and "z": 5 the result is empty, not 5, and insert_content then uses 1.
  // This is the same choice as the contains test in create.
  fields.z = has_z_index ? z_index : z;
  return fields;
}

}  // namespace

namespace {

// The content with its first bounds estimate and its z index, as a text element's record creates them.
core::ComponentResult insert_content(core::WorldContext& world, core::Entity entity, TextContent content,
                                     std::optional<double> z) {
  const auto fail = [](std::string text) { return std::unexpected(core::ComponentError::parse_error(std::move(text))); };
  // Computed before the content is moved into the world, since it needs the size and the text.
  const core::BoundingBox bounds = text_bounds_box(estimated_text_metrics(content.font_size, content.text.size()));
  if (auto inserted = world.insert_component(entity, std::move(content)); !inserted) {
    return fail(core::to_string(inserted.error()));
  }
  // A first estimate; measured bounds replace it once the font has loaded.
  if (auto inserted = world.insert_component(entity, bounds); !inserted) return fail(core::to_string(inserted.error()));

  const core::ZIndex wanted{z ? saturated_i32(*z) : 1, core::ZIndex::normal_layer};
  if (auto existing = world.get_mut<core::ZIndex>(entity)) {
    // An equal value is left alone, so that no change mark is set for nothing.
    if (*existing != wanted) {
      *existing = wanted;
      // Ends the write access before the change marks are touched.
      existing.reset();
      // The frame loop keeps the drawing order by change marks, so the in-place write is marked too.
      world.changes.mark_changed<core::ZIndex>(entity);
    }
    return {};
  }
  if (auto inserted = world.insert_component(entity, wanted); !inserted) {
    return fail("Failed to insert z-index: " + core::to_string(inserted.error()));
  }
  return {};
}

}  // namespace

std::string_view TextContentFactory::name() const { return text_content_key; }

bool TextContentFactory::synced_whole() const { return true; }

// Names the same three component types that insert_content adds; a type added there belongs here
// too.
void TextContentFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  world.reserve_components<TextContent>(count);
  world.reserve_components<core::BoundingBox>(count);
  world.reserve_components<core::ZIndex>(count);
}

core::ComponentResult TextContentFactory::create(core::WorldContext& world, core::Entity entity,
                                                 const nlohmann::json& component) const {
  // Anything but an object is read as an empty one, which gives an empty text of size 24 in black.
  // The reference keeps the temporary alive to the end of the function.
  const nlohmann::json& record = component.is_object() ? component : nlohmann::json::object();
  TextContent content = content_from(record);
  if (is_stored_text_element(world, entity)) return read_as_text_box(world, entity, content, record);
  // The presence of "zIndex" decides, not its value, so an unusable "zIndex" still hides "z".
  std::optional<double> z = record.contains("zIndex") ? core::json_fields::optional_number(record, "zIndex")
                                                      : core::json_fields::optional_number(record, "z");
  return insert_content(world, entity, std::move(content), z);
}

std::optional<core::ComponentResult> TextContentFactory::create_from_text(core::WorldContext& world,
                                                                          core::Entity entity,
                                                                          std::string_view component) const {
  // A stored text element is read as a text box from its tree.
  if (is_stored_text_element(world, entity)) return std::nullopt;
  auto fields = fields_from_text(component);
  // An empty optional means that the text was not read here, which differs from a ComponentError
  // inside the optional. Nothing has been inserted at this point, so create can still build the
  // entity from the tree.
  if (!fields) return std::nullopt;
  const std::optional<double> z = fields->z;
  return insert_content(world, entity, content_of(*fields), z);
}

core::ComponentResult TextContentFactory::remove(core::WorldContext&, core::Entity) const {
  return std::unexpected(core::ComponentError::parse_error(std::string(kNotSupported)));
}

core::ComponentResult TextContentFactory::replace(core::WorldContext&, core::Entity, const nlohmann::json&) const {
  return std::unexpected(core::ComponentError::parse_error(std::string(kNotSupported)));
}

}  // namespace quillmere::plugins::text_element
