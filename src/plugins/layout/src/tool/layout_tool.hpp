#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::layout {

// The container creation tool: a primary drag draws a container of the dragged size, a click (or a drag
// too small on either axis) places one of the default size at the press point. The new container, a
// rectangle shape carrying grid settings, is selected and the select tool takes over. The tool never
// touches the world.
class LayoutTool final : public core::Tool {
 public:
  // A drawn rectangle must be wider and taller than this (world units) to set the size.
  static constexpr float min_drawn_size = 10.0f;
  static constexpr core::Vec2 default_size{480.0f, 320.0f};

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override;
  // The tool has no settings.
  void configure(const nlohmann::json& settings) override;

  bool dragging() const { return dragging_; }

  // The response that creates a container centred at (cx, cy) of w × h and hands over to "select".
  static core::ToolResponse create_container(float cx, float cy, float w, float h);

 private:
  core::ToolResponse on_release(core::ToolCallContext& context);
  void update_preview(core::ToolCallContext& context) const;
  core::Rect drag_rect() const;

  core::Vec2 start_;
  core::Vec2 current_;
  bool dragging_ = false;
};

}  // namespace quillmere::plugins::layout
