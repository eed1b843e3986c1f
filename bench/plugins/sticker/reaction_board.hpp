#pragma once

// A realistic working board (every kind the generator makes, stickers among them) with 2,000 further notes
// that carry three emoji each, from a handful of users, at unaligned places and with text, loaded through
// the built-in plug-in table and the sticky-note codec as the program loads them. Shared by the reaction
// benchmarks.

#include <vector>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace kavelo::bench {

struct ReactionBoard {
  static constexpr int reaction_note_count = 2000;
  static constexpr int emoji_per_note = 3;

  quillmere::scene::PluginSet set;
  quillmere::core::WorldContext world;
  quillmere::core::InteractionState interaction;
  std::vector<quillmere::core::Entity> notes;  // those with reactions

  // `board_elements` elements of the realistic board, then the reaction notes.
  explicit ReactionBoard(std::size_t board_elements);
};

}  // namespace kavelo::bench
