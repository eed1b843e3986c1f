#pragma once

#include <span>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// What the eraser's disc touches, in a stroke's own coordinates. No world: the tool maps the disc's centre
// into the stroke's frame and its radius into the stroke's units first.
namespace quillmere::plugins::eraser {

// The disc's radius in world units: 8 screen pixels, with a zoom below 0.01 counted as 0.01.
float eraser_radius(float zoom);

// The centres the disc is applied at when the pointer moves from `from` to `to` under a disc of `radius`:
// both ends and evenly spaced points between, at most 0.75 · radius apart (at least one step). A move whose
// length is not finite is taken in one step.
std::vector<core::Vec2> sweep_points(core::Vec2 from, core::Vec2 to, float radius);

// Whether a pen or highlighter stroke's curve passes within `tolerance` of q. A stroke of fewer than two
// points has no curve and is never touched.
bool stroke_curve_within(const core::StrokeGeometry& stroke, core::Vec2 q, float tolerance);

// Even-odd containment of q in the polygon; the closing edge from the last point to the first counts.
bool outline_contains(std::span<const core::Vec2> outline, core::Vec2 q);

// Whether some edge of the closed polygon lies within `reach` of q.
bool outline_edge_within(std::span<const core::Vec2> outline, core::Vec2 q, float reach);

// A brush stroke is touched anywhere inside its outline (more than two points), else near one of its
// edges (more than one point).
bool brush_outline_touched(std::span<const core::Vec2> outline, core::Vec2 q, float reach);

}  // namespace quillmere::plugins::eraser
