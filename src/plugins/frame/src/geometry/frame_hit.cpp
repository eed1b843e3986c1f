/*
 * Tests a point against a frame's world box, extended upwards by a title band. The band has a
 * fixed height on screen, so its world height is worked out from the zoom at each test.
 */
#include "geometry/frame_hit.hpp"

#include <algorithm>

#include "model/frame_title.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::plugins::frame {
namespace {

constexpr float smallest_band_zoom = 0.0001f;

}  // namespace

core::Rect frame_world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) {
  return core::placed_bounds(bounds, transform);
}

// Zoom 2 gives 20 world units, zoom 0.5 gives 80.
float frame_title_band(float zoom) { return frame_title_height / std::max(zoom, smallest_band_zoom); }

bool frame_contains_point(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                          float zoom) {
  const core::Rect rect = frame_world_bounds(transform, bounds);
  const float band = frame_title_band(zoom);
  // Every comparison with NaN is false, so an undefined coordinate lands outside.
  return point.x >= rect.min_x && point.x <= rect.max_x && point.y >= rect.min_y - band && point.y <= rect.max_y;
}

}  // namespace quillmere::plugins::frame
