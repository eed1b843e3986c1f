/*
 * Builds the JSON that describes one frame from its components, reading the world without changing
 * it. frame_properties gathers the Frame, its box and its title's text box first and gives up
 * before writing anything if one is missing. The shape and panel objects share one paint writer,
 * so their colours and opacities agree. The title's editing state then decides whether a text
 * object is added or the panel merely points to the title entity.
 */
#include "panel/frame_properties.hpp"

#include <nlohmann/json.hpp>

#include "model/frame_values.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::frame {
namespace {

using nlohmann::json;

json hex_or_none(const utils::Color& color, bool draws) {
  return draws ? json(format_hex_color(color)) : json("none");
}

// The paint keys shared by the "frame" and "shape" objects.
void write_frame_paint(json& out, const Frame& frame) {
  out["fillColor"] = hex_or_none(frame.fill_color, frame.fill_color.a > 0.0f);
  out["fillOpacity"] = alpha_percent(frame.fill_color.a);
  // A border needs both alpha and width to draw: alpha 1 with width 0 gives "none". The opacity
  // below is still written from the alpha, so it stays readable beside a "none".
  out["strokeColor"] = hex_or_none(frame.stroke_color, frame.stroke_color.a > 0.0f && frame.stroke_width > 0.0f);
  out["strokeOpacity"] = alpha_percent(frame.stroke_color.a);
  out["strokeWidth"] = core::f32_to_json(frame.stroke_width);
  out["strokeStyle"] = std::string(stroke_style_name(frame.stroke_style));
}

json world_point_json(float x, float y) {
  json point = json::object();
  point["x"] = core::f32_to_json(x);
  point["y"] = core::f32_to_json(y);
  return point;
}

// The title box under its world transform (through its Parent, the frame), as the title editor is placed.
std::optional<json> title_world_bounds(const core::WorldContext& world, core::Entity title) {
  const auto transform = core::resolve_world_transform(world, title);
  const auto bounds = world.get<core::BoundingBox>(title);
  if (!transform || !bounds) return std::nullopt;
  // The rectangle is axis-aligned, so for a rotated title it encloses the turned box instead of
  // following its edges.
  const core::Rect rect = core::transformed_aabb(*bounds, *transform);
  json out = json::object();
  out["min"] = world_point_json(rect.min_x, rect.min_y);
  out["max"] = world_point_json(rect.max_x, rect.max_y);
  return out;
}

json title_box_properties(const core::WorldContext& world, const core::text::TextBoxContent& content) {
  if (const auto* shared = world.resource<text::SharedFontLoader>()) {
    // The borrow must outlive the call below, which is handed a plain pointer into it. Without a
    // shared loader the properties are built with a null font pointer.
    const auto fonts = shared->borrow();
    return text::text_box_properties_json(content, &*fonts);
  }
  return text::text_box_properties_json(content, nullptr);
}

json frame_text_object(const core::WorldContext& world, core::Entity title,
                       const core::text::TextBoxContent& content) {
  json text = title_box_properties(world, content);
  // Adding string keys to a JSON value such as an array or a string would throw, so anything but
  // an object is passed on as it came.
  if (!text.is_object()) return text;
  text["textEntityId"] = world.wire_id(title);
  text["fixedScreenSize"] = true;
  // A title without a resolvable transform or a box leaves this key out; the rest of the text
  // object is still returned.
  if (auto bounds = title_world_bounds(world, title)) text["textWorldBounds"] = std::move(*bounds);
  return text;
}

}  // namespace

json frame_panel_object(const Frame& frame, float width, float height) {
  json out = json::object();
  out["title"] = frame.title;
  out["notes"] = frame.notes;
  out["width"] = core::f32_to_json(width);
  out["height"] = core::f32_to_json(height);
  write_frame_paint(out, frame);
  return out;
}

json frame_shape_object(const Frame& frame) {
  json out = json::object();
  write_frame_paint(out, frame);
  // Stays "solid" even when the fill colour is "none"; the colour alone tells that nothing is
  // painted.
  out["fillType"] = "solid";
  out["isFrame"] = true;
  out["titleColor"] = format_hex_color(frame.title_color);
  out["titleFillColor"] = hex_or_none(frame.title_fill_color, frame.title_fill_color.a > 0.0f);
  out["titleFillOpacity"] = alpha_percent(frame.title_fill_color.a);
  return out;
}

std::optional<json> frame_properties(const core::WorldContext& world, core::Entity entity) {
  const auto frame = world.get<Frame>(entity);
  if (!frame) return std::nullopt;
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!bounds) return std::nullopt;
  if (!frame->title_entity) return std::nullopt;
  const core::Entity title = *frame->title_entity;
  const auto content = world.get<core::text::TextBoxContent>(title);
  if (!content) return std::nullopt;

  json result = json::object();
  // Size is the extent of the local box, so x from -50 to 150 gives a width of 200. The panel is
  // kept aside until the end because the idle branch still adds a key to it.
  json panel = frame_panel_object(*frame, bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y);
  result["shape"] = frame_shape_object(*frame);
  if (content->is_editing) {
    result["frameText"] = frame_text_object(world, title, *content);
  } else {
    // The idle title is named by its raw entity bits, while the editing object names it through
    // wire_id; the two are separate forms of identifier.
    panel["titleTextEntityId"] = title.to_bits();
  }
  result["frame"] = std::move(panel);
  return result;
}

}  // namespace quillmere::plugins::frame
