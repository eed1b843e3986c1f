/*
 * Computes how much of a pixel a glyph covers, from 0 to 1, using the curves and lookup grid of a
 * vector atlas. The quad coordinate picks a grid cell, and the cell lists the quadratic curves to
 * test. Each curve is crossed with a line towards the cell's middle, which settles whether the
 * pixel is inside, and with up to four rotated lines through a window around the pixel. The signed
 * crossings are then averaged over those lines.
 */
#pragma once

// The vector text shader's coverage function computed on the CPU, step for step in 32-bit floats, so that a
// generated vector atlas can be checked against what the GPU will draw from it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

namespace kavelo::testing {

using Vec2 = quillmere::core::Vec2;

// The sample count is a threshold, not a number of samples: 16 or more gives four directions, 8
// gives three, 4 gives two and less gives one.
struct CoverageSettings {
  float anti_aliasing_window = 0.9f;
  float multi_sample_count = 8.0f;
  bool early_exit = true;
};

namespace coverage_detail {

// Parameters in (0, 1] or (0, 1) are filtered by the caller; returns how many roots were written.
inline int roots(float p0, float p1, float p2, float out[2]) {
  // The squared term vanishes here and the general formula would divide by nearly zero, so the
  // linear equation is solved: -1, 0, 1 gives t = 0.5.
  if (std::abs(p0 - (2.0f * p1 - p2)) < 1e-5f) {
    out[0] = 0.5f * (p2 - 2.0f * p1) / (p2 - p1);
    return 1;
  }
  const float q = p1 * p1 - p0 * p2;
  if (q < 0.0f) return 0;
  const float root = std::sqrt(q);
  const float denominator = p0 - 2.0f * p1 + p2;
  out[0] = (p0 - p1 + root) / denominator;
  out[1] = (p0 - p1 - root) / denominator;
  return 2;
}
inline float position(float p0, float p1, float p2, float t) {
  return (1.0f - t) * (1.0f - t) * p0 + 2.0f * t * (1.0f - t) * p1 + t * t * p2;
}
inline float derivative(float p0, float p1, float p2, float t) {
  return 2.0f * (1.0f - t) * (p1 - p0) + 2.0f * t * (p2 - p1);
}
inline float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace coverage_detail

// Coverage of the glyph `index` at quad coordinate uv, for a pixel whose uv changes by duv_dx and duv_dy per
// screen pixel (the shader's dpdx and dpdy of uv).
inline float vector_coverage(const quillmere::plugins::text::VectorAtlas& atlas, std::uint32_t index, Vec2 uv,
                             Vec2 duv_dx, Vec2 duv_dy, const CoverageSettings& settings = {}) {
  using namespace coverage_detail;
  const auto& glyph = atlas.glyphs.at(index);
  const auto& info = atlas.grid_infos.at(index);
  // The quad reaches 0.1 beyond the glyph's unit square on each side: uv 0 maps to -0.1 and uv 1
  // to 1.1.
  const Vec2 n = uv * 1.2f - Vec2{0.1f, 0.1f};
  const float cells = static_cast<float>(info[2]);
  // Clamping sends points in that margin to the nearest edge cell: with 4 cells, 1.1 becomes 4.4,
  // then 3.5, then cell 3.
  const Vec2 cell{std::floor(std::clamp(n.x * cells, 0.5f, cells - 0.5f)),
                  std::floor(std::clamp(n.y * cells, 0.5f, cells - 0.5f))};
  const Vec2 middle{(cell.x + 0.5f) / cells, (cell.y + 0.5f) / cells};

  const float w = settings.anti_aliasing_window;
  const Vec2 a = duv_dx * (1.2f * w);
  const Vec2 b = duv_dy * (1.2f * w);
  // The two derivatives must be neither zero nor parallel, or this is zero and the window mapping
  // divides by it.
  const float det = a.x * b.y - b.x * a.y;
  const auto window = [&](Vec2 p) { return Vec2{(b.y * p.x - b.x * p.y) / det, (-a.y * p.x + a.x * p.y) / det}; };

  const int k = settings.multi_sample_count >= 16 ? 4 : settings.multi_sample_count >= 8 ? 3
                                                   : settings.multi_sample_count >= 4 ? 2 : 1;
  const float theta = 3.141592653589793f / static_cast<float>(k);
  const float c = std::cos(theta), s = std::sin(theta);

  std::array<std::uint8_t, 16> slots{};
  const std::uint32_t z = info[2];
  for (std::uint32_t t = 0; t < 4; ++t) {
    // A cell's four texels lie z columns apart in one row. With info {8, 2, 4}, grid width 64,
    // cell (1, 3) and t = 2, the texel is 5 * 64 + 8 + 1 + 8 = 337.
    const std::size_t texel = (static_cast<std::size_t>(info[1]) + static_cast<std::size_t>(cell.y)) *
                                  atlas.meta.grid_width +
                              info[0] + static_cast<std::size_t>(cell.x) + t * z;
    for (std::uint32_t i = 0; i < 4; ++i) slots[t * 4 + i] = atlas.grid.at(texel * 4 + i);
  }
  std::size_t visited = 16;
  if (settings.early_exit) {
    const auto has_curve = [&](int t) {
      return std::any_of(slots.begin() + 4 * t, slots.begin() + 4 * t + 4, [](std::uint8_t v) { return v >= 2; });
    };
    // Searches from the last texel back, so an empty texel before a filled one is still visited.
    visited = has_curve(3) ? 16 : has_curve(2) ? 12 : has_curve(1) ? 8 : 4;
  }

  // The order of these two bytes carries a flag: whether the cell's middle is inside the glyph. It
  // decides the result when no curve crosses the line to the middle.
  const bool inside = slots[2] < slots[3];
  float mid_closest = inside ? -2.0f : 2.0f;
  float first[4] = {2.0f, 2.0f, 2.0f, 2.0f};
  float percent = 0.0f;
  Vec2 v = middle - n;
  const float length_squared = v.x * v.x + v.y * v.y;
  // Scaled so that line() puts the pixel at 0 and the cell's middle at 1 on the x axis. If the two
  // coincide this is NaN, the comparisons below fail and the flag stands.
  v = Vec2{v.x / length_squared, v.y / length_squared};
  const auto line = [&](Vec2 p) { return Vec2{v.x * p.x + v.y * p.y, -v.y * p.x + v.x * p.y}; };

  for (std::size_t slot = 0; slot < visited; ++slot) {
    const std::uint32_t j = slots[slot];
    if (j < 2) continue;
    // Slot values 0 and 1 name no curve, so 2 is the glyph's first.
    const std::size_t curve = glyph.start + j - 2;
    Vec2 p[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = Vec2{atlas.curves.at(curve * 6 + i * 2), atlas.curves.at(curve * 6 + i * 2 + 1)} - n;
    }
    {
      const Vec2 q[3] = {line(p[0]), line(p[1]), line(p[2])};
      float t[2];
      const int count = roots(q[0].y, q[1].y, q[2].y, t);
      for (int r = 0; r < count; ++r) {
        // Written as a negated range so that NaN roots are rejected too.
        if (!(t[r] > 0.0f && t[r] < 1.0f)) continue;
        const float px = position(q[0].x, q[1].x, q[2].x, t[r]);
        if (px > 0.0f && px < std::abs(mid_closest)) {
          mid_closest = derivative(q[0].y, q[1].y, q[2].y, t[r]) < 0.0f ? -px : px;
        }
      }
    }
    Vec2 m[3] = {window(p[0]), window(p[1]), window(p[2])};
    for (int sample = 0; sample < k; ++sample) {
      float t[2];
      const int count = roots(m[0].x, m[1].x, m[2].x, t);
      for (int r = 0; r < count; ++r) {
        // Includes the end but not the start, so a point shared by two joined curves counts once.
        if (!(t[r] > 0.0f && t[r] <= 1.0f)) continue;
        const float dx = derivative(m[0].x, m[1].x, m[2].x, t[r]);
        const float py = position(m[0].y, m[1].y, m[2].y, t[r]);
        if (py > -1.0f && py < 1.0f) {
          // Falls smoothly from 1 at py = -1 through 0.5 at 0 to 0 at 1.
          const float delta = sign(py) * (0.5f * py * py * py * py - py * py) + 0.5f;
          percent += dx < 0.0f ? delta : -delta;
          const float d = py + 1.0f;
          if (d < std::abs(first[sample])) first[sample] = dx < 0.0f ? -d : d;
        }
      }
      // Turns the points for the next direction, so it must follow this sample's crossings.
      for (auto& point : m) point = Vec2{c * point.x - s * point.y, s * point.x + c * point.y};
    }
  }
  const bool mid = mid_closest < 0.0f;
  for (int sample = 0; sample < k; ++sample) {
    // Crossings count relative to the window's lower end, so a line starting inside needs 1 added.
    // A single crossing at py = 0 with dx above 0 gives -0.5 + 1 = 0.5. Without a crossing, the
    // middle test decides.
    if ((first[sample] >= 2.0f && mid) || (first[sample] > 0.0f && first[sample] < 2.0f)) percent += 1.0f;
  }
  return std::clamp(percent / static_cast<float>(k), 0.0f, 1.0f);
}

}  // namespace kavelo::testing
