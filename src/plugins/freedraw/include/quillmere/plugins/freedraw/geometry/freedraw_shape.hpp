#pragma once

#include <span>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// Pure geometry of a brush stroke: its placed bounds and whether a point hits its outline.
namespace quillmere::plugins::freedraw {

// The box around the four corners of the local box, each placed with element_point_to_world.
core::Rect freedraw_bounds(const core::Transform& transform, const core::BoundingBox& bounds);

// Whether the local point lies inside the polygon (even-odd rule, 3 points or more) or within
// max(5 / zoom, 5) local units of one of its edges, the closing edge included (2 points or more). The
// tolerance is not scaled back by the Transform: it never falls below 5 local units.
bool outline_hit(std::span<const core::Vec2> points, core::Vec2 local, float zoom);

}  // namespace quillmere::plugins::freedraw
