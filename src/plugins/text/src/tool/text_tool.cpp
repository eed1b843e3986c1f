/*
 * Turns pointer and key events into a spawn request for one text record. A press of button 0
 * stores the start point, moves shift the opposite corner and redraw the preview, and the release
 * builds the record. The dragging flag ties these together, so moves and releases without a press
 * are ignored. Release, Escape and deactivation share one clean-up, and the first two also switch
 * to the select tool.
 */
#include "tool/text_tool.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"

namespace quillmere::plugins::text {

namespace te = core::tool_event;
using nlohmann::json;

namespace {

constexpr std::string_view select_tool = "select";

// Board numbers are single-precision; written as the double of that float.
json f32(float value) { return json(static_cast<double>(value)); }

core::ToolResponse handled_switching_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(select_tool);
  return response;
}

}  // namespace

// Sorts the corners per axis, so the outline is the same whichever way the drag went: (50, 10) to
// (20, 40) gives x 20 to 50 and y 10 to 40.
void TextTool::show_preview(core::InteractionState& state) const {
  const float min_x = std::min(start[0], current[0]);
  const float max_x = std::max(start[0], current[0]);
  const float min_y = std::min(start[1], current[1]);
  const float max_y = std::max(start[1], current[1]);
  core::PolylinePreview preview;
  preview.points = {{min_x, min_y}, {max_x, min_y}, {max_x, max_y}, {min_x, max_y}};
  preview.color = utils::Color{preview_color[0], preview_color[1], preview_color[2], preview_color[3]};
  preview.width = preview_width;
  preview.closed = true;
  core::set_polyline_preview(state, std::move(preview));
}

// Leaves start and current untouched, because the release calls this first and then reads both to
// size the box.
void TextTool::stop(core::InteractionState& state) {
  dragging = false;
  core::clear_polyline_preview(state);
  state.set_cursor(core::CursorKind::Named::Default);
}

core::ToolResponse TextTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  const core::Vec2 point = context.input.world_position;
  core::InteractionState& state = context.interaction;

  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    dragging = true;
    start = current = {point.x, point.y};
    state.set_cursor(core::CursorKind::Named::Crosshair);
    show_preview(state);
    return core::ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    // Bit 0 of the mask must still be set; a move without it changes nothing, not even the
    // dragging flag.
    if (!dragging || (move->buttons & 1u) == 0) return core::ToolResponse::ignored();
    current = {point.x, point.y};
    show_preview(state);
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (up->button != 0 || !dragging) return core::ToolResponse::ignored();
    stop(state);
    json record{{"type", "text.content"}, {"text", ""}, {"fontSize", font_size}};
    // The extent runs to the last handled move, since the release does not update current.
    const float dx = std::fabs(current[0] - start[0]);
    const float dy = std::fabs(current[1] - start[1]);
    // The comparison is strict on both axes: a drag of 150 by 20 fails on y and is placed as a
    // click.
    if (dx > min_drag_extent && dy > min_drag_extent) {
      const float min_x = std::min(start[0], current[0]);
      const float min_y = std::min(start[1], current[1]);
      record["x"] = f32(min_x);
      record["y"] = f32(min_y);
      record["width"] = f32(std::max(start[0], current[0]) - min_x);
      record["height"] = f32(std::max(start[1], current[1]) - min_y);
    } else {
      // Anchors the box at the release point, not the press point, and writes no height.
      record["x"] = f32(point.x);
      record["y"] = f32(point.y);
      record["width"] = f32(click_width);
    }
    core::ToolResponse response = handled_switching_to_select();
    core::SpawnRequest spawn;
    spawn.components.push_back(std::move(record));
    // A new text box is only of use once it holds text: it opens with its caret so that the keys go into
    // it at once, and it goes again if editing ends with nothing typed.
    spawn.begin_editing = true;
    response.spawn_requests.push_back(std::move(spawn));
    return response;
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    // Either field may name the key, and no drag need be running.
    if (key->code != "Escape" && key->key != "Escape") return core::ToolResponse::ignored();
    stop(state);
    return handled_switching_to_select();
  }
  return core::ToolResponse::ignored();
}

void TextTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

// A drag cut short here spawns nothing.
void TextTool::deactivate(core::ToolCallContext& context) { stop(context.interaction); }

}  // namespace quillmere::plugins::text
