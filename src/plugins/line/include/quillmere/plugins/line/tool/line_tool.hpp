#pragma once

// The connector tool: hovering shows the anchors of the element under the pointer; a drag keeps a live
// preview of the connector, binds either end to an element near enough, and a release longer than 5 units
// asks for one new, selected connector (its geometry, and its binding when an end is bound). Every release
// and Escape hand over to the select tool.

#include <optional>
#include <string_view>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line/tool/elbow_route.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::line {

class LineTool final : public core::Tool {
 public:
  static constexpr std::string_view tool_id = "line";
  // A release at this distance from the press or closer makes nothing.
  static constexpr float min_drag_length = 5.0f;

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return "minus"; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext&) override { return core::ToolResponse::ignored(); }
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return std::nullopt; }
  // "lineType", "arrow" (a name, or true for the end and false for none), "arrowStyle", "thickness",
  // "pattern" and "color"; an absent key or a value of another JSON type leaves its setting.
  void configure(const nlohmann::json& settings) override;

  // The drag's default path: straight, a 33-point curve, or the elbow path.
  Path route_points() const;
  // Recomputes the preview and stores it under "polyline.preview".
  void update_preview(core::ToolCallContext& context);

  // Settings.
  std::uint32_t arrow = 1;
  std::uint32_t arrow_style = 0;
  std::uint32_t pattern = 0;
  float thickness = 2.0f;
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};
  // The drag (with the line type) and its caches.
  LineDrag drag;
  bool dragging = false;

 private:
  core::ToolResponse press(core::ToolCallContext& context);
  core::ToolResponse hover(core::ToolCallContext& context);
  core::ToolResponse drag_move(core::ToolCallContext& context);
  core::ToolResponse release(core::ToolCallContext& context);
  void refresh_start_side(const core::WorldContext& world, core::Vec2 p);
  core::SpawnRequest build_spawn_request() const;
  void reset(core::InteractionState& state);
};

// The colour of a "color" setting: every leading "#" dropped, the rest (a leading "+" allowed) an unsigned
// 32-bit hexadecimal number whose low three bytes are red, green and blue; alpha 1.
std::optional<utils::Color> parse_line_tool_color(std::string_view text);

}  // namespace quillmere::plugins::line
