/*
 * Turns pointer events into a request to spawn one icon. A primary press starts a drag, moves
 * refresh the preview kept in the interaction state, and the release builds the component JSON and
 * asks for the select tool. Escape and deactivation drop the drag and its preview without
 * spawning. The two drag corners and the dragging flag carry the state from event to event, so a
 * release without an accepted press is ignored.
 */
#include "tool/svg_tool.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/plugins/svg/components.hpp"

namespace quillmere::plugins::svg {

namespace {

using nlohmann::json;
namespace te = core::tool_event;

constexpr std::string_view tool_after_placing = "select";
constexpr float smallest_click_side = 1.0f;

// An absent number stays empty so that configure keeps the side it already has. A present one is
// raised to at least 1: 0.25 and -5 both give 1, while 64 stays 64.
std::optional<float> side_setting(const json& settings, std::string_view key) {
  const auto side = core::json_fields::optional_number(settings, key);
  if (!side) return std::nullopt;
  return static_cast<float>(std::max(*side, static_cast<double>(smallest_click_side)));
}

}  // namespace

std::string_view SvgTool::id() const { return scene::tools::svg.id; }

std::string_view SvgTool::icon() const { return scene::tools::svg.icon; }

void SvgTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  // The second key is read only when "iconName" is not text. An empty "iconName" still wins, and
  // leaves the tool placing nothing.
  if (const std::string* name = core::json_fields::string_member(settings, "iconName")) {
    icon_name_ = *name;
  } else if (const std::string* icon = core::json_fields::string_member(settings, "icon")) {
    icon_name_ = *icon;
  }
  if (const std::string* atlas = core::json_fields::string_member(settings, "atlas")) atlas_ = *atlas;
  if (const auto width = side_setting(settings, "width")) click_width_ = *width;
  if (const auto height = side_setting(settings, "height")) click_height_ = *height;
  // Applied last, so it overrides both sides: a width of 30 together with a size of 64 gives 64 by
  // 64.
  if (const auto size = side_setting(settings, "size")) click_width_ = click_height_ = *size;
}

core::ToolResponse SvgTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  const core::Vec2 point = context.input.world_position;
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != te::primary_button) return core::ToolResponse::ignored();
    // Without a name dragging_ stays false, so the moves and the release that follow this press
    // are ignored.
    if (!icon_name_.empty()) {
      dragging_ = true;
      drag_start_ = point;
      drag_current_ = point;
      context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
    }
    return core::ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    // The flag alone is not enough: a move that reports the primary button as up must not stretch
    // the preview.
    if (!dragging_ || (move->buttons & te::primary_button_bit) == 0) return core::ToolResponse::ignored();
    // Only moves advance this corner, so on_release measures the drag up to the last accepted
    // move.
    drag_current_ = point;
    const float min_x = std::min(drag_start_.x, drag_current_.x);
    const float max_x = std::max(drag_start_.x, drag_current_.x);
    const float min_y = std::min(drag_start_.y, drag_current_.y);
    const float max_y = std::max(drag_start_.y, drag_current_.y);
    // Sorting the corners first makes the box independent of the drag's direction: from (100, 80)
    // to (40, 20) gives centre (70, 50) and size 60 by 60.
    context.interaction.set_tool_state(svg_preview_state, SvgPreview{icon_name_, atlas_, (min_x + max_x) / 2.0f,
                                                                     (min_y + max_y) / 2.0f, max_x - min_x,
                                                                     max_y - min_y});
    context.interaction.needs_redraw = true;
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (up->button != te::primary_button || !dragging_) return core::ToolResponse::ignored();
    return on_release(context);
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (!te::is_escape(*key)) return core::ToolResponse::ignored();
    return cancel(context);
  }
  return core::ToolResponse::ignored();
}

// Ends the drag before building the spawn, so that no preview outlives it. The spawn travels in
// the response; the world is not written here.
core::ToolResponse SvgTool::on_release(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.remove_tool_state(svg_preview_state);
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);

  core::Vec2 center = context.input.world_position;
  float width = click_width_;
  float height = click_height_;
  const float dx = std::abs(drag_current_.x - drag_start_.x);
  const float dy = std::abs(drag_current_.y - drag_start_.y);
  // Both comparisons are strict. From (10, 10) to (50, 40) the sides are 40 and 30, so the box is
  // used, centred on (30, 25). A drag of 50 by 20 fails on the second axis and gives a click-sized
  // icon centred on the release point.
  if (dx > drag_threshold && dy > drag_threshold) {
    center = {(drag_start_.x + drag_current_.x) / 2.0f, (drag_start_.y + drag_current_.y) / 2.0f};
    width = dx;
    height = dy;
  }
  core::SpawnRequest spawn;
  spawn.components.push_back(json{{"type", std::string(svg_icon_key)},
                                  {"icon", icon_name_},
                                  {"atlas", atlas_},
                                  {"width", core::f32_to_json(width)},
                                  {"height", core::f32_to_json(height)},
                                  {"x", core::f32_to_json(center.x)},
                                  {"y", core::f32_to_json(center.y)}});
  core::ToolResponse response = core::ToolResponse::handled();
  response.spawn_requests.push_back(std::move(spawn));
  response.activate_tool = std::string(tool_after_placing);
  return response;
}

// Also runs for Escape with no drag under way; clearing is then harmless and the select tool is
// still requested.
core::ToolResponse SvgTool::cancel(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.remove_tool_state(svg_preview_state);
  context.interaction.set_cursor(core::CursorKind::Named::Default);
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placing);
  return response;
}

core::ToolResponse SvgTool::update(core::ToolCallContext& context) {
  (void)context;
  return core::ToolResponse::ignored();
}

void SvgTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

// A tool switch can interrupt a drag, so the flag is cleared here too; otherwise a later move or
// release could resume it from the old start corner.
void SvgTool::deactivate(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.remove_tool_state(svg_preview_state);
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

}  // namespace quillmere::plugins::svg
