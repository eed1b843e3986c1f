#include "kavelo/app/board/media_players.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::app {

namespace {

constexpr double beep_hz = 880.0;
constexpr double beep_seconds = 0.6;
constexpr double beep_amplitude = 0.2;

AudioPlayer* audio(const UiThreadSlots& slots) { return slots.media_players ? slots.media_players->audio.get() : nullptr; }

VideoPlayer* video(const UiThreadSlots& slots) { return slots.media_players ? slots.media_players->video.get() : nullptr; }

// The address without its query: a signed download link's signature stays out of the log.
std::string_view without_query(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

// Opens the decoder at an offset into the slot, replacing what played; false when it refused. A new run is
// never muted.
bool open_video(UiThreadSlots& slots, std::uint64_t element, const std::string& url, float duration, double offset,
                bool paused, std::shared_ptr<const VideoFrame> carried, std::uint64_t generation) {
  MediaPlayers& players = *slots.media_players;
  players.video.reset();
  if (!players.decoder) {
    quillmere::utils::logger("kavelo::media").warn("video playback skipped: no decoder");
    return false;
  }
  std::optional<VideoStream> stream = players.decoder->open(url, offset);
  if (!stream || !stream->frames) {
    quillmere::utils::logger("kavelo::media").warn("video open failed: {}", without_query(url));
    return false;
  }
  auto player = std::make_unique<VideoPlayer>();
  player->element = element;
  player->url = url;
  player->stream = std::move(*stream);
  player->duration = duration;
  player->start_offset = offset;
  player->paused = paused;
  player->shown = std::move(carried);
  player->generation = generation;
  if (player->stream.sound && player->stream.sound->set_volume) player->stream.sound->set_volume(1.0F);
  players.video = std::move(player);
  return true;
}

bool sound_active(const VideoPlayer& player) { return player.stream.sound && player.stream.sound->active.load(); }

void show(VideoPlayer& player, VideoFrame frame) {
  player.shown = std::make_shared<const VideoFrame>(std::move(frame));
  ++player.generation;
}

// Sound and picture start together: the held sound starts with the first picture, or, without sound, the
// wall clock starts at this frame's time.
void start_clock_at_first_frame(VideoPlayer& player, double timestamp, double now_s) {
  player.first_frame_shown = true;
  if (sound_active(player)) {
    player.stream.sound->paused.store(false);
  } else {
    player.clock_start = now_s - timestamp;
  }
}

// The pending frame, or the next one of the channel; false when there is none now. A closed, drained
// channel marks the video finished.
bool fill_pending(VideoPlayer& player) {
  if (player.pending) return true;
  VideoFrame frame;
  while (true) {
    switch (player.stream.frames->try_take(frame)) {
      case FrameChannel::TakeResult::Frame:
        // The picture is read as width · height · 4 bytes: an empty one or a shorter buffer is never shown.
        if (frame.width == 0 || frame.height == 0 ||
            frame.pixels.size() < std::size_t{frame.width} * frame.height * 4) {
          player.stream.frames->give_back(std::move(frame.pixels));
          continue;
        }
        player.pending = std::move(frame);
        return true;
      case FrameChannel::TakeResult::Closed:
        player.finished = true;
        return false;
      case FrameChannel::TakeResult::Empty:
        return false;
    }
    return false;
  }
}

}  // namespace

std::vector<float> beep_samples(std::uint32_t rate) {
  const auto count = static_cast<std::size_t>(std::lround(beep_seconds * rate));
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    samples[i] = static_cast<float>(beep_amplitude * std::sin(2.0 * std::numbers::pi * beep_hz * t));
  }
  return samples;
}

bool FrameChannel::send(VideoFrame frame) {
  std::vector<std::vector<std::uint8_t>> freed;
  std::unique_lock lock(mutex_);
  space_.wait(lock, [this] { return closed_ || frames_.size() < capacity_; });
  if (closed_) return false;
  frames_.push_back(std::move(frame));
  // One buffer stays for the next frame; the rest are freed here, after the lock.
  if (given_back_.size() > 1) {
    freed.assign(std::make_move_iterator(given_back_.begin() + 1), std::make_move_iterator(given_back_.end()));
    given_back_.resize(1);
  }
  lock.unlock();
  return true;
}

