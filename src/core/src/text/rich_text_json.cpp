/*
 * Converts rich text blocks to JSON and back, and also reads the separate span format of the
 * editor. Writing descends from blocks to list items to spans and leaves out styles that are not
 * set. Reading follows the same levels, but skips blocks and list items it cannot use and replaces
 * bad values with defaults, so one malformed element does not cost the rest. The editor format
 * differs in keeping styles in a nested object and colours as number arrays, and reading it yields
 * at least one span.
 */
#include "quillmere/core/text/rich_text_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/color.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::core::text {

using nlohmann::json;

namespace {

// Beyond the f32 range (an infinity once narrowed) the default applies, as to a value that is not a number.
float number_or(const json& value, float fallback) {
  if (!value.is_number()) return fallback;
  const float narrowed = json_number_to_f32(value.get<double>());
  return std::isfinite(narrowed) ? narrowed : fallback;
}

// Bits above the low 24 are ignored and alpha is 1: 0xFF8000 gives red 1, green 128 / 255 and blue
// 0.
Color color_from_rgb_bits(std::uint32_t bits) {
  return Color{static_cast<float>((bits >> 16) & 0xFF) / 255.0f, static_cast<float>((bits >> 8) & 0xFF) / 255.0f,
               static_cast<float>(bits & 0xFF) / 255.0f, 1.0f};
}

// trunc(clamp(c * 255, 0, 255)); a NaN channel is written as 0 rather than converted undefined.
unsigned channel_byte(float channel) {
  const float scaled = channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<unsigned>(scaled);
}

std::optional<TextBlock> block_from_json(const json& element) {
  // An element without a type string is read as a paragraph.
  std::string_view type = "paragraph";
  if (const auto* given = json_fields::string_member(element, "type")) type = *given;

  if (type == "paragraph") {
    // An array of spans takes precedence over "text". If it is there but empty, the block is
    // dropped without trying "text".
    if (const json* spans = json_fields::array_member(element, "spans")) {
      auto read = spans_from_json(*spans);
      if (read.empty()) return std::nullopt;
      return Paragraph{std::move(read)};
    }
    if (const auto* text = json_fields::string_member(element, "text")) return Paragraph{{TextSpan::plain(*text)}};
    return std::nullopt;
  }
  if (type == "bulletList" || type == "numberedList") {
    const json* items = json_fields::array_member(element, "items");
    if (!items) return std::nullopt;
    auto read = list_items_from_json(*items);
    // A list whose items were all rejected is dropped as a whole.
    if (read.empty()) return std::nullopt;
    if (type == "bulletList") return BulletList{std::move(read)};
    return NumberedList{std::move(read)};
  }
  return std::nullopt;
}

// As with paragraphs, "spans" wins over "text", and an item left without spans is rejected.
std::optional<ListItem> list_item_from_json(const json& element) {
  ListItem item;
  if (const json* spans = json_fields::array_member(element, "spans")) {
    item.spans = spans_from_json(*spans);
  } else if (const auto* text = json_fields::string_member(element, "text")) {
    item.spans.push_back(TextSpan::plain(*text));
  } else {
    return std::nullopt;
  }
  if (item.spans.empty()) return std::nullopt;
  // Only a non-negative integer counts; its low 8 bits are the level.
  if (const json* level = json_fields::member(element, "indentLevel"); level && level->is_number_unsigned()) {
    item.indent_level = static_cast<std::uint8_t>(level->get<std::uint64_t>() & 0xFF);
  } else if (level && level->is_number_integer() && level->get<std::int64_t>() >= 0) {
    // Reached for integers stored as signed, as when the JSON value was built from an int. The
    // unsigned case has to come first: is_number_integer is true for it as well, and a large
    // unsigned value would turn negative as int64_t. A level of 257 is stored as 1, and a negative
    // or fractional one is ignored.
    item.indent_level = static_cast<std::uint8_t>(level->get<std::int64_t>() & 0xFF);
  }
  return item;
}

}  // namespace

// The result can be infinite, so the callers here test it with isfinite before using it.
float json_number_to_f32(double value) { return utils::narrow_to_f32(value); }

