/*
 * Fits a composition into an element's scaled box and tests points against the result. The
 * rectangle is kept unrotated, so the hit test turns the point back instead; both functions must
 * be given the same transform.
 */
#include "geometry/animation_content.hpp"

#include <cmath>

namespace quillmere::plugins::animation {

namespace {

bool animation_extent_usable(float extent) { return std::isfinite(extent) && extent > 0.0f; }

}  // namespace

std::optional<core::Rect> animation_content_rect(const core::Transform& transform, const core::BoundingBox& bounds,
                                                 CompositionSize composition) {
  // Checked before the division, so aspect can't come from a zero, negative, infinite or NaN
  // extent.
  if (!animation_extent_usable(composition.width) || !animation_extent_usable(composition.height)) return std::nullopt;
  const float box_width = (bounds.max.x - bounds.min.x) * transform.scale.x;
  const float box_height = (bounds.max.y - bounds.min.y) * transform.scale.y;
  const float aspect = composition.width / composition.height;
  // A box wider than the composition leaves bands at the sides, a taller one above and below.
  float width = box_width;
  float height = box_width / aspect;
  // With aspect 2, a 400 by 100 box has ratio 4 and gives 200 by 100; a 100 by 100 box gives 100
  // by 50.
  if (box_width / box_height > aspect) {
    width = aspect * box_height;
    height = box_height;
  }
  const core::Vec2 centre = transform.position;
  return core::Rect{centre.x - width / 2.0f, centre.y - height / 2.0f, centre.x + width / 2.0f,
                    centre.y + height / 2.0f};
}

bool animation_content_contains(const core::Rect& content, const core::Transform& transform, core::Vec2 point) {
  const core::Vec2 centre = transform.position;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float dx = point.x - centre.x;
  const float dy = point.y - centre.y;
  // Rotates by the negative angle: at 90 degrees an offset of (0, 10) becomes (10, 0).
  const float local_x = dx * c + dy * s + centre.x;
  const float local_y = dy * c - dx * s + centre.y;
  return content.min_x <= local_x && local_x <= content.max_x && content.min_y <= local_y && local_y <= content.max_y;
}

}  // namespace quillmere::plugins::animation
