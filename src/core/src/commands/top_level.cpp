/*
 * Tells whether an entity stands on its own: true only when it has no Parent, no Locked and no
 * GroupMember component.
 */
#include "quillmere/core/commands/top_level.hpp"

#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

bool is_top_level_unlocked(const WorldContext& world, Entity entity) {
  return !world.world.has<Parent>(entity) && !world.world.has<Locked>(entity) && !world.world.has<GroupMember>(entity);
}

}  // namespace quillmere::core
