/*
 * Turns the samples of a highlighter stroke into a live preview and into the final points. Both
 * start from samples_ and zoom_, but only the preview goes through cache_.
 */
#include "quillmere/plugins/highlighter/tool/highlighter_tool.hpp"

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/plugins/highlighter/components.hpp"

namespace quillmere::plugins::highlighter {

HighlighterTool::HighlighterTool() : HighlighterTool(utils::system_clock()) {}

// Only the clock's address is kept, so the clock must outlive the tool.
HighlighterTool::HighlighterTool(const utils::Clock& clock) : clock_(&clock) {
  settings_ = pen::StrokeToolSettings{default_color, 20.0f, 0.4f};
  samples_.reserve(pen::HighlighterPreviewCache::initial_capacity);
}

std::string_view HighlighterTool::registry_key() const { return highlighter_geometry_key; }

void HighlighterTool::begin_stroke() { cache_.begin_stroke(); }

void HighlighterTool::update_preview(core::InteractionState& interaction) {
  cache_.dirty = true;
  const double now_ms = static_cast<double>(clock_->now_unix_ms());
  const auto polyline = pen::update_highlighter_preview(cache_, samples_, now_ms, zoom_);
  // Without a polyline the published state is removed, so that no earlier preview stays on screen.
  if (!polyline) {
    interaction.remove_tool_state(preview_state());
    return;
  }
  publish_preview(interaction, std::vector<core::Vec2>(polyline->begin(), polyline->end()));
}

std::vector<core::Vec2> HighlighterTool::final_points() const {
  return pen::smooth_highlighter_points(samples_, zoom_, true);
}

// Clearing the cache cannot change the result of final_points, which smooths samples_ directly.
void HighlighterTool::end_stroke() { cache_.clear(); }

}  // namespace quillmere::plugins::highlighter
