/*
 * Turns a pointer drag into a request for a new shape. A press stores the start point, moves
 * update the end point and redraw the preview, and the release clears the preview and builds the
 * spawn request. Preview and request both derive their box from the same two stored points, so
 * they agree on position and size. Escape and deactivation abandon the drag without spawning.
 * Settings given to configure supply the kind and style that later previews and requests use.
 */
#include "quillmere/plugins/shape/tool/shape_tool.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "model/shape_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"

namespace quillmere::plugins::shape {

namespace te = core::tool_event;
using nlohmann::json;

namespace {

constexpr std::string_view select_tool = "select";
constexpr std::size_t rgba_digit_count = 8;

// Board numbers are single-precision; written as the double of that float.
json f32(float value) { return json(static_cast<double>(value)); }

core::ToolResponse handled_switching_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(select_tool);
  return response;
}

// Maps one byte of the packed colour to 0..1; with shift 8, 0x112233 gives 0x22, which is 34/255.
float channel(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

// Clamps to 0..255 and drops the fraction instead of rounding: 0.5 gives 127.5 and so 127. NaN
// ends as 0.
unsigned channel_byte(float c) {
  const float scaled = std::min(255.0f, std::max(0.0f, c * 255.0f));
  return std::isnan(scaled) ? 0u : static_cast<unsigned>(scaled);
}

// Counts the characters left after the leading '#' signs and one '+', without checking that they
// are hex digits; the caller parses the text first. The count has to come from the text because
// the number loses leading zeros: 0x00112233 equals 0x112233.
std::size_t hex_digit_count(std::string_view text) {
  const std::size_t first = text.find_first_not_of('#');
  if (first == std::string_view::npos) return 0;
  text.remove_prefix(first);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text.size();
}

core::PolylinePreview preview_of(std::vector<core::Vec2> points, const utils::Color& color, float width, bool closed) {
  core::PolylinePreview preview;
  preview.points = std::move(points);
  preview.color = color;
  preview.width = width;
  preview.closed = closed;
  return preview;
}

// The record sits at the box's centre with unit scale, so the size is carried by the shape record
// alone.
json transform_record(const DragBox& box) {
  return json{{"type", "transform"},
              {"position", json::array({f32(box.center_x()), f32(box.center_y())})},
              {"rotation", 0.0},
              {"scale", json::array({1.0, 1.0})}};
}

}  // namespace

// "#11223380" has eight digits and is shifted down to 0x112233, while "#112233" is used as it is.
// Alpha is 1 in both cases, and text that fails to parse gives no colour.
std::optional<utils::Color> parse_tool_color(std::string_view text) {
  const auto value = parse_hex_u32(text);
  if (!value) return std::nullopt;
  // A picker's "#RRGGBBAA": the low byte is its alpha, which the tool does not take.
  const std::uint32_t rgb = hex_digit_count(text) == rgba_digit_count ? *value >> 8 : *value;
  return utils::Color{channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), 1.0f};
}

// Alpha is not written. Red 1, green 0.5 and blue 0 become "#FF7F00".
std::string format_tool_color(const utils::Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", channel_byte(color.r), channel_byte(color.g), channel_byte(color.b));
}

DragBox ShapeTool::current_box() const {
  return drag_box({drag_start[0], drag_start[1]}, {drag_current[0], drag_current[1]});
}

void ShapeTool::update_preview(core::InteractionState& state) const {
  const DragBox box = current_box();
  std::vector<core::Vec2> points = shape_tool_outline(kind, box, corner_radius);
  // Too few points for a line: return before touching the state, which leaves the preview already
  // there in place.
  if (points.size() < 2) return;
  core::set_polyline_preview(state, preview_of(std::move(points), stroke_color, stroke_width, true));
  // Only the db kind has extra arcs; for the others the list is emptied so that arcs from an
  // earlier db preview do not linger.
  if (kind != ShapeToolKind::db) {
    core::clear_polyline_preview_list(state);
    return;
  }
  core::PolylinePreviewList rings;
  for (std::vector<core::Vec2>& arc : db_preview_ring_arcs(box)) {
    // The arcs are open curves, unlike the outline, so they are not closed.
    rings.previews.push_back(preview_of(std::move(arc), stroke_color, stroke_width, false));
  }
  core::set_polyline_preview_list(state, std::move(rings));
}

void ShapeTool::clear_previews(core::InteractionState& state) {
  core::clear_polyline_preview(state);
  core::clear_polyline_preview_list(state);
}

