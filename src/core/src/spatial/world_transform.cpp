#include "quillmere/core/spatial/world_transform.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

Rect placed_bounds(const BoundingBox& bounds, const Transform& transform) {
  return scale_translate_bounds(Rect{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y}, transform.position.x,
                                transform.position.y, transform.scale.x, transform.scale.y);
}

Rect transformed_aabb(const BoundingBox& bounds, const Transform& transform) {
  const Rect placed = placed_bounds(bounds, transform);
  const float angle = transform.rotation;
  if (std::fabs(angle) < negligible_rotation) return placed;
  const float hx = (placed.max_x - placed.min_x) * 0.5f;
  const float hy = (placed.max_y - placed.min_y) * 0.5f;
  const float cx = (placed.min_x + placed.max_x) * 0.5f;
  const float cy = (placed.min_y + placed.max_y) * 0.5f;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  for (const auto& corner : corners) {
    const float x = cx + c * corner[0] - s * corner[1];
    const float y = cy + s * corner[0] + c * corner[1];
    out.min_x = std::min(out.min_x, x);
    out.min_y = std::min(out.min_y, y);
    out.max_x = std::max(out.max_x, x);
    out.max_y = std::max(out.max_y, y);
  }
  return out;
}

bool point_in_rotated_rect(Vec2 point, const Transform& transform, const BoundingBox& bounds) {
  const Rect placed = placed_bounds(bounds, transform);
  float px = point.x;
  float py = point.y;
  const float angle = transform.rotation;
  if (std::fabs(angle) >= negligible_rotation) {
    const float cx = (placed.min_x + placed.max_x) * 0.5f;
    const float cy = (placed.min_y + placed.max_y) * 0.5f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = px - cx;
    const float dy = py - cy;
    px = dx * c + dy * s + cx;
    py = dy * c - dx * s + cy;
  }
  return placed.min_x <= px && px <= placed.max_x && placed.min_y <= py && py <= placed.max_y;
}

Vec2 rotated_rect_local_point(const Transform& transform, Vec2 point) {
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float dx = point.x - transform.position.x;
  const float dy = point.y - transform.position.y;
  return Vec2{(c * dx + s * dy) / transform.scale.x, (-s * dx + c * dy) / transform.scale.y};
}

Transform compose_under_parent(const Transform& parent, Vec2 parent_center, const Transform& child) {
  const float dx = (child.position.x - parent_center.x) * parent.scale.x;
  const float dy = (child.position.y - parent_center.y) * parent.scale.y;
  const float c = std::cos(parent.rotation);
  const float s = std::sin(parent.rotation);
  Transform out;
  out.position.x = parent.position.x + parent_center.x * parent.scale.x + (c * dx - s * dy);
  out.position.y = parent.position.y + parent_center.y * parent.scale.y + (s * dx + c * dy);
  out.scale = Vec2{child.scale.x * parent.scale.x, child.scale.y * parent.scale.y};
  out.rotation = child.rotation + parent.rotation;
  out.extra = 0.0f;
  return out;
}

namespace {

Vec2 bounds_center_of(const WorldContext& world, Entity entity) {
  const auto bounds = world.get<BoundingBox>(entity);
  if (!bounds) return Vec2{};
  return Vec2{(bounds->min.x + bounds->max.x) * 0.5f, (bounds->min.y + bounds->max.y) * 0.5f};
}

}  // namespace

std::optional<Transform> resolve_world_transform(const WorldContext& world, Entity entity) {
  // The chain from the entity up to the first ancestor that has no usable parent. A parent without
  // Transform ends the chain below it (the child keeps its own transform).
  detail::ParentChain chain;
  {
    const auto own = world.get<Transform>(entity);
    if (!own) return std::nullopt;
    chain.push(entity, *own);
  }
  for (;;) {
    const auto parent = world.get<Parent>(chain.back().entity);
    if (!parent) break;
    const Entity up = parent->entity;
    if (chain.contains(up)) break;
    const auto parent_transform = world.get<Transform>(up);
    if (!parent_transform) break;
    chain.push(up, *parent_transform);
  }
  Transform composed = chain.back().local;
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    composed = compose_under_parent(composed, bounds_center_of(world, chain[i + 1].entity), chain[i].local);
  }
  return composed;
}

}  // namespace quillmere::core
