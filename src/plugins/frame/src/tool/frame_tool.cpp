/*
 * Turns pointer, key and settings input into requests for new frame elements, handed back in the
 * tool response. With no preset armed, a press, moves and a release build a rectangle from two
 * stored corners; with one armed, moves show its outline and a press places it at once. Both paths
 * end in the same helper, which packs the component JSON and names the tool to switch to. The drag
 * flag and the armed preset decide how each event is read, so every path that finishes or cancels
 * has to reset them.
 */
#include "tool/frame_tool.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::frame {

namespace {

using nlohmann::json;

constexpr std::string_view tool_after_creation = "select";

core::Rect centred_rect(core::Vec2 center, core::Vec2 size) {
  return core::Rect{center.x - size.x / 2.0f, center.y - size.y / 2.0f, center.x + size.x / 2.0f,
                    center.y + size.y / 2.0f};
}

void show_outline(core::ToolCallContext& context, const core::Rect& rect) {
  context.interaction.clear_preview_items();
  context.interaction.push_preview_item(core::preview::RotatedOutline{0.0f, rect.min_x, rect.min_y, rect.max_x, rect.max_y});
}

// A preset placement asks for its new element to be selected, a dragged frame does not.
core::ToolResponse creation(json component, bool select) {
  core::ToolResponse response = core::ToolResponse::handled();
  core::SpawnRequest spawn;
  spawn.components.push_back(std::move(component));
  spawn.select = select;
  response.spawn_requests.push_back(std::move(spawn));
  response.activate_tool = std::string(tool_after_creation);
  return response;
}

const char* orientation_name(bool landscape) { return landscape ? "landscape" : "portrait"; }

}  // namespace

// Custom is also what an unknown name reads as, so both end up as no preset.
std::optional<FrameSizePreset> frame_tool_preset(std::string_view name) {
  const FrameSizePreset preset = preset_from_json_name(name);
  if (preset == FrameSizePreset::Custom) return std::nullopt;
  return preset;
}

std::string_view FrameTool::id() const { return scene::tools::frame.id; }

std::string_view FrameTool::icon() const { return scene::tools::frame.icon; }

std::optional<std::string_view> FrameTool::shortcut() const { return scene::tools::frame.shortcut; }

// A key that is absent or of the wrong type leaves its field as it was, while a size text that
// names no preset disarms the current one.
void FrameTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const json* size = core::json_member(settings, "size"); size != nullptr && size->is_string()) {
    preset_ = frame_tool_preset(size->get_ref<const std::string&>());
    if (preset_) landscape_ = preset_default_landscape(*preset_);
  }
  if (const json* spawn = core::json_member(settings, "spawn"); spawn != nullptr && spawn->is_boolean()) {
    spawn_pending_ = spawn->get<bool>();
  }
  if (const json* focus = core::json_member(settings, "focus"); focus != nullptr && focus->is_boolean()) {
    focus_ = focus->get<bool>();
  }
  if (const json* orientation = core::json_member(settings, "orientation");
      orientation != nullptr && orientation->is_string()) {
    const std::string& name = orientation->get_ref<const std::string&>();
    if (name == "landscape") landscape_ = true;
    if (name == "portrait") landscape_ = false;
  }
}

