/*
 * Converts between the JSON of a frame and plain values in both directions. Reading fills a
 * FrameRecord in which an absent style key stays none, so that apply_frame_style can tell "not
 * given" from a value and leave the frame's own paint alone. Writing prefers the components that
 * paint the frame over the colours stored in it. None of these functions touches the world.
 */
#include "model/frame_codec.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "model/frame_values.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::frame {

namespace {

using nlohmann::json;

std::optional<utils::Color> frame_color_member(const json& component, std::string_view key) {
  return parse_frame_color(core::json_fields::optional_string_view(component, key));
}

FrameStyleValues read_style_values(const json& component) {
  FrameStyleValues style;
  style.fill_color = frame_color_member(component, "fillColor");
  // The colour above is none both for the keyword and for unreadable text; only the keyword may
  // make the fill transparent, hence the separate flag.
  style.fill_none = is_none_value(core::json_member(component, "fillColor"));
  style.fill_opacity = percent_alpha(core::json_member(component, "fillOpacity"));
  style.stroke_color = frame_color_member(component, "strokeColor");
  style.stroke_none = is_none_value(core::json_member(component, "strokeColor"));
  style.stroke_opacity = percent_alpha(core::json_member(component, "strokeOpacity"));
  if (const auto width = core::json_fields::optional_finite_f32(component, "strokeWidth")) {
    style.stroke_width = std::max(*width, 0.0f);
  }
  style.stroke_style = parse_frame_stroke_style(core::json_fields::optional_string_view(component, "strokeStyle"));
  style.title_color = frame_color_member(component, "titleColor");
  style.title_fill_color = frame_color_member(component, "titleFillColor");
  style.title_fill_none = is_none_value(core::json_member(component, "titleFillColor"));
  style.title_fill_opacity = percent_alpha(core::json_member(component, "titleFillOpacity"));
  return style;
}

// The shared rule of the fill and the title fill: a colour sets red, green and blue and, unless an opacity
// is given, its own alpha; "none" makes it transparent (an opacity then counts for nothing); an opacity
// alone changes only the alpha.
void apply_area_color(utils::Color& color, const std::optional<utils::Color>& given, bool none,
                      const std::optional<float>& opacity) {
  if (given) {
    // A given colour with alpha 1 and an opacity of 0.25 ends with alpha 0.25.
    color = utils::Color{given->r, given->g, given->b, opacity.value_or(given->a)};
  } else if (none) {
    // The other channels stay, so an opacity applied alone later brings the same colour back.
    color.a = 0.0f;
  } else if (opacity) {
    color.a = *opacity;
  }
}

// Unlike the areas, a stroke also has a width, and the branches treat it differently: "none"
// without a width sets it to 0, the others then leave it as it was.
void apply_stroke(Frame& frame, const FrameStyleValues& style) {
  if (style.stroke_color) {
    const utils::Color& given = *style.stroke_color;
    frame.stroke_color = utils::Color{given.r, given.g, given.b, style.stroke_opacity.value_or(given.a)};
    if (style.stroke_width) frame.stroke_width = *style.stroke_width;
  } else if (style.stroke_none) {
    frame.stroke_color.a = 0.0f;
    // A given width survives "none", though the line stays transparent; a stroke opacity is
    // ignored here.
    frame.stroke_width = style.stroke_width.value_or(0.0f);
  } else {
    if (style.stroke_opacity) frame.stroke_color.a = *style.stroke_opacity;
    if (style.stroke_width) frame.stroke_width = *style.stroke_width;
  }
}

// "none" for a colour that draws nothing, else its hexadecimal text.
json color_or_none(const utils::Color& color, bool draws) {
  return draws ? json(format_hex_color(color)) : json("none");
}

}  // namespace

