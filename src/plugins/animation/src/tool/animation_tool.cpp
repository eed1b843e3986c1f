/*
 * Turns a press, drag and release of the primary button into one request for an animation element.
 * The press records the start point and raises the dragging flag, moves shift the end point, and
 * the release hands both points to place, which builds the spawn request and asks for the select
 * tool. The flag ties these steps together: while it is down, moves and releases are ignored and
 * update draws no preview. A file path must be configured before the press, or no drag starts.
 */
#include "tool/animation_tool.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::animation {

namespace {

using nlohmann::json;
namespace te = core::tool_event;

constexpr std::string_view tool_after_placing = "select";

// The smaller and larger of two coordinates; a NaN gives way to the other one.
std::pair<float, float> span_of(float a, float b) { return {std::fmin(a, b), std::fmax(a, b)}; }

core::ToolResponse switch_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placing);
  return response;
}

}  // namespace

std::string_view AnimationTool::id() const { return scene::tools::animation.id; }

std::string_view AnimationTool::icon() const { return scene::tools::animation.icon; }

void AnimationTool::configure(const json& settings) {
  const json* path = core::json_member(settings, "filePath");
  if (path != nullptr && path->is_string()) file_path_ = path->get<std::string>();
}

core::ToolResponse AnimationTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  const core::Vec2 point = context.input.world_position;
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != te::primary_button) return core::ToolResponse::ignored();
    if (!file_path_.empty()) {
      dragging_ = true;
      start_ = point;
      // Both points take the press position, so a preview drawn before the first move is an empty
      // rectangle, not one stretching to where the previous drag ended.
      end_ = point;
      context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
    }
    return core::ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    // A move without the primary button held leaves the end point as it was, and the drag stays
    // open.
    if (!dragging_ || (move->buttons & te::primary_button_bit) == 0) return core::ToolResponse::ignored();
    end_ = point;
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (up->button != te::primary_button || !dragging_) return core::ToolResponse::ignored();
    // A release with no move before it still places where the pointer is let go.
    end_ = point;
    return place(context);
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    // Escape leaves for the select tool whether or not a drag is under way, and requests no spawn.
    if (!te::is_escape(*key)) return core::ToolResponse::ignored();
    dragging_ = false;
    context.interaction.set_cursor(core::CursorKind::Named::Default);
    return switch_to_select();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse AnimationTool::place(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.set_cursor(core::CursorKind::Named::Default);
  float x = end_.x;
  float y = end_.y;
  float size = click_size;
  // The comparison is strict, so a travel of exactly 20 on both axes still counts as a click. A
  // drag from (0, 0) to (100, 40) gives centre (50, 20) and size 100, so the square spans -30 to
  // 70 vertically, beyond the dragged rectangle.
  if (std::abs(end_.x - start_.x) > drag_threshold || std::abs(end_.y - start_.y) > drag_threshold) {
    const auto [min_x, max_x] = span_of(start_.x, end_.x);
    const auto [min_y, max_y] = span_of(start_.y, end_.y);
    x = (min_x + max_x) * 0.5f;
    y = (min_y + max_y) * 0.5f;
    size = std::max(max_x - min_x, max_y - min_y);
  }
  core::SpawnRequest spawn;
  spawn.components.push_back(json{{"type", "animation"},
                                  {"x", core::f32_to_json(x)},
                                  {"y", core::f32_to_json(y)},
                                  {"size", core::f32_to_json(size)},
                                  {"filePath", file_path_}});
  spawn.select = true;
  core::ToolResponse response = switch_to_select();
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

core::ToolResponse AnimationTool::update(core::ToolCallContext& context) {
  // Clearing comes before the drag check, so the rectangle of a finished or cancelled drag
  // disappears at the next update.
  context.interaction.clear_preview_items();
  if (dragging_) {
    const auto [min_x, max_x] = span_of(start_.x, end_.x);
    const auto [min_y, max_y] = span_of(start_.y, end_.y);
    context.interaction.push_preview_item(core::preview::FaintRect{min_x, min_y, max_x, max_y});
  }
  return core::ToolResponse::ignored();
}

void AnimationTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void AnimationTool::deactivate(core::ToolCallContext& context) {
  // Without this, a release after the tool is activated again could place an element from the old
  // start point.
  dragging_ = false;
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

}  // namespace quillmere::plugins::animation
