#include "kavelo/app/board/board_operations.hpp"
#include "update/handlers.hpp"

// Tables of the board integration that outlive the boards: the members' pictures and which media
// elements play for everyone.
namespace kavelo::app {

// Kept per board for a build still to come (the frame step hands them over then), and given at once to a
// board that is loaded.
Task handle(HandlerContext& context, msg::MemberAvatarsLoaded&& message) {
  std::map<std::string, std::string, std::less<>> urls(std::make_move_iterator(message.avatars.begin()),
                                                        std::make_move_iterator(message.avatars.end()));
  UiThreadSlots& slots = context.slots;
  if (const auto found = slots.board_registry.find(message.board_id); found != slots.board_registry.end() && found->second) {
    insert_member_avatars(*found->second, BoardMemberAvatars{urls});
  }
  slots.pending_member_avatars.insert_or_assign(std::move(message.board_id), std::move(urls));
  return Task::none();
}

// Only the set changes here. Publishing a playing element's state at once needs the audio and video
// players, which this build does not have yet; until they exist nothing plays, so nothing is published.
Task handle(HandlerContext& context, msg::ToggleSharedPlayback&& message) {
  auto& shared = context.slots.shared_playback_set;
  if (!shared.erase(message.element)) shared.insert(message.element);
  return Task::none();
}

}  // namespace kavelo::app