json f32_to_json(float value) {
  // JSON has no notation for infinities or NaN, so null stands in. A null "fontSize" is not a
  // number when read back and leaves the size unset.
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

// Alpha is not written. Channels are cut off, not rounded: 0.5 scales to 127.5 and is written as
// 7F.
std::string color_to_hex(const Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", channel_byte(color.r), channel_byte(color.g), channel_byte(color.b));
}

// "text" is written even when empty, whereas flags appear only when true and optional values only
// when set. The keys must stay the same as those span_from_json looks up.
json span_to_json(const TextSpan& span) {
  json object = json::object();
  object["text"] = span.text;
  const auto& style = span.style;
  if (style.bold) object["bold"] = true;
  if (style.italic) object["italic"] = true;
  if (style.underline) object["underline"] = true;
  if (style.strikethrough) object["strikethrough"] = true;
  if (style.error) object["error"] = true;
  if (style.color) object["color"] = color_to_hex(*style.color);
  if (style.bg_color) object["bgColor"] = color_to_hex(*style.bg_color);
  if (style.font_id) object["fontId"] = *style.font_id;
  if (style.font_size) object["fontSize"] = f32_to_json(*style.font_size);
  return object;
}

json spans_to_json(const std::vector<TextSpan>& spans) {
  json array = json::array();
  for (const auto& span : spans) array.push_back(span_to_json(span));
  return array;
}

json list_item_to_json(const ListItem& item) {
  json object = json::object();
  object["spans"] = spans_to_json(item.spans);
  // Level 0 is expressed by leaving the key out.
  if (item.indent_level != 0) object["indentLevel"] = item.indent_level;
  return object;
}

json list_items_to_json(const std::vector<ListItem>& items) {
  json array = json::array();
  for (const auto& item : items) array.push_back(list_item_to_json(item));
  return array;
}

// The type names and keys must match the ones block_from_json compares with. Order matters,
// because a numbered list stores no numbers: they follow from each item's place in the array.
json blocks_to_json(const Blocks& blocks) {
  json array = json::array();
  for (const auto& block : blocks) {
    json object = json::object();
    if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
      object["type"] = "paragraph";
      object["spans"] = spans_to_json(paragraph->spans);
    } else if (const auto* bullets = std::get_if<BulletList>(&block)) {
      object["type"] = "bulletList";
      object["items"] = list_items_to_json(bullets->items);
    } else if (const auto* numbers = std::get_if<NumberedList>(&block)) {
      object["type"] = "numberedList";
      object["items"] = list_items_to_json(numbers->items);
    }
    array.push_back(std::move(object));
  }
  return array;
}

// Accepts a hex string or an array of three or four channels, and falls back to the default text
// colour for anything else. In an array each bad channel is replaced on its own: [1, "x", 0.5]
// gives red 1, green 0, blue 0.5 and alpha 1. Channels are not clamped here; that happens when
// channel_byte writes them.
Color span_color_from_json(const json& value) {
  if (value.is_string()) {
    if (auto bits = utils::parse_hex_u32(value.get_ref<const std::string&>())) return color_from_rgb_bits(*bits);
    return default_text_color;
  }
  if (value.is_array() && value.size() >= 3) {
    const float alpha = value.size() >= 4 ? number_or(value[3], 1.0f) : 1.0f;
    return Color{number_or(value[0], 0.0f), number_or(value[1], 0.0f), number_or(value[2], 0.0f), alpha};
  }
  return default_text_color;
}

// Reads the flat form that span_to_json writes, with style keys beside the text. A missing "text"
// leaves the text of a new span, and the span is still returned.
TextSpan span_from_json(const json& object) {
  TextSpan span;
  if (const auto* text = json_fields::string_member(object, "text")) span.text = *text;
  auto& style = span.style;
  style.bold = json_fields::is_true(object, "bold");
  style.italic = json_fields::is_true(object, "italic");
  style.underline = json_fields::is_true(object, "underline");
  style.strikethrough = json_fields::is_true(object, "strikethrough");
  style.error = json_fields::is_true(object, "error");
  if (const auto* font_id = json_fields::string_member(object, "fontId")) style.font_id = *font_id;
  if (const json* size = json_fields::member(object, "fontSize"); size && size->is_number()) {
    // A size that is not a finite positive number would poison the layout: the run keeps the box's size.
    const float value = json_number_to_f32(size->get<double>());
    if (std::isfinite(value) && value > 0.0f) style.font_size = value;
  }
  if (const json* color = json_fields::member(object, "color")) style.color = span_color_from_json(*color);
  if (const json* color = json_fields::member(object, "bgColor")) style.bg_color = span_color_from_json(*color);
  return span;
}

