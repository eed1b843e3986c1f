#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/plugins/pen/tool/stroke_tool.hpp"

namespace quillmere::plugins::pen {

// The pen tool ("pen", key "KeyP"): black strokes 5 units thick by default. It keeps no preview cache:
// after every accepted sample the whole pipeline runs again, so the preview is exactly the stroke a
// release would commit at that moment.
class PenTool final : public StrokeTool {
 public:
  static constexpr std::string_view tool_id = "pen";

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return ""; }
  std::optional<std::string_view> shortcut() const override { return "KeyP"; }

 protected:
  utils::Color fallback_color() const override { return utils::Color{0.0f, 0.0f, 0.0f, 1.0f}; }
  std::string_view preview_state() const override { return pen_stroke_preview_state; }
  std::string_view registry_key() const override;
  void update_preview(core::InteractionState& interaction) override;
  std::vector<core::Vec2> final_points() const override;
};

}  // namespace quillmere::plugins::pen
