#include "quillmere/core/spatial/world_transform.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

Vec2 element_center(const Transform& transform, const BoundingBox& bounds) {
  return Vec2{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f} + transform.position;
}

OrientedRect element_outline(const Transform& transform, const BoundingBox& bounds) {
  const Vec2 center{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f};
  const auto placed = [&](Vec2 point) {
    return Vec2{(point.x - center.x) * transform.scale.x + center.x + transform.position.x,
                (point.y - center.y) * transform.scale.y + center.y + transform.position.y};
  };
  const Vec2 min = placed(bounds.min);
  const Vec2 max = placed(bounds.max);
  return OrientedRect{Rect{min.x, min.y, max.x, max.y}, transform.rotation};
}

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
  Transform own_transform;
  {
    const auto own = world.get<Transform>(entity);
    if (!own) return std::nullopt;
    own_transform = *own;
  }
  // Most elements stand at the top: their own transform is the answer, without building a chain.
  if (!world.world.has<Parent>(entity)) return own_transform;
  detail::ParentChain chain;
  chain.push(entity, own_transform);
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

std::optional<Transform> WorldTransformResolver::resolve(Entity entity) {
  if (const auto found = resolved_.find(entity); found != resolved_.end()) return found->second.world;
  detail::ParentChain chain;
  {
    const auto own = world_.get<Transform>(entity);
    if (!own) return std::nullopt;
    chain.push(entity, *own);
  }
  // Where the walk stopped: at a kept ancestor (whose world transform the top of the chain composes under),
  // at a real root, or at an entity already on the chain.
  std::optional<Entity> kept_above;
  std::optional<std::size_t> cycle_at;
  for (;;) {
    const auto parent = world_.get<Parent>(chain.back().entity);
    if (!parent) break;
    const Entity up = parent->entity;
    if (chain.contains(up)) {
      for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].entity == up) cycle_at = i;
      }
      break;
    }
    if (const auto found = resolved_.find(up); found != resolved_.end() && found->second.rooted) {
      kept_above = up;
      break;
    }
    const auto parent_transform = world_.get<Transform>(up);
    if (!parent_transform) break;
    chain.push(up, *parent_transform);
  }
  // After a cycle, the levels up to the one the top points back at walk the same chain on their own and keep
  // their result; the ones above it would walk round the cycle differently. Only results of walks that
  // reached a real root are composed under later: a walk from below a cycle member would not stop where
  // that member's own walk did.
  const bool rooted = !cycle_at;
  const std::size_t keep_below = cycle_at ? *cycle_at + 1 : chain.size();
  const std::size_t top = chain.size() - 1;
  Transform composed = kept_above ? compose_under_parent(resolved_.at(*kept_above).world,
                                                         bounds_center_of(world_, *kept_above), chain[top].local)
                                  : chain[top].local;
  if (top < keep_below) resolved_.emplace(chain[top].entity, Kept{composed, rooted});
  for (std::size_t i = top; i-- > 0;) {
    composed = compose_under_parent(composed, bounds_center_of(world_, chain[i + 1].entity), chain[i].local);
    if (i < keep_below) resolved_.emplace(chain[i].entity, Kept{composed, rooted});
  }
  return composed;
}

}  // namespace quillmere::core
