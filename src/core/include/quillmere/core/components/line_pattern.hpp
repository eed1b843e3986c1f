#pragma once

#include <cstdint>

namespace quillmere::core {

// The dash pattern of a connector's stroke or a shape's outline, as LineGeometry::pattern and
// PolylineGeometry::pattern store it.
enum class LinePattern : std::uint32_t { Solid = 0, Dashed = 1, Dotted = 2, Wavy = 3 };

// The period of the dash pattern, which every writer of a pattern or a thickness stores beside them:
// 12 thicknesses for dashed, 3 for dotted, none for the rest (any other number counts as solid).
constexpr float pattern_spacing_for(std::uint32_t pattern, float thickness) {
  if (pattern == static_cast<std::uint32_t>(LinePattern::Dashed)) return 12 * thickness;
  if (pattern == static_cast<std::uint32_t>(LinePattern::Dotted)) return 3 * thickness;
  return 0.0f;
}

}  // namespace quillmere::core
