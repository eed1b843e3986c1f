/*
 * Keeps the latest avatar map for each board id in the UI thread's slots and inserts a copy into a
 * board's world as a resource. A map stored while its board is not registered waits there until it
 * is handed over.
 */
#include "kavelo/app/board/member_avatars.hpp"

#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

void insert_member_avatars(BoardInstance& board, AvatarMap avatars) {
  if (!board.engine) return;
  auto& host = *board.engine;
  host.world.resources.insert(BoardMemberAvatars{std::move(avatars)});
  host.world.changes.structure_changed = true;
  host.request_render();
}

void store_member_avatars(UiThreadSlots& slots, std::string board_id, AvatarMap avatars) {
  if (const auto found = slots.board_registry.find(board_id); found != slots.board_registry.end() && found->second) {
    // Passes a copy, since the map itself is moved into the slots below.
    insert_member_avatars(*found->second, avatars);
  }
  slots.member_avatars.insert_or_assign(std::move(board_id), std::move(avatars));
}

void hand_member_avatars(const UiThreadSlots& slots, BoardInstance& board) {
  const auto found = slots.member_avatars.find(board.board_id);
  if (found == slots.member_avatars.end()) return;
  insert_member_avatars(board, found->second);
}

}  // namespace kavelo::app
