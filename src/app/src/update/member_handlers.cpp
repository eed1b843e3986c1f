#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/board/media_playback.hpp"
#include "quillmere/utils/clock.hpp"
#include "update/handlers.hpp"
#include "update/media_kinds.hpp"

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

// Sharing an element that already plays tells the others at once where it stands, rather than at the next
// throttled record; a paused element is published when it plays again.
Task handle(HandlerContext& context, msg::ToggleSharedPlayback&& message) {
  UiThreadSlots& slots = context.slots;
  if (slots.shared_playback_set.erase(message.element) > 0) return Task::none();
  slots.shared_playback_set.insert(message.element);
  const double now = static_cast<double>(context.clock.now_unix_ms());
  const AudioPlaybackStatus audio = audio_playback_status(slots);
  if (audio.element == message.element && audio.state == AudioState::Playing) {
    const std::string_view kind = kind_played_by(kind_rules(slots), MediaPlayer::Audio);
    sync_media_playback(slots, message.element, kind, audio.position, audio.duration, now);
  }
  if (current_video_entity(slots) == message.element && !video_is_paused(slots)) {
    const std::string_view kind = kind_played_by(kind_rules(slots), MediaPlayer::Video);
    sync_media_playback(slots, message.element, kind, video_current_time(slots), 0.0F, now);
  }
  return Task::none();
}

}  // namespace kavelo::app
