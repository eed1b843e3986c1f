#include "kavelo/app/board/media_players.hpp"
#include "update/handlers.hpp"

// The results of the media loading jobs and the video controls. Media for a shared start waiting for its
// moment are parked in the pending record; the tick starts them. Anything else plays at once.
namespace kavelo::app {

Task handle(HandlerContext& context, msg::AudioBytesLoaded&& message) {
  std::optional<PendingPlayback>& pending = context.state.board.pending_playback;
  if (pending && !pending->is_video && pending->element == message.element) {
    if (message.duration > 0.0F) pending->duration = message.duration;
    pending->audio_bytes = std::move(message.bytes);
    return Task::none();
  }
  // Empty bytes are a failed fetch.
  if (message.bytes.empty()) return Task::none();
  play_audio_element(context.slots, message.element, std::move(message.bytes), message.duration);
  return Task::none();
}

Task handle(HandlerContext& context, msg::VideoSourceResolved&& message) {
  std::optional<PendingPlayback>& pending = context.state.board.pending_playback;
  if (pending && pending->is_video && pending->element == message.element) {
    if (message.duration > 0.0F) pending->duration = message.duration;
    pending->video_url = std::move(message.url);
    return Task::none();
  }
  if (message.url.empty()) return Task::none();
  play_video_element(context.slots, message.element, message.url, message.duration);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleVideoPause&&) {
  video_toggle_pause(context.slots);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleVideoMute&&) {
  video_toggle_mute(context.slots);
  return Task::none();
}

// Only remembered while dragged: a seek restarts decoding, which every slider step would otherwise do.
Task handle(HandlerContext& context, msg::VideoSeekDragged&& message) {
  context.state.board.video_seek_pending = message.fraction;
  return Task::none();
}

Task handle(HandlerContext& context, msg::VideoSeekReleased&&) {
  std::optional<float>& pending = context.state.board.video_seek_pending;
  if (!pending) return Task::none();
  const float fraction = *pending;
  pending.reset();
  seek_video_element(context.slots, fraction);
  return Task::none();
}

}  // namespace kavelo::app
