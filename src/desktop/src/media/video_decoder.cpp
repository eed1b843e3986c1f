/*
 * Plays a web video through ffmpeg child processes, one for raw pictures and one for raw sound,
 * each read by its own detached thread. Pictures go into a bounded channel and sound into a mixer
 * voice's ring; when either is full its reader waits, and the full pipe then holds ffmpeg back. A
 * VideoRun ties the two together: ending it sets a shared stop flag, closes both channels and
 * detaches the voice, after which the threads end their children themselves. Without an output or
 * a free voice the video runs silently.
 */
#include "kavelo/desktop/media/video_decoder.hpp"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "kavelo/app/board/ffmpeg_events.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::desktop::media {

namespace {

spdlog::logger& video_log() { return quillmere::utils::logger("kavelo::video"); }

// How long a waiting sender sleeps before it looks at the stop flag and the channel again.
constexpr auto video_wait_step = std::chrono::milliseconds(10);
constexpr std::size_t sound_read_size = 8192;

// The threads of every run, counted so that the program can let them finish before it exits. Never
// destroyed: a thread may still end after the static objects are gone.
struct VideoThreads {
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by the mutex. Raised before a thread is started and lowered after its body returns, or
  // at once if the start fails.
  int live = 0;
};
VideoThreads& video_threads() {
  static auto* threads = new VideoThreads;
  return *threads;
}

// Starts a counted, detached thread; false when it cannot be started (the run goes on without it).
template <typename Body>
bool start_video_thread(const char* name, Body body) {
  VideoThreads& threads = video_threads();
  {
    // Counted before the thread exists; otherwise a waiter could see zero while one is just
    // starting.
    std::lock_guard lock(threads.mutex);
    ++threads.live;
  }
  try {
    std::thread([name, body = std::move(body)]() mutable {
      // Linux refuses names longer than 15 characters, so keep the names passed in short.
      pthread_setname_np(pthread_self(), name);
      body();
      VideoThreads& all = video_threads();
      std::lock_guard lock(all.mutex);
      --all.live;
      all.ended.notify_all();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    std::lock_guard lock(threads.mutex);
    --threads.live;
    threads.ended.notify_all();
    return false;
  }
}

std::vector<std::string> ffmpeg_head(const std::string& ffmpeg, double start) {
  // The level prefix lets log lines be sorted by severity, and -nostdin keeps ffmpeg from reading
  // the program's input. The protocol list leaves out local files, which a playlist behind the url
  // could otherwise name.
  std::vector<std::string> arguments{ffmpeg, "-loglevel", "level+info", "-nostdin", "-protocol_whitelist",
                                     "http,https,tcp,tls,crypto"};
  // Callers add -i after this, which makes -ss an input option: ffmpeg seeks in the source instead
  // of decoding and discarding everything before the start.
  if (start > 0.0) {
    arguments.emplace_back("-ss");
    arguments.push_back(ffmpeg_start_time(start));
  }
  return arguments;
}

// ffmpeg's own complaints, for whoever follows a video that does not play.
void log_ffmpeg_line(std::string_view thread, const app::FfmpegLogEvent& line) {
  // Lets through warnings and worse, and also lines whose level is none of these.
  if (line.level == "info" || line.level == "verbose" || line.level == "debug" || line.level == "trace") return;
  video_log().debug("video: {} ffmpeg {}: {}", thread, line.level, line.text);
}

std::string ffmpeg_missing() { return "no ffmpeg program on PATH"; }

// ---- The frame reader ("video-decode") ----

void read_video_frames(const std::shared_ptr<app::FrameChannel>& frames, const std::string& url,
                       const std::shared_ptr<std::atomic<bool>>& stop, double start, const VideoDecoderOptions& options) {
  // Each return below closes the channel first, so that the receiver does not wait for frames that
  // will not come.
  const auto ffmpeg = options.locate_ffmpeg();
  if (!ffmpeg) {
    video_log().warn("video: ffmpeg unavailable: {}", ffmpeg_missing());
    frames->close();
    return;
  }
  const std::vector<std::string> arguments = video_frame_arguments(ffmpeg->string(), url, start);
  auto child = app::FfmpegProcess::spawn(arguments);
  if (!child) {
    video_log().warn("video: ffmpeg spawn: {}", child.error());
    frames->close();
    return;
  }
  if (options.on_child) options.on_child(VideoChild{"video-decode", child->pid(), arguments});
  app::FfmpegEvents events(child->stdout_fd(), child->stderr_fd(), [&stop] { return stop->load(); });
  std::size_t sent = 0;
  while (true) {
    auto next = events.next();
    if (!next) {
      video_log().warn("video: ffmpeg iter: {}", next.error());
      break;
    }
    if (std::holds_alternative<app::FfmpegEvents::End>(*next)) break;
    app::FfmpegEvent& event = std::get<app::FfmpegEvent>(*next);
    if (const auto* line = std::get_if<app::FfmpegLogEvent>(&event)) log_ffmpeg_line("video-decode", *line);
    auto* frame = std::get_if<app::FfmpegFrameEvent>(&event);
    if (frame == nullptr) continue;
    // Looked at again because the flag may have been set while waiting for this event; the
    // conversion is then spared.
    if (stop->load()) break;
    app::VideoFrame converted;
    converted.timestamp = frame->timestamp;
    converted.width = frame->width;
    converted.height = frame->height;
    // The buffer of a frame the picture moved past is used again: no new megabytes to map and clear.
    const std::size_t size = (frame->rgb.size() / 3) * 4;
    // Three bytes a pixel become four: a 640x360 picture grows from 691200 bytes to 921600. A
    // returned buffer of another size is not used.
    if (auto reused = frames->reuse(); reused && reused->size() == size) {
      converted.pixels = std::move(*reused);
    } else {
      converted.pixels.resize(size);
    }
    app::rgb24_to_rgba(frame->rgb, converted.pixels);
    frame->rgb = {};
    // Waits while 24 frames wait: decoding never runs further ahead of the picture.
    if (!frames->send(std::move(converted))) break;
    ++sent;
  }
  // The loop can also end by a stop or a closed channel while ffmpeg is still running, so the
  // child is ended here in every case.
  child->kill_and_reap();
  video_log().info("video: decode finished — {} frames", sent);
  frames->close();
}

// ---- The sound reader ("video-audio") ----

void read_video_audio(const std::shared_ptr<PcmSource>& source, const std::string& url,
                      const std::shared_ptr<std::atomic<bool>>& stop, double start, const VideoDecoderOptions& options) {
  // As with the pictures, each return first tells the receiving side, here through finish(), that
  // nothing more comes.
  const auto ffmpeg = options.locate_ffmpeg();
  if (!ffmpeg) {
    video_log().warn("video: audio ffmpeg spawn: {}", ffmpeg_missing());
    source->finish();
    return;
  }
  const std::vector<std::string> arguments = video_sound_arguments(ffmpeg->string(), url, start);
  auto child = app::FfmpegProcess::spawn(arguments);
  if (!child) {
    video_log().warn("video: audio ffmpeg spawn: {}", child.error());
    source->finish();
    return;
  }
  if (options.on_child) options.on_child(VideoChild{"video-audio", child->pid(), arguments});
  app::F32leSamples cutter;
  std::vector<float> samples;
  std::uint8_t buffer[sound_read_size];
  int out = child->stdout_fd();
  int err = child->stderr_fd();
  // The log is read (and dropped) alongside the sound, so that ffmpeg never blocks on it.
  while (!stop->load() && !source->closed() && out >= 0) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    // Once the log has ended, only the sound is polled.
    const nfds_t count = err >= 0 ? 2 : 1;
    // The 50 ms limit lets the loop notice a stop or a closed source even when ffmpeg writes
    // nothing.
    const int ready = ::poll(fds, count, 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (count == 2 && fds[1].revents != 0) {
      char text[4096];
      const ssize_t got = ::read(err, text, sizeof text);
      // A closed pipe stays ready for ever; if it were kept in the list, poll would return at once
      // each time and the loop would spin.
      if (got == 0 || (got < 0 && errno != EINTR)) err = -1;
    }
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(out, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the sound, less than zero a failed read.
    if (got <= 0) break;
    cutter.take(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)), samples);
    if (!source->send(samples, *stop)) break;
  }
  child->kill_and_reap();
  source->finish();
}

// What a run's stream holds: stopping it sets the flag, closes both channels and takes the sound off the
// output. Dropping it stops it.
struct VideoRun {
  // The threads share this flag and their own channel but do not hold the run, so they cannot keep
  // it alive once the stream is dropped.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<app::FrameChannel> frames;
  std::shared_ptr<PcmSource> source;
  std::shared_ptr<AudioOutput> output;
  bool attached = false;

  VideoRun() = default;
  VideoRun(const VideoRun&) = delete;
  VideoRun& operator=(const VideoRun&) = delete;
  ~VideoRun() { end(); }

  // May run twice, from the stream's stop function and then from the destructor; the attached flag
  // makes sure the voice is detached once.
  void end() {
    stop->store(true);
    if (frames) frames->close();
    if (source) source->close();
    // The output's lock is held only while the voice leaves the mixer: never for a thread.
    if (attached) output->detach(source->voice());
    attached = false;
    // The output is shared between its users, and the last one to let go closes the device.
    output.reset();
  }
};

}  // namespace

// Seconds with three decimals: 12.5 becomes 12.500.
std::string ffmpeg_start_time(double seconds) { return fmt::format("{:.3f}", seconds); }

// Raw video has no header, so the pictures' size is not in the output itself; the reader takes the
// log along with it.
std::vector<std::string> video_frame_arguments(const std::string& ffmpeg, const std::string& url, double start) {
  std::vector<std::string> arguments = ffmpeg_head(ffmpeg, start);
  arguments.insert(arguments.end(), {"-i", url, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  return arguments;
}

// The rate and channel count must match the output's, because PcmSource puts these samples into
// the ring without converting them.
std::vector<std::string> video_sound_arguments(const std::string& ffmpeg, const std::string& url, double start) {
  std::vector<std::string> arguments = ffmpeg_head(ffmpeg, start);
  arguments.insert(arguments.end(), {"-i", url, "-vn", "-ac", "2", "-ar", "44100", "-f", "f32le", "pipe:1"});
  return arguments;
}

bool is_web_source(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return (scheme == "http" || scheme == "https") && url.size() > colon + 3;
}

// ---- The sound channel ----

PcmSource::PcmSource(std::shared_ptr<app::VideoSound> sound, std::size_t capacity_samples)
    : sound_(std::move(sound)), voice_(std::max<std::size_t>(capacity_samples / output_channels, 1)) {
  // The voice keeps plain pointers into the sound, which sound_ keeps alive for as long as this
  // source exists.
  voice_.held = &sound_->paused;
  voice_.samples_played = &sound_->samples_played;
  voice_.active = &sound_->active;
}

// Waits until all whole frames are in the ring; false means the source was closed or the run
// stopped. With two channels, a send of 5 samples writes 4 and keeps 1, and a following send of 3
// then writes 4.
bool PcmSource::send(std::span<const float> samples, const std::atomic<bool>& stop) {
  // Whole frames only: a sample left over from the last send leads this one.
  std::vector<float> paired;
  if (odd_) {
    if (samples.empty()) return !closed();
    paired.reserve(samples.size() + 1);
    paired.push_back(*odd_);
    paired.insert(paired.end(), samples.begin(), samples.end());
    odd_.reset();
    // From here the span looks into the local vector, which must therefore live until the loop is
    // done.
    samples = paired;
  }
  if (samples.size() % output_channels != 0) {
    odd_ = samples.back();
    samples = samples.first(samples.size() - 1);
  }
  while (!samples.empty()) {
    // Tested before every write, so a full ring that nobody empties, as during a pause, cannot
    // hold the thread after a stop.
    if (closed() || stop.load()) return false;
    const std::size_t written = voice_.ring.write(samples);
    // The ring counts frames while the span counts samples.
    samples = samples.subspan(written * output_channels);
    if (!samples.empty()) std::this_thread::sleep_for(video_wait_step);
  }
  return !closed();
}

void PcmSource::finish() {
  // If samples are still waiting, the sound stays active and the mixer clears the flag once the
  // voice has drained. A single left-over sample is not played.
  voice_.source_done.store(true, std::memory_order_release);
  // A voice that is on no output (or whose output has gone) is never drained by a callback.
  if (closed() || voice_.ring.empty()) sound_->active.store(false);
}

// ---- The decoder ----

FfmpegVideoDecoder::FfmpegVideoDecoder(VideoDecoderOptions options) : options_(std::move(options)) {
  if (!options_.locate_ffmpeg) options_.locate_ffmpeg = [] { return app::find_ffmpeg(); };
  if (!options_.open_output) options_.open_output = &AudioOutput::open_default;
}

std::optional<app::VideoStream> FfmpegVideoDecoder::open(const std::string& url, double start_offset) {
  if (!is_web_source(url)) {
    video_log().warn("video: refused source");
    return std::nullopt;
  }
  // A negative, infinite or NaN offset starts the video at the beginning.
  const double start = std::isfinite(start_offset) ? std::max(start_offset, 0.0) : 0.0;
  auto run = std::make_shared<VideoRun>();
  run->frames = std::make_shared<app::FrameChannel>(app::video_frame_capacity);
  auto sound = std::make_shared<app::VideoSound>();
  if (auto output = options_.open_output(); !output) {
    video_log().warn("video: no audio device: {}", output.error());
    sound->active.store(false);
  } else {
    run->output = std::move(*output);
    run->source = std::make_shared<PcmSource>(sound);
    run->attached = run->output->attach(run->source->voice());
    if (!run->attached) {
      video_log().warn("video: no audio device: {}", "every voice of the output is taken");
      sound->active.store(false);
      // Without a source the sound thread below is not started, so no second ffmpeg runs.
      run->source.reset();
      run->output.reset();
    }
  }
  if (run->source) {
    // The source owns the sound and the sound owns this function, so a strong pointer here would
    // form a cycle and none of them would be freed.
    std::weak_ptr<PcmSource> volume_of = run->source;
    sound->set_volume = [volume_of](float volume) {
      if (auto source = volume_of.lock()) source->voice().volume.store(volume);
    };
    const bool started = start_video_thread(
        "video-audio", [source = run->source, url, stop = run->stop, start, options = options_] {
          read_video_audio(source, url, stop, start, options);
        });
    // Nothing has been written yet, so this also marks the sound inactive.
    if (!started) run->source->finish();
  }
  const bool started = start_video_thread(
      "video-decode", [frames = run->frames, url, stop = run->stop, start, options = options_] {
        read_video_frames(frames, url, stop, start, options);
      });
  if (!started) run->frames->close();

  app::VideoStream stream;
  stream.frames = run->frames;
  stream.sound = std::move(sound);
  // The function holds the run: when its last copy goes, the run's destructor ends it.
  stream.stop = [run] { run->end(); };
  return stream;
}

// Does not stop anything itself: the runs should be ended first. False means that threads were
// still live when the limit passed.
bool wait_for_video_threads(std::chrono::milliseconds limit) {
  VideoThreads& threads = video_threads();
  std::unique_lock lock(threads.mutex);
  return threads.ended.wait_for(lock, limit, [&] { return threads.live == 0; });
}

int live_video_threads() {
  VideoThreads& threads = video_threads();
  std::lock_guard lock(threads.mutex);
  return threads.live;
}

}  // namespace kavelo::desktop::media