// Yields exactly one span for each array element, so spans keep their positions; anything but an
// array gives an empty result, which the block and item readers treat as a reason to reject.
std::vector<TextSpan> spans_from_json(const json& array) {
  std::vector<TextSpan> spans;
  if (!array.is_array()) return spans;
  spans.reserve(array.size());
  for (const auto& element : array) spans.push_back(span_from_json(element));
  return spans;
}

// Unlike spans, unusable items are left out, so the items behind them move up, and with them their
// numbers in a numbered list.
std::vector<ListItem> list_items_from_json(const json& array) {
  std::vector<ListItem> items;
  if (!array.is_array()) return items;
  for (const auto& element : array) {
    if (auto item = list_item_from_json(element)) items.push_back(std::move(*item));
  }
  return items;
}

// Elements of an unknown type or without usable content are left out, while the others keep their
// order.
Blocks blocks_from_json(const json& array) {
  Blocks blocks;
  if (!array.is_array()) return blocks;
  for (const auto& element : array) {
    if (auto block = block_from_json(element)) blocks.push_back(std::move(*block));
  }
  return blocks;
}

// Stricter than span_color_from_json: one bad channel among the first three rejects the whole
// colour, so [1, "x", 0.5] gives nullopt. Only a bad alpha is replaced, by 1.
std::optional<Color> editor_color_from_json(const json& value) {
  if (!value.is_array() || value.size() < 3) return std::nullopt;
  if (!value[0].is_number() || !value[1].is_number() || !value[2].is_number()) return std::nullopt;
  const float alpha = value.size() >= 4 ? number_or(value[3], 1.0f) : 1.0f;
  const Color color{json_number_to_f32(value[0].get<double>()), json_number_to_f32(value[1].get<double>()),
                    json_number_to_f32(value[2].get<double>()), alpha};
  // A channel beyond the f32 range makes no colour: the run keeps the default.
  if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b)) return std::nullopt;
  return color;
}

// Reads the editor's spans, where "style" is a nested object. An unusable colour comes back as
// nullopt and so leaves the style's colour unset.
std::vector<TextSpan> spans_from_editor_json(const json& value) {
  std::vector<TextSpan> spans;
  if (value.is_array()) {
    for (const auto& element : value) {
      TextSpan span;
      if (const auto* text = json_fields::string_member(element, "text")) span.text = *text;
      const json* style = json_fields::member(element, "style");
      if (style) {
        span.style.bold = json_fields::is_true(*style, "bold");
        span.style.italic = json_fields::is_true(*style, "italic");
        span.style.underline = json_fields::is_true(*style, "underline");
        span.style.strikethrough = json_fields::is_true(*style, "strikethrough");
        if (const json* color = json_fields::member(*style, "color")) span.style.color = editor_color_from_json(*color);
        if (const json* color = json_fields::member(*style, "bgColor")) {
          span.style.bg_color = editor_color_from_json(*color);
        }
      }
      // The size inside "style" is looked up first, and the one on the element counts only if the
      // style has none. A size in the style that is not a number therefore still hides the outer
      // one, and the span gets no size.
      const json* size = style ? json_fields::member(*style, "fontSize") : nullptr;
      if (!size) size = json_fields::member(element, "fontSize");
      if (size && size->is_number()) {
        const float value_f32 = json_number_to_f32(size->get<double>());
        if (std::isfinite(value_f32) && value_f32 > 0.0f) span.style.font_size = value_f32;
      }
      spans.push_back(std::move(span));
    }
  }
  // Callers can rely on a first span being there: an empty array, or a value that is not an array,
  // yields a single default span.
  if (spans.empty()) spans.push_back(TextSpan{});
  return spans;
}

}  // namespace quillmere::core::text
