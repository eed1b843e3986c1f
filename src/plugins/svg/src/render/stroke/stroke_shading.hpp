#pragma once

// The stroke pass's per-pixel colouring on the CPU, step for step as the fragment program computes it in
// 32-bit floats and with the same constants, so that its answers can be checked in tables of cases, and
// the vertex program's placement of an instance's quad. The geometry is the CPU copy of an atlas's arrays;
// their sizes stand for the data textures' sizes, and reads outside them answer transparent as the program
// does.

#include <array>
#include <cstdint>
#include <span>

#include "render/stroke/stroke_records.hpp"

namespace quillmere::plugins::svg::shading {

using Vec2 = std::array<float, 2>;
using Vec4 = std::array<float, 4>;

inline constexpr int WINDING_SEGMENTS = 8;  // per curve, in curve_winding
inline constexpr int NEWTON_SEEDS = 5;      // t = 0, 0.25, 0.5, 0.75, 1
inline constexpr int NEWTON_STEPS = 4;
inline constexpr float NO_DISTANCE = 1e10f;  // no curve near enough to measure
inline constexpr float WINDING_RAY_OFFSET = 0.00001f;  // keeps the winding ray off the curves' vertices
inline constexpr float RECOLOUR_BELOW = 2.999f;  // an instance colour whose r + g + b is below recolours
inline constexpr float DISCARD_BELOW_ALPHA = 0.001f;

float distance_to_bezier(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2);
// The crossing of a → b with the ray from p towards +x: +1, −1 or 0.
int segment_winding(Vec2 a, Vec2 b, Vec2 p);
int curve_winding(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2);
// Gradient number `gradient_id` (1-based) of the vectors at glyph point p; straight alpha.
Vec4 sample_gradient(std::span<const Vec4> gradient_vectors, std::uint32_t gradient_id, Vec2 p);
std::uint32_t get_grid_cell(Vec2 p);
float smoothstep(float edge0, float edge1, float x);

// Premultiplied colours.
Vec4 render_path(const StrokeGeometry& geometry, const PathGpu& path, Vec2 p, float aa);
Vec4 render_solid_fill(const StrokeGeometry& geometry, const PathGpu& path, Vec2 p);
// All of the glyph's paths below the threshold, the paths of p's grid cell from it on.
Vec4 shade_glyph(const StrokeGeometry& geometry, std::uint32_t glyph_index, Vec2 p, float aa, float screen_size,
                 float small_icon_threshold = SMALL_ICON_THRESHOLD);
Vec4 apply_instance_color(Vec4 result, Vec4 instance_color);

// The vertex program: corner `vertex` (0..5) of the instance's quad in world units, grown by two pixels
// on every side and turned about the box's centre.
Vec2 quad_corner_world(const StrokeIconInstance& instance, std::uint32_t vertex, float zoom);
float instance_screen_size(const StrokeIconInstance& instance, float zoom);
// The fragment program's first step: a world point back to the glyph's unit box.
Vec2 glyph_point(const StrokeIconInstance& instance, Vec2 world);

// A whole fragment: what the program writes at world point `world` (premultiplied), or nothing (all
// zeros) where it discards. `pixel` is one screen pixel in glyph units, the mean of the derivative widths.
Vec4 shade_fragment(const StrokeGeometry& geometry, const StrokeIconInstance& instance, Vec2 world, float pixel,
                    float zoom, float aa_width = 1.0f, float small_icon_threshold = SMALL_ICON_THRESHOLD);

}  // namespace quillmere::plugins::svg::shading