// Positions come from the call context rather than from the event, and only button 0 presses and
// releases count.
core::ToolResponse FrameTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* down = std::get_if<core::tool_event::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    return on_press(context, context.input.world_position);
  }
  if (std::holds_alternative<core::tool_event::PointerMove>(event)) return on_move(context, context.input.world_position);
  if (const auto* up = std::get_if<core::tool_event::PointerUp>(&event)) {
    // A preset is placed on the press without starting a drag, so the release that follows it ends
    // here.
    if (up->button != 0 || !dragging_) return core::ToolResponse::ignored();
    // The release point becomes the final corner, even when no move reported it first.
    drag_current_ = context.input.world_position;
    return on_release(context);
  }
  if (const auto* key = std::get_if<core::tool_event::KeyDown>(&event)) {
    if (key->key != "Escape" && key->code != "Escape") return core::ToolResponse::ignored();
    return on_escape(context);
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse FrameTool::on_press(core::ToolCallContext& context, core::Vec2 point) {
  if (preset_) return place_preset_at(context, point);
  // A second press without a release in between starts the drag again from here.
  dragging_ = true;
  drag_start_ = point;
  drag_current_ = point;
  show_drag_preview(context);
  return core::ToolResponse::handled();
}

core::ToolResponse FrameTool::on_move(core::ToolCallContext& context, core::Vec2 point) {
  // A preset armed in the middle of a drag does not interrupt it: the drag keeps its own preview
  // until it ends.
  if (preset_ && !dragging_) {
    show_outline(context, centred_rect(point, preset_frame_size(*preset_, landscape_)));
    return core::ToolResponse::handled();
  }
  if (!dragging_) return core::ToolResponse::ignored();
  drag_current_ = point;
  show_drag_preview(context);
  return core::ToolResponse::handled();
}

core::ToolResponse FrameTool::on_release(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.clear_preview_items();
  const core::Rect rect = drag_rect();
  // Written as a negated "greater than" so that a NaN extent is rejected too. A width of exactly
  // 10 creates nothing, and since the title is taken further down, a rejected drag uses up no
  // number.
  if (!(rect.width() > min_drag_size && rect.height() > min_drag_size)) return core::ToolResponse::handled();
  const core::Vec2 center = core::rect_center(rect);
  // x and y are the frame's centre, not its corner.
  json component{{"type", std::string(Frame::registry_key)},
                 {"x", core::f32_to_json(center.x)},
                 {"y", core::f32_to_json(center.y)},
                 {"width", core::f32_to_json(rect.width())},
                 {"height", core::f32_to_json(rect.height())},
                 {"title", next_title()}};
  return creation(std::move(component), false);
}

core::ToolResponse FrameTool::on_escape(core::ToolCallContext& context) {
  // The drag is tested before the preset, so with both present the first Escape cancels the drag
  // and a second one disarms the preset.
  if (dragging_) {
    dragging_ = false;
    context.interaction.clear_preview_items();
    return core::ToolResponse::handled();
  }
  if (preset_) {
    preset_.reset();
    context.interaction.clear_preview_items();
    return core::ToolResponse::handled();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse FrameTool::update(core::ToolCallContext& context) {
  // The request stays pending until a preset is armed and no drag is running.
  if (!spawn_pending_ || !preset_ || dragging_) return core::ToolResponse::ignored();
  spawn_pending_ = false;
  return place_preset_at(context, context.input.view_center);
}

core::ToolResponse FrameTool::place_preset_at(core::ToolCallContext& context, core::Vec2 point) {
  if (!preset_) return core::ToolResponse::handled();
  const FrameSizePreset preset = *preset_;
  // Carries the preset's name and orientation instead of a width and height.
  json component{{"type", std::string(Frame::registry_key)},
                 {"x", core::f32_to_json(point.x)},
                 {"y", core::f32_to_json(point.y)},
                 {"title", next_title()},
                 {"sizePreset", std::string(preset_json_name(preset))},
                 {"orientation", orientation_name(landscape_)}};
  context.interaction.clear_preview_items();
  std::optional<core::Rect> zoom;
  // Has to be worked out before the resets below, which clear the focus flag it depends on.
  if (focus_) zoom = centred_rect(point, preset_frame_size(preset, landscape_));
  // A preset serves for one placement: after this the next press starts a free drag. The
  // orientation flag is left as it is.
  preset_.reset();
  dragging_ = false;
  spawn_pending_ = false;
  focus_ = false;
  core::ToolResponse response = creation(std::move(component), true);
  response.zoom_rect = zoom;
  return response;
}

// Only the drag is reset, so a preset, spawn or focus configured before activation still applies.
void FrameTool::activate(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void FrameTool::deactivate(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.clear_preview_items();
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

void FrameTool::show_drag_preview(core::ToolCallContext& context) const {
  context.interaction.clear_preview_items();
  if (dragging_) show_outline(context, drag_rect());
}

// Orders the corners so that a drag in any direction gives a proper rectangle: from (30, 40) to
// (10, 5) the result is 10, 5, 30, 40, which is 20 wide and 35 high.
core::Rect FrameTool::drag_rect() const {
  return core::Rect{std::min(drag_start_.x, drag_current_.x), std::min(drag_start_.y, drag_current_.y),
                    std::max(drag_start_.x, drag_current_.x), std::max(drag_start_.y, drag_current_.y)};
}

// The number is used first and then raised, so the first title is "Frame 1". The count belongs to
// this tool object and takes no account of titles already on the board.
std::string FrameTool::next_title() { return "Frame " + std::to_string(title_counter_++); }

}  // namespace quillmere::plugins::frame