FrameRecord read_frame_record(const json& component) {
  FrameRecord record;
  // A number that a float cannot hold counts as absent, so that no infinity reaches a position or a size.
  record.position = {core::json_fields::finite_f32_or(component, "x", 0.0f),
                     core::json_fields::finite_f32_or(component, "y", 0.0f)};
  // Each side falls back on its own: a JSON with only a width of 500 reads as 500 by 300.
  record.size = {core::json_fields::finite_f32_or(component, "width", 400.0f),
                 core::json_fields::finite_f32_or(component, "height", 300.0f)};
  // Presence is recorded apart from the value, because a side that fell back to its default looks
  // the same as one given as 400.
  record.has_width_key = core::json_member(component, "width") != nullptr;
  record.has_height_key = core::json_member(component, "height") != nullptr;
  if (const auto title = core::json_fields::optional_string_view(component, "title")) {
    record.title = std::string(*title);
  }
  if (const auto notes = core::json_fields::optional_string_view(component, "notes")) {
    record.notes = std::string(*notes);
  }
  record.style = read_style_values(component);
  if (const auto preset = core::json_fields::optional_string_view(component, "sizePreset")) {
    record.preset = preset_from_json_name(*preset);
  }
  if (const auto orientation = core::json_fields::optional_string_view(component, "orientation")) {
    // Any other text leaves the orientation open, so that the preset's default decides.
    if (*orientation == "landscape") record.landscape = true;
    if (*orientation == "portrait") record.landscape = false;
  }
  return record;
}

core::Vec2 frame_record_size(const FrameRecord& record, bool landscape) {
  // One missing side is enough to replace both: a preset frame with only a width of 500 takes
  // neither the 500 nor the default 300.
  if (record.preset != FrameSizePreset::Custom && (!record.has_width_key || !record.has_height_key)) {
    return preset_frame_size(record.preset, landscape);
  }
  return record.size;
}

void apply_frame_style(Frame& frame, const FrameStyleValues& style) {
  apply_area_color(frame.fill_color, style.fill_color, style.fill_none, style.fill_opacity);
  apply_stroke(frame, style);
  // A missing stroke style or title colour keeps the frame's value; the title colour has no
  // separate opacity.
  if (style.stroke_style) frame.stroke_style = *style.stroke_style;
  if (style.title_color) frame.title_color = *style.title_color;
  apply_area_color(frame.title_fill_color, style.title_fill_color, style.title_fill_none, style.title_fill_opacity);
}

json write_frame_json(const Frame& frame, const core::Transform& transform, const core::BoundingBox& bounds,
                      const FramePaint& paint) {
  // A gradient has no single colour to write, so the frame's stored fill colour stands in for it.
  const utils::Color fill =
      paint.fill && !paint.fill->is_gradient() ? paint.fill->start : frame.fill_color;
  // Colour, width and style come together from the border or together from the frame, never mixed.
  const utils::Color stroke = paint.border ? paint.border->color : frame.stroke_color;
  const float stroke_width = paint.border ? paint.border->thickness : frame.stroke_width;
  const std::uint32_t stroke_style = paint.border ? paint.border->pattern : frame.stroke_style;

  json out = json::object();
  out["type"] = std::string(Frame::registry_key);
  out["x"] = core::f32_to_json(transform.position.x);
  out["y"] = core::f32_to_json(transform.position.y);
  // Measured from the local bounds, so the transform's scale is not part of the written size.
  out["width"] = core::f32_to_json(bounds.max.x - bounds.min.x);
  out["height"] = core::f32_to_json(bounds.max.y - bounds.min.y);
  out["title"] = frame.title;
  out["notes"] = frame.notes;
  out["sizePreset"] = std::string(preset_json_name(frame.size_preset));
  out["orientation"] = frame.landscape ? "landscape" : "portrait";
  out["fillColor"] = color_or_none(fill, fill.a > 0.0f);
  out["fillOpacity"] = alpha_percent(fill.a);
  // A stroke of zero width draws nothing whatever its alpha, so it is written as "none" as well.
  out["strokeColor"] = color_or_none(stroke, stroke_width > 0.0f && stroke.a > 0.0f);
  out["strokeOpacity"] = alpha_percent(stroke.a);
  out["strokeWidth"] = core::f32_to_json(stroke_width);
  out["strokeStyle"] = std::string(stroke_style_name(stroke_style));
  out["titleColor"] = format_hex_color(frame.title_color);
  out["titleFillColor"] = color_or_none(frame.title_fill_color, frame.title_fill_color.a > 0.0f);
  out["titleFillOpacity"] = alpha_percent(frame.title_fill_color.a);
  return out;
}

}  // namespace quillmere::plugins::frame
