#pragma once

// Glyph outlines for the glyph-pass tests, in outline units with y down, as page documents hold them.

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "document/model.hpp"

namespace quillmere::plugins::pdf::fixtures {

// A circle of eight quadratic pieces, counter-clockwise on screen, or clockwise when `reverse`.
inline void append_circle(std::vector<QuadCurve>& curves, float cx, float cy, float radius, bool reverse) {
  constexpr int pieces = 8;
  const float step = 2.0f * std::numbers::pi_v<float> / pieces;
  const float control = radius / std::cos(step / 2);
  for (int k = 0; k < pieces; ++k) {
    const float a0 = (reverse ? -1.0f : 1.0f) * step * float(k);
    const float a1 = (reverse ? -1.0f : 1.0f) * step * float(k + 1);
    const float am = 0.5f * (a0 + a1);
    curves.push_back({cx + radius * std::cos(a0), cy - radius * std::sin(a0), cx + control * std::cos(am),
                      cy - control * std::sin(am), cx + radius * std::cos(a1), cy - radius * std::sin(a1)});
  }
}

// A ring in the unit square: outer radius 0.5, a hole of radius 0.3 winding the other way.
inline GlyphOutline ring_outline() {
  auto curves = std::make_shared<std::vector<QuadCurve>>();
  append_circle(*curves, 0.5f, 0.5f, 0.5f, false);
  append_circle(*curves, 0.5f, 0.5f, 0.3f, true);
  return {curves, {0, 0, 1, 1}};
}

// A rectangle of straight pieces, (min x, min y) to (max x, max y).
inline GlyphOutline box_outline(float x0, float y0, float x1, float y1) {
  auto curves = std::make_shared<std::vector<QuadCurve>>(std::vector<QuadCurve>{
      {x0, y0, x1, y0, x1, y0}, {x1, y0, x1, y1, x1, y1}, {x1, y1, x0, y1, x0, y1}, {x0, y1, x0, y0, x0, y0}});
  return {curves, {x0, y0, x1, y1}};
}

// A use of outline `glyph` scaled by (sx, sy) and moved to (x, y), in straight-alpha colour.
inline GlyphUse use_of(std::uint32_t glyph, float sx, float sy, float x, float y, std::array<float, 3> color = {0, 0, 0},
                       float alpha = 1) {
  GlyphUse use;
  use.color = color;
  use.alpha = alpha;
  use.transform = {sx, 0, 0, sy, x, y};
  use.glyph = glyph;
  return use;
}

}  // namespace quillmere::plugins::pdf::fixtures
