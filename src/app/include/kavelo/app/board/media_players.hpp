#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The players of audio and video elements as the dispatcher sees them. The sound output and the video
// decoder belong to the desktop program; here is what the periodic tick and the handlers need of them: which
// element plays, where it stands, and the operations that start, pause, seek and stop it. A player the
// desktop has not installed leaves every operation a harmless no-op, so that the board works without sound.
// Everything here is used on the UI thread, except the frame channel and the sound counters, which the
// decoder and the audio output threads share.
namespace kavelo::app {

enum class AudioState : std::uint8_t { Paused = 0, Playing = 1, None = 2 };

struct AudioPlaybackStatus {
  std::uint64_t element = 0;
  float position = 0.0F;  // seconds
  float duration = 0.0F;  // seconds, 0 while unknown
  AudioState state = AudioState::None;
  friend bool operator==(const AudioPlaybackStatus&, const AudioPlaybackStatus&) = default;
};

// The one audio element that plays through the sound output.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Replaces whatever played with this element's sound, from its start, playing.
  virtual void play(std::uint64_t element, std::vector<std::uint8_t> bytes, float duration) = 0;
  virtual AudioPlaybackStatus status() const = 0;
  virtual void toggle_pause() = 0;
  // A fraction of the duration, already clamped to 0..1.
  virtual void seek(float fraction) = 0;
  virtual void stop() = 0;
  // The element whose last start found no sound output device; none once a start found one.
  virtual std::optional<std::uint64_t> without_device() const { return std::nullopt; }
};

// The timer's end tone: an 880 Hz sine, 600 ms, amplitude 0.2, 48 000 samples per second, through the
// default output. Called on a short-lived thread of its own; it must not touch shared state.
class BeepPlayer {
 public:
  virtual ~BeepPlayer() = default;
  virtual void play_beep() = 0;
};

// The samples of the end tone, for an output that plays PCM: mono floats at `rate` samples per second.
std::vector<float> beep_samples(std::uint32_t rate = 48000);

// The channels of a playing video: 24 decoded frames ahead of the picture, one second of interleaved stereo
// sound at 44 100 Hz ahead of the device.
inline constexpr std::size_t video_frame_capacity = 24;
inline constexpr std::size_t video_sound_capacity = 88'200;
inline constexpr double video_sound_samples_per_second = 88'200.0;

struct VideoFrame {
  double timestamp = 0.0;  // seconds from the video's start
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, width · height · 4 bytes
};

// Decoded frames from the decoder's threads to the UI thread. Bounded: the decoder waits while it is full,
// the UI thread never waits.
class FrameChannel {
 public:
  explicit FrameChannel(std::size_t capacity = 8) : capacity_(capacity == 0 ? 1 : capacity) {}
  // Waits while the channel is full; false once it is closed (the frame is dropped).
  bool send(VideoFrame frame);
  enum class TakeResult : std::uint8_t { Frame, Empty, Closed };
  // Without waiting: a frame, nothing yet, or nothing ever again (closed and drained).
  TakeResult try_take(VideoFrame& out);
  void close();
  bool is_closed() const;

  // The pixels of a frame the UI thread moved past without showing. Megabytes are not freed on the UI thread:
  // they go back to the sender, which reuses one for its next frame and frees the others on its next send.
  void give_back(std::vector<std::uint8_t> pixels);
  // On the sender's thread: a buffer given back, for the next frame's pixels, or none.
  std::optional<std::vector<std::uint8_t>> reuse();

 private:
  mutable std::mutex mutex_;
  std::condition_variable space_;
  std::deque<VideoFrame> frames_;
  std::vector<std::vector<std::uint8_t>> given_back_;
  std::size_t capacity_;
  bool closed_ = false;
};

// The sound of a video, played by the desktop's output thread. While it is active the picture clock is the
// sound the device has taken; once it is not (no device, or the sound has ended) the clock runs on the wall
// clock from where it stood.
struct VideoSound {
  std::atomic<std::uint64_t> samples_played{0};  // interleaved stereo samples at 44 100 Hz
  std::atomic<bool> paused{true};                // held until the first picture shows
  std::atomic<bool> active{true};                // false without a device or once the sound has ended
  std::function<void(float)> set_volume;         // under the sink's lock; empty without a sink
};

