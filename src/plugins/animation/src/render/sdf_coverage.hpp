#pragma once

// The animation shader's arithmetic on the CPU, with the shader's constants: which cell a point falls in,
// distances to quadratic curves and square caps, winding numbers, a path's coverage, matte and colour, and
// one fragment's composite over its cell's paths. The GLSL program computes exactly this per fragment; these
// copies let the rules be checked without pixels.

#include <array>
#include <cstdint>
#include <span>

#include "quillmere/core/spatial/vec2.hpp"
#include "render/animation_gpu_records.hpp"
#include "render/compose/path_gpu.hpp"

namespace quillmere::plugins::animation {

using core::Vec2;

// What the shader reads of one baked animation.
struct SdfGeometryView {
  std::span<const Vec2> curves;
  std::span<const PathGpu> paths;
  std::span<const FrameGpu> frames;
  std::span<const std::uint32_t> grid;
};

std::uint32_t get_grid_cell(Vec2 p);
float distance_to_bezier(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2);
// Distance, on the scale strokes compare with half their width, to the square cap beyond end point `end`
// facing `outward` (a unit vector) for stroke width `w`: the distance across within the cap's length, half
// the width plus the distance to the cap's rectangle beyond it, none (1e10) behind the end.
float distance_to_cap(Vec2 p, Vec2 end, Vec2 outward, float w);
float segment_winding(Vec2 q, Vec2 a, Vec2 b);
float curve_winding(Vec2 q, Vec2 p0, Vec2 p1, Vec2 p2);
// 0 to 1: how much of the point the path covers, smoothed over [−aa, aa] about its edge.
float path_coverage(const SdfGeometryView& geometry, Vec2 p, const PathGpu& path, float aa);
// Premultiplied colour of one path at p, its matte applied.
std::array<float, 4> render_path(const SdfGeometryView& geometry, Vec2 p, const PathGpu& path, float aa);

struct FragmentShade {
  std::array<float, 4> color{};  // premultiplied
  bool discarded = true;
  std::uint32_t paths_read = 0;  // entries of the cell's list visited
};

// The fragment at p of baked frame `frame_index`.
FragmentShade shade_fragment(const SdfGeometryView& geometry, std::uint32_t frame_index, Vec2 p, float aa);

}  // namespace quillmere::plugins::animation
