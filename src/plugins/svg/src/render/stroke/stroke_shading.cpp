/*
 * Computes the colour of a single icon pixel on the CPU. shade_fragment maps the world point into
 * the glyph's unit box, lets shade_glyph choose and composite the paths there, then tints the
 * result. For each path, render_path combines two answers: distance_to_bezier gives the soft edge
 * and curve_winding tells inside from outside. The functions keep no state and only read the
 * geometry they are given. Their arithmetic follows the GLSL in stroke_shader.cpp operation by
 * operation, so a change to either has to be made in both.
 */
#include "render/stroke/stroke_shading.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillmere::plugins::svg::shading {

namespace {

float shading_dot(Vec2 a, Vec2 b) { return a[0] * b[0] + a[1] * b[1]; }
Vec2 shading_sub(Vec2 a, Vec2 b) { return {a[0] - b[0], a[1] - b[1]}; }

Vec2 shading_curve_at(Vec2 p0, Vec2 p1, Vec2 p2, float t) {
  const float u = 1.0f - t;
  return {u * u * p0[0] + 2.0f * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2.0f * u * t * p1[1] + t * t * p2[1]};
}

// Expects premultiplied colours, which is why top is added unscaled.
Vec4 shading_over(Vec4 top, Vec4 below) {
  const float keep = 1.0f - top[3];
  return {top[0] + below[0] * keep, top[1] + below[1] * keep, top[2] + below[2] * keep, top[3] + below[3] * keep};
}

Vec4 shading_mix(Vec4 a, Vec4 b, float f) {
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, a[3] + (b[3] - a[3]) * f};
}

// Ids start at 1, and an incomplete gradient at the end of the array does not count.
bool shading_gradient_exists(std::span<const Vec4> vectors, std::uint32_t gradient_id) {
  return gradient_id >= 1 && gradient_id <= vectors.size() / GRADIENT_STRIDE;
}

// Id 0 means the path's plain colour. An id out of range gives transparent, and this check is what
// allows sample_gradient to index without its own.
Vec4 shading_base_colour(const StrokeGeometry& geometry, const PathGpu& path, Vec2 p) {
  if (path.gradient_id == 0) return path.color;
  if (!shading_gradient_exists(geometry.gradient_vectors, path.gradient_id)) return {0, 0, 0, 0};
  return sample_gradient(geometry.gradient_vectors, path.gradient_id, p);
}

// GLSL's clamp(x, lo, hi) = min(max(x, lo), hi).
float shading_clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

}  // namespace

