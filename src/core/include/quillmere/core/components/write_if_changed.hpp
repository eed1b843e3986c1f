#pragma once

#include "quillmere/core/ecs/entity.hpp"

// Writes of derived paint and bounds that compare first. Kinds that bring these components up to date every
// frame (mind-map nodes, cards) must record no change when nothing moved, or the frame's change marks would
// never come to rest. Floats are compared exactly, so a NaN always counts as a change.
namespace quillmere::core {

struct WorldContext;
struct BoundingBox;
struct Fill;
struct Stroke;

// Inserts the box (recording its change) unless the stored one has the same four values. True when it wrote.
bool set_bounds_if_changed(WorldContext& world, Entity entity, const BoundingBox& bounds);

// Inserts the fill unless the stored one is equal: the same kind and, for a solid fill, the same colour; a
// gradient also by its second colour and its angle. True when it wrote.
bool set_fill_if_changed(WorldContext& world, Entity entity, const Fill& fill);

// Inserts the stroke unless the stored one has the same width and colour. True when it wrote.
bool set_stroke_if_changed(WorldContext& world, Entity entity, const Stroke& stroke);

}  // namespace quillmere::core
