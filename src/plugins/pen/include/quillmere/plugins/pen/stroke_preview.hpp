#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::pen {

// The named tool states under which the pen and highlighter tools publish the stroke being drawn.
inline constexpr std::string_view pen_stroke_preview_state = "pen_stroke_preview";
inline constexpr std::string_view highlighter_stroke_preview_state = "highlighter_stroke_preview";

// The live preview of a stroke being drawn, in world units, as the stroke renderers draw it. The alpha is
// the tool's opacity clamped to 0..1, never the configured colour's own alpha.
struct StrokePreview {
  std::vector<core::Vec2> points;
  std::optional<std::vector<core::StrokeHandle>> handles;
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
  float thickness = 1.0f;

  friend bool operator==(const StrokePreview&, const StrokePreview&) = default;
};

}  // namespace quillmere::plugins::pen
