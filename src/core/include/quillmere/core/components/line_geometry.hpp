#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {

// A connector's straight line, or one cubic curve when both control points are present. Text boxes draw
// their underlines, strikethroughs, error marks and caret with straight ones, which is why it is kept in the
// core: the text plug-in does not build on the connector. The connector plug-in names its record
// (line_element/components.hpp).
struct LineGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_line_element::components::LineGeometry";

  static constexpr std::uint32_t solid = 0;
  static constexpr std::uint32_t dashed = 1;
  static constexpr std::uint32_t dotted = 2;
  static constexpr std::uint32_t wavy = 3;

  std::optional<Vec2> ctrl1;
  std::optional<Vec2> ctrl2;
  std::uint32_t pattern = solid;
  std::uint32_t arrow = 0;        // 0 none, 1 end, 2 start, 3 both
  std::uint32_t arrow_style = 0;  // 0 triangle, 1 angle, 2 stealth, 3 diamond, 4 circle, 5 triangleThin
  Vec2 start;
  Vec2 end;
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};
  float thickness = 1.0f;
  // 12 × thickness for dashed, 3 × thickness for dotted, else 0.
  float pattern_spacing = 0.0f;

  friend constexpr bool operator==(const LineGeometry&, const LineGeometry&) = default;
};

}  // namespace quillmere::core
