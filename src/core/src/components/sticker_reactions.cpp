/*
 * Inserts sticker reactions through the world context, reducing the outcome to a bool, and
 * separately marks that component as changed without writing a value.
 */
#include "quillmere/core/components/sticker_reactions.hpp"

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

bool world_insert_sticker_reactions(WorldContext& world, Entity entity, StickerReactions reactions) {
  return static_cast<bool>(world.insert_component(entity, std::move(reactions)));
}

void mark_sticker_reactions_changed(WorldContext& world, Entity entity) { world.changes.mark_changed<StickerReactions>(entity); }

}  // namespace quillmere::core
