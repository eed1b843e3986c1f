#include "kavelo/app/board/member_avatars.hpp"
#include "update/handlers.hpp"

// Tables of the board integration that outlive the boards: the members' pictures and which media
// elements play for everyone.
namespace kavelo::app {

Task handle(HandlerContext& context, msg::MemberAvatarsLoaded&& message) {
  store_member_avatars(context.slots, std::move(message.board_id),
                       AvatarMap(std::make_move_iterator(message.avatars.begin()),
                                 std::make_move_iterator(message.avatars.end())));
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
