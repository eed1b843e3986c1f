/*
 * Works out how much of a pixel a glyph covers from its quadratic outline curves.
 * fragment_coverage() turns the pixel into glyph coordinates and averages four calls of
 * compute_percent(), which finds the sample's cell in a 32 by 32 grid, reads the curves listed
 * there and crosses them with lines in several directions. Crossings are weighted by
 * integrate_window(), and their direction tells whether a line enters or leaves the shape. The
 * functions keep no state and only read the geometry, so a change to the arithmetic must be made
 * in the shader too.
 */
#pragma once

// A CPU copy of the glyph shader's fragment stage, line for line, over a page's glyph geometry: tables of
// coverage values are checked against it without a GPU.

#include <algorithm>
#include <array>
#include <cmath>

#include "render/vector_geometry.hpp"
#include "render/vector_grid.hpp"
#include "render/vector_pass.hpp"

namespace quillmere::plugins::pdf::reference {

struct V2 {
  float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }

// Columns c0 and c1.
struct M2 {
  // The default is the identity, which inverse2x2() returns for a near-singular matrix and
  // to_middle keeps when the sample lies on the cell's middle.
  V2 c0{1, 0}, c1{0, 1};
};
inline V2 operator*(const M2& m, V2 v) { return {m.c0.x * v.x + m.c1.x * v.y, m.c0.y * v.x + m.c1.y * v.y}; }
inline M2 scaled(const M2& m, float s) { return {m.c0 * s, m.c1 * s}; }

inline M2 inverse2x2(const M2& m) {
  const float det = m.c0.x * m.c1.y - m.c1.x * m.c0.y;
  if (std::abs(det) < 1e-12f) return {};
  return {{m.c1.y / det, -m.c0.y / det}, {-m.c1.x / det, m.c0.x / det}};
}

inline float position_at(float p0, float p1, float p2, float t) {
  const float u = 1 - t;
  return u * u * p0 + 2 * t * u * p1 + t * t * p2;
}
inline float tangent_at(float p0, float p1, float p2, float t) { return 2 * (1 - t) * (p1 - p0) + 2 * t * (p2 - p1); }

// Solves position_at() = 0 for t and returns the number of roots written. Roots outside 0 to 1 are
// included, so callers filter them. Points -1, 0, 1 give a = 0, b = 2, c = -1 and the single root
// 0.5.
inline int axis_intersections(float p0, float p1, float p2, float roots[2]) {
  const float eps = 1e-7f;
  const float a = p0 - 2 * p1 + p2, b = 2 * (p1 - p0), c = p0;
  // Without a quadratic term the division by 2a would fail, so the linear equation is solved; if
  // that is constant too, no crossing is reported.
  if (std::abs(a) < eps) {
    if (std::abs(b) < eps) return 0;
    roots[0] = -c / b;
    return 1;
  }
  const float d = b * b - 4 * a * c;
  // A slightly negative value is taken as rounding on a curve that just touches the axis; the max
  // below keeps the square root from giving NaN.
  if (d < -eps) return 0;
  const float r = std::sqrt(std::max(d, 0.0f));
  roots[0] = (-b - r) / (2 * a);
  roots[1] = (-b + r) / (2 * a);
  return 2;
}

inline float integrate_window(float x) {
  const float s = x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f);
  return s * (0.5f * x * x * x * x - x * x) + 0.5f;
}

inline float edge_darkening(float c) { return std::clamp(c + 0.08f * c * (1 - c), 0.0f, 1.0f); }

// Rounds down to the nearest step, so 5 gives 2. The result is at least 1, as it is used as a
// divisor, and at most 8, the size of the array first.
inline int direction_count(float multi_sample) {
  if (multi_sample >= 64) return 8;
  if (multi_sample >= 32) return 6;
  if (multi_sample >= 16) return 4;
  if (multi_sample >= 8) return 3;
  if (multi_sample >= 4) return 2;
  return 1;
}

