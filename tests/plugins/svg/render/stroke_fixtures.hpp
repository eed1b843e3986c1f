#pragma once

// Small atlases for the stroke pass tests: glyphs made of straight quadratic curves (control point at the
// middle of each side), so that every cell's answer can be worked out by hand.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quillmere/plugins/svg/model/icon_atlas.hpp"

namespace quillmere::plugins::svg::fixtures {

// A straight curve from a to b.
inline void add_line(std::vector<float>& curves, std::array<float, 2> a, std::array<float, 2> b) {
  curves.insert(curves.end(), {a[0], a[1], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, b[0], b[1]});
}

// The square [lo, hi]² as four curves, counter-clockwise in y-up terms; returns the first curve's index.
inline std::uint32_t add_square(std::vector<float>& curves, float lo, float hi) {
  const auto first = static_cast<std::uint32_t>(curves.size() / 6);
  add_line(curves, {lo, lo}, {hi, lo});
  add_line(curves, {hi, lo}, {hi, hi});
  add_line(curves, {hi, hi}, {lo, hi});
  add_line(curves, {lo, hi}, {lo, lo});
  return first;
}

inline AtlasPath fill_path(std::uint32_t curve_start, std::uint32_t curve_count, std::uint32_t color = 0xFF0000FFu,
                           std::uint32_t fill_rule = 0) {
  AtlasPath path;
  path.curve_start = curve_start;
  path.curve_count = curve_count;
  path.fill_rule = fill_rule;
  path.fill_color = color;
  return path;
}

inline AtlasPath stroke_path(std::uint32_t curve_start, std::uint32_t curve_count, float width,
                             std::uint32_t color = 0xFF00FF00u) {
  AtlasPath path;
  path.curve_start = curve_start;
  path.curve_count = curve_count;
  path.stroke_color = color;
  path.stroke_width = width;
  return path;
}

// One glyph per path list given, named "g0", "g1", ….
inline IconAtlas atlas_of(std::vector<float> curves, std::vector<std::vector<AtlasPath>> glyphs,
                          std::vector<AtlasGradient> gradients = {}) {
  IconAtlas atlas;
  atlas.curves = std::move(curves);
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    atlas.glyph_names.push_back("g" + std::to_string(g));
    atlas.glyph_path_ranges.push_back(static_cast<std::uint32_t>(atlas.paths.size()));
    atlas.glyph_path_ranges.push_back(static_cast<std::uint32_t>(glyphs[g].size()));
    atlas.paths.insert(atlas.paths.end(), glyphs[g].begin(), glyphs[g].end());
  }
  atlas.gradients = std::move(gradients);
  atlas.name_to_index = GlyphNameIndex(atlas.glyph_names);
  return atlas;
}

// Two glyphs: a filled square 0.25–0.75, and a stroked square 0.2–0.8 over a filled one 0.4–0.6.
inline IconAtlas two_square_atlas() {
  std::vector<float> curves;
  const auto square = add_square(curves, 0.25f, 0.75f);
  const auto outer = add_square(curves, 0.2f, 0.8f);
  const auto inner = add_square(curves, 0.4f, 0.6f);
  return atlas_of(std::move(curves), {{fill_path(square, 4)}, {stroke_path(outer, 4, 0.02f), fill_path(inner, 4)}});
}

}  // namespace quillmere::plugins::svg::fixtures
