#pragma once

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::core {

// point_in_rotated_rect without its shortcut: the point is turned back about the placed box's centre for
// every rotation, however small, so that picking agrees with an element drawn turned by that angle. Edges
// count as inside.
bool point_in_turned_rect(Vec2 point, const Transform& transform, const BoundingBox& bounds);

// The behaviour of an element that is its BoundingBox scaled, moved and turned about its own centre, and
// nothing more: every answer is ElementBehavior's default, except that containment and picking turn the
// point back for every rotation. World bounds keep transformed_aabb's shortcut below negligible_rotation,
// so a nearly unturned element has its placed box as bounds while its containment is still turned.
//
// Kinds whose element is a plain page or card use it as it is, or derive from it and replace the few
// answers they give differently. Constant time, no allocation, no world access.
class RectElementBehavior : public ElementBehavior {
 public:
  bool contains_point(Vec2 point, const Transform& transform, const BoundingBox& bounds) const override {
    return point_in_turned_rect(point, transform, bounds);
  }
  // The world, the entity and the tolerance play no part: the rectangle is the whole element.
  bool hit_test(Vec2 point, const Transform& transform, const BoundingBox& bounds, const WorldContext& world,
                Entity entity, float tolerance) const override {
    (void)world, (void)entity, (void)tolerance;
    return point_in_turned_rect(point, transform, bounds);
  }
};

}  // namespace quillmere::core
