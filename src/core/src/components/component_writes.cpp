/*
 * Sets an entity's z-index on the normal layer, changing the component in place or inserting it,
 * and turns world errors into component errors.
 */
#include "quillmere/core/components/component_writes.hpp"

#include <fmt/format.h>

#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_error.hpp"

namespace quillmere::core {

ComponentResult insert_failure(std::string_view what, const WorldError& error) {
  return std::unexpected(ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

ComponentResult place_z_index(WorldContext& world, Entity entity, std::int32_t z) {
  const ZIndex wanted{z, ZIndex::normal_layer};
  if (auto current = world.get_mut<ZIndex>(entity)) {
    // An equal value returns before mark_changed, so writing the same z twice marks nothing the
    // second time.
    if (*current == wanted) return {};
    *current = wanted;
    // Lets go of the mutable access before the world's change record is touched.
    current.reset();
    world.changes.mark_changed<ZIndex>(entity);
    return {};
  }
  if (auto inserted = world.insert_component(entity, wanted); !inserted) return insert_failure("z-index", inserted.error());
  return {};
}

}  // namespace quillmere::core
