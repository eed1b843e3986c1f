/*
 * Turns a pointer drag into a stroke component. handle_event feeds spaced points into samples_,
 * and once there are two, each accepted point rebuilds the outline from all of them and publishes
 * it as a preview in the interaction state. The gesture ends either in commit, which returns a
 * spawn request for the final outline, or in stop, which discards the samples. Both reset
 * drawing_, samples_ and the preview, so no stroke leaks into the next.
 */
#include "quillmere/plugins/freedraw/tool/freedraw_tool.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/drawing_gesture.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "model/hex_color.hpp"

namespace quillmere::plugins::freedraw {

namespace te = core::tool_event;
using nlohmann::json;

namespace {

// Leaves the target alone when no number is found under the key; otherwise limits it to 0..1, so
// 1.7 is stored as 1.
void set_fraction(const json& settings, const char* key, float& target) {
  if (const auto value = core::json_fields::optional_number(settings, key)) {
    target = static_cast<float>(std::clamp(*value, 0.0, 1.0));
  }
}

// Accepts a hex string or an object of channels. An unreadable string or any other JSON type gives
// opaque black; in an object, a missing r, g or b falls back to 0 and a missing a to 1.
utils::Color configured_color(const json& value) {
  if (value.is_string()) {
    if (const auto number = utils::parse_hex_u32(value.get_ref<const std::string&>())) {
      return opaque_color_of(*number);
    }
    return {0.0f, 0.0f, 0.0f, 1.0f};
  }
  if (value.is_object()) {
    return {core::json_fields::f32_or(value, "r", 0.0f), core::json_fields::f32_or(value, "g", 0.0f),
            core::json_fields::f32_or(value, "b", 0.0f), core::json_fields::f32_or(value, "a", 1.0f)};
  }
  return {0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace

void configure_brush(FreedrawOptions& options, const json& settings) {
  if (!settings.is_object()) return;
  if (const auto size = core::json_fields::optional_number(settings, "size")) {
    options.size = static_cast<float>(std::max(*size, 1.0));
  }
  set_fraction(settings, "thinning", options.thinning);
  set_fraction(settings, "smoothing", options.smoothing);
  set_fraction(settings, "streamline", options.streamline);
  set_fraction(settings, "taperStart", options.taper_start);
  set_fraction(settings, "taperEnd", options.taper_end);
  // Unlike the numbers above, a color that is present but unreadable still replaces the current
  // one, with black.
  if (const auto found = settings.find("color"); found != settings.end()) options.color = configured_color(*found);
}

json brush_stroke_json(const std::vector<core::Vec2>& outline, const utils::Color& color) {
  json::array_t points;
  points.reserve(outline.size());
  for (const core::Vec2 point : outline) points.push_back(core::f32_pair_to_json(point));
  return json{{"type", freedraw_stroke_key},
              {"points", std::move(points)},
              {"color",
               {{"r", core::f32_to_json(color.r)},
                {"g", core::f32_to_json(color.g)},
                {"b", core::f32_to_json(color.b)},
                {"a", core::f32_to_json(color.a)}}}};
}

// Returns whether the point was stored, which lets a move that adds nothing skip rebuilding the
// outline. The first two points skip the distance test, so the first move after a press always
// gives the preview the two samples it needs.
bool FreedrawTool::accept_brush_sample(float x, float y, float pressure) {
  if (samples_.size() >= 2) {
    // World-space gap that stays at 2 screen units between zoom 0.4 and 4: zoom 1 gives 2 and zoom
    // 4 gives 0.5. Further out it is capped at 5, further in it is held at 0.5, and the 0.1 floor
    // keeps a zero zoom out of the division.
    const float spacing = std::min(5.0f, std::max(0.5f, 2.0f / std::max(zoom_, 0.1f)));
    const StrokeSample& last = samples_.back();
    if (std::hypot(x - last.x, y - last.y) < spacing) return false;
  }
  // A NaN pressure is kept as it came: the outline reads it as the default.
  samples_.push_back({x, y, std::isnan(pressure) ? pressure : std::clamp(pressure, 0.0f, 1.0f)});
  return true;
}

void FreedrawTool::update_brush_preview(core::InteractionState& interaction) const {
  if (samples_.size() < 2) {
    clear_brush_preview(interaction);
    return;
  }
  auto outline = stroke_outline(samples_, options_);
  // Without an outline the preview published earlier stays on show.
  if (!outline) return;
  interaction.set_tool_state(freedraw_preview_state, FreedrawPreview{std::move(*outline), options_.color});
  interaction.needs_redraw = true;
}

void FreedrawTool::clear_brush_preview(core::InteractionState& interaction) {
  interaction.remove_tool_state(freedraw_preview_state);
}

core::ToolResponse FreedrawTool::commit(core::InteractionState& interaction) {
  drawing_ = false;
  clear_brush_preview(interaction);
  interaction.set_cursor(core::CursorKind::Named::Default);
  // The outline has to be taken before samples_ is emptied. It is computed afresh from the same
  // samples and options as the preview.
  const auto outline = stroke_outline(samples_, options_);
  samples_.clear();
  core::ToolResponse response = core::ToolResponse::handled();
  // Two points or fewer enclose no area, so a plain click can end without spawning anything; the
  // event still counts as handled.
  if (!outline || outline->size() <= 2) return response;
  core::SpawnRequest spawn;
  spawn.components.push_back(brush_stroke_json(*outline, options_.color));
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

// Abandons the stroke without spawning; deactivate uses it too, so switching tools in mid-drag
// drops the unfinished stroke.
void FreedrawTool::stop(core::InteractionState& interaction) {
  drawing_ = false;
  samples_.clear();
  clear_brush_preview(interaction);
  interaction.set_cursor(core::CursorKind::Named::Default);
}

core::ToolResponse FreedrawTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  // Stored before the gesture runs, because accept_brush_sample derives its spacing from zoom_.
  zoom_ = context.input.zoom;
  core::InteractionState& interaction = context.interaction;
  const core::Vec2 at = context.input.world_position;

  return core::drawing_gesture(
      event, drawing_,
      [&](const te::PointerDown& down) {
        drawing_ = true;
        samples_.clear();
        accept_brush_sample(at.x, at.y, down.pressure);
        update_brush_preview(interaction);
        interaction.set_cursor(core::CursorKind::Named::Crosshair);
      },
      [&](const te::PointerMove& move) {
        if (accept_brush_sample(at.x, at.y, move.pressure)) update_brush_preview(interaction);
      },
      [&] { return commit(interaction); }, [&] { stop(interaction); });
}

core::ToolResponse FreedrawTool::update(core::ToolCallContext& context) {
  (void)context;
  return core::ToolResponse::ignored();
}

void FreedrawTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void FreedrawTool::deactivate(core::ToolCallContext& context) { stop(context.interaction); }

// New settings also reach a stroke in progress, since each outline is rebuilt from the raw samples
// with the current options_.
void FreedrawTool::configure(const json& settings) { configure_brush(options_, settings); }

}  // namespace quillmere::plugins::freedraw