// The request holds the transform record, then the shape record. An unset fill is written as an
// explicit null.
core::SpawnRequest ShapeTool::build_spawn_request() const {
  const DragBox box = current_box();
  json record{{"type", "shape"},
              {"shape", shape_tool_kind_record_name(kind)},
              {"fill", fill ? json(format_tool_color(*fill)) : json(nullptr)},
              {"strokeColor", format_tool_color(stroke_color)},
              {"strokeWidth", f32(stroke_width)}};
  if (kind == ShapeToolKind::circle) {
    // A circle takes half the shorter side and stays centred on the box: a drag of 100 by 60 gives
    // a radius of 30.
    record["radius"] = f32(std::min(box.width(), box.height()) / 2);
  } else {
    record["width"] = f32(box.width());
    record["height"] = f32(box.height());
    if (kind == ShapeToolKind::rounded_rect) record["cornerRadius"] = f32(corner_radius);
  }
  core::SpawnRequest spawn;
  spawn.components.push_back(transform_record(box));
  spawn.components.push_back(std::move(record));
  spawn.select = true;
  return spawn;
}

core::ToolResponse ShapeTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  const core::Vec2 point = context.input.world_position;
  core::InteractionState& state = context.interaction;

  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    dragging = true;
    // Both points start equal, so a click without movement has zero extent and spawns nothing on
    // release.
    drag_start = drag_current = {point.x, point.y};
    state.set_cursor(core::CursorKind::Named::Crosshair);
    update_preview(state);
    return core::ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    // A move counts only during a drag and while the lowest bit of the button mask is set;
    // otherwise the stored end point stays as it was.
    if (!dragging || (move->buttons & 1u) == 0) return core::ToolResponse::ignored();
    drag_current = {point.x, point.y};
    update_preview(state);
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (up->button != 0 || !dragging) return core::ToolResponse::ignored();
    // Only the flag is reset. The two points must survive, as the size check and
    // build_spawn_request below still read them; the end is that of the last accepted move.
    dragging = false;
    clear_previews(state);
    state.set_cursor(core::CursorKind::Named::Crosshair);
    // The switch to the select tool happens even when the drag is too small to spawn a shape.
    core::ToolResponse response = handled_switching_to_select();
    const float dx = std::fabs(drag_current[0] - drag_start[0]);
    const float dy = std::fabs(drag_current[1] - drag_start[1]);
    // Both sides must exceed the minimum, so a long but flat drag spawns nothing.
    if (dx > min_drag_extent && dy > min_drag_extent) response.spawn_requests.push_back(build_spawn_request());
    return response;
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    // A match on either field is enough, and no drag need be under way: Escape also leaves an idle
    // tool.
    if (key->code != "Escape" && key->key != "Escape") return core::ToolResponse::ignored();
    dragging = false;
    clear_previews(state);
    state.set_cursor(core::CursorKind::Named::Default);
    return handled_switching_to_select();
  }
  return core::ToolResponse::ignored();
}

void ShapeTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void ShapeTool::deactivate(core::ToolCallContext& context) {
  // Without this reset, a move after the tool is activated again could continue the old drag.
  dragging = false;
  clear_previews(context.interaction);
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

// Each setting is applied on its own; one that is absent, of the wrong type or unparsable keeps
// its current value. The preview is not redrawn here, so a change during a drag shows at the next
// accepted move.
void ShapeTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const auto it = settings.find("shapeType"); it != settings.end() && it->is_string()) {
    if (const auto named = shape_tool_kind_from_name(it->get_ref<const std::string&>())) kind = *named;
  }
  if (const auto it = settings.find("strokeWidth"); it != settings.end() && it->is_number()) {
    stroke_width = static_cast<float>(it->get<double>());
  }
  if (const auto it = settings.find("strokeColor"); it != settings.end() && it->is_string()) {
    if (const auto color = parse_tool_color(it->get_ref<const std::string&>())) stroke_color = *color;
  }
  if (const auto it = settings.find("fillColor"); it != settings.end()) {
    // Null removes the fill, whereas a missing key or an unreadable colour leaves it alone.
    if (it->is_null()) {
      fill.reset();
    } else if (it->is_string()) {
      if (const auto color = parse_tool_color(it->get_ref<const std::string&>())) fill = *color;
    }
  }
  if (const auto it = settings.find("cornerRadius"); it != settings.end() && it->is_number()) {
    corner_radius = static_cast<float>(it->get<double>());
  }
}

}  // namespace quillmere::plugins::shape