// What a decoder started at an offset gives: its frames and its sound (none without an output device).
struct VideoStream {
  std::shared_ptr<FrameChannel> frames;
  std::shared_ptr<VideoSound> sound;
  // Stops the decoder's threads without waiting for them; called when the stream is dropped.
  std::function<void()> stop;
};

// Starts decoding a URL at an offset in seconds; none when the source cannot be opened.
class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  virtual std::optional<VideoStream> open(const std::string& url, double start_offset) = 0;
};

// The playing video and its picture clock.
struct VideoPlayer {
  VideoPlayer() = default;
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;
  ~VideoPlayer();

  std::uint64_t element = 0;
  std::string url;
  VideoStream stream;
  std::optional<VideoFrame> pending;
  bool paused = false;
  bool first_frame_shown = false;  // a frame of this run has been shown
  bool finished = false;           // the frame channel has closed: the decoder ended
  bool muted = false;
  float duration = 0.0F;              // the element's, seconds; kept across seeks
  std::optional<double> clock_start;  // monotonic seconds at which the wall clock read 0; none while paused
  double start_offset = 0.0;          // where the decoder started, seconds
  double current_time = 0.0;          // seconds since `start_offset`
  // The frame handed to the board, and how many frames have been handed so far.
  std::shared_ptr<const VideoFrame> shown;
  std::uint64_t generation = 0;
};

// The players of the UI thread. `audio`, `decoder` and `beep` are what the desktop installs.
struct MediaPlayers {
  std::shared_ptr<AudioPlayer> audio;
  std::shared_ptr<VideoDecoder> decoder;
  std::shared_ptr<BeepPlayer> beep;
  std::unique_ptr<VideoPlayer> video;
  // The audio card of the active board that the tick last wrote the playing state onto.
  std::optional<std::uint64_t> audio_playback_card;
  // The audio card the tick last told that no sound device was found.
  std::optional<std::uint64_t> audio_notice_card;
};

struct UiThreadSlots;

// ---- Audio ----
AudioPlaybackStatus audio_playback_status(const UiThreadSlots& slots);
bool audio_is_current(const UiThreadSlots& slots, std::uint64_t element);
// The element whose last start found no sound output device; none without a player or once one was found.
std::optional<std::uint64_t> audio_without_device(const UiThreadSlots& slots);
void audio_toggle_pause(UiThreadSlots& slots);
void seek_audio_element(UiThreadSlots& slots, float fraction);
void play_audio_element(UiThreadSlots& slots, std::uint64_t element, std::vector<std::uint8_t> bytes, float duration);

// ---- Video ----
std::optional<std::uint64_t> current_video_entity(const UiThreadSlots& slots);
bool video_is_current(const UiThreadSlots& slots, std::uint64_t element);
bool video_is_paused(const UiThreadSlots& slots);
bool video_is_muted(const UiThreadSlots& slots);
// Start offset plus the clock, within 0 .. max(duration, 0); 0 without a video.
float video_current_time(const UiThreadSlots& slots);
// The element's duration, at least 0.001 s (a divisor of the control bar); 0.001 without a video.
float video_duration(const UiThreadSlots& slots);
void video_toggle_pause(UiThreadSlots& slots);
// Restarts decoding at fraction · duration; nothing without a video or a known duration.
void seek_video_element(UiThreadSlots& slots, float fraction);
// Plays the URL from 0 s, replacing any video; a source the decoder refuses is logged and plays nothing.
// `duration` is the element's (seconds): it bounds the clock and ends the playback.
void play_video_element(UiThreadSlots& slots, std::uint64_t element, const std::string& url, float duration);
void video_stop(UiThreadSlots& slots);
// Flips the muted flag and sets the sound's volume to 0 or 1; nothing without a video.
void video_toggle_mute(UiThreadSlots& slots);

// The picture clock and frame hand-over of one tick (`now_s`: monotonic seconds). A paused video shows its
// first frame and nothing else; otherwise every frame that is due is taken and only the last one is handed
// to the board, so that a late tick skips stale frames. The clock is the sound the device took while the
// sound is active, else the wall clock from where it stood. A finished video stops once its time has
// passed, and at once when its decoder ended without a frame.
void pace_video_frames(UiThreadSlots& slots, double now_s);

// Plays the end tone on a thread of its own; the caller does not wait. Without an installed tone it logs.
void play_beep(UiThreadSlots& slots);

}  // namespace kavelo::app
