#pragma once

// The tool that drags out one shape: a press starts the box, moves show the future outline, and a release
// larger than 5 units on both axes asks for one new, selected shape; either way the select tool takes over.

#include <array>
#include <optional>
#include <string_view>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/plugins/shape/tool/shape_tool_preview.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct InteractionState;
}

namespace quillmere::plugins::shape {

class ShapeTool final : public core::Tool {
 public:
  static constexpr std::string_view tool_id = "shape";
  // A release must lie farther than this from the press on both axes to create a shape.
  static constexpr float min_drag_extent = 5.0f;

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return "shapes"; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext&) override { return core::ToolResponse::ignored(); }
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return std::nullopt; }
  // "shapeType", "strokeWidth", "strokeColor", "fillColor" (null clears it) and "cornerRadius"; a missing
  // key, a value of another JSON type, an unknown name or a colour that does not read leaves its field.
  void configure(const nlohmann::json& settings) override;

  // The one element a release of the current drag creates: [transform, shape], to be selected.
  core::SpawnRequest build_spawn_request() const;

  std::optional<utils::Color> fill;
  std::array<float, 2> drag_start{0.0f, 0.0f};
  std::array<float, 2> drag_current{0.0f, 0.0f};
  utils::Color stroke_color{0.0f, 0.0f, 0.0f, 1.0f};
  float stroke_width = 2.0f;
  float corner_radius = 8.0f;
  bool dragging = false;
  ShapeToolKind kind = ShapeToolKind::rect;

 private:
  DragBox current_box() const;
  void update_preview(core::InteractionState& state) const;
  static void clear_previews(core::InteractionState& state);
};

// A colour of the tool's settings: every leading "#" dropped, then hexadecimal digits (an optional "+"
// first) of at most 32 bits, read as RRGGBB; eight digits are RRGGBBAA, of which the alpha is dropped. The
// alpha of the result is always 1.
std::optional<utils::Color> parse_tool_color(std::string_view text);

// "#RRGGBB" in upper case, each channel trunc(clamp(c · 255, 0, 255)); alpha is not written.
std::string format_tool_color(const utils::Color& color);

}  // namespace quillmere::plugins::shape