// The edges must differ, or the division has a zero divisor.
float smoothstep(float edge0, float edge1, float x) {
  const float t = shading_clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// With a = p1 - p0, b = p0 - 2 p1 + p2 and c = p0 - p, the offset from p to the curve is c + 2at +
// bt². The cubic below is a quarter of the derivative of its squared length, so both have the same
// roots.
float distance_to_bezier(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2) {
  const Vec2 a = shading_sub(p1, p0);
  const Vec2 b = {p0[0] - 2.0f * p1[0] + p2[0], p0[1] - 2.0f * p1[1] + p2[1]};
  const Vec2 c = shading_sub(p0, p);
  const float ka = shading_dot(b, b);
  const float kb = 3.0f * shading_dot(a, b);
  const float kc = 2.0f * shading_dot(a, a) + shading_dot(c, b);
  const float kd = shading_dot(c, a);
  const Vec2 to_start = shading_sub(p0, p);
  const Vec2 to_end = shading_sub(p2, p);
  // Squared distances are compared throughout and one root is taken at the end. Starting from the
  // end points covers a nearest point that is no root of the cubic.
  float best = std::min(shading_dot(to_start, to_start), shading_dot(to_end, to_end));
  for (int seed = 0; seed < NEWTON_SEEDS; ++seed) {
    float t = static_cast<float>(seed) / static_cast<float>(NEWTON_SEEDS - 1);
    for (int step = 0; step < NEWTON_STEPS; ++step) {
      const float f = ((ka * t + kb) * t + kc) * t + kd;
      const float df = (3.0f * ka * t + 2.0f * kb) * t + kc;
      // A flat slope leaves t where it is. A curve whose three points coincide has all-zero
      // coefficients, and this test avoids dividing zero by zero.
      if (std::abs(df) > 1e-8f) t = shading_clamp(t - f / df, 0.0f, 1.0f);
    }
    const Vec2 q = shading_sub(shading_curve_at(p0, p1, p2, t), p);
    best = std::min(best, shading_dot(q, q));
  }
  return std::sqrt(best);
}

// For p at the origin, a = (1, -1) and b = (1, 1) give det = 2 and so +1; swapping a and b gives
// -1. An end exactly on the ray counts as the y <= 0 side in both tests, so a vertex shared by two
// segments is not counted twice, and horizontal segments count zero.
int segment_winding(Vec2 a, Vec2 b, Vec2 p) {
  const Vec2 q = shading_sub(a, p);
  const Vec2 r = shading_sub(b, p);
  const float det = q[0] * r[1] - q[1] * r[0];
  if (q[1] <= 0.0f && r[1] > 0.0f && det > 0.0f) return 1;
  if (q[1] > 0.0f && r[1] <= 0.0f && det < 0.0f) return -1;
  return 0;
}

int curve_winding(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2) {
  const float lo_x = std::min({p0[0], p1[0], p2[0]});
  const float hi_x = std::max({p0[0], p1[0], p2[0]});
  const float lo_y = std::min({p0[1], p1[1], p2[1]});
  const float hi_y = std::max({p0[1], p1[1], p2[1]});
  // The curve stays within the bounds of its control points, so outside these limits the ray
  // cannot meet it.
  if (p[1] < lo_y || p[1] > hi_y || p[0] > hi_x) return 0;
  // With the whole curve to the right of p, extra crossings cancel in pairs and only the end
  // points decide the sum.
  if (p[0] < lo_x) return segment_winding(p0, p2, p);
  int winding = 0;
  Vec2 a = p0;
  // Each chord starts where the last one ended, and the final t is exactly 1, so neighbouring
  // curves still join without a gap.
  for (int k = 1; k <= WINDING_SEGMENTS; ++k) {
    const Vec2 b = shading_curve_at(p0, p1, p2, static_cast<float>(k) / static_cast<float>(WINDING_SEGMENTS));
    winding += segment_winding(a, b, p);
    a = b;
  }
  return winding;
}

// The caller must have checked the id, as 0 would wrap around. With a stride of 13, id 2 starts at
// vector 13 and its colours fill vectors 18 to 25.
Vec4 sample_gradient(std::span<const Vec4> vectors, std::uint32_t gradient_id, Vec2 p) {
  const std::size_t base = std::size_t{gradient_id - 1} * GRADIENT_STRIDE;
  std::uint32_t kind;
  // Copies the float's bits unchanged; a numeric conversion would give a different kind.
  std::memcpy(&kind, &vectors[base][0], 4);
  const Vec4& row1 = vectors[base + 1];
  const Vec4& row2 = vectors[base + 2];
  const float qx = row1[0] * p[0] + row1[1] * p[1] + row1[2];
  const float qy = row2[0] * p[0] + row2[1] * p[1] + row2[2];
  const float t = shading_clamp(kind == 0 ? qx : std::sqrt(qx * qx + qy * qy), 0.0f, 1.0f);
  const auto offset = [&](int i) { return vectors[base + 3 + static_cast<std::size_t>(i / 4)][static_cast<std::size_t>(i % 4)]; };
  Vec4 colour = vectors[base + 5];
  for (int i = 1; i < 8; ++i) {
    // Stops already passed give f = 1 and later ones f = 0, so offsets must not decrease. For t =
    // 0.5 and offsets 0, 0.25, 1, the second stop replaces the first and the third is mixed in by
    // a third. The lower bound turns equal offsets into a hard step.
    const float f = shading_clamp((t - offset(i - 1)) / std::max(offset(i) - offset(i - 1), 0.0001f), 0.0f, 1.0f);
    colour = shading_mix(colour, vectors[base + 5 + static_cast<std::size_t>(i)], f);
  }
  return colour;
}

// The clamp sends points in the quad's padding to the edge cells and keeps the index below 64:
// 0.999 * 64 floors to 63. The point (0.5, 0.25) is cell 16 * 64 + 32 = 1056.
std::uint32_t get_grid_cell(Vec2 p) {
  const auto column = static_cast<std::uint32_t>(std::floor(shading_clamp(p[0], 0.0f, 0.999f) * float(GRID_SIZE)));
  const auto row = static_cast<std::uint32_t>(std::floor(shading_clamp(p[1], 0.0f, 0.999f) * float(GRID_SIZE)));
  return row * GRID_SIZE + column;
}

Vec4 render_path(const StrokeGeometry& geometry, const PathGpu& path, Vec2 p, float aa) {
  const Vec4 base = shading_base_colour(geometry, path, p);
  if (path.curve_start < 0 || path.curve_count <= 0) return {0, 0, 0, 0};
  const std::size_t curve_slots = geometry.curve_points.size() / 3;
  if (static_cast<std::size_t>(path.curve_start) >= curve_slots) return {0, 0, 0, 0};
  const std::size_t count =
      std::min(static_cast<std::size_t>(path.curve_count), curve_slots - static_cast<std::size_t>(path.curve_start));
  const bool stroke = path.stroke_width > 0.001f;
  // Beyond this margin coverage is already settled, so skipping the costly distance search does
  // not alter the result.
  const float pad = 2.0f * aa + path.stroke_width;
  const Vec2 ray_from = {p[0], p[1] + WINDING_RAY_OFFSET};
  float d = NO_DISTANCE;
  int winding = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t first = (static_cast<std::size_t>(path.curve_start) + k) * 3;
    const Vec2 p0 = geometry.curve_points[first];
    const Vec2 p1 = geometry.curve_points[first + 1];
    const Vec2 p2 = geometry.curve_points[first + 2];
    const float lo_x = std::min({p0[0], p1[0], p2[0]}) - pad;
    const float hi_x = std::max({p0[0], p1[0], p2[0]}) + pad;
    const float lo_y = std::min({p0[1], p1[1], p2[1]}) - pad;
    const float hi_y = std::max({p0[1], p1[1], p2[1]}) + pad;
    if (p[0] >= lo_x && p[1] >= lo_y && p[0] <= hi_x && p[1] <= hi_y) d = std::min(d, distance_to_bezier(p, p0, p1, p2));
    // Not limited by the box test above, because a curve far to the right still crosses the ray.
    if (!stroke) winding += curve_winding(ray_from, p0, p1, p2);
  }
  float coverage;
  if (stroke) {
    const float half_width = path.stroke_width * 0.5f;
    if (d > half_width + 2.0f * aa) return {0, 0, 0, 0};
    // For a half width of 0.02 and aa of 0.01, coverage falls from 1 at distance 0.01 to 0 at 0.03
    // and is one half on the outline.
    coverage = 1.0f - smoothstep(-aa, aa, d - half_width);
  } else {
    const float w = std::abs(static_cast<float>(winding));
    // Rule 1 is even-odd: a winding of 3 is inside, 2 is outside. Under the other rule both are
    // inside.
    const bool inside = path.fill_rule == 1 ? w - 2.0f * std::floor(w / 2.0f) > 0.5f : w > 0.5f;
    coverage = 1.0f - smoothstep(-aa, aa, inside ? -d : d);
  }
  const float alpha = base[3] * coverage;
  return {base[0] * alpha, base[1] * alpha, base[2] * alpha, alpha};
}

