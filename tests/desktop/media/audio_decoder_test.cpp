/*
 * Tests the path from the bytes of a sound file to samples in a voice's ring. AudioDecoder is
 * opened on shared bytes and pulled until it reports the end; its output is compared with the
 * known length, rate and channels of generated tones. DecodeFeed then fills a MixerVoice in the
 * background, so those tests poll with a condition until the ring fills or the voice is drained.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "desktop/media/sound_files.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/desktop/media/audio_decoder.hpp"
#include "kavelo/desktop/media/decode_feed.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace kavelo::desktop::media {
namespace {

SharedBytes shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Relies on next() appending to the vector and returning true while more may follow. An error
// fails the test and also ends the loop, so a broken decoder cannot make it spin.
std::vector<float> decode_all(AudioDecoder& decoder) {
  std::vector<float> samples;
  while (true) {
    auto more = decoder.next(samples);
    EXPECT_TRUE(more.has_value());
    if (!more || !*more) return samples;
  }
}

struct FormatCase {
  const char* extension;
  int rate;
  int channels;
};

class DecoderFormats : public ::testing::TestWithParam<FormatCase> {};

// The length is measured twice, once from the file's bytes by audio_duration_secs and once by
// decoding. Both must lie within 0.03 of 3 seconds, which is the one percent.
TEST_P(DecoderFormats, DurationsAndDecodedLengthsAgreeWithinOnePercent) {
  const FormatCase format = GetParam();
  const std::vector<std::uint8_t> bytes = test::sound_file(format.extension, 3.0, format.rate, format.channels);
  ASSERT_FALSE(bytes.empty()) << "ffmpeg made no " << format.extension;

  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto measured = app::audio_duration_secs(app::media_pieces_of(view));
  ASSERT_TRUE(measured);
  EXPECT_NEAR(*measured, 3.0, 0.03);

  auto decoder = AudioDecoder::open(shared(bytes));
  ASSERT_TRUE(decoder) << decoder.error();
  EXPECT_EQ((*decoder)->sample_rate(), format.rate);
  EXPECT_EQ((*decoder)->channels(), format.channels);
  const std::vector<float> samples = decode_all(**decoder);
  // Samples are interleaved, so the count is divided by channels and rate: 3 s of stereo at 44 100
  // Hz is 264 600 samples.
  const double seconds = static_cast<double>(samples.size()) / format.channels / format.rate;
  EXPECT_NEAR(seconds, 3.0, 0.03);
  const float peak = std::ranges::max(samples, {}, [](float s) { return std::abs(s); });
  EXPECT_GT(peak, 0.05F) << "a tone, not silence";
}

INSTANTIATE_TEST_SUITE_P(FourFormats, DecoderFormats,
                         ::testing::Values(FormatCase{"wav", 22050, 1}, FormatCase{"mp3", 44100, 2},
                                           FormatCase{"ogg", 48000, 2}, FormatCase{"m4a", 44100, 2}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST(AudioDecoder, ASkipDropsExactlyThatManySamples) {
  const auto bytes = shared(test::sound_file("wav", 2.0, 8000, 1, 330.0));
  auto plain = AudioDecoder::open(bytes);
  auto skipping = AudioDecoder::open(bytes);
  ASSERT_TRUE(plain && skipping);
  const std::vector<float> all = decode_all(**plain);
  EXPECT_EQ(all.size(), 16000u) << "every sample of the file";
  // 0.7 s is 5 600 samples: not a whole number of the file's frames, so the boundary cuts one.
  ASSERT_TRUE((*skipping)->skip(0.7));
  const std::vector<float> rest = decode_all(**skipping);
  // Two seconds at 8 000 Hz mono are 16 000 samples, so 10 400 must remain. Comparing them with
  // the tail of the full decode shows that the skip neither shifts nor alters them.
  ASSERT_EQ(rest.size(), all.size() - 5600);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 5600));
  // A skip past the end leaves nothing.
  auto beyond = AudioDecoder::open(bytes);
  ASSERT_TRUE((*beyond)->skip(60.0));
  EXPECT_TRUE(decode_all(**beyond).empty());
}

TEST(AudioDecoder, BytesThatAreNoSoundGiveAnErrorText) {
  // Covers three ways to fail: no bytes at all, a short text, and 4 096 zero bytes.
  const std::vector<std::vector<std::uint8_t>> cases{{}, {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}, std::vector<std::uint8_t>(4096, 0)};
  for (const auto& bytes : cases) {
    auto decoder = AudioDecoder::open(shared(bytes));
    ASSERT_FALSE(decoder);
    EXPECT_FALSE(decoder.error().empty());
  }
  // Cut short, a file plays what it holds.
  std::vector<std::uint8_t> cut = test::sound_file("mp3", 2.0);
  cut.resize(cut.size() / 2);
  auto half = AudioDecoder::open(shared(cut));
  ASSERT_TRUE(half);
  const double seconds = static_cast<double>(decode_all(**half).size()) / 2 / 44100;
  // Half of a 2 s file should give about 1 s. The range is wide because a cut at half the bytes
  // need not fall at half the time.
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 1.5);
}

TEST(DecodeFeed, KeepsAboutHalfASecondAheadAndEndsTheVoice) {
  auto voice = std::make_shared<MixerVoice>();
  auto decoder = AudioDecoder::open(shared(test::sound_file("wav", 2.0, 22050, 1)));
  ASSERT_TRUE(decoder);
  DecodeFeed feed(voice, std::move(*decoder), 0.0);
  ASSERT_TRUE(kavelo::test::eventually([&] { return voice->ring.size() >= 22050; }));
  EXPECT_LT(voice->ring.size(), 40000u) << "not the whole sound at once";
  EXPECT_FALSE(voice->source_done);
  // Drained by hand: 2 s at the output's rate; the converter's resampler may keep back up to one of its
  // blocks (1 024 frames, 23 ms) of the very end.
  std::size_t frames = 0;
  ASSERT_TRUE(kavelo::test::eventually([&] {
    // Emptying the ring makes room for the feed to write more, so the sound passes through in
    // portions; skip() returns the number of frames dropped, which adds up to the whole length.
    frames += voice->ring.skip(4096);
    return voice->drained();
  }));
  EXPECT_NEAR(static_cast<double>(frames), 2.0 * output_rate, 1100.0);
}

TEST(DecodeFeed, BytesThatCannotBeDecodedAreLoggedAndEndTheVoice) {
  // The capture must exist before the feed starts, or the warning could be missed.
  testing::LogCapture log("warn");
  auto voice = std::make_shared<MixerVoice>();
  {
    // This constructor takes raw bytes, so the failure to open them happens inside the feed and
    // reaches the test through the log and the drained voice. The block destroys the feed before
    // the log is read.
    DecodeFeed feed(voice, shared({1, 2, 3, 4, 5, 6, 7, 8}), 1.0);
    ASSERT_TRUE(kavelo::test::eventually([&] { return voice->drained(); }));
  }
  const auto lines = log.messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("audio: decode: ")) << lines[0];
}

}  // namespace
}  // namespace kavelo::desktop::media
