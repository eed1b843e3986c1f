/*
 * Works out the geometry of text elements: bounds, point tests, centre, outline and resize
 * factors. The geometry methods first reduce the transform and the local bounds to a UniformBox,
 * which never reads the horizontal scale. Rotation turns about the box's centre, not about the
 * transform's position. hit_test answers through contains_point and oriented_bounds through
 * outline_bounds, so each pair gives the same result.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "text_element_behavior.hpp"

namespace quillmere::plugins::text_element {
namespace {

// The box scaled by the vertical scale on both axes, with its centre and half extents in world units.
struct UniformBox {
  // The edges are scaled but still relative to the transform's position; the centre already
  // includes it.
  float x0, y0, x1, y1;
  float cx, cy, hx, hy;
};

UniformBox uniform_box(const core::Transform& transform, const core::BoundingBox& bounds) {
  // Scale 2, position (10, 5) and bounds (0, 0) to (30, 10) give edges 0, 0, 60, 20, centre (40,
  // 15) and half extents 30 and 10.
  const float s = transform.scale.y;
  UniformBox box{};
  box.x0 = bounds.min.x * s;
  box.y0 = bounds.min.y * s;
  box.x1 = bounds.max.x * s;
  box.y1 = bounds.max.y * s;
  box.cx = (box.x0 + box.x1) / 2.0f + transform.position.x;
  box.cy = (box.y0 + box.y1) / 2.0f + transform.position.y;
  box.hx = (box.x1 - box.x0) / 2.0f;
  box.hy = (box.y1 - box.y0) / 2.0f;
  return box;
}

bool unrotated(const core::Transform& transform) {
  // Negative turns count by their size; a full turn does not count as unrotated and takes the
  // general path.
  return std::fabs(transform.rotation) < TextElementBehavior::rotation_epsilon;
}

}  // namespace

core::Rect TextElementBehavior::world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const {
  const UniformBox b = uniform_box(transform, bounds);
  const float px = transform.position.x;
  const float py = transform.position.y;
  if (unrotated(transform)) return core::Rect{b.x0 + px, b.y0 + py, b.x1 + px, b.y1 + py};
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  // Starts inside out, so the first corner replaces all four sides.
  core::Rect out{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  const float corners[4][2] = {{-b.hx, -b.hy}, {b.hx, -b.hy}, {b.hx, b.hy}, {-b.hx, b.hy}};
  for (const auto& corner : corners) {
    // Each corner is turned about the centre. A quarter turn of half extents 30 and 10 about (40,
    // 15) gives about x 30 to 50 and y -15 to 45.
    const float x = b.cx + corner[0] * c - corner[1] * s;
    const float y = b.cy + corner[0] * s + corner[1] * c;
    out.min_x = std::min(out.min_x, x);
    out.min_y = std::min(out.min_y, y);
    out.max_x = std::max(out.max_x, x);
    out.max_y = std::max(out.max_y, y);
  }
  return out;
}

bool TextElementBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                         const core::BoundingBox& bounds) const {
  const UniformBox b = uniform_box(transform, bounds);
  if (unrotated(transform)) {
    const float px = transform.position.x;
    const float py = transform.position.y;
    return b.x0 + px <= point.x && point.x <= b.x1 + px && b.y0 + py <= point.y && point.y <= b.y1 + py;
  }
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float dx = point.x - b.cx;
  const float dy = point.y - b.cy;
  // Turns the point's offset back into the box's own axes, where plain half-extent checks suffice;
  // points on the border count as inside.
  const float u = dx * c + dy * s;
  if (std::fabs(u) > b.hx) return false;
  const float v = dy * c - dx * s;
  return std::fabs(v) <= b.hy;
}

bool TextElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                                   const core::WorldContext&, core::Entity, float) const {
  // The tolerance is not used, so the box gets no extra margin.
  return contains_point(point, transform, bounds);
}

core::Vec2 TextElementBehavior::center(const core::Transform& transform, const core::BoundingBox& bounds) const {
  const UniformBox b = uniform_box(transform, bounds);
  return core::Vec2{b.cx, b.cy};
}

core::OrientedRect TextElementBehavior::outline_bounds(const core::Transform& transform,
                                                       const core::BoundingBox& bounds) const {
  const UniformBox b = uniform_box(transform, bounds);
  // The rectangle is left unturned and the rotation travels beside it, even when it is below the
  // epsilon.
  return core::OrientedRect{core::Rect{b.cx - b.hx, b.cy - b.hy, b.cx + b.hx, b.cy + b.hy}, transform.rotation};
}

core::OrientedRect TextElementBehavior::oriented_bounds(const core::Transform& transform,
                                                        const core::BoundingBox& bounds, const core::WorldContext&,
                                                        core::Entity) const {
  return outline_bounds(transform, bounds);
}

core::Vec2 TextElementBehavior::adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const {
  // A corner drag wins over the horizontal flag: factors 1.5 and 1.2 become 1.2 on both axes. A
  // side drag copies the factor of its own axis.
  if (corner) {
    // The smaller factor; a NaN loses to the other.
    const float m = std::fmin(scale_x, scale_y);
    return core::Vec2{m, m};
  }
  if (horizontal) return core::Vec2{scale_x, scale_x};
  return core::Vec2{scale_y, scale_y};
}

bool has_text_content(const core::WorldContext& world, core::Entity entity) {
  return static_cast<bool>(world.get<core::text::TextContent>(entity));
}

}  // namespace quillmere::plugins::text_element
