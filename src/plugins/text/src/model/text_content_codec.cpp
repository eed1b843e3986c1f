/*
 * Translates a text box between its JSON record and the in-memory content. Reading is lenient: a
 * missing or unusable field falls back to a default, and the result also carries the position,
 * stacking value and box size that belong in other components. Writing leaves out most settings
 * that sit at their defaults, counting on the reader to fill them in again. The automatic height
 * ties the two halves of a read together, since it is worked out from fields the same read has
 * just filled.
 */
#include "quillmere/plugins/text/model/text_content_codec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/text/components.hpp"

namespace quillmere::plugins::text {

namespace ct = core::text;

using nlohmann::json;

namespace {

// Font sizes must also be positive: a zero or negative size has no meaning and breaks the fitting.
float font_size_or(const json& record, const char* key, float fallback) {
  const auto size = core::json_fields::optional_finite_f32(record, key);
  return size && *size > 0.0f ? *size : fallback;
}

// The richest form present wins: `blocks`, then `spans` as a single paragraph, then plain `text`.
// An empty `blocks` array still counts as present, so `text` is not consulted, and `spans` that
// yield nothing give a box with no blocks.
ct::Blocks blocks_of_record(const json& record) {
  if (const json* blocks = core::json_fields::array_member(record, "blocks")) return ct::blocks_from_json(*blocks);
  if (const json* spans = core::json_fields::array_member(record, "spans")) {
    ct::Blocks blocks;
    auto read = ct::spans_from_json(*spans);
    if (!read.empty()) ct::push_paragraph_block(blocks, std::move(read));
    return blocks;
  }
  return ct::blocks_from_plain_text(core::json_fields::string_view_or(record, "text"));
}

// Drops the fraction towards zero and clamps to the 32-bit range: 2.9 gives 2, -2.9 gives -2, and
// 1e12 gives 2147483647. NaN reads as 0. The limits are answered before the cast because casting
// an out-of-range double to an integer is undefined.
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

json color_array(const ct::Color& color) {
  return json::array(
      {ct::f32_to_json(color.r), ct::f32_to_json(color.g), ct::f32_to_json(color.b), ct::f32_to_json(color.a)});
}

}  // namespace

// The short key `z` is tried only when `zIndex` is not found; a `zIndex` that is found but is not
// a number gives the default without looking at `z`.
std::int32_t text_z_index_from_json(const json& record) {
  const json* value = core::json_fields::member(record, "zIndex");
  if (!value) value = core::json_fields::member(record, "z");
  if (!value || !value->is_number()) return default_text_z_index;
  return saturate_to_i32(value->get<double>());
}

// Counts line breaks in the text, not wrapped lines, so an empty text is still one line high. With
// padding 4, line height 1.5, font size 20 and the text "a\nb", the height is 2*4 + 1.5*20*2 = 68.
float text_box_auto_height(const ct::TextBoxContent& content) {
  const auto text = ct::blocks_to_plain_text(content.blocks);
  const auto lines = static_cast<float>(std::count(text.begin(), text.end(), '\n') + 1);
  return 2.0f * content.padding + content.line_height * content.font_size * lines;
}

TextContentRecord text_content_from_json(const json& record) {
  const float width = core::json_fields::finite_f32_or(record, "width", default_text_box_width);
  const json* font_id = core::json_fields::member(record, "fontId");
  ct::TextBoxContent content = ct::TextBoxContent(width).with_font_id(
      font_id && font_id->is_string() ? font_id->get<std::string>() : std::string(ct::default_font_id));

  content.font_size = font_size_or(record, "fontSize", ct::default_font_size);
  // Starts equal to the nominal size, so the two agree until something sets the effective size
  // apart.
  content.effective_font_size = content.font_size;
  if (const json* color = core::json_fields::member(record, "color")) content.color = ct::span_color_from_json(*color);
  content.padding = core::json_fields::finite_f32_or(record, "padding", ct::default_padding);
  if (core::json_fields::string_view_or(record, "resizeMode") == "fixedFont") {
    content.resize_mode = ct::ResizeMode::FixedFont;
  }

  const auto alignment = core::json_fields::string_view_or(record, "alignment");
  content.alignment = alignment == "center"  ? ct::TextAlign::Center
                      : alignment == "right" ? ct::TextAlign::Right
                                             : ct::TextAlign::Left;
  const auto vertical = core::json_fields::string_view_or(record, "verticalAlign");
  content.vertical_align = vertical == "center"   ? ct::VerticalAlign::Center
                           : vertical == "bottom" ? ct::VerticalAlign::Bottom
                                                  : ct::VerticalAlign::Top;

  content.blocks = blocks_of_record(record);
  content.text_rotation = core::json_fields::finite_f32_or(record, "textRotation", 0.0f);
  content.height = core::json_fields::optional_finite_f32(record, "height");
  // The size bounds are read only for a box that fits its text; for others the record's
  // `minFontSize` and `maxFontSize` are ignored.
  if (core::json_fields::is_true(record, "autoFit")) {
    content.auto_fit = ct::AutoFit::ShrinkToFit;
    content.max_font_size = font_size_or(record, "maxFontSize", ct::default_max_font_size);
    // A minimum above the maximum would leave the fitting's clamp without a valid range.
    content.min_font_size =
        std::min(font_size_or(record, "minFontSize", ct::default_min_font_size), content.max_font_size);
  }
  content.line_height = core::json_fields::finite_f32_or(record, "lineHeight", ct::default_line_height);
  content.centered = core::json_fields::is_true(record, "centered");
  if (const json* fill = core::json_fields::member(record, "fillColor"); fill && !fill->is_null()) {
    content.fill_color = ct::span_color_from_json(*fill);
  }
  content.layout_dirty = true;

  TextContentRecord result;
  result.x = core::json_fields::finite_f32_or(record, "x", 0.0f);
  result.y = core::json_fields::finite_f32_or(record, "y", 0.0f);
  result.z_index = text_z_index_from_json(record);
  result.box_width = width;
  // The automatic height reads the blocks, font size, padding and line height, so all four must be
  // filled in before this point. A finite height given in the record is taken as it stands.
  result.box_height = content.height ? *content.height : text_box_auto_height(content);
  if (!std::isfinite(result.box_height)) {
    // Each size was finite on its own but their product is not (a font size near the f32 limit): the box
    // takes the default sizes rather than an infinite height.
    content.font_size = content.effective_font_size = ct::default_font_size;
    content.line_height = ct::default_line_height;
    content.padding = ct::default_padding;
    result.box_height = text_box_auto_height(content);
  }
  result.content = std::move(content);
  return result;
}

// Lets a centred box keep its geometry when a new record replaces its content, while text, font
// and colours come from the record. The reader sets neither `overflow_clip` nor `origin`, so
// without this copy they would be lost. The existing box decides: a record that is centred on its
// own changes nothing here.
void keep_centred_box_settings(ct::TextBoxContent& fresh, const ct::TextBoxContent& existing) {
  if (!existing.centered) return;
  fresh.centered = true;
  fresh.width = existing.width;
  fresh.height = existing.height;
  fresh.resize_mode = existing.resize_mode;
  fresh.overflow_clip = existing.overflow_clip;
  fresh.origin = existing.origin;
}

// Text goes out as `blocks` only, never as the `spans` or `text` forms that the reader also
// accepts.
json text_content_to_json(const ct::TextBoxContent& content, float x, float y, std::optional<std::int32_t> z_index) {
  json record = json::object();
  record["type"] = std::string(text_box_key);
  record["x"] = ct::f32_to_json(x);
  record["y"] = ct::f32_to_json(y);
  record["width"] = ct::f32_to_json(content.width);
  record["fontSize"] = ct::f32_to_json(content.font_size);
  record["fontId"] = content.font_id;
  record["color"] = ct::color_to_hex(content.color);
  record["padding"] = ct::f32_to_json(content.padding);
  if (content.height) record["height"] = ct::f32_to_json(*content.height);
  // The fill is written as four numbers while the text colour is a hex string; the reader passes
  // both to the same colour parser.
  if (content.fill_color) record["fillColor"] = color_array(*content.fill_color);
  if (content.alignment == ct::TextAlign::Center) record["alignment"] = "center";
  if (content.alignment == ct::TextAlign::Right) record["alignment"] = "right";
  if (content.vertical_align == ct::VerticalAlign::Center) record["verticalAlign"] = "center";
  if (content.vertical_align == ct::VerticalAlign::Bottom) record["verticalAlign"] = "bottom";
  // Differences up to 0.001 count as no difference, here and for the sizes below, so a rotation of
  // 0.0005 is not written and reads back as 0.
  if (std::abs(content.text_rotation) > 0.001f) record["textRotation"] = ct::f32_to_json(content.text_rotation);
  if (content.auto_fit == ct::AutoFit::ShrinkToFit) {
    record["autoFit"] = true;
    if (std::abs(content.min_font_size - ct::default_min_font_size) > 0.001f) {
      record["minFontSize"] = ct::f32_to_json(content.min_font_size);
    }
    if (std::abs(content.max_font_size - ct::default_max_font_size) > 0.001f) {
      record["maxFontSize"] = ct::f32_to_json(content.max_font_size);
    }
  }
  if (std::abs(content.line_height - ct::default_line_height) > 0.001f)
    record["lineHeight"] = ct::f32_to_json(content.line_height);
  if (content.resize_mode == ct::ResizeMode::FixedFont) record["resizeMode"] = "fixedFont";
  if (content.centered) record["centered"] = true;
  if (auto blocks = blocks_to_json(content.blocks); !blocks.empty()) record["blocks"] = std::move(blocks);
  if (z_index && *z_index != 0) record["zIndex"] = *z_index;
  return record;
}

}  // namespace quillmere::plugins::text