Vec4 render_solid_fill(const StrokeGeometry& geometry, const PathGpu& path, Vec2 p) {
  const Vec4 base = shading_base_colour(geometry, path, p);
  return {base[0] * base[3], base[1] * base[3], base[2] * base[3], base[3]};
}

// Later paths are laid over earlier ones, so both loops must run in ascending order.
Vec4 shade_glyph(const StrokeGeometry& geometry, std::uint32_t glyph_index, Vec2 p, float aa, float screen_size,
                 float small_icon_threshold) {
  Vec4 result = {0, 0, 0, 0};
  if (glyph_index >= geometry.glyphs.size()) return result;
  const GlyphGpu& glyph = geometry.glyphs[glyph_index];
  const std::size_t path_slots = geometry.paths.size();
  if (glyph.path_start < 0 || glyph.path_count <= 0 || static_cast<std::size_t>(glyph.path_start) >= path_slots) {
    return result;
  }
  const auto path_start = static_cast<std::size_t>(glyph.path_start);
  const std::size_t path_count = std::min(static_cast<std::size_t>(glyph.path_count), path_slots - path_start);
  if (screen_size < small_icon_threshold) {
    for (std::size_t i = 0; i < path_count; ++i) {
      result = shading_over(render_path(geometry, geometry.paths[path_start + i], p, aa), result);
    }
    return result;
  }
  const std::size_t words = geometry.grid_words.size();
  if (glyph.grid_offset < 0) return result;
  const auto block = static_cast<std::size_t>(glyph.grid_offset);
  // Each cell has a two-word header, start and count, with start relative to the block. Cell 1056
  // reads words 2112 and 2113 of the block.
  const std::size_t header = block + 2 * std::size_t{get_grid_cell(p)};
  if (block >= words || header + 1 >= words) return result;
  const std::size_t start = geometry.grid_words[header];
  std::size_t count = geometry.grid_words[header + 1];
  // block < words was established above, so the unsigned subtraction cannot wrap; this test does
  // the same for words - first.
  if (start >= words - block) return result;
  const std::size_t first = block + start;
  count = std::min(count, words - first);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t entry = geometry.grid_words[first + i];
    // The top bit marks a path that fills the whole cell, the rest is an index within the glyph:
    // 0x80000003 is path 3, solid.
    const std::uint32_t local = entry & ~GRID_SOLID_FILL_FLAG;
    if (local >= path_count) continue;
    const PathGpu& path = geometry.paths[path_start + local];
    result = shading_over((entry & GRID_SOLID_FILL_FLAG) != 0 ? render_solid_fill(geometry, path, p)
                                                               : render_path(geometry, path, p, aa),
                          result);
  }
  return result;
}