inline float compute_percent(const VectorGeometry& g, std::uint32_t glyph_index, V2 p, const M2& window_basis,
                             const std::array<float, 4>& uniforms = vector_uniform_values) {
  // Maps 0..1 onto -0.1..1.1, leaving a margin around the glyph's box. fragment_coverage() scales
  // its window by the same 1.2.
  const V2 q = p * 1.2f - V2{0.1f, 0.1f};
  const GlyphRecord glyph = g.glyphs.at(glyph_index);
  const GridInfo info = g.grid_infos.at(glyph_index);
  // Clamping sends samples in the margin to the border cells: q.x = 1.1 gives 35.2, then 31.5,
  // then cell 31.
  const V2 cell{std::floor(std::clamp(q.x * 32, 0.5f, 31.5f)), std::floor(std::clamp(q.y * 32, 0.5f, 31.5f))};
  const V2 middle{(cell.x + 0.5f) / 32, (cell.y + 0.5f) / 32};
  const auto texel_at = [&](int k) {
    const std::size_t x = info.origin_x + std::size_t(cell.x) + 32 * std::size_t(k);
    const std::size_t y = info.origin_y + std::size_t(cell.y);
    const std::size_t at = (y * g.atlas_width + x) * 4;
    return std::array<std::uint32_t, 4>{g.atlas[at], g.atlas[at + 1], g.atlas[at + 2], g.atlas[at + 3]};
  };
  const M2 window = inverse2x2(scaled(window_basis, uniforms[0]));
  // A mirrored window reverses the sign of every slope; this factor turns it back.
  const float handedness = window.c0.x * window.c1.y - window.c1.x * window.c0.y < 0 ? -1.0f : 1.0f;
  const auto length = [](V2 v) { return std::sqrt(dot(v, v)); };
  const float cell_extent = std::min(length(window * V2{1.0f / 32, 0}), length(window * V2{0, 1.0f / 32}));
  // When a cell is smaller than the window's radius, curves missing from its list may still
  // matter, so all the glyph's curves are walked, up to 256.
  const bool walk_all = cell_extent < 1 && glyph.count <= 256;
  std::array<std::array<std::uint32_t, 4>, 8> texels{};
  texels[0] = texel_at(0);
  // The order of the third and fourth values stores whether the cell's middle is inside the shape.
  // Slot values below 2 are empty; 2 means the glyph's first curve.
  const bool inside = texels[0][2] < texels[0][3];
  if (texels[0][0] < 2 && !walk_all) return inside ? 1.0f : 0.0f;
  int last_block = 0;
  for (int k = 1; k < 8; ++k) {
    texels[k] = texel_at(k);
    for (auto v : texels[k]) {
      if (v >= 2) last_block = k;
    }
  }
  // Stopping after the last used texel only saves steps, since empty slots are skipped anyway:
  // last_block = 2 gives 12 slots.
  const int slot_count = walk_all ? glyph.count : uniforms[2] > 0.5f ? 4 * (last_block + 1) : 32;
  const int n = direction_count(uniforms[1]);
  const float theta = 3.14159265358979f / float(n);
  const M2 turn{{std::cos(theta), std::sin(theta)}, {-std::sin(theta), std::cos(theta)}};
  // The sign holds the inside state (negative is inside) and the size the nearest crossing's
  // distance; 2 means none found yet.
  float mid_closest = inside ? -2.0f : 2.0f;
  std::array<float, 8> first;
  first.fill(2.0f);
  const V2 d = middle - q;
  M2 to_middle;
  if (dot(d, d) >= 1e-12f) {
    const V2 v = d * (1 / dot(d, d));
    // Turns and scales space so that the sample is at the origin and the cell's middle at (1, 0).
    to_middle = {{v.x, -v.y}, {v.y, v.x}};
  }
  float coverage = 0;
  for (int s = 0; s < slot_count; ++s) {
    const std::uint32_t value = walk_all ? std::uint32_t(s) + 2 : texels[s / 4][s % 4];
    if (value < 2) continue;
    const std::size_t curve = std::size_t(glyph.start) + value - 2;
    V2 p0 = V2{g.curve_points[3 * curve][0], g.curve_points[3 * curve][1]} - q;
    V2 p1 = V2{g.curve_points[3 * curve + 1][0], g.curve_points[3 * curve + 1][1]} - q;
    V2 p2 = V2{g.curve_points[3 * curve + 2][0], g.curve_points[3 * curve + 2][1]} - q;
    {
      const V2 a = to_middle * p0, b = to_middle * p1, c = to_middle * p2;
      float roots[2];
      const int count = axis_intersections(a.y, b.y, c.y, roots);
      for (int r = 0; r < count; ++r) {
        const float t = roots[r];
        // Including only one end of the curve keeps a point shared by two neighbouring curves from
        // counting twice.
        if (!(t >= 0 && t < 1)) continue;
        const float x = position_at(a.x, b.x, c.x, t);
        if (x > 0 && x < std::abs(mid_closest)) mid_closest = tangent_at(a.y, b.y, c.y, t) < 0 ? -x : x;
      }
    }
    V2 m0 = window * p0, m1 = window * p1, m2 = window * p2;
    for (int k = 0; k < n; ++k) {
      float roots[2];
      const int count = axis_intersections(m0.x, m1.x, m2.x, roots);
      for (int r = 0; r < count; ++r) {
        const float t = roots[r];
        if (!(t > 0 && t <= 1)) continue;
        const float y = position_at(m0.y, m1.y, m2.y, t);
        if (!(y > -1 && y < 1)) continue;
        const float slope = handedness * tangent_at(m0.x, m1.x, m2.x, t);
        const float share = integrate_window(y);
        // Entering adds and leaving subtracts: entering at -0.5 and leaving at 0.5 gives 0.71875 -
        // 0.28125 = 0.4375, the weight between them.
        coverage += slope < 0 ? share : -share;
        if (y + 1 < std::abs(first[k])) first[k] = slope < 0 ? -(y + 1) : y + 1;
      }
      m0 = turn * m0;
      m1 = turn * m1;
      m2 = turn * m2;
    }
  }
  for (int k = 0; k < n; ++k) {
    // A line without crossings is wholly in or out, which mid_closest decides. One whose first
    // crossing leaves the shape began inside, so the full weight is added.
    if (first[k] >= 2 && mid_closest < 0) coverage += 1;
    if (first[k] > 0 && first[k] < 2) coverage += 1;
  }
  return std::clamp(coverage / float(n), 0.0f, 1.0f);
}

