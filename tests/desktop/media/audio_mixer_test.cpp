/*
 * Tests the ring that carries stereo frames and the mixer that sums attached voices into an output
 * buffer. Samples are written to a voice's ring, the mixer reads them scaled by the voice's
 * volume, and the rings' remaining sizes show who was consumed. Voices are attached by pointer, so
 * they are declared before the mixer and outlive it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kavelo/desktop/media/audio_mixer.hpp"
#include "support/allocation_meter.hpp"

namespace kavelo::desktop::media {
namespace {

// `frames` stereo frames of one value on both channels.
std::vector<float> constant_frames(std::size_t frames, float value) { return std::vector<float>(frames * output_channels, value); }

TEST(AudioRing, WritesAndReadsAcrossItsEnd) {
  AudioRing ring(8);
  std::vector<float> first(6 * output_channels);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<float>(i);
  EXPECT_EQ(ring.write(first), 6u);
  std::vector<float> out(4 * output_channels, 0.0F);
  EXPECT_EQ(ring.add_to(out.data(), 4, 1.0F), 4u);
  // Sample 7 is the right channel of frame 3, the last of the four frames read.
  EXPECT_EQ(out[7], 7.0F);
  // Six more frames: two wait, so room for six, past the storage's end.
  EXPECT_EQ(ring.write(constant_frames(9, 0.5F)), 6u) << "only the room left is taken";
  EXPECT_EQ(ring.size(), 8u);
  std::vector<float> rest(8 * output_channels, 0.0F);
  EXPECT_EQ(ring.add_to(rest.data(), 8, 2.0F), 8u);
  // Four frames, or eight samples, were read before, so the next sample is 8.0, and the gain of 2
  // makes it 16.
  EXPECT_EQ(rest[0], 16.0F) << "frame 4 of the first write, doubled";
  EXPECT_EQ(rest[15], 1.0F) << "the last frame of the second write, doubled";
  EXPECT_TRUE(ring.empty());
}

TEST(AudioMixer, PlayingVoicesSumAndPausedOrMutedOnesAddNothing) {
  MixerVoice loud(64);
  MixerVoice soft(64);
  MixerVoice paused(64);
  MixerVoice muted(64);
  loud.ring.write(constant_frames(16, 0.25F));
  soft.ring.write(constant_frames(16, 0.125F));
  soft.volume = 0.5F;
  paused.ring.write(constant_frames(16, 0.5F));
  paused.paused = true;
  muted.ring.write(constant_frames(16, 0.5F));
  muted.volume = 0.0F;
  AudioMixer mixer;
  for (MixerVoice* voice : {&loud, &soft, &paused, &muted}) ASSERT_TRUE(mixer.attach(voice));
  EXPECT_FALSE(mixer.attach(&loud)) << "a voice is attached once";

  // Starting from 9.0 shows that mix() overwrites the buffer instead of adding to it.
  std::vector<float> out(8 * output_channels, 9.0F);
  mixer.mix(out.data(), 8);
  // The second term is the soft voice: 0.125 at volume 0.5.
  for (float sample : out) EXPECT_FLOAT_EQ(sample, 0.25F + 0.0625F);
  EXPECT_EQ(paused.ring.size(), 16u) << "a paused voice keeps its samples";
  EXPECT_EQ(muted.ring.size(), 8u) << "a muted voice plays on unheard";

  // Past the end of what waits: silence, not the old buffer's contents.
  mixer.detach(&soft);
  mixer.detach(&muted);
  std::vector<float> tail(12 * output_channels, 9.0F);
  mixer.mix(tail.data(), 12);
  EXPECT_FLOAT_EQ(tail[0], 0.25F);
  // The loud voice had 8 of its 16 frames left, so the output from frame 8 on has no source. The
  // paused voice is still attached but gives nothing.
  EXPECT_FLOAT_EQ(tail[8 * output_channels], 0.0F);
  EXPECT_EQ(mixer.voice_count(), 2u);
}

TEST(AudioMixer, ASumBeyondFullScaleIsClamped) {
  MixerVoice first(16);
  MixerVoice second(16);
  first.ring.write(constant_frames(4, 0.75F));
  second.ring.write(constant_frames(4, 0.75F));
  AudioMixer mixer;
  mixer.attach(&first);
  mixer.attach(&second);
  std::vector<float> out(4 * output_channels);
  mixer.mix(out.data(), 4);
  // 0.75 + 0.75 would be 1.5.
  EXPECT_FLOAT_EQ(out[0], 1.0F);
}

TEST(AudioMixer, TheCallbackAllocatesNothing) {
  MixerVoice first;
  MixerVoice second;
  first.ring.write(constant_frames(4096, 0.1F));
  second.ring.write(constant_frames(4096, 0.2F));
  AudioMixer mixer;
  mixer.attach(&first);
  mixer.attach(&second);
  std::vector<float> out(1024 * output_channels);
  // Counting starts once the voices, their rings and the output buffer are set up, so just the two
  // mix() calls are measured. They ask for 2 048 frames, half of the 4 096 offered to each ring.
  kavelo::test::AllocationMeter meter;
  mixer.mix(out.data(), 1024);
  mixer.mix(out.data(), 1024);
  EXPECT_EQ(meter.requests(), 0u);
}

}  // namespace
}  // namespace kavelo::desktop::media
