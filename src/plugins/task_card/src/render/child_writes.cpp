/*
 * Each setter looks up the stored component and inserts the new value when it is absent or
 * different, so adding and replacing share one path; the rotation helper touches no world state.
 */
#include "render/child_writes.hpp"

#include <cmath>

#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::task_card {

// False means either an equal stored value or a failed insert.
bool set_transform_if_changed(core::WorldContext& world, core::Entity entity, const core::Transform& transform) {
  {
    // The inner block ends the life of `stored` before the insert below touches the same
    // component.
    const auto stored = world.get<core::Transform>(entity);
    if (stored && *stored == transform) return false;
  }
  return world.insert_component(entity, transform).has_value();
}

bool set_z_index_if_changed(core::WorldContext& world, core::Entity entity, std::int32_t value) {
  {
    const auto stored = world.get<core::ZIndex>(entity);
    // An equal value in another layer is still rewritten, which moves the entity to the normal
    // layer.
    if (stored && stored->value == value && stored->layer == core::ZIndex::normal_layer) return false;
  }
  return world.insert_component(entity, core::ZIndex{value, core::ZIndex::normal_layer}).has_value();
}

bool set_local_z_if_changed(core::WorldContext& world, core::Entity entity, std::int32_t value) {
  {
    const auto stored = world.get<core::LocalZ>(entity);
    if (stored && stored->value == value) return false;
  }
  return world.insert_component(entity, core::LocalZ{value}).has_value();
}

// Turning (1, 0) by π/2 with position (10, 5) gives about (10, 6).
core::Vec2 rotate_about(core::Vec2 point, float angle, core::Vec2 position) {
  const float cos = std::cos(angle);
  const float sin = std::sin(angle);
  return {point.x * cos - point.y * sin + position.x, point.x * sin + point.y * cos + position.y};
}

}  // namespace quillmere::plugins::task_card
