#pragma once

// A world of connectable elements for the connector tool's tests.

#include <optional>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::line::test {

// A connectable box of w × h centred at (x, y); with a shape geometry of `kind` when given.
inline core::Entity connectable_box(core::WorldContext& world, float x, float y, float w, float h,
                                    std::optional<std::uint32_t> kind = std::nullopt) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::Connectable{});
  (void)world.insert_component(entity, core::BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
  core::Transform transform;
  transform.position = {x, y};
  (void)world.insert_component(entity, transform);
  if (kind) {
    core::Geometry geometry;
    geometry.kind = *kind;
    geometry.values = *kind == core::Geometry::circle ? std::array<float, 3>{w / 2, 0, 0}
                                                      : std::array<float, 3>{w, h, 0};
    (void)world.insert_component(entity, geometry);
  }
  return entity;
}

}  // namespace quillmere::plugins::line::test
