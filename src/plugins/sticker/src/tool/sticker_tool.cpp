/*
 * Turns a drag with the primary button into a request for one new sticky note or sticker stack. A
 * press starts the drag and shows an outline, moves with the button held redraws it, and the
 * release answers with a spawn request and hands over to the select tool. The outline and a
 * dragged note both come from sticker_placement_rect, so the note lands where the outline was.
 * Escape and deactivation end the drag without a spawn. The colour, author and mode set by
 * configure go into the element that the release requests.
 */
#include "quillmere/plugins/sticker/tool/sticker_tool.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/sticker_colors.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::sticker {
namespace {

namespace te = core::tool_event;
using nlohmann::json;

constexpr std::string_view select_tool_id = "select";

// 1 for zero and positive extents, so a press that has not moved grows down and to the right.
float extent_sign(float value) { return value < 0.0f ? -1.0f : 1.0f; }

// The larger of the two, or the first when either is not a number.
float larger_or_first(float first, float second) { return second > first ? second : first; }

core::ToolResponse handled_then_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(select_tool_id);
  return response;
}

}  // namespace

// The axis dragged further in proportion to the default size sets the scale for both, so the
// proportions are kept. With a default of 200 × 100, a press at (0, 0) and the pointer at (-100,
// 20), the ratios are 0.5 and 0.2; 0.5 wins, the far corner is (-100, 50) and the result spans
// (-100, 0) to (0, 50).
core::Rect sticker_placement_rect(core::Vec2 press, core::Vec2 current, core::Vec2 default_size) {
  const float dx = current.x - press.x;
  const float dy = current.y - press.y;
  // A default extent below 1 is divided by as 1, which rules out a division by zero.
  const float by_width = std::fabs(dx) / std::max(default_size.x, 1.0f);
  const float by_height = std::fabs(dy) / std::max(default_size.y, 1.0f);
  const float scale = larger_or_first(larger_or_first(by_width, by_height), 0.0f);
  const float far_x = press.x + extent_sign(dx) * default_size.x * scale;
  const float far_y = press.y + extent_sign(dy) * default_size.y * scale;
  // The far corner may lie left of or above the press, so the corners are put in order here.
  return core::Rect{std::min(press.x, far_x), std::min(press.y, far_y), std::max(press.x, far_x),
                    std::max(press.y, far_y)};
}

// Takes the text with or without one leading '#'; empty or unreadable text gives none, and the
// caller then keeps the colour it has.
std::optional<utils::Color> sticker_preview_color(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  // The note's reader would skip further '#'s; the tool takes exactly one.
  if (text.empty() || text.starts_with('#')) return std::nullopt;
  const auto value = hex_value_from_text(text);
  if (!value) return std::nullopt;
  const utils::Color read = rgba_from_hex_value(*value);
  // The alpha that was read is dropped: the outline is drawn opaque.
  return utils::Color{read.r, read.g, read.b, 1.0f};
}

// The id matters beyond this call: configure works out stack_mode afresh and tests the id, so this
// tool stays in stack mode when the settings name no mode.
StickerTool StickerTool::stack_tool() {
  StickerTool tool;
  tool.tool_id = std::string(stack_tool_id);
  tool.stack_mode = true;
  return tool;
}

// The position is the centre of the element, not its corner. The colour goes out as the configured
// text rather than the parsed preview colour, and the author fields are written even when empty.
json StickerTool::element_json(core::Vec2 center, core::Vec2 size) const {
  json element = json::object();
  element["type"] = stack_mode ? "sticker-stack" : "sticker";
  element["x"] = core::f32_to_json(center.x);
  element["y"] = core::f32_to_json(center.y);
  element["width"] = core::f32_to_json(size.x);
  element["height"] = core::f32_to_json(size.y);
  element["color"] = color;
  element["authorUserId"] = author_user_id;
  element["authorDisplayName"] = author_display_name;
  return element;
}

