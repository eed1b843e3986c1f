/*
 * Compares a shape with the stored one and inserts it only when the kind or a size that kind uses
 * differs.
 */
#include "model/write_if_changed.hpp"

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::task_card {

bool same_shape_geometry(const core::Geometry& a, const core::Geometry& b) {
  if (a.kind != b.kind) return false;
  // Plain float == is what makes a NaN size count as different.
  switch (a.kind) {
    case core::Geometry::circle:
      // The other slots are ignored: circles holding {5, 3, 0} and {5, 0, 0} are equal.
      return a.values[0] == b.values[0];
    case core::Geometry::rounded_rect:
    case core::Geometry::document:
      return a.values[0] == b.values[0] && a.values[1] == b.values[1] && a.values[2] == b.values[2];
    default:
      return a.values[0] == b.values[0] && a.values[1] == b.values[1];
  }
}

bool set_geometry_if_changed(core::WorldContext& world, core::Entity entity, const core::Geometry& geometry) {
  {
    const auto stored = world.get<core::Geometry>(entity);
    if (stored && same_shape_geometry(*stored, geometry)) return false;
  }
  // A failed insert answers false as well, just like an unchanged shape.
  return world.insert_component(entity, geometry).has_value();
}

}  // namespace quillmere::plugins::task_card
