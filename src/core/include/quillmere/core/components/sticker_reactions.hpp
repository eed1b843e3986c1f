#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

struct WorldContext;

// One person's reaction on a sticky note.
struct StickerReaction {
  std::string emoji;
  std::string user_id;
  std::string display_name;
  friend bool operator==(const StickerReaction&, const StickerReaction&) = default;
};

// The reactions on a sticky note, in the order they were added. The sticky-note codec reads and writes them
// as part of the note; the application toggles them.
struct StickerReactions {
  static constexpr std::string_view type_path = "quillmere_core::components::sticker_reactions::StickerReactions";

  std::vector<StickerReaction> reactions;

  // Removes the entry of this emoji and user when there is one, else appends a new entry.
  void toggle(std::string_view emoji, std::string_view user_id, std::string_view display_name) {
    const auto found = std::find_if(reactions.begin(), reactions.end(), [&](const StickerReaction& reaction) {
      return reaction.emoji == emoji && reaction.user_id == user_id;
    });
    if (found != reactions.end()) {
      reactions.erase(found);
      return;
    }
    reactions.push_back(StickerReaction{std::string(emoji), std::string(user_id), std::string(display_name)});
  }

  friend bool operator==(const StickerReactions&, const StickerReactions&) = default;
};

// Inserts or replaces the note's reactions (marking them changed); false when the entity is not alive.
bool world_insert_sticker_reactions(WorldContext& world, Entity entity, StickerReactions reactions);
// Records in the change tracker that the note's reactions changed.
void mark_sticker_reactions_changed(WorldContext& world, Entity entity);

}  // namespace quillmere::core