void FrameChannel::give_back(std::vector<std::uint8_t> pixels) {
  if (pixels.capacity() == 0) return;
  std::lock_guard lock(mutex_);
  // A closed channel's sender takes nothing more: the buffer is freed here, at the end of a video.
  if (closed_) return;
  given_back_.push_back(std::move(pixels));
}

std::optional<std::vector<std::uint8_t>> FrameChannel::reuse() {
  std::lock_guard lock(mutex_);
  if (given_back_.empty()) return std::nullopt;
  std::vector<std::uint8_t> pixels = std::move(given_back_.back());
  given_back_.pop_back();
  return pixels;
}

FrameChannel::TakeResult FrameChannel::try_take(VideoFrame& out) {
  std::lock_guard lock(mutex_);
  if (frames_.empty()) return closed_ ? TakeResult::Closed : TakeResult::Empty;
  out = std::move(frames_.front());
  frames_.pop_front();
  space_.notify_one();
  return TakeResult::Frame;
}

void FrameChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  space_.notify_all();
}

bool FrameChannel::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

VideoPlayer::~VideoPlayer() {
  // A decoder blocked on a full channel must wake before it is stopped and joined.
  if (stream.frames) stream.frames->close();
  if (stream.stop) stream.stop();
}

AudioPlaybackStatus audio_playback_status(const UiThreadSlots& slots) {
  const AudioPlayer* player = audio(slots);
  return player ? player->status() : AudioPlaybackStatus{};
}

std::optional<std::uint64_t> audio_without_device(const UiThreadSlots& slots) {
  const AudioPlayer* player = audio(slots);
  return player ? player->without_device() : std::nullopt;
}

bool audio_is_current(const UiThreadSlots& slots, std::uint64_t element) {
  const AudioPlaybackStatus status = audio_playback_status(slots);
  return status.state != AudioState::None && status.element == element;
}

void audio_toggle_pause(UiThreadSlots& slots) {
  if (AudioPlayer* player = audio(slots)) player->toggle_pause();
}

void seek_audio_element(UiThreadSlots& slots, float fraction) {
  AudioPlayer* player = audio(slots);
  if (!player) return;
  player->seek(std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F);
}

void play_audio_element(UiThreadSlots& slots, std::uint64_t element, std::vector<std::uint8_t> bytes, float duration) {
  AudioPlayer* player = audio(slots);
  if (!player) {
    quillmere::utils::logger("kavelo::media").warn("audio playback skipped: no audio output");
    return;
  }
  player->play(element, std::move(bytes), duration);
}

std::optional<std::uint64_t> current_video_entity(const UiThreadSlots& slots) {
  const VideoPlayer* player = video(slots);
  if (!player) return std::nullopt;
  return player->element;
}

bool video_is_current(const UiThreadSlots& slots, std::uint64_t element) {
  return current_video_entity(slots) == element;
}

bool video_is_paused(const UiThreadSlots& slots) {
  const VideoPlayer* player = video(slots);
  return player && player->paused;
}

bool video_is_muted(const UiThreadSlots& slots) {
  const VideoPlayer* player = video(slots);
  return player && player->muted;
}

float video_current_time(const UiThreadSlots& slots) {
  const VideoPlayer* player = video(slots);
  if (!player) return 0.0F;
  const double time = player->start_offset + player->current_time;
  const double limit = std::isfinite(player->duration) ? std::max(static_cast<double>(player->duration), 0.0) : 0.0;
  if (!std::isfinite(time)) return 0.0F;
  return static_cast<float>(std::clamp(time, 0.0, limit));
}

float video_duration(const UiThreadSlots& slots) {
  const VideoPlayer* player = video(slots);
  if (!player || !(player->duration > 0.001F)) return 0.001F;
  return player->duration;
}

