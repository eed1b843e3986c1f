#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/plugins/pen/tool/highlighter_preview.hpp"
#include "quillmere/plugins/pen/tool/stroke_tool.hpp"

namespace quillmere::utils {
class Clock;
}

namespace quillmere::plugins::highlighter {

// The highlighter tool ("highlighter", key "KeyH"): broad translucent yellow strokes by default, without
// the pen's pre-smoothing. Its preview is built incrementally, timed by the clock it is given, so that long
// strokes stay cheap to show; the commit runs the full pipeline over every raw sample.
class HighlighterTool final : public pen::StrokeTool {
 public:
  static constexpr std::string_view tool_id = "highlighter";
  static constexpr utils::Color default_color{1.0f, 0.922f, 0.231f, 1.0f};

  // Reads time from the process's clock.
  HighlighterTool();
  explicit HighlighterTool(const utils::Clock& clock);

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return ""; }
  std::optional<std::string_view> shortcut() const override { return "KeyH"; }

  const pen::HighlighterPreviewCache& preview_cache() const { return cache_; }

 protected:
  utils::Color fallback_color() const override { return default_color; }
  std::string_view preview_state() const override { return pen::highlighter_stroke_preview_state; }
  std::string_view registry_key() const override;
  void begin_stroke() override;
  void update_preview(core::InteractionState& interaction) override;
  std::vector<core::Vec2> final_points() const override;
  void end_stroke() override;

 private:
  const utils::Clock* clock_;
  pen::HighlighterPreviewCache cache_;
};

}  // namespace quillmere::plugins::highlighter
