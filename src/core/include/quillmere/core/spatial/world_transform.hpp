#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

struct WorldContext;

// A rectangle turned by `angle` radians about its own centre.
struct OrientedRect {
  Rect rect;
  float angle = 0.0f;
  friend constexpr bool operator==(const OrientedRect&, const OrientedRect&) = default;
};

// Rotations smaller than this (radians) are treated as none by the rectangle helpers below.
inline constexpr float negligible_rotation = 0.001f;

// The bounds scaled about the origin by the transform's scale (each axis reordered, so a negative scale
// mirrors without breaking min <= max) and moved by its position; rotation is not applied.
Rect placed_bounds(const BoundingBox& bounds, const Transform& transform);

// The centre of the element's local box, moved by the transform's position.
Vec2 element_center(const Transform& transform, const BoundingBox& bounds);

// The frame of an element whose Transform acts about its box's centre c: the box's min and max corners at
// c + position + (q − c) ⊙ scale, turned by the rotation. The corners keep their roles, so a mirrored axis
// gives a min above the max.
OrientedRect element_outline(const Transform& transform, const BoundingBox& bounds);

// The axis-aligned rectangle around the bounds after scale, rotation about the placed box's centre and
// translation. Rotations below `negligible_rotation` are ignored.
Rect transformed_aabb(const BoundingBox& bounds, const Transform& transform);

// Whether the point lies in the placed box turned by the transform's rotation about its centre; edges count
// as inside. Rotations below `negligible_rotation` are ignored.
bool point_in_rotated_rect(Vec2 point, const Transform& transform, const BoundingBox& bounds);

// The point in the transform's local coordinates: the exact inverse of scaling, rotating about the origin,
// then translating. A zero scale factor gives a non-finite coordinate on that axis.
Vec2 rotated_rect_local_point(const Transform& transform, Vec2 point);

// The child's world transform under a parent whose world transform is `parent` and whose bounds centre is
// `parent_center` ((0, 0) for a parent without bounds): a child's position is relative to its parent's
// bounds centre in the parent's local space. The result's `extra` is 0.
Transform compose_under_parent(const Transform& parent, Vec2 parent_center, const Transform& child);

namespace detail {

// The entities of a parent chain, each with the transform it contributes. Short chains, the common case,
// live in place and are searched by a scan; a deeper chain also keeps a set of its entities, so that asking
// whether one is on it stays constant time however deep a received chain runs.
class ParentChain {
 public:
  struct Level {
    Entity entity;
    Transform local;
  };
  void push(Entity entity, const Transform& local) {
    if (size_ < inline_levels) {
      inline_[size_] = Level{entity, local};
    } else {
      if (size_ == inline_levels) {
        for (const Level& level : inline_) on_chain_.insert(level.entity);
      }
      overflow_.push_back(Level{entity, local});
      on_chain_.insert(entity);
    }
    ++size_;
  }
  std::size_t size() const { return size_; }
  const Level& operator[](std::size_t i) const { return i < inline_levels ? inline_[i] : overflow_[i - inline_levels]; }
  const Level& back() const { return (*this)[size_ - 1]; }
  bool contains(Entity entity) const {
    if (size_ > inline_levels) return on_chain_.contains(entity);
    for (std::size_t i = 0; i < size_; ++i) {
      if (inline_[i].entity == entity) return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t inline_levels = 8;
  Level inline_[inline_levels];
  std::vector<Level> overflow_;
  std::unordered_set<Entity> on_chain_;  // filled only once the chain outgrows the inline part
  std::size_t size_ = 0;
};

}  // namespace detail

// The entity's composed world transform following its Parent chain to the root; none when the entity has no
// Transform. A parent without a world transform leaves the child with its own transform. The chain is never
// followed through an entity twice: an entity whose parent is already on the chain counts as a root, so a
// cycle of Parent relations gives a finite answer.
std::optional<Transform> resolve_world_transform(const WorldContext& world, Entity entity);

// resolve_world_transform for many entities of one unchanged world: each result whose chain ended at a real
// root (not at a cycle) is kept, and a later chain stops at the first kept ancestor, so resolving every
// entity of a chain of n parents costs O(n) in all instead of O(n) per entity.
class WorldTransformResolver {
 public:
  explicit WorldTransformResolver(const WorldContext& world) : world_(world) {}
  std::optional<Transform> resolve(Entity entity);

 private:
  struct Kept {
    Transform world;
    bool rooted;  // its walk reached a real root, not an entity already on its chain
  };
  const WorldContext& world_;
  std::unordered_map<Entity, Kept> resolved_;
};

}  // namespace quillmere::core