void video_toggle_pause(UiThreadSlots& slots) {
  VideoPlayer* player = video(slots);
  if (!player) return;
  player->paused = !player->paused;
  // The wall clock restarts from where it stood, so that the pause is not counted as playing time.
  if (player->paused) player->clock_start.reset();
  if (player->stream.sound) {
    // The sound waits for the first picture even when resumed before it.
    player->stream.sound->paused.store(player->paused || !player->first_frame_shown);
  }
}

void seek_video_element(UiThreadSlots& slots, float fraction) {
  VideoPlayer* player = video(slots);
  if (!player) return;
  const float duration = player->duration;
  if (!(duration > 0.0F) || !std::isfinite(duration)) return;
  const double clamped = std::isfinite(fraction) ? std::clamp(static_cast<double>(fraction), 0.0, 1.0) : 0.0;
  const std::uint64_t element = player->element;
  const std::string url = player->url;
  const bool paused = player->paused;
  // The last picture stays until the new run's first one arrives.
  std::shared_ptr<const VideoFrame> carried = player->shown;
  const std::uint64_t generation = player->generation;
  open_video(slots, element, url, duration, clamped * duration, paused, std::move(carried), generation);
}

void play_video_element(UiThreadSlots& slots, std::uint64_t element, const std::string& url, float duration) {
  open_video(slots, element, url, duration, 0.0, false, nullptr, 0);
}

void video_stop(UiThreadSlots& slots) {
  if (slots.media_players) slots.media_players->video.reset();
}

void video_toggle_mute(UiThreadSlots& slots) {
  VideoPlayer* player = video(slots);
  if (!player) return;
  player->muted = !player->muted;
  if (player->stream.sound && player->stream.sound->set_volume) player->stream.sound->set_volume(player->muted ? 0.0F : 1.0F);
}

void pace_video_frames(UiThreadSlots& slots, double now_s) {
  VideoPlayer* player = video(slots);
  if (!player) return;
  const auto ended = [&] {
    if (!player->finished || player->pending) return false;
    // A decoder that ended without a frame leaves nothing to wait for (its held sound would never start).
    if (!player->first_frame_shown) return true;
    const double time = player->start_offset + player->current_time;
    return !(player->duration > 0.0F) || time >= player->duration;
  };
  if (player->paused) {
    if (!player->first_frame_shown && fill_pending(*player)) {
      // The sound stays held and the clock where it stood until the user resumes.
      player->first_frame_shown = true;
      show(*player, std::move(*player->pending));
      player->pending.reset();
    }
    if (player->finished && !player->first_frame_shown && !player->pending) video_stop(slots);
    return;
  }
  double t = 0.0;
  if (sound_active(*player)) {
    t = static_cast<double>(player->stream.sound->samples_played.load()) / video_sound_samples_per_second;
  } else {
    if (!player->clock_start) player->clock_start = now_s - player->current_time;
    t = now_s - *player->clock_start;
  }
  player->current_time = t;
  // Only the last due frame is handed to the board: the others are moved past without a copy.
  std::optional<VideoFrame> due;
  while (fill_pending(*player)) {
    if (player->first_frame_shown && t < player->pending->timestamp) break;
    if (!player->first_frame_shown) start_clock_at_first_frame(*player, player->pending->timestamp, now_s);
    if (due) player->stream.frames->give_back(std::move(due->pixels));
    due = std::move(player->pending);
    player->pending.reset();
  }
  if (due) show(*player, std::move(*due));
  if (ended()) video_stop(slots);
}

void play_beep(UiThreadSlots& slots) {
  std::shared_ptr<BeepPlayer> beep = slots.media_players ? slots.media_players->beep : nullptr;
  if (!beep) {
    quillmere::utils::logger("kavelo::media").info("timer finished: no tone output installed");
    return;
  }
  std::thread([beep = std::move(beep)] { beep->play_beep(); }).detach();
}

}  // namespace kavelo::app
