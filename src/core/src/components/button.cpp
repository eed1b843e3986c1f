/*
 * Puts a config on an entity and adds ButtonMarker if it is missing; when the config cannot be
 * inserted, the marker is not tried.
 */
#include "quillmere/core/components/button.hpp"

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

std::expected<void, WorldError> insert_button_bundle(WorldContext& world, Entity entity, ButtonConfig config) {
  if (auto inserted = world.insert_component(entity, std::move(config)); !inserted) return inserted;
  if (!world.world.has<ButtonMarker>(entity)) return world.insert_component(entity, ButtonMarker{});
  return {};
}

}  // namespace quillmere::core
