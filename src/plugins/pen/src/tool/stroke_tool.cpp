/*
 * Runs a drawing gesture from pointer press to a new stroke element. handle_event passes callbacks
 * to the gesture helper: a press starts an empty sample list, moves add to it, and the end either
 * commits or discards. Accepted samples trigger a preview, which is kept as tool state in the
 * interaction; commit turns the final points into a spawn command instead of changing the world's
 * elements itself. Preview and committed stroke both go through stroke_preview_of, so they take
 * colour, thickness and handles by the same rules.
 */
#include "quillmere/plugins/pen/tool/stroke_tool.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/drawing_gesture.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

namespace quillmere::plugins::pen {

namespace te = core::tool_event;
using nlohmann::json;

namespace {

constexpr double min_thickness = 1.0;

float clamped_opacity(float opacity) { return std::clamp(opacity, 0.0f, 1.0f); }

// Moves the wanted byte to the bottom and scales it to 0..1: 0x336699 with shift 16 gives 0x33,
// which is 51/255 or 0.2.
float channel_of(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

utils::Color configured_color(const json& value, const utils::Color& fallback) {
  if (value.is_string()) {
    // Red in bits 16–23, green 8–15, blue 0–7: of an eight-digit value the top byte falls away.
    if (const auto number = utils::parse_hex_u32(value.get_ref<const std::string&>())) {
      return utils::Color{channel_of(*number, 16), channel_of(*number, 8), channel_of(*number, 0), 1.0f};
    }
    return fallback;
  }
  // A missing colour channel reads as 0 and a missing alpha as 1. Values that are neither string
  // nor object, arrays included, end at the fallback.
  if (value.is_object()) {
    return utils::Color{core::json_fields::f32_or(value, "r", 0.0f), core::json_fields::f32_or(value, "g", 0.0f),
                        core::json_fields::f32_or(value, "b", 0.0f), core::json_fields::f32_or(value, "a", 1.0f)};
  }
  return fallback;
}

json committed_points_json(const std::vector<core::Vec2>& points) {
  json::array_t written;
  written.reserve(points.size());
  for (const core::Vec2 point : points) written.push_back(core::f32_pair_to_json(point));
  // Parentheses matter: braces around a json value can wrap it in a second array. Starting from
  // array_t also makes an empty list come out as [] and not null.
  return json(std::move(written));
}

json committed_offset_json(const std::optional<core::Vec2>& offset) {
  return offset ? core::f32_pair_to_json(*offset) : json(nullptr);
}

json committed_handles_json(const std::optional<std::vector<core::StrokeHandle>>& handles) {
  // Null stands for a stroke without handles, which stroke_handles returns for three points or
  // fewer.
  if (!handles) return nullptr;
  json::array_t written;
  written.reserve(handles->size());
  for (const core::StrokeHandle& handle : *handles) {
    written.push_back(json{{"in", committed_offset_json(handle.in)}, {"out", committed_offset_json(handle.out)}});
  }
  return json(std::move(written));
}

}  // namespace

// Keys that are absent, or a thickness or opacity that is not a number, leave the current setting
// alone. A colour that is present but unreadable does not: it sets the fallback. A thickness of
// 0.2 is raised to 1.
void configure_stroke_settings(StrokeToolSettings& settings, const json& json_settings,
                               const utils::Color& fallback_color) {
  if (!json_settings.is_object()) return;
  if (const auto found = json_settings.find("thickness"); found != json_settings.end() && found->is_number()) {
    settings.thickness = static_cast<float>(std::max(found->get<double>(), min_thickness));
  }
  if (const auto found = json_settings.find("opacity"); found != json_settings.end() && found->is_number()) {
    settings.opacity = static_cast<float>(std::clamp(found->get<double>(), 0.0, 1.0));
  }
  if (const auto found = json_settings.find("color"); found != json_settings.end()) {
    settings.color = configured_color(*found, fallback_color);
  }
}

StrokePreview stroke_preview_of(std::vector<core::Vec2> points, const StrokeToolSettings& settings) {
  StrokePreview preview;
  // The handles must be computed before the next line moves the points away.
  preview.handles = stroke_handles(points);
  preview.points = std::move(points);
  preview.r = settings.color.r;
  preview.g = settings.color.g;
  preview.b = settings.color.b;
  // Transparency comes from the opacity setting alone; the alpha of the configured colour is not
  // read.
  preview.a = clamped_opacity(settings.opacity);
  preview.thickness = settings.thickness;
  return preview;
}

json stroke_component_json(std::string_view registry_key, const StrokePreview& stroke) {
  return json{{"type", registry_key},
              {"points", committed_points_json(stroke.points)},
              {"handles", committed_handles_json(stroke.handles)},
              {"color", json::array({core::f32_to_json(stroke.r), core::f32_to_json(stroke.g),
                                     core::f32_to_json(stroke.b), core::f32_to_json(stroke.a)})},
              {"thickness", core::f32_to_json(stroke.thickness)}};
}

void StrokeTool::publish_preview(core::InteractionState& interaction, std::vector<core::Vec2> points) const {
  // Fewer than two points make no line, so an earlier preview is taken down instead of staying on
  // screen.
  if (points.size() < 2) {
    interaction.remove_tool_state(preview_state());
    return;
  }
  interaction.set_tool_state(preview_state(), stroke_preview_of(std::move(points), settings_));
  interaction.needs_redraw = true;
}

void StrokeTool::add_sample(core::Vec2 point, core::InteractionState& interaction) {
  // A refused sample changes nothing, so the preview is rebuilt only when the list has grown.
  if (accept_stroke_sample(samples_, point, zoom_)) update_preview(interaction);
}

// Ends the stroke and returns the command that creates it. The gesture counts as handled even when
// too few points remain, and in that case no identifier is reserved.
core::ToolResponse StrokeTool::commit(core::WorldContext& world, core::InteractionState& interaction) {
  drawing_ = false;
  interaction.remove_tool_state(preview_state());
  interaction.set_cursor(core::CursorKind::Named::Default);
  // Must come before the samples are cleared and end_stroke runs, since the final points are
  // computed from them.
  std::vector<core::Vec2> points = final_points();
  samples_.clear();
  end_stroke();

  core::ToolResponse response = core::ToolResponse::handled();
  if (points.size() < 2) return response;
  // The identifier is only reserved: the host creates the element under it and gives it a wire id of this
  // client's range when it applies the command.
  std::vector<nlohmann::json> components;
  components.push_back(stroke_component_json(registry_key(), stroke_preview_of(std::move(points), settings_)));
  response.commands.emplace_back(core::WorldCommand::Spawn{world.reserve_entity_id(), std::move(components)});
  return response;
}

// Performs the same clean-up as commit but drops the samples. It does not test whether a stroke is
// under way, and deactivate calls it too, so end_stroke must cope with running without a
// begin_stroke.
void StrokeTool::stop(core::InteractionState& interaction) {
  drawing_ = false;
  interaction.remove_tool_state(preview_state());
  interaction.set_cursor(core::CursorKind::Named::Default);
  samples_.clear();
  end_stroke();
}

core::ToolResponse StrokeTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  // Stored before the callbacks run, because sample spacing and the smoothing of pen strokes both
  // read it.
  zoom_ = context.input.zoom;
  core::InteractionState& interaction = context.interaction;

  return core::drawing_gesture(
      event, drawing_,
      [&](const te::PointerDown&) {
        drawing_ = true;
        // Emptying the list first means the press position is accepted whatever its distance from
        // the previous stroke.
        samples_.clear();
        begin_stroke();
        add_sample(context.input.world_position, interaction);
        interaction.set_cursor(core::CursorKind::Named::Crosshair);
      },
      [&](const te::PointerMove&) { add_sample(context.input.world_position, interaction); },
      [&] { return commit(context.world, interaction); }, [&] { stop(interaction); });
}

core::ToolResponse StrokeTool::update(core::ToolCallContext& context) {
  (void)context;
  return core::ToolResponse::ignored();
}

void StrokeTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void StrokeTool::deactivate(core::ToolCallContext& context) { stop(context.interaction); }

// The settings are read again at commit, so a change made during a stroke applies to the whole of
// it.
void StrokeTool::configure(const json& settings) { configure_stroke_settings(settings_, settings, fallback_color()); }

}  // namespace quillmere::plugins::pen