// The corners run round the rectangle in order and `closed` joins the last to the first. Right
// after a press both points are equal, so the outline has no extent yet.
void StickerTool::show_preview(core::InteractionState& interaction) const {
  const core::Rect rect = sticker_placement_rect(press_point, current_point, default_size());
  core::PolylinePreview preview;
  preview.points = {{rect.min_x, rect.min_y}, {rect.max_x, rect.min_y}, {rect.max_x, rect.max_y}, {rect.min_x, rect.max_y}};
  preview.color = preview_color;
  preview.width = preview_width;
  preview.closed = true;
  core::set_polyline_preview(interaction, std::move(preview));
}

core::ToolResponse StickerTool::place(core::Vec2 release_point, core::InteractionState& interaction) {
  // The drag ends before anything else, so moves that follow the release no longer redraw the
  // outline.
  pressing = false;
  core::clear_polyline_preview(interaction);
  interaction.set_cursor(core::CursorKind::Named::Crosshair);
  // Both axes must pass the threshold: a long but perfectly level drag still counts as a click.
  // The test uses the point of the last move, while the release point serves only as the centre
  // for a click.
  const bool dragged = std::fabs(current_point.x - press_point.x) > click_extent &&
                       std::fabs(current_point.y - press_point.y) > click_extent;
  // A click places the default size centred where the button came up.
  core::Vec2 center = release_point;
  core::Vec2 size = default_size();
  if (dragged) {
    const core::Rect placed = sticker_placement_rect(press_point, current_point, default_size());
    // The rectangle is turned into centre and size, the form element_json takes: (0, 0) to (100,
    // 50) becomes centre (50, 25) and size 100 × 50.
    center = {(placed.min_x + placed.max_x) / 2.0f, (placed.min_y + placed.max_y) / 2.0f};
    size = {placed.width(), placed.height()};
  }
  // Nothing is created here; the response carries the element as a request for the caller to act
  // on.
  core::ToolResponse response = handled_then_select();
  core::SpawnRequest spawn;
  spawn.components.push_back(element_json(center, size));
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

core::ToolResponse StickerTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  const core::Vec2 pointer = context.input.world_position;
  core::InteractionState& interaction = context.interaction;
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    pressing = true;
    // Setting both points drops whatever the previous drag left in current_point.
    press_point = current_point = pointer;
    interaction.set_cursor(core::CursorKind::Named::Crosshair);
    show_preview(interaction);
    return core::ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    // Bit 0 is the primary button. A move without it is ignored but does not end the drag.
    if (!pressing || (move->buttons & 1u) == 0) return core::ToolResponse::ignored();
    current_point = pointer;
    show_preview(interaction);
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (up->button != 0 || !pressing) return core::ToolResponse::ignored();
    return place(pointer, interaction);
  }
  // Escape leaves the tool even when no drag is running.
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (!te::is_escape(*key)) return core::ToolResponse::ignored();
    pressing = false;
    core::clear_polyline_preview(interaction);
    interaction.set_cursor(core::CursorKind::Named::Default);
    return handled_then_select();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse StickerTool::update(core::ToolCallContext&) { return core::ToolResponse::ignored(); }

void StickerTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

// Leaving in the middle of a drag would otherwise keep its outline on screen and `pressing` set
// for the next activation.
void StickerTool::deactivate(core::ToolCallContext& context) {
  pressing = false;
  core::clear_polyline_preview(context.interaction);
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

// A missing colour keeps the present one, whereas the mode and both author fields are assigned
// afresh on every call.
void StickerTool::configure(const json& settings) {
  if (const json* given = core::json_member(settings, "color"); given != nullptr && given->is_string()) {
    color = given->get<std::string>();
    // Text that cannot be read as a colour is still stored for the new note; only the outline
    // stays as it was.
    if (const auto preview = sticker_preview_color(color)) preview_color = *preview;
  }
  stack_mode = tool_id == stack_tool_id || core::json_fields::string_or(settings, "mode") == "stack";
  author_user_id = core::json_fields::string_or(settings, "authorUserId");
  author_display_name =
      std::string(utils::trim_unicode_white_space(core::json_fields::string_or(settings, "authorDisplayName")));
}

}  // namespace quillmere::plugins::sticker
