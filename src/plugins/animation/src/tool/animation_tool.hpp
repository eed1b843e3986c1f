#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::animation {

// Places animation elements of the configured document: a click places a square of `click_size` centred on
// the release point; a drag of more than `drag_threshold` on either axis the square on the dragged
// rectangle's longer side, centred on it. Either way one selected "animation" element and the select tool
// again. Without a document a press is swallowed and places nothing. No shortcut.
class AnimationTool final : public core::Tool {
 public:
  static constexpr float click_size = 200.0f;
  static constexpr float drag_threshold = 20.0f;

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  // Shows the raw dragged rectangle while a drag lasts; clears it after.
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return std::nullopt; }
  // Only a text "filePath" replaces the document; "" disables placing.
  void configure(const nlohmann::json& settings) override;

  const std::string& file_path() const { return file_path_; }
  bool dragging() const { return dragging_; }
  core::Vec2 start() const { return start_; }
  core::Vec2 end() const { return end_; }

 private:
  core::ToolResponse place(core::ToolCallContext& context);

  std::string file_path_;
  core::Vec2 start_;
  core::Vec2 end_;
  bool dragging_ = false;
};

}  // namespace quillmere::plugins::animation
