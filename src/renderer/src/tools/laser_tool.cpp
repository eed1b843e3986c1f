/*
 * Records a laser trail in the LaserTrails world resource while the pointer is held and reports
 * positions through preview events. handle_event keeps the press in pressed_ and sends held moves
 * to add_point, which pushes a timed point in the configured colour. Both add_point and update
 * prune the trails by the same clock.
 */
#include "quillmere/renderer/tools/laser_tool.hpp"

#include <cmath>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/laser_trails.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

namespace {

core::UiEvent preview_event(nlohmann::json payload) { return core::UiEvent{"preview", std::move(payload)}; }

// A position as the engine writes it: each coordinate widened, null when not finite.
nlohmann::json position_json(core::Vec2 at) { return {{"x", core::f32_to_json(at.x)}, {"y", core::f32_to_json(at.y)}}; }

core::UiEvent cursor_preview(core::Vec2 at) {
  return preview_event(nlohmann::json{{"cursor", position_json(at)}, {"mode", "cursor"}});
}

}  // namespace

core::ToolResponse LaserTool::add_point(core::ToolCallContext& context) {
  // Unix milliseconds stay far below 2^53, so the conversion to double is exact.
  const auto now = static_cast<double>(clock_->now_unix_ms());
  const core::Vec2 at = context.input.world_position;
  // Created on the first point, so the dereference below has a resource to work on.
  if (!context.world.has_resource<core::LaserTrails>()) context.world.insert_resource(core::LaserTrails{});
  core::LaserTrails& trails = *context.world.resource_mut<core::LaserTrails>();
  trails.push_point(core::LaserTrails::local_key, color_, at.x, at.y, now);
  trails.prune(now);
  context.interaction.needs_redraw = true;

  core::ToolResponse response = core::ToolResponse::handled();
  nlohmann::json laser = position_json(at);
  // Three plain numbers in braces become a JSON array, not an object.
  laser["color"] = {core::f32_to_json(color_[0]), core::f32_to_json(color_[1]), core::f32_to_json(color_[2])};
  response.events.push_back(preview_event(nlohmann::json{{"laser", std::move(laser)}}));
  return response;
}

core::ToolResponse LaserTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  namespace ev = core::tool_event;
  return std::visit(
      [&](const auto& input) -> core::ToolResponse {
        using Input = std::decay_t<decltype(input)>;
        if constexpr (std::is_same_v<Input, ev::PointerDown>) {
          pressed_ = true;
          return add_point(context);
        } else if constexpr (std::is_same_v<Input, ev::PointerMove>) {
          // A release outside the canvas never reaches the tool: a move with nothing held ends the press, so
          // hovering does not keep drawing a shared trail.
          if (input.buttons == 0) pressed_ = false;
          if (pressed_) return add_point(context);
          // Ignored, yet it carries an event: the hover position is reported without claiming the
          // input.
          core::ToolResponse response = core::ToolResponse::ignored();
          response.events.push_back(cursor_preview(context.input.world_position));
          return response;
        } else if constexpr (std::is_same_v<Input, ev::PointerUp>) {
          // The points already drawn stay and are left to pruning.
          pressed_ = false;
          return core::ToolResponse::handled();
        } else if constexpr (std::is_same_v<Input, ev::PointerLeave>) {
          // After leaving, a new press is needed before moves draw again.
          pressed_ = false;
          return core::ToolResponse::ignored();
        } else {
          return core::ToolResponse::ignored();
        }
      },
      event);
}

core::ToolResponse LaserTool::update(core::ToolCallContext& context) {
  // Pruning here lets the trail age without pointer input. Before the first point there is no
  // resource, and nothing is created for it.
  if (auto* trails = context.world.resource_mut<core::LaserTrails>()) {
    trails->prune(static_cast<double>(clock_->now_unix_ms()));
  }
  return core::ToolResponse::ignored();
}

void LaserTool::deactivate(core::ToolCallContext& context) {
  (void)context;
  pressed_ = false;
}

// Settings of the wrong shape leave the current colour as it is.
void LaserTool::configure(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  const auto found = settings.find("color");
  if (found == settings.end() || !found->is_array()) return;
  std::vector<float> numbers;
  for (const auto& element : *found) {
    // Entries that are not numbers are skipped, and the count is checked on what remains.
    if (element.is_number()) numbers.push_back(element.get<float>());
  }
  if (numbers.size() != 3) return;
  // One value above 1 marks all three as bytes: [255, 128, 0] becomes about [1, 0.502, 0], while
  // [1, 0, 0] is kept as it is.
  const bool bytes = numbers[0] > 1.0f || numbers[1] > 1.0f || numbers[2] > 1.0f;
  const float factor = bytes ? 0.003921569f : 1.0f;
  color_ = {numbers[0] * factor, numbers[1] * factor, numbers[2] * factor};
}

}  // namespace quillmere::renderer
