/*
 * Buffers interleaved float frames in rings and sums the attached voices into one output buffer.
 * One thread fills a ring while another empties it, the two meeting only in a write and a read
 * counter. mix() takes frames from voices that are neither paused nor held and reports progress
 * through their optional pointers. attach(), detach() and mix() share the slot list without a lock
 * here, so callers must keep them apart, as AudioOutput does with the device lock.
 */
#include "kavelo/desktop/media/audio_mixer.hpp"

#include <algorithm>
#include <cstring>

namespace kavelo::desktop::media {

AudioRing::AudioRing(std::size_t capacity_frames)
    : samples_(std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(capacity_frames, 1) * output_channels)),
      capacity_(std::max<std::size_t>(capacity_frames, 1)) {}

// The counters run on without being wrapped to the capacity, so a full ring and an empty one
// differ: written 6, read 3 means 3 frames wait.
std::size_t AudioRing::size() const {
  return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

// Takes what fits and returns that number of frames. With capacity 10, start 8 and 5 frames to
// store, the first run copies 2 at index 8 and the second 3 at index 0.
std::size_t AudioRing::write(std::span<const float> interleaved) {
  const std::size_t start = write_.load(std::memory_order_relaxed);
  const std::size_t room = capacity_ - (start - read_.load(std::memory_order_acquire));
  const std::size_t frames = std::min(room, interleaved.size() / output_channels);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t at = (start + done) % capacity_;
    const std::size_t run = std::min(frames - done, capacity_ - at);
    std::memcpy(&samples_[at * output_channels], interleaved.data() + done * output_channels,
                run * output_channels * sizeof(float));
    done += run;
  }
  // Published after the copy, so that a reader who sees the new count also sees the samples.
  write_.store(start + frames, std::memory_order_release);
  return frames;
}

std::size_t AudioRing::add_to(float* out, std::size_t frames, float volume) {
  const std::size_t start = read_.load(std::memory_order_relaxed);
  const std::size_t taken = std::min(frames, write_.load(std::memory_order_acquire) - start);
  for (std::size_t done = 0; done < taken;) {
    const std::size_t at = (start + done) % capacity_;
    const std::size_t run = std::min(taken - done, capacity_ - at);
    const float* from = &samples_[at * output_channels];
    float* to = out + done * output_channels;
    for (std::size_t i = 0; i < run * output_channels; ++i) to[i] += from[i] * volume;
    done += run;
  }
  // Gives the room back only once the samples have been read; earlier, the writer could overwrite
  // them.
  read_.store(start + taken, std::memory_order_release);
  return taken;
}

std::size_t AudioRing::skip(std::size_t frames) {
  const std::size_t start = read_.load(std::memory_order_relaxed);
  const std::size_t taken = std::min(frames, write_.load(std::memory_order_acquire) - start);
  read_.store(start + taken, std::memory_order_release);
  return taken;
}

bool AudioMixer::attach(MixerVoice* voice) {
  if (voice == nullptr || std::find(voices_.begin(), voices_.end(), voice) != voices_.end()) return false;
  const auto free = std::find(voices_.begin(), voices_.end(), nullptr);
  if (free == voices_.end()) return false;
  *free = voice;
  return true;
}

void AudioMixer::detach(MixerVoice* voice) {
  if (voice == nullptr) return;
  std::replace(voices_.begin(), voices_.end(), voice, static_cast<MixerVoice*>(nullptr));
}

std::size_t AudioMixer::voice_count() const {
  return static_cast<std::size_t>(std::count_if(voices_.begin(), voices_.end(), [](MixerVoice* v) { return v != nullptr; }));
}

void AudioMixer::mix(float* out, std::size_t frames) noexcept {
  std::fill(out, out + frames * output_channels, 0.0F);
  for (MixerVoice* voice : voices_) {
    if (voice == nullptr) continue;
    // Checked before the pause tests, so that a drained voice is marked inactive even while paused
    // or held.
    if (voice->active != nullptr && voice->drained()) voice->active->store(false);
    if (voice->paused.load(std::memory_order_relaxed)) continue;
    if (voice->held != nullptr && voice->held->load()) continue;
    const float volume = voice->volume.load(std::memory_order_relaxed);
    // A muted voice still uses up its frames and so keeps its place in time.
    const std::size_t taken = volume > 0.0F ? voice->ring.add_to(out, frames, volume) : voice->ring.skip(frames);
    if (voice->samples_played != nullptr && taken > 0) voice->samples_played->fetch_add(taken * output_channels);
    if (voice->active != nullptr && voice->drained()) voice->active->store(false);
  }
  // Clamped after the sum: voices at 0.8 and 0.7 give 1.5, which becomes 1.0.
  for (std::size_t i = 0; i < frames * output_channels; ++i) out[i] = std::clamp(out[i], -1.0F, 1.0F);
}

}  // namespace kavelo::desktop::media
