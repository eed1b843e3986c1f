#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

// The vertex and index lists that fill brush outlines by stencil and cover: a fan per outline winds the
// stencil (non-zero rule), a rectangle over the outline's box colours where the stencil is set, and a thin
// ribbon along the outline fades from the stroke's alpha to zero to soften the edge.
namespace quillmere::plugins::freedraw {

// Offset 0: world position (location 0).
struct StencilVertex {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(const StencilVertex&, const StencilVertex&) = default;
};
static_assert(sizeof(StencilVertex) == 8);

// Offset 0: world position (location 0); offset 8: straight-alpha colour (location 1).
struct ColorVertex {
  float x = 0.0f;
  float y = 0.0f;
  std::array<float, 4> color{};
  friend constexpr bool operator==(const ColorVertex&, const ColorVertex&) = default;
};
static_assert(sizeof(ColorVertex) == 24);
static_assert(offsetof(ColorVertex, color) == 8);

// One outline to fill: world points, colour and the box of the points.
struct BrushOutline {
  std::vector<core::Vec2> points;
  utils::Color color;
  std::array<float, 4> box{};  // min x, min y, max x, max y
};

// An outline of more than two points, with its box; none otherwise.
std::optional<BrushOutline> make_brush_outline(std::vector<core::Vec2> points, const utils::Color& color);

// The index ranges of one outline, or of several consecutive outlines whose cover rectangles do not meet,
// in the three index lists.
struct BrushRange {
  std::uint32_t stencil_first = 0;
  std::uint32_t stencil_count = 0;
  std::uint32_t color_first = 0;
  std::uint32_t color_count = 0;
  std::uint32_t aa_first = 0;
  std::uint32_t aa_count = 0;
  friend constexpr bool operator==(const BrushRange&, const BrushRange&) = default;
};

// Where one outline's part of the lists lies (firsts and counts in elements), and its cover rectangle.
// An outline of two points or fewer has no part: `present` is false and the rest is zero.
struct BrushSlice {
  bool present = false;
  std::uint32_t stencil_vertex_first = 0;
  std::uint32_t stencil_vertex_count = 0;
  std::uint32_t stencil_index_first = 0;
  std::uint32_t stencil_index_count = 0;
  std::uint32_t color_vertex_first = 0;
  std::uint32_t color_vertex_count = 0;
  std::uint32_t color_index_first = 0;
  std::uint32_t color_index_count = 0;
  std::uint32_t aa_vertex_first = 0;
  std::uint32_t aa_vertex_count = 0;
  std::uint32_t aa_index_first = 0;
  std::uint32_t aa_index_count = 0;
  std::array<float, 4> cover{};
  friend constexpr bool operator==(const BrushSlice&, const BrushSlice&) = default;
};

struct BrushGeometry {
  std::vector<StencilVertex> stencil_vertices;
  std::vector<std::uint32_t> stencil_indices;
  std::vector<ColorVertex> color_vertices;
  std::vector<std::uint32_t> color_indices;
  std::vector<ColorVertex> aa_vertices;
  std::vector<std::uint32_t> aa_indices;
  // In outline order. Each range is filled on its own (fan, cover, rim) so that a later stroke's cover
  // never takes the stencil an earlier, overlapping stroke left.
  std::vector<BrushRange> ranges;
  // One per outline given, in order.
  std::vector<BrushSlice> slices;
};

// The width of the soft edge in world units at a camera zoom: 2 screen units, the zoom counted as at
// least 0.1.
float brush_aa_width(float zoom);

// Builds the lists for the outlines (those of two points or fewer are skipped), `aa_width` world units of
// soft edge. Rewrites `out`, keeping its capacity.
void build_brush_geometry(std::span<const BrushOutline* const> outlines, float aa_width, BrushGeometry& out);
BrushGeometry build_brush_geometry(std::span<const BrushOutline> outlines, float aa_width);

// The ranges of outlines already laid out in lists, from their slices: what build_brush_geometry gives for
// them. A stroke moved without changing its number of points keeps its slices but may change its ranges.
void group_brush_ranges(std::span<const BrushSlice> slices, std::vector<BrushRange>& out);

}  // namespace quillmere::plugins::freedraw
