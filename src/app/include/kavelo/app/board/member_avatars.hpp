#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "kavelo/app/board/board_registry.hpp"

// The profile pictures of a board's members, for the cursors and presence the board shows.
namespace kavelo::app {

using AvatarMap = std::map<std::string, std::string, std::less<>>;

// User id -> profile picture URL, a resource of the board's world.
struct BoardMemberAvatars {
  static constexpr std::string_view type_path = "kavelo_app::board::BoardMemberAvatars";
  AvatarMap avatars;
};

// Stores the map as the board's resource (replacing an earlier one) and marks the host for update; nothing
// for a board without an engine.
void insert_member_avatars(BoardInstance& board, AvatarMap avatars);

// Keeps the map under the board id (replacing an earlier one) and hands it to the board when it is loaded.
void store_member_avatars(UiThreadSlots& slots, std::string board_id, AvatarMap avatars);

// What the board build calls once the engine exists: the map kept for that board, if any, becomes its
// resource.
void hand_member_avatars(const UiThreadSlots& slots, BoardInstance& board);

}  // namespace kavelo::app
