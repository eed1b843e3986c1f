#pragma once

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::frame {

// Frames never turn: the box scaled about the origin (an axis of negative scale keeps min <= max) and moved
// by the position; the rotation is ignored.
core::Rect frame_world_bounds(const core::Transform& transform, const core::BoundingBox& bounds);

// World height of the title band for a camera zoom (screen pixels per world unit): 40 pixels, the zoom
// floored at 0.0001 so that a zero zoom gives a huge band rather than a division by zero.
float frame_title_band(float zoom);

// The frame's body or the title band above its top edge (world y grows downwards); edges count as inside.
// A point with a NaN coordinate is on neither.
bool frame_contains_point(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                          float zoom);

}  // namespace quillmere::plugins::frame
