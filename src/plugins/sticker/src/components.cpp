/*
 * Holds the free functions over the sticky-note records: counting reactions, the title text of a
 * new stack, the ownership test and the watched type list.
 */
#include "quillmere/plugins/sticker/components.hpp"

#include <algorithm>
#include <array>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"

namespace quillmere::plugins::sticker {

// Searches the groups found so far for each reaction, so first appearance fixes the order:
// reactions a, b, a give a with 2, then b with 1. Empty input gives no groups.
std::vector<ReactionGroup> group_reactions_by_emoji(std::span<const StickerReaction> reactions) {
  std::vector<ReactionGroup> groups;
  for (const StickerReaction& reaction : reactions) {
    const auto found = std::ranges::find(groups, reaction.emoji, &ReactionGroup::emoji);
    if (found != groups.end()) {
      ++found->count;
    } else {
      groups.push_back(ReactionGroup{reaction.emoji, 1});
    }
  }
  return groups;
}

core::text::Blocks default_stack_title_blocks() { return core::text::blocks_from_plain_text("Sticky stack"); }

bool sticker_plugin_owns(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<StickerMarker>(entity) || world.world.has<StickerStackMarker>(entity);
}

// The array is static because the returned span only points at it; a local array would leave the
// caller with a dangling view.
std::span<const core::TypeId> watched_sticker_types() {
  static const std::array<core::TypeId, 5> types{
      core::TypeId::of<StickerMarker>(),         core::TypeId::of<StickerStackMarker>(),
      core::TypeId::of<StickerStack>(),          core::TypeId::of<StickerStackAnimation>(),
      core::TypeId::of<StickerStackVisualLink>()};
  return types;
}

}  // namespace quillmere::plugins::sticker
