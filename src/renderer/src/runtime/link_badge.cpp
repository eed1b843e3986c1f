/*
 * Finds the screen square of a badge set just inside the corner of an entity's box at its greatest
 * x and least y. entity_link_badge gathers a world transform and local bounds, then link_badge_box
 * does the arithmetic: world box, size test, corner, camera projection. When the transform or the
 * bounds are missing, or the box is too small on screen, the result is a default LinkBadgeBox.
 */
#include "quillmere/renderer/runtime/link_badge.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::renderer {

LinkBadgeBox link_badge_box(const core::Rect& local, const core::Transform& placed, const Camera& camera) {
  const float x0 = local.min_x * placed.scale.x + placed.position.x;
  const float x1 = local.max_x * placed.scale.x + placed.position.x;
  const float y0 = local.min_y * placed.scale.y + placed.position.y;
  const float y1 = local.max_y * placed.scale.y + placed.position.y;
  // A negative scale swaps the ends: local 0 to 10 with scale -2 and position 5 gives x0 = 5 and
  // x1 = -15. Left unordered, the width would be negative and the size test would hide every
  // mirrored box.
  const float min_x = std::min(x0, x1);
  const float max_x = std::max(x0, x1);
  const float min_y = std::min(y0, y1);
  const float max_y = std::max(y0, y1);
  const float zoom = camera.zoom;
  LinkBadgeBox box;
  // Sides are measured before rotation, and one short side is enough to hide the badge. A side of
  // 100 units at zoom 0.5 counts as 50 pixels.
  if ((max_x - min_x) * std::abs(zoom) < link_badge_min_pixels ||
      (max_y - min_y) * std::abs(zoom) < link_badge_min_pixels) {
    return box;
  }
  float ax = max_x;
  float ay = min_y;
  if (std::abs(placed.rotation) < 0.0001f) {
    // The multiple of 1 / zoom nearest to each coordinate: the screen's pixel grid. std::round halves away
    // from zero, as the snapping wants.
    const float step = 1.0f / std::max(zoom, 0.0001f);
    // At zoom 2 the step is 0.5, so 10.3 becomes 0.5 * round(20.6) = 10.5.
    ax = step * std::round(ax / step);
    ay = step * std::round(ay / step);
  } else {
    // The corner turns about the centre of the scaled box, not about placed.position. For a box
    // from (0, 0) to (4, 2) and a quarter turn, the corner (4, 0) lies (2, -1) from the centre (2,
    // 1) and lands on (3, 3).
    const float c = std::cos(placed.rotation);
    const float s = std::sin(placed.rotation);
    const float cx = (min_x + max_x) * 0.5f;
    const float cy = (min_y + max_y) * 0.5f;
    const float dx = ax - cx;
    const float dy = ay - cy;
    ax = c * dx - s * dy + cx;
    ay = s * dx + c * dy + cy;
  }
  const Point2 screen = camera.world_to_screen(ax, ay);
  const float sx = std::round(screen.x);
  const float sy = std::round(screen.y);
  const float near = link_badge_inset_pixels;
  const float far = link_badge_inset_pixels + link_badge_pixels;
  box.shown = true;
  // The offsets are added after projection, so the square keeps its pixel size at any zoom.
  box.rect_min = {sx - far, sy + near};
  box.rect_max = {sx - near, sy + far};
  return box;
}

LinkBadgeBox entity_link_badge(const core::WorldContext& world, core::Entity entity, const Camera& camera,
                               const core::Transform* placed_instead) {
  std::optional<core::Transform> placed;
  if (placed_instead != nullptr) {
    placed = *placed_instead;
  } else {
    placed = core::resolve_world_transform(world, entity);
  }
  if (!placed) return {};
  std::optional<core::Rect> local;
  // Geometry takes precedence: BoundingBox is read only for an entity that has no Geometry.
  if (const auto geometry = world.get<core::Geometry>(entity)) {
    local = core::geometry_local_bounds(*geometry);
  } else if (const auto bounds = world.get<core::BoundingBox>(entity)) {
    local = core::Rect{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
  }
  if (!local) return {};
  return link_badge_box(*local, *placed, camera);
}

}  // namespace quillmere::renderer
