/*
 * Builds the benchmark board in two stages: a generated snapshot is turned into commands and
 * applied to the world, then the reaction notes are created one by one through the sticker
 * factory. Both stages use the component table of the same plug-in set. Failing to load the
 * plug-ins, convert the snapshot, find the factory or create a note aborts the process. The notes'
 * content depends on their index alone, so each run gets the same ones.
 */
#include "reaction_board.hpp"

#include <array>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/realistic_board.hpp"

namespace kavelo::bench {

namespace {

using nlohmann::json;

constexpr std::array<const char*, 6> emoji = {"👍", "❤️", "🎉", "😂", "🔥", "👀"};
constexpr std::array<const char*, 5> users = {"Анна", "Борис", "", "Дина", "Егор"};

json reaction_note(int index) {
  json reactions = json::array();
  for (int e = 0; e < ReactionBoard::emoji_per_note; ++e) {
    // Three consecutive entries of six, wrapping at the end, so a note never repeats an emoji:
    // note 5 takes entries 5, 0 and 1.
    const char* face = emoji[static_cast<std::size_t>((index + e) % static_cast<int>(emoji.size()))];
    // 1 to 12 users: some badges are 62 px wide, some 70.
    const int count = 1 + (index * 7 + e * 5) % 12;
    // User ids restart at 0 for each emoji, so they are distinct within a badge but recur across
    // badges.
    for (int u = 0; u < count; ++u) {
      const std::string user = "user-" + std::to_string(u);
      reactions.push_back({{"emoji", face}, {"userId", user}, {"displayName", users[static_cast<std::size_t>(u % 5)]}});
    }
  }
  // Off the realistic board's grid, in rows of 40 notes 260 apart, nudged by a fraction each.
  const float x = 100'000.0f + static_cast<float>(index % 40) * 260.0f + 0.37f * static_cast<float>(index % 11);
  // Note 45, for example, is in column 5 of row 1, at about (101300.37, 293.66).
  const float y = static_cast<float>(index / 40) * 290.0f + 0.61f * static_cast<float>(index % 13);
  return json{{"type", "sticker"},
              {"x", x},
              {"y", y},
              {"width", 240.0f},
              {"height", 240.0f},
              {"color", "#FFF7AE"},
              {"text", "Заметка " + std::to_string(index) + ": обсудим план релиза на неделе"},
              {"authorUserId", "user-" + std::to_string(index % 5)},
              {"authorDisplayName", users[static_cast<std::size_t>(index % 5)]},
              {"zIndex", 10 + index},
              {"reactions", std::move(reactions)}};
}

}  // namespace

ReactionBoard::ReactionBoard(std::size_t board_elements) {
  auto loaded = quillmere::plugins::builtin::load_plugins();
  if (!loaded) std::abort();
  set = std::move(*loaded);
  auto commands = quillmere::scene::snapshot_to_commands(json::parse(realistic_board_snapshot(board_elements)), set.components);
  if (!commands) std::abort();
  (void)quillmere::core::apply_remote_commands(world, set.components, std::move(*commands));
  const auto* factory = set.components.factory_for_name("sticker");
  if (factory == nullptr) std::abort();
  for (int i = 0; i < reaction_note_count; ++i) {
    const quillmere::core::Entity note = world.spawn();
    if (!factory->create(world, note, reaction_note(i))) std::abort();
    // Kept in creation order, so the last entry is the note with the highest index.
    notes.push_back(note);
  }
}

}  // namespace kavelo::bench
