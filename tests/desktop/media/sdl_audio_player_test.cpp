/*
 * Drives the sound player and the end tone through their public calls and reads back the reported
 * status. Where positions are compared after a set time, a hand-advanced clock supplies that time,
 * so the expected seconds are exact. The tests that need a sound or tone to finish by itself use
 * real time and poll for the end under a limit. Sounds come from generated WAV files, and output
 * goes to SDL's dummy driver unless a test needs the device to fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "desktop/media/sound_files.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/desktop/media/sdl_audio_player.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace kavelo::desktop::media {
namespace {

using app::AudioState;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The clock is declared before the player that is built on it, so it is constructed first and
// destroyed last. Swapping the two would hand the player a clock that does not exist yet.
class AudioPlayerTest : public ::testing::Test {
 protected:
  // The final 0 keeps a driver already named in the environment. The player member is built before
  // SetUp runs, which is early enough because the output is opened when a sound starts, not in the
  // constructor.
  void SetUp() override {
    // ctest sets the dummy driver; a run by hand gets it too rather than the machine's speakers.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  quillmere::utils::ManualClock clock;
  SdlAudioPlayer player{clock};
};

TEST_F(AudioPlayerTest, AStartWithoutADurationTakesTheDeclaredOne) {
  // A duration of 0 stands for "not given", so the player falls back to the length found in the
  // WAV, 2.5 s here. The check allows 0.01 s because a length is a whole number of samples.
  player.play(7, test::sound_file("wav", 2.5), 0.0F);
  const app::AudioPlaybackStatus status = player.status();
  EXPECT_EQ(status.element, 7u);
  EXPECT_EQ(status.state, AudioState::Playing);
  EXPECT_NEAR(status.duration, 2.5F, 0.01F);
  EXPECT_EQ(status.position, 0.0F);
}

TEST_F(AudioPlayerTest, ThePositionStaysWithinTheDuration) {
  // The file lasts 5 s but 4 s is given, which shows which of the two wins. After 1.5 s the
  // position is 1.5; after 31.5 s it is held at 4, not 5 or 31.5.
  player.play(1, test::sound_file("wav", 5.0), 4.0F);
  clock.advance(milliseconds(1500));
  EXPECT_FLOAT_EQ(player.status().position, 1.5F);
  clock.advance(seconds(30));
  const app::AudioPlaybackStatus ended = player.status();
  EXPECT_EQ(ended.position, 4.0F) << "the given duration bounds the clock";
  EXPECT_EQ(ended.state, AudioState::Paused) << "reaching the duration ends it";

  // A sound of no measurable length stays at 0.
  player.play(2, test::sound_file("wav", 0.0), 0.0F);
  clock.advance(seconds(3));
  EXPECT_EQ(player.status().duration, 0.0F);
  EXPECT_EQ(player.status().position, 0.0F);
}

TEST_F(AudioPlayerTest, APauseHoldsThePositionUntilTheResume) {
  // At 8000 Hz mono, 20 s of 16-bit sound is 320,000 bytes instead of about 3.5 million at the
  // helper's default rate and channels.
  player.play(1, test::sound_file("wav", 20.0, 8000, 1), 20.0F);
  clock.advance(seconds(3));
  player.toggle_pause();
  EXPECT_EQ(player.status().state, AudioState::Paused);
  clock.advance(seconds(10));
  // Of the 13 s on the clock the 10 s spent paused do not count. After the resume the position
  // goes on from 3, so another half second gives 3.5.
  EXPECT_FLOAT_EQ(player.status().position, 3.0F);
  player.toggle_pause();
  const app::AudioPlaybackStatus resumed = player.status();
  EXPECT_EQ(resumed.state, AudioState::Playing);
  EXPECT_FLOAT_EQ(resumed.position, 3.0F);
  clock.advance(milliseconds(500));
  EXPECT_FLOAT_EQ(player.status().position, 3.5F);
}

TEST_F(AudioPlayerTest, SeeksAreClampedAndKeepPlayingOrPaused) {
  const auto bytes = test::sound_file("wav", 10.0, 8000, 1);
  struct Case {
    const char* name;
    bool paused;
    float fraction;
    float position;
  };
  for (const Case& row : {Case{"a playing seek to 40 %", false, 0.4F, 4.0F}, Case{"a paused seek to 25 %", true, 0.25F, 2.5F},
                          Case{"below the start", false, -1.0F, 0.0F}, Case{"paused, below the start", true, -1.0F, 0.0F}}) {
    SCOPED_TRACE(row.name);
    // Starting the sound again gives each row a fresh position and a playing state, although the
    // clock itself is never set back between rows.
    player.play(3, bytes, 10.0F);
    clock.advance(seconds(1));
    if (row.paused) player.toggle_pause();
    player.seek(row.fraction);
    // The fraction is of the given 10 s, so 0.4 lands at 4.0 whatever second was reached before.
    // The next 250 ms then move a playing row to 4.25, while the paused row stays at 2.5.
    EXPECT_FLOAT_EQ(player.status().position, row.position);
    clock.advance(milliseconds(250));
    const app::AudioPlaybackStatus after = player.status();
    EXPECT_EQ(after.state, row.paused ? AudioState::Paused : AudioState::Playing);
    EXPECT_FLOAT_EQ(after.position, row.position + (row.paused ? 0.0F : 0.25F));
  }
  // Past the end: at the duration, and ended.
  player.play(3, bytes, 10.0F);
  player.seek(2.0F);
  const app::AudioPlaybackStatus at_end = player.status();
  EXPECT_EQ(at_end.position, 10.0F);
  EXPECT_EQ(at_end.state, AudioState::Paused);
}

TEST_F(AudioPlayerTest, APlayingSeekSoundsFromTheTarget) {
  player.play(3, test::sound_file("wav", 4.0, 8000, 1), 4.0F);
  player.seek(0.5F);
  EXPECT_EQ(player.status().state, AudioState::Playing);
}

// The real clock: the sound ends when the decoder is done and the output has drained it, here long before
// the (wrong) stored duration.
TEST(AudioPlayerEnd, TheEndOfTheSoundPausesItAtTheDuration) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlAudioPlayer player;
  player.play(4, test::sound_file("wav", 0.3), 30.0F);
  EXPECT_EQ(player.status().state, AudioState::Playing);
  // The 5 s limit lies far below the stored 30 s, so a pause seen here can come only from the
  // sound running out. The position then jumps from about 0.3 to the full 30.
  ASSERT_TRUE(kavelo::test::eventually([&] { return player.status().state == AudioState::Paused; }, seconds(5)));
  EXPECT_EQ(player.status().position, 30.0F);
  // Toggled again, an ended sound finds its queue empty and ends at once.
  player.toggle_pause();
  EXPECT_EQ(player.status().state, AudioState::Paused);
  EXPECT_EQ(player.status().position, 30.0F);
}

TEST_F(AudioPlayerTest, AFailedStartLeavesThePreviousSoundPlaying) {
  testing::LogCapture log("warn");
  player.play(1, test::sound_file("wav", 5.0), 5.0F);
  clock.advance(seconds(1));
  // Five letters are no sound in a known format, so decoding fails. That must happen before the
  // running sound is given up: element 1 is still reported, at the 1 s it had reached.
  player.play(2, {'n', 'o', 'i', 's', 'e'}, 3.0F);
  app::AudioPlaybackStatus status = player.status();
  EXPECT_EQ(status.element, 1u);
  EXPECT_EQ(status.state, AudioState::Playing);
  EXPECT_FLOAT_EQ(status.position, 1.0F);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("audio: decode: ")) << log.messages()[0];

  // The opener succeeds once and fails from then on, so the second start meets the missing device
  // while element 5 is already playing and must leave it alone.
  int opened = 0;
  SdlAudioPlayer without_device(clock, [&opened]() -> std::expected<std::shared_ptr<AudioOutput>, std::string> {
    if (opened++ == 0) return AudioOutput::open_default();
    return std::unexpected(std::string("no driver here"));
  });
  without_device.play(5, test::sound_file("wav", 5.0), 5.0F);
  without_device.play(6, test::sound_file("wav", 2.0), 2.0F);
  status = without_device.status();
  EXPECT_EQ(status.element, 5u);
  EXPECT_EQ(status.state, AudioState::Playing);
  // The same capture still holds the decoding warning from above, hence the last message is the
  // one compared.
  EXPECT_EQ(log.messages().back(), "audio: no output device: no driver here");
}

// With no sound device (the library's driver fails to start) a start plays nothing, logs one warning and
// names its element as the one without a device; the next start that finds a device clears it.
TEST(AudioOutputDevice, AStartWithoutADeviceIsReportedForItsElement) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  // The value is copied because a later setenv may invalidate the pointer getenv returned. An
  // unset and an empty variable both end up as an empty string here and are both unset at the end.
  const std::string kept = before == nullptr ? "" : before;
  quillmere::utils::ManualClock clock;
  SdlAudioPlayer player(clock);
  {
    testing::LogCapture log("warn");
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    player.play(9, test::sound_file("wav", 1.0), 1.0F);
    EXPECT_EQ(player.without_device(), std::optional<std::uint64_t>(9));
    EXPECT_EQ(player.status().state, AudioState::None);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].starts_with("audio: no output device: ")) << log.messages()[0];
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  player.play(9, test::sound_file("wav", 1.0), 1.0F);
  EXPECT_EQ(player.without_device(), std::nullopt);
  EXPECT_EQ(player.status().state, AudioState::Playing);
  player.stop();
  if (kept.empty()) {
    ::unsetenv("SDL_AUDIODRIVER");
  } else {
    ::setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
  }
}

TEST(AudioOutputDevice, AnUnknownDriverIsTheLibrarysError) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string kept = before == nullptr ? "" : before;
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto output = AudioOutput::open_default();
  if (kept.empty()) {
    ::unsetenv("SDL_AUDIODRIVER");
  } else {
    ::setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
  }
  // The variable is put back before this check, since a failed ASSERT leaves the test at once and
  // would pass the bad driver name on to later tests.
  ASSERT_FALSE(output);
  EXPECT_FALSE(output.error().empty());
}

TEST(AudioPlayerSlots, NothingLoadedIsNoElementsSound) {
  SdlAudioPlayer player;
  EXPECT_EQ(player.status().state, AudioState::None);
  app::UiThreadSlots slots;
  slots.media_players->audio = std::make_shared<SdlAudioPlayer>();
  // Element 0 is asked for as well, because an id of zero must not match a player that has nothing
  // loaded.
  EXPECT_FALSE(app::audio_is_current(slots, 0));
  EXPECT_FALSE(app::audio_is_current(slots, 1));
  app::audio_toggle_pause(slots);
  app::seek_audio_element(slots, 0.5F);
  EXPECT_EQ(app::audio_playback_status(slots).state, AudioState::None) << "neither resumes nor seeks what is not there";
}

TEST(EndTone, IsAQuarterSecondAndMoreOfAnEightHundredEightyHertzSine) {
  const std::vector<float> tone = app::beep_samples(48000);
  // 48,000 samples a second for 0.6 s make 28,800.
  ASSERT_EQ(tone.size(), 28800u);
  float peak = 0.0F;
  int rises = 0;
  for (std::size_t i = 1; i < tone.size(); ++i) {
    peak = std::max(peak, std::abs(tone[i]));
    // A rise from below zero to zero or above happens once per period, so 880 Hz over 0.6 s gives
    // 528. One either way is allowed for the periods cut at the ends. The loop starts at 1 because
    // each sample is compared with the one before.
    if (tone[i - 1] < 0.0F && tone[i] >= 0.0F) ++rises;
  }
  EXPECT_NEAR(peak, 0.2F, 0.001F);
  EXPECT_NEAR(rises, 528, 1) << "880 Hz for 0.6 s";
}

TEST(EndTone, PlaysOnAThreadOfItsOwnThatEndsWithinASecond) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  auto beep = std::make_shared<SdlBeepPlayer>();
  app::UiThreadSlots slots;
  slots.media_players->beep = beep;
  const auto started = std::chrono::steady_clock::now();
  app::play_beep(slots);
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(100)) << "the caller does not wait";
  ASSERT_TRUE(kavelo::test::eventually([&] { return beep->finished() == 1; }, seconds(1)));
  EXPECT_GT(std::chrono::steady_clock::now() - started, milliseconds(400)) << "the tone was played, not dropped";

  // Without a device the thread ends silently.
  SdlBeepPlayer silent([]() -> std::expected<std::shared_ptr<AudioOutput>, std::string> { return std::unexpected(std::string("none")); });
  silent.play_beep();
  EXPECT_EQ(silent.finished(), 1);
}

}  // namespace
}  // namespace kavelo::desktop::media
