/*
 * Turns closed outlines into vertex and index lists for stencil-then-cover drawing with a soft
 * edge. Each outline gives a triangle fan for the stencil, a rectangle that covers it, and a rim
 * that fades to transparent on both sides of the edge. The outlines are appended one after another
 * to shared lists, and a slice records where each one's parts lie. The slices are then grouped
 * into ranges, runs of neighbouring outlines that can be drawn together because their cover
 * rectangles stay apart.
 */
#include "quillmere/plugins/freedraw/render/brush_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::freedraw {

namespace {

// Rectangles that meet may not share a range: a range's cover would take the other's stencil.
constexpr std::size_t max_shared_outlines = 64;

// Coincident points have no direction; they give a zero vector here instead of a division by zero.
core::Vec2 normalised(core::Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length == 0.0f) return {0.0f, 0.0f};
  return {v.x / length, v.y / length};
}

// The margin of twice the width matches the longest miter append_rim can make, so the rectangle
// also encloses the rim.
std::array<float, 4> cover_rect(const BrushOutline& outline, float aa_width) {
  const float margin = 2.0f * aa_width;
  return {outline.box[0] - margin, outline.box[1] - margin, outline.box[2] + margin, outline.box[3] + margin};
}

// Rectangles that only touch count as meeting, as they could share pixels along the edge.
bool rects_meet(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

std::array<float, 4> channels(const utils::Color& color, float alpha) { return {color.r, color.g, color.b, alpha}; }

// Needs at least one point, since the sum is divided by n; build_brush_geometry passes on only
// outlines with more than two. The triangles may overlap or lie outside a concave outline, so they
// describe the shape only through the stencil's winding count.
void append_fan(const BrushOutline& outline, BrushGeometry& out) {
  const auto base = static_cast<std::uint32_t>(out.stencil_vertices.size());
  const auto n = static_cast<std::uint32_t>(outline.points.size());
  float sum_x = 0.0f;
  float sum_y = 0.0f;
  for (const core::Vec2 point : outline.points) {
    sum_x += point.x;
    sum_y += point.y;
  }
  out.stencil_vertices.push_back({sum_x / static_cast<float>(n), sum_y / static_cast<float>(n)});
  for (const core::Vec2 point : outline.points) out.stencil_vertices.push_back({point.x, point.y});
  // The modulo closes the loop. With n = 3 and base = 0 the triangles are (0, 1, 2), (0, 2, 3) and
  // (0, 3, 1), where 0 is the mean point.
  for (std::uint32_t j = 0; j < n; ++j) {
    out.stencil_indices.insert(out.stencil_indices.end(), {base, base + 1 + j, base + 1 + (j + 1) % n});
  }
}

// Two triangles over four corners, in the outline's own colour, so outlines of different colours
// can still be drawn by one call.
void append_cover(const BrushOutline& outline, float aa_width, BrushGeometry& out) {
  const auto base = static_cast<std::uint32_t>(out.color_vertices.size());
  const std::array<float, 4> rect = cover_rect(outline, aa_width);
  const std::array<float, 4> color = channels(outline.color, outline.color.a);
  out.color_vertices.push_back({rect[0], rect[1], color});
  out.color_vertices.push_back({rect[2], rect[1], color});
  out.color_vertices.push_back({rect[2], rect[3], color});
  out.color_vertices.push_back({rect[0], rect[3], color});
  out.color_indices.insert(out.color_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Three vertices per point across the edge, along the miter direction: transparent, the colour on the
// outline, transparent. The miter length grows with the turn, up to twice the width.
void append_rim(const BrushOutline& outline, float aa_width, BrushGeometry& out) {
  const auto base = static_cast<std::uint32_t>(out.aa_vertices.size());
  const std::size_t n = outline.points.size();
  const std::array<float, 4> solid = channels(outline.color, outline.color.a);
  // Keeping the same red, green and blue means that only alpha changes across the rim.
  const std::array<float, 4> clear = channels(outline.color, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const core::Vec2 here = outline.points[i];
    const core::Vec2 before = outline.points[(i + n - 1) % n];
    const core::Vec2 after = outline.points[(i + 1) % n];
    const core::Vec2 d_in = normalised(here - before);
    const core::Vec2 d_out = normalised(after - here);
    // Perpendicular to the sum of the two directions, so it halves the corner. When the path turns
    // straight back the sum is zero and the three vertices fall on one point.
    const core::Vec2 miter = normalised({-(d_in.y + d_out.y), d_in.x + d_out.x});
    // A straight run gives 1. For a right-angle turn from (1, 0) to (0, 1) the miter is (-0.707,
    // 0.707), the product 0.707 and the factor about 1.41. The floor of 0.5 stops sharp corners at
    // 2.
    const float factor = std::min(2.0f, 1.0f / std::max(std::abs(d_in.x * miter.y - d_in.y * miter.x), 0.5f));
    const float reach = factor * aa_width;
    out.aa_vertices.push_back({here.x - miter.x * reach, here.y - miter.y * reach, clear});
    out.aa_vertices.push_back({here.x, here.y, solid});
    out.aa_vertices.push_back({here.x + miter.x * reach, here.y + miter.y * reach, clear});
  }
  // Each edge joins two vertex triples with four triangles, two on either side of the outline,
  // hence twelve indices per point.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t a = base + 3 * i;
    const std::uint32_t e = base + 3 * static_cast<std::uint32_t>((i + 1) % n);
    out.aa_indices.insert(out.aa_indices.end(),
                          {a, a + 1, e, e, a + 1, e + 1, a + 1, a + 2, e + 1, e + 1, a + 2, e + 2});
  }
}

}  // namespace

// Two points or fewer enclose no area. The check also makes points[0] a valid seed for the box,
// which is computed before the points are moved away.
std::optional<BrushOutline> make_brush_outline(std::vector<core::Vec2> points, const utils::Color& color) {
  if (points.size() <= 2) return std::nullopt;
  BrushOutline outline;
  outline.box = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (const core::Vec2 point : points) {
    outline.box = {std::min(outline.box[0], point.x), std::min(outline.box[1], point.y),
                   std::max(outline.box[2], point.x), std::max(outline.box[3], point.y)};
  }
  outline.points = std::move(points);
  outline.color = color;
  return outline;
}

// The width shrinks as zoom grows: 0.5 at zoom 4. The floor keeps a tiny or zero zoom from
// dividing by zero and caps the width at 20.
float brush_aa_width(float zoom) { return 2.0f / std::max(zoom, 0.1f); }

// Clearing keeps the capacity, so one output object can be refilled cheaply. The reserved sizes
// follow the append functions: an outline of 4 points takes 5 stencil vertices, 12 stencil
// indices, 4 and 6 for the cover, 12 rim vertices and 48 rim indices.
void build_brush_geometry(std::span<const BrushOutline* const> outlines, float aa_width, BrushGeometry& out) {
  out.stencil_vertices.clear();
  out.stencil_indices.clear();
  out.color_vertices.clear();
  out.color_indices.clear();
  out.aa_vertices.clear();
  out.aa_indices.clear();
  out.ranges.clear();
  std::size_t points = 0;
  for (const BrushOutline* listed : outlines) points += listed->points.size() > 2 ? listed->points.size() : 0;
  out.stencil_vertices.reserve(points + outlines.size());
  out.stencil_indices.reserve(points * 3);
  out.color_vertices.reserve(outlines.size() * 4);
  out.color_indices.reserve(outlines.size() * 6);
  out.aa_vertices.reserve(points * 3);
  out.aa_indices.reserve(points * 12);
  out.slices.clear();
  out.slices.reserve(outlines.size());
  for (const BrushOutline* listed : outlines) {
    const BrushOutline& outline = *listed;
    // Added before the size check, so slice k belongs to outline k even when that outline is
    // skipped.
    BrushSlice& slice = out.slices.emplace_back();
    if (outline.points.size() <= 2) continue;
    slice.present = true;
    slice.cover = cover_rect(outline, aa_width);
    slice.stencil_vertex_first = static_cast<std::uint32_t>(out.stencil_vertices.size());
    slice.stencil_index_first = static_cast<std::uint32_t>(out.stencil_indices.size());
    slice.color_vertex_first = static_cast<std::uint32_t>(out.color_vertices.size());
    slice.color_index_first = static_cast<std::uint32_t>(out.color_indices.size());
    slice.aa_vertex_first = static_cast<std::uint32_t>(out.aa_vertices.size());
    slice.aa_index_first = static_cast<std::uint32_t>(out.aa_indices.size());
    append_fan(outline, out);
    append_cover(outline, aa_width, out);
    append_rim(outline, aa_width, out);
    slice.stencil_vertex_count = static_cast<std::uint32_t>(out.stencil_vertices.size()) - slice.stencil_vertex_first;
    slice.stencil_index_count = static_cast<std::uint32_t>(out.stencil_indices.size()) - slice.stencil_index_first;
    slice.color_vertex_count = static_cast<std::uint32_t>(out.color_vertices.size()) - slice.color_vertex_first;
    slice.color_index_count = static_cast<std::uint32_t>(out.color_indices.size()) - slice.color_index_first;
    slice.aa_vertex_count = static_cast<std::uint32_t>(out.aa_vertices.size()) - slice.aa_vertex_first;
    slice.aa_index_count = static_cast<std::uint32_t>(out.aa_indices.size()) - slice.aa_index_first;
  }
  group_brush_ranges(out.slices, out.ranges);
}

// Works greedily in drawing order and compares only with the current range. If A and B are apart
// and C meets A, then A and B share a range and C opens a new one; a later D that meets A but not
// C joins C.
void group_brush_ranges(std::span<const BrushSlice> slices, std::vector<BrushRange>& out) {
  out.clear();
  // Left unset on purpose of use: only the first "shared" entries are ever read.
  std::array<std::array<float, 4>, max_shared_outlines> shared_rects;
  std::size_t shared = 0;
  for (const BrushSlice& slice : slices) {
    if (!slice.present) continue;
    const std::array<float, 4>& rect = slice.cover;
    const bool joins = !out.empty() && shared < max_shared_outlines &&
                       std::none_of(shared_rects.begin(), shared_rects.begin() + static_cast<std::ptrdiff_t>(shared),
                                    [&](const std::array<float, 4>& other) { return rects_meet(rect, other); });
    if (!joins) {
      shared = 0;
      out.push_back({slice.stencil_index_first, 0, slice.color_index_first, 0, slice.aa_index_first, 0});
    }
    shared_rects[shared++] = rect;
    BrushRange& range = out.back();
    // Counts run from the range's start to this slice's end, which works because present slices
    // lie back to back. Slices at 0 with 12 indices and at 12 with 9 give 12 + 9 - 0 = 21.
    range.stencil_count = slice.stencil_index_first + slice.stencil_index_count - range.stencil_first;
    range.color_count = slice.color_index_first + slice.color_index_count - range.color_first;
    range.aa_count = slice.aa_index_first + slice.aa_index_count - range.aa_first;
  }
}

// The pointers refer to the caller's outlines and are used only during this call.
BrushGeometry build_brush_geometry(std::span<const BrushOutline> outlines, float aa_width) {
  std::vector<const BrushOutline*> listed;
  listed.reserve(outlines.size());
  for (const BrushOutline& outline : outlines) listed.push_back(&outline);
  BrushGeometry out;
  build_brush_geometry(listed, aa_width, out);
  return out;
}

}  // namespace quillmere::plugins::freedraw
