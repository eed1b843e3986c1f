#include "quillmere/core/plugins/rect_element_behavior.hpp"

#include <cmath>

namespace quillmere::core {

bool point_in_turned_rect(Vec2 point, const Transform& transform, const BoundingBox& bounds) {
  const Rect placed = placed_bounds(bounds, transform);
  const float cx = (placed.min_x + placed.max_x) * 0.5f;
  const float cy = (placed.min_y + placed.max_y) * 0.5f;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float dx = point.x - cx;
  const float dy = point.y - cy;
  // Compared as offsets from the centre: unturned, a point on an edge gives exactly that edge's own
  // offset, where adding the centre back could round it off the edge.
  const float local_dx = dx * c + dy * s;
  const float local_dy = dy * c - dx * s;
  return placed.min_x - cx <= local_dx && local_dx <= placed.max_x - cx && placed.min_y - cy <= local_dy &&
         local_dy <= placed.max_y - cy;
}

}  // namespace quillmere::core
