#pragma once

// The tool that places free-standing text: a click makes a 200-wide box whose height follows its text, a
// drag beyond 20 units on both axes makes the box dragged out. Either way the select tool takes over.

#include <array>
#include <optional>
#include <string_view>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"

namespace quillmere::plugins::text {

class TextTool final : public core::Tool {
 public:
  static constexpr std::string_view tool_id = "text";
  // A drag must exceed this on both axes to give its own box.
  static constexpr float min_drag_extent = 20.0f;
  static constexpr float click_width = 200.0f;
  static constexpr int font_size = 16;

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return ""; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext&) override { return core::ToolResponse::ignored(); }
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return "KeyT"; }
  void configure(const nlohmann::json&) override {}

  std::array<float, 2> start{0.0f, 0.0f};
  std::array<float, 2> current{0.0f, 0.0f};
  std::array<float, 4> preview_color{0.12f, 0.47f, 0.92f, 1.0f};
  float preview_width = 2.0f;
  bool dragging = false;

 private:
  void show_preview(core::InteractionState& state) const;
  void stop(core::InteractionState& state);
};

}  // namespace quillmere::plugins::text
