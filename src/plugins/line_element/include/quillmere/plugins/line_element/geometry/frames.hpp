#pragma once

#include <optional>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

// Points between a connector's own frame and the board. A Transform scales, then rotates, then moves, about
// a pivot of the local frame: (0, 0) for an entity with a Parent, else the centre of its bounds.
namespace quillmere::plugins::line_element {

// R(θ)((p − pivot) ⊙ scale) + pivot ⊙ scale + position.
core::Vec2 apply_transform_to_point(core::Vec2 p, core::Vec2 pivot, const core::Transform& transform);

// The inverse of apply_transform_to_point with the same pivot. An axis whose scale is 0.001 or less in
// magnitude is left undivided rather than blown up to infinity.
core::Vec2 world_to_local_point(core::Vec2 p, core::Vec2 pivot, const core::Transform& transform);

// apply_transform_to_point of (u, v) with pivot (0, 0).
core::Vec2 rect_point_to_world(float u, float v, const core::Transform& transform);

// apply_transform_to_point when there is a transform, else p unchanged.
core::Vec2 apply_optional_transform(const std::optional<core::Transform>& transform, core::Vec2 pivot, core::Vec2 p);

// (0, 0) for an entity with a Parent, whose position is relative to its parent; otherwise the centre of
// `bounds` (callers pass the entity's BoundingBox).
core::Vec2 transform_pivot(const core::WorldContext& world, core::Entity entity, const core::Rect& bounds);

}  // namespace quillmere::plugins::line_element