// What fs_main computes before the colour: the mean of four quarter-pixel samples, darkened.
inline float fragment_coverage(const VectorGeometry& g, std::uint32_t glyph_index, V2 uv, V2 basis_x, V2 basis_y,
                               V2 raster_scale, float zoom) {
  zoom = std::max(zoom, 1e-6f);
  const M2 world_to_uv = inverse2x2({basis_x, basis_y});
  const float pixel = 1 / zoom;
  const V2 dx = world_to_uv * V2{pixel, 0};
  const V2 dy = world_to_uv * V2{0, pixel};
  const M2 window{dx * 1.2f, dy * 1.2f};
  // Scales about the centre, so 0.5 stays where it is.
  const V2 s{0.5f + (uv.x - 0.5f) * raster_scale.x, 0.5f + (uv.y - 0.5f) * raster_scale.y};
  const V2 ex = dx * 0.25f, ey = dy * 0.25f;
  const float c = 0.25f * (compute_percent(g, glyph_index, s - ex - ey, window) +
                           compute_percent(g, glyph_index, s + ex - ey, window) +
                           compute_percent(g, glyph_index, s - ex + ey, window) +
                           compute_percent(g, glyph_index, s + ex + ey, window));
  return edge_darkening(c);
}

}  // namespace quillmere::plugins::pdf::reference