// Recolouring keeps only coverage: a red k with alpha 0.5 over a result alpha of 0.8 gives (0.4,
// 0, 0, 0.4).
Vec4 apply_instance_color(Vec4 result, Vec4 k) {
  if (k[0] + k[1] + k[2] < RECOLOUR_BELOW) {
    return {k[0] * result[3] * k[3], k[1] * result[3] * k[3], k[2] * result[3] * k[3], result[3] * k[3]};
  }
  return {result[0] * k[0] * k[3], result[1] * k[1] * k[3], result[2] * k[2] * k[3], result[3] * k[3]};
}

Vec2 quad_corner_world(const StrokeIconInstance& instance, std::uint32_t vertex, float zoom) {
  static constexpr Vec2 corners[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  const Vec2 q = corners[vertex % 6];
  const Vec2 centre = {instance.offset[0] + instance.size[0] * 0.5f, instance.offset[1] + instance.size[1] * 0.5f};
  const float px = 1.0f / zoom;
  const Vec2 local = {(q[0] - 0.5f) * (instance.size[0] + 4.0f * px), (q[1] - 0.5f) * (instance.size[1] + 4.0f * px)};
  const float c = std::cos(instance.rotation);
  const float s = std::sin(instance.rotation);
  return {centre[0] + local[0] * c - local[1] * s, centre[1] + local[0] * s + local[1] * c};
}

// A 10 by 40 icon at zoom 2 measures 80 pixels.
float instance_screen_size(const StrokeIconInstance& instance, float zoom) {
  return std::max(instance.size[0], instance.size[1]) * zoom;
}

// Undoes the turn made in quad_corner_world by using the opposite sine signs; the box centre maps
// to (0.5, 0.5).
Vec2 glyph_point(const StrokeIconInstance& instance, Vec2 world) {
  const Vec2 centre = {instance.offset[0] + instance.size[0] * 0.5f, instance.offset[1] + instance.size[1] * 0.5f};
  const Vec2 rel = shading_sub(world, centre);
  const float c = std::cos(instance.rotation);
  const float s = std::sin(instance.rotation);
  const Vec2 unrotated = {rel[0] * c + rel[1] * s, -rel[0] * s + rel[1] * c};
  return {(centre[0] + unrotated[0] - instance.offset[0]) / instance.size[0],
          (centre[1] + unrotated[1] - instance.offset[1]) / instance.size[1]};
}

Vec4 shade_fragment(const StrokeGeometry& geometry, const StrokeIconInstance& instance, Vec2 world, float pixel,
                    float zoom, float aa_width, float small_icon_threshold) {
  const Vec2 p = glyph_point(instance, world);
  // The floor keeps smoothstep's edges apart when the pixel width is zero.
  const float aa = std::max(aa_width * pixel, 1e-7f);
  Vec4 result = {0, 0, 0, 0};
  // A zero size makes p infinite or NaN, so p is used only past this test.
  if (instance.size[0] > 0.0f && instance.size[1] > 0.0f) {
    result = shade_glyph(geometry, instance.glyph_index, p, aa, instance_screen_size(instance, zoom),
                         small_icon_threshold);
  }
  result = apply_instance_color(result, instance.color);
  // Written as a negation because NaN fails every ordered comparison and so ends up here too.
  if (!(result[3] >= DISCARD_BELOW_ALPHA)) return {0, 0, 0, 0};
  return result;
}

}  // namespace quillmere::plugins::svg::shading
