#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {

// The frame's creation tool. Without a preset a primary drag draws a frame of the dragged size; once
// configured with a page or screen preset ("size") it shows that frame under the pointer and places it at
// the next click, or, with "spawn", at the view centre on the next frame, zooming onto it with "focus". Each
// creation is one new element (its "frame" JSON for the codec) titled "Frame " and a running number, and
// hands over to the select tool. The tool never touches the world.
class FrameTool final : public core::Tool {
 public:
  // A drag this size or smaller on either axis (world units) creates nothing.
  static constexpr float min_drag_size = 10.0f;

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override;
  // "size" (a preset name; "custom" or any other name arms none), "spawn", "focus" and "orientation", read
  // in this order, so an orientation given with a size overrides the preset's own.
  void configure(const nlohmann::json& settings) override;

  std::optional<FrameSizePreset> size_preset() const { return preset_; }
  bool landscape() const { return landscape_; }
  bool spawn_pending() const { return spawn_pending_; }
  bool focus() const { return focus_; }
  bool dragging() const { return dragging_; }
  std::uint32_t title_counter() const { return title_counter_; }

 private:
  core::ToolResponse on_press(core::ToolCallContext& context, core::Vec2 point);
  core::ToolResponse on_move(core::ToolCallContext& context, core::Vec2 point);
  core::ToolResponse on_release(core::ToolCallContext& context);
  core::ToolResponse on_escape(core::ToolCallContext& context);
  core::ToolResponse place_preset_at(core::ToolCallContext& context, core::Vec2 point);
  void show_drag_preview(core::ToolCallContext& context) const;
  core::Rect drag_rect() const;
  std::string next_title();

  core::Vec2 drag_start_;
  core::Vec2 drag_current_;
  std::uint32_t title_counter_ = 1;
  std::optional<FrameSizePreset> preset_;
  bool dragging_ = false;
  bool landscape_ = false;
  bool spawn_pending_ = false;
  bool focus_ = false;
};

// The preset a tool setting names ("a4", "16:9", ...); none for "custom" and every other text.
std::optional<FrameSizePreset> frame_tool_preset(std::string_view name);

}  // namespace quillmere::plugins::frame
