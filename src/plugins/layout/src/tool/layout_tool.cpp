/*
 * Turns pointer events into a live outline and, on release, a response that asks for one new
 * container. A press stores its world position in start_, later events move current_, and
 * dragging_ decides whether moves, releases and Escape count at all. While the drag runs,
 * update_preview redraws the outline from those two points. On release, on_release picks the size
 * and create_container packs the components, the selection and the next tool into the response.
 * Each way out of a drag clears both the flag and the preview.
 */
#include "tool/layout_tool.hpp"

#include <algorithm>
#include <cmath>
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

namespace quillmere::plugins::layout {

namespace {

using nlohmann::json;

constexpr std::string_view tool_after_container = "select";
// A very light grey-blue at alpha 64/255 over an opaque slate border: the container reads as a tray under
// its members.
constexpr std::string_view container_fill = "#F8FAFC40";
constexpr std::string_view container_stroke = "#94A3B8";
constexpr double container_stroke_width = 2.0;
constexpr double container_gap = 16.0;
constexpr double container_padding = 24.0;

// Builds the component records as JSON. The transform's position is the rectangle's centre, so
// callers pass a midpoint, not a corner.
std::vector<json> container_components(float cx, float cy, float w, float h) {
  return {json{{"type", "entity_type"}, {"entity_type", "layout"}},
          json{{"type", "disable-shape-text"}},
          json{{"type", "layout"},
               {"mode", "grid"},
               {"gridColumns", 0},
               {"gridRows", 0},
               {"gapX", container_gap},
               {"gapY", container_gap},
               {"padding",
                {{"top", container_padding},
                 {"right", container_padding},
                 {"bottom", container_padding},
                 {"left", container_padding}}}},
          json{{"type", "transform"},
               {"position", {core::f32_to_json(cx), core::f32_to_json(cy)}},
               {"rotation", 0.0},
               {"scale", {1.0, 1.0}}},
          json{{"type", "shape"},
               {"shape", "rect"},
               {"size", {core::f32_to_json(w), core::f32_to_json(h)}},
               {"fillColor", container_fill},
               {"strokeColor", container_stroke},
               {"strokeWidth", container_stroke_width}}};
}

}  // namespace

std::string_view LayoutTool::id() const { return scene::tools::layout.id; }

std::string_view LayoutTool::icon() const { return scene::tools::layout.icon; }

std::optional<std::string_view> LayoutTool::shortcut() const { return scene::tools::layout.shortcut; }

void LayoutTool::configure(const json&) {}

// Works from its arguments alone, without tool state. It applies no minimum size; that check
// belongs to on_release.
core::ToolResponse LayoutTool::create_container(float cx, float cy, float w, float h) {
  core::ToolResponse response = core::ToolResponse::handled();
  core::SpawnRequest spawn;
  spawn.components = container_components(cx, cy, w, h);
  spawn.select = true;
  response.spawn_requests.push_back(std::move(spawn));
  response.activate_tool = std::string(tool_after_container);
  return response;
}

core::ToolResponse LayoutTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* down = std::get_if<core::tool_event::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    // A second press without a release in between starts the drag again from here.
    dragging_ = true;
    start_ = context.input.world_position;
    // Starts the outline empty at the press point; otherwise it would first stretch to where the
    // previous drag ended.
    current_ = start_;
    update_preview(context);
    return core::ToolResponse::handled();
  }
  if (std::holds_alternative<core::tool_event::PointerMove>(event)) {
    if (!dragging_) return core::ToolResponse::ignored();
    current_ = context.input.world_position;
    update_preview(context);
    return core::ToolResponse::handled();
  }
  if (const auto* up = std::get_if<core::tool_event::PointerUp>(&event)) {
    // Another button's release leaves the drag running.
    if (up->button != 0 || !dragging_) return core::ToolResponse::ignored();
    // The release point counts even when no move reported it: the container ends where the button went up.
    current_ = context.input.world_position;
    return on_release(context);
  }
  if (const auto* key = std::get_if<core::tool_event::KeyDown>(&event)) {
    // Without a running drag Escape is reported as ignored, so the tool claims the key only when
    // it has something to cancel.
    if ((key->key != "Escape" && key->code != "Escape") || !dragging_) return core::ToolResponse::ignored();
    // With the flag down, the button release that follows creates nothing.
    dragging_ = false;
    context.interaction.clear_preview_items();
    return core::ToolResponse::handled();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse LayoutTool::on_release(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.clear_preview_items();
  // Absolute values, because the drag may run in any direction from the press point.
  const float w = std::abs(current_.x - start_.x);
  const float h = std::abs(current_.y - start_.y);
  // Both sides must exceed the minimum strictly. A press at (100, 50) released at (40, 90) gives
  // 60 by 40 centred at (70, 70); a 200 by 8 drag falls through to the default size.
  if (w > min_drawn_size && h > min_drawn_size) {
    return create_container((start_.x + current_.x) / 2.0f, (start_.y + current_.y) / 2.0f, w, h);
  }
  // The press point becomes the centre, so the default container reaches 240 units to either side
  // and 160 above and below.
  return create_container(start_.x, start_.y, default_size.x, default_size.y);
}

core::ToolResponse LayoutTool::update(core::ToolCallContext&) { return core::ToolResponse::ignored(); }

void LayoutTool::activate(core::ToolCallContext& context) {
  dragging_ = false;
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void LayoutTool::deactivate(core::ToolCallContext& context) {
  // Switching tools mid-drag abandons the drag without creating a container.
  dragging_ = false;
  context.interaction.clear_preview_items();
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

void LayoutTool::update_preview(core::ToolCallContext& context) const {
  // Clearing first keeps outlines from piling up, one per pointer move.
  context.interaction.clear_preview_items();
  if (!dragging_) return;
  const core::Rect rect = drag_rect();
  context.interaction.push_preview_item(core::preview::RotatedOutline{0.0f, rect.min_x, rect.min_y, rect.max_x, rect.max_y});
}

// Orders the corners whichever way the drag went: from (100, 50) to (40, 90) the result runs from
// (40, 50) to (100, 90).
core::Rect LayoutTool::drag_rect() const {
  return core::Rect{std::min(start_.x, current_.x), std::min(start_.y, current_.y), std::max(start_.x, current_.x),
                    std::max(start_.y, current_.y)};
}

}  // namespace quillmere::plugins::layout
