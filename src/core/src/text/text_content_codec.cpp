/*
 * Reads a JSON record into text box content with its position, stacking index and box size, and
 * writes such content back as a record. Reading is lenient: missing or unusable fields fall back
 * to defaults, so it has no error result. Writing leaves out many settings that match their
 * defaults, which the reader then fills in again. The reader sets the text, padding and line
 * height before it works out the box height, because a record without a height gets one computed
 * from them.
 */
#include "quillmere/core/text/text_content_codec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"

namespace quillmere::core::text {

using nlohmann::json;

namespace {

// Font sizes must also be positive: a zero or negative size has no meaning and breaks the fitting.
float font_size_or(const json& record, const char* key, float fallback) {
  const auto size = json_fields::optional_finite_f32(record, key);
  return size && *size > 0.0f ? *size : fallback;
}

// Takes the first form present, in the order "blocks", "spans", "text"; the forms are never mixed.
// A spans array that yields no spans gives no blocks at all, not an empty paragraph.
Blocks blocks_of_record(const json& record) {
  if (const json* blocks = json_fields::array_member(record, "blocks")) return blocks_from_json(*blocks);
  if (const json* spans = json_fields::array_member(record, "spans")) {
    Blocks blocks;
    auto read = spans_from_json(*spans);
    if (!read.empty()) push_paragraph_block(blocks, std::move(read));
    return blocks;
  }
  return blocks_from_plain_text(json_fields::string_view_or(record, "text"));
}

// Drops the fraction and clamps to the i32 range: 2.9 gives 2, -2.9 gives -2 and 3e9 gives
// 2147483647. The checks must come before the cast, as converting NaN or an out-of-range double to
// an integer is undefined behaviour.
std::int32_t saturate_to_i32(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(truncated);
}

json color_array(const Color& color) {
  return json::array({f32_to_json(color.r), f32_to_json(color.g), f32_to_json(color.b), f32_to_json(color.a)});
}

}  // namespace

// "z" is consulted only when no "zIndex" is found. A value that is found but is not a number gives
// the default, without trying the other key.
std::int32_t text_z_index_from_json(const json& record) {
  const json* value = json_fields::member(record, "zIndex");
  if (!value) value = json_fields::member(record, "z");
  if (!value || !value->is_number()) return default_text_z_index;
  return saturate_to_i32(value->get<double>());
}

// Counts the newlines of the plain text plus one and knows nothing of wrapping, so an empty text
// still has one line. With padding 8, line height 1.25, font size 16 and two newlines the result
// is 2 × 8 + 1.25 × 16 × 3 = 76.
float text_box_auto_height(const TextBoxContent& content) {
  const auto text = blocks_to_plain_text(content.blocks);
  const auto lines = static_cast<float>(std::count(text.begin(), text.end(), '\n') + 1);
  return 2.0f * content.padding + content.line_height * content.font_size * lines;
}

TextContentRecord text_content_from_json(const json& record) {
  const float width = json_fields::finite_f32_or(record, "width", default_text_box_width);
  const json* font_id = json_fields::member(record, "fontId");
  TextBoxContent content = TextBoxContent(width).with_font_id(
      font_id && font_id->is_string() ? font_id->get<std::string>() : std::string(default_font_id));

  content.font_size = font_size_or(record, "fontSize", default_font_size);
  // The effective size starts out equal to the requested one.
  content.effective_font_size = content.font_size;
  if (const json* color = json_fields::member(record, "color")) content.color = span_color_from_json(*color);
  content.padding = json_fields::finite_f32_or(record, "padding", default_padding);
  if (json_fields::string_view_or(record, "resizeMode") == "fixedFont") content.resize_mode = ResizeMode::FixedFont;

  const auto alignment = json_fields::string_view_or(record, "alignment");
  // An absent or unknown alignment reads as left, and below as top. The writer relies on this when
  // it omits those two values.
  content.alignment = alignment == "center"  ? TextAlign::Center
                      : alignment == "right" ? TextAlign::Right
                                             : TextAlign::Left;
  const auto vertical = json_fields::string_view_or(record, "verticalAlign");
  content.vertical_align = vertical == "center"   ? VerticalAlign::Center
                           : vertical == "bottom" ? VerticalAlign::Bottom
                                                  : VerticalAlign::Top;

  content.blocks = blocks_of_record(record);
  content.text_rotation = json_fields::finite_f32_or(record, "textRotation", 0.0f);
  content.height = json_fields::optional_finite_f32(record, "height");
  // The size limits are read only together with "autoFit"; without it the content keeps the limits
  // it was constructed with. The maximum has to be set first because the minimum is clamped
  // against it.
  if (json_fields::is_true(record, "autoFit")) {
    content.auto_fit = AutoFit::ShrinkToFit;
    content.max_font_size = font_size_or(record, "maxFontSize", default_max_font_size);
    // A minimum above the maximum would leave the fitting's clamp without a valid range.
    content.min_font_size = std::min(font_size_or(record, "minFontSize", default_min_font_size), content.max_font_size);
  }
  content.line_height = json_fields::finite_f32_or(record, "lineHeight", default_line_height);
  content.centered = json_fields::is_true(record, "centered");
  // An explicit null means no fill, the same as a missing key.
  if (const json* fill = json_fields::member(record, "fillColor"); fill && !fill->is_null()) {
    content.fill_color = span_color_from_json(*fill);
  }
  // Freshly read content has no layout yet, so it is marked as needing one.
  content.layout_dirty = true;

  TextContentRecord result;
  result.x = json_fields::finite_f32_or(record, "x", 0.0f);
  result.y = json_fields::finite_f32_or(record, "y", 0.0f);
  result.z_index = text_z_index_from_json(record);
  result.box_width = width;
  // A given height is already finite, so the fallback below can only apply to a computed one.
  result.box_height = content.height ? *content.height : text_box_auto_height(content);
  if (!std::isfinite(result.box_height)) {
    // Each size was finite on its own but their product is not (a font size near the f32 limit): the box
    // takes the default sizes rather than an infinite height.
    content.font_size = content.effective_font_size = default_font_size;
    // The content takes the defaults along with the box, so that the height computed next matches
    // the values stored in it.
    content.line_height = default_line_height;
    content.padding = default_padding;
    result.box_height = text_box_auto_height(content);
  }
  result.content = std::move(content);
  return result;
}

// Carries the box of an existing centred text over to newly read content, while the text, font and
// colours stay those of `fresh`. If the existing box is not centred, nothing changes, even when
// `fresh` itself is centred.
void keep_centred_box_settings(TextBoxContent& fresh, const TextBoxContent& existing) {
  if (!existing.centered) return;
  fresh.centered = true;
  fresh.width = existing.width;
  fresh.height = existing.height;
  fresh.resize_mode = existing.resize_mode;
  fresh.overflow_clip = existing.overflow_clip;
  fresh.origin = existing.origin;
}

// The caller supplies the position and stacking index, as the content does not hold them. Only the
// requested font size is written, not the effective one, which the reader sets again from
// "fontSize".
json text_content_to_json(const TextBoxContent& content, float x, float y, std::optional<std::int32_t> z_index) {
  json record = json::object();
  record["type"] = "text.content";
  record["x"] = f32_to_json(x);
  record["y"] = f32_to_json(y);
  record["width"] = f32_to_json(content.width);
  record["fontSize"] = f32_to_json(content.font_size);
  record["fontId"] = content.font_id;
  record["color"] = color_to_hex(content.color);
  record["padding"] = f32_to_json(content.padding);
  if (content.height) record["height"] = f32_to_json(*content.height);
  if (content.fill_color) record["fillColor"] = color_array(*content.fill_color);
  if (content.alignment == TextAlign::Center) record["alignment"] = "center";
  if (content.alignment == TextAlign::Right) record["alignment"] = "right";
  if (content.vertical_align == VerticalAlign::Center) record["verticalAlign"] = "center";
  if (content.vertical_align == VerticalAlign::Bottom) record["verticalAlign"] = "bottom";
  // Differences up to 0.001 count as the default and are not written, so a rotation of 0.0005
  // reads back as 0.
  if (std::abs(content.text_rotation) > 0.001f) record["textRotation"] = f32_to_json(content.text_rotation);
  // The limits are written only with "autoFit", since the reader ignores them without it.
  if (content.auto_fit == AutoFit::ShrinkToFit) {
    record["autoFit"] = true;
    if (std::abs(content.min_font_size - default_min_font_size) > 0.001f) {
      record["minFontSize"] = f32_to_json(content.min_font_size);
    }
    if (std::abs(content.max_font_size - default_max_font_size) > 0.001f) {
      record["maxFontSize"] = f32_to_json(content.max_font_size);
    }
  }
  if (std::abs(content.line_height - default_line_height) > 0.001f) record["lineHeight"] = f32_to_json(content.line_height);
  if (content.resize_mode == ResizeMode::FixedFont) record["resizeMode"] = "fixedFont";
  if (content.centered) record["centered"] = true;
  // Without blocks the key is left out, and the reader falls through to its other text forms.
  if (auto blocks = blocks_to_json(content.blocks); !blocks.empty()) record["blocks"] = std::move(blocks);
  // A stacking index of 0 is omitted just like a missing one.
  if (z_index && *z_index != 0) record["zIndex"] = *z_index;
  return record;
}

}  // namespace quillmere::core::text
