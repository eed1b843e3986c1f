#pragma once

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/write_if_changed.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// Writes that compare first. Derived components of cards are brought up to date every frame in which
// anything of the card changed; writing equal values would record changes and keep that going forever.
// Every float is compared exactly, and a NaN counts as different from everything. Bounds are written with
// core::set_bounds_if_changed.
namespace quillmere::plugins::task_card {

// Whether two shapes are the same by the shape kind's own sizes: a circle by its radius, a rounded
// rectangle and a document by width, height and their third size, every other kind by width and height.
bool same_shape_geometry(const core::Geometry& a, const core::Geometry& b);

// Inserts the geometry (recording its change) unless the entity has one that is the same shape. True when
// it wrote.
bool set_geometry_if_changed(core::WorldContext& world, core::Entity entity, const core::Geometry& geometry);

}  // namespace quillmere::plugins::task_card
