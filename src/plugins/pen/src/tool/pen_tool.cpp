#include "quillmere/plugins/pen/tool/pen_tool.hpp"

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"
#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::plugins::pen {

std::string_view PenTool::registry_key() const { return pen_geometry_key; }

void PenTool::update_preview(core::InteractionState& interaction) {
  // A single sample is not a stroke yet: there is nothing to show or take away.
  if (samples_.size() < 2) return;
  publish_preview(interaction, smooth_pen_points(samples_, zoom_));
}

std::vector<core::Vec2> PenTool::final_points() const { return smooth_pen_points(samples_, zoom_); }

}  // namespace quillmere::plugins::pen
