#pragma once

#include <cstdint>

#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/write_if_changed.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The compare-first writes of the components a card's children carry, beside the shape write of the model
// (model/write_if_changed.hpp) and core's bounds, fill and stroke writes (core/components/write_if_changed.hpp).
// A card pass rewrites every child of every card it touches; only a value that differs may be written, or a
// settled board would record changes, and so re-run the pass, forever. Floats compare exactly, and a NaN on
// either side counts as different. Each returns whether it wrote; a write records its change.
namespace quillmere::plugins::task_card {

// Compares rotation, the sixth value, position and scale.
bool set_transform_if_changed(core::WorldContext& world, core::Entity entity, const core::Transform& transform);

// Writes {value, normal layer} unless the stored ZIndex has that value in the normal layer.
bool set_z_index_if_changed(core::WorldContext& world, core::Entity entity, std::int32_t value);

bool set_local_z_if_changed(core::WorldContext& world, core::Entity entity, std::int32_t value);

// The point turned by `angle` radians about the origin, then moved by `position`.
core::Vec2 rotate_about(core::Vec2 point, float angle, core::Vec2 position);

// An unrotated, unscaled placement at (x, y) relative to the parent.
constexpr core::Transform placed_at(float x, float y) {
  return core::Transform{.position = {x, y}, .scale = {1.0f, 1.0f}, .rotation = 0.0f, .extra = 0.0f};
}

}  // namespace quillmere::plugins::task_card
