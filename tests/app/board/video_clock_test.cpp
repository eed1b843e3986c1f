// The picture clock of a playing video, over a decoder the test feeds: which frame shows when, from the
// sound the device took or from the wall clock.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"

namespace kavelo::app {
namespace {

// Decodes nothing: open() hands the test the other end of the frame channel and the sound state,
// and records what the player asked for. The test then decides which frames arrive and how much
// sound was played.
class ClockDecoder final : public VideoDecoder {
 public:
  std::optional<VideoStream> open(const std::string& url, double start_offset) override {
    opens.emplace_back(url, start_offset);
    VideoStream stream;
    stream.frames = std::make_shared<FrameChannel>(video_frame_capacity);
    // Replaced at each open, so after a seek the test feeds the new run and no longer the old one.
    frames = stream.frames;
    if (with_sound) {
      sound = std::make_shared<VideoSound>();
      // The callbacks capture this, so the decoder has to outlive the run. TearDown stops the
      // video while the fixture still holds it.
      sound->set_volume = [this](float volume) { volumes.push_back(volume); };
      stream.sound = sound;
    } else {
      // Drops the sound of an earlier run, so a test cannot read stale state after a silent open.
      sound.reset();
    }
    stream.stop = [this] { ++stops; };
    return stream;
  }
  bool with_sound = true;
  std::vector<std::pair<std::string, double>> opens;
  std::shared_ptr<FrameChannel> frames;
  std::shared_ptr<VideoSound> sound;
  std::vector<float> volumes;
  int stops = 0;
};

VideoFrame clock_frame(double timestamp) {
  VideoFrame frame;
  frame.timestamp = timestamp;
  frame.width = 2;
  frame.height = 2;
  // Four pixels of four bytes make 16, the full size for 2 by 2. The fill follows the time, so the
  // frame at 0.5 holds fives.
  frame.pixels.assign(16, static_cast<std::uint8_t>(timestamp * 10));
  return frame;
}

class VideoClockTest : public ::testing::Test {
 protected:
  void SetUp() override { slots.media_players->decoder = decoder; }
  void TearDown() override { video_stop(slots); }

  void play(float duration = 10.0F) { play_video_element(slots, 7, "https://cdn.example/v.mp4", duration); }
  // The assertion leaves only this helper when a send fails; the calling test goes on.
  void feed(std::initializer_list<double> timestamps) {
    for (double t : timestamps) ASSERT_TRUE(decoder->frames->send(clock_frame(t)));
  }
  // Valid only while a video is loaded, as the pointer is dereferenced unchecked.
  VideoPlayer& player() { return *slots.media_players->video; }
  // Returns -1 when there is no picture, because 0.0 is the time of a real first frame.
  double shown() { return player().shown ? player().shown->timestamp : -1.0; }
  // The wall time in seconds is passed in, so tests jump ahead without waiting. Only differences
  // between ticks count.
  void tick(double now) { pace_video_frames(slots, now); }

  UiThreadSlots slots;
  std::shared_ptr<ClockDecoder> decoder = std::make_shared<ClockDecoder>();
};

TEST_F(VideoClockTest, APausedRunShowsItsFirstFrameOnly) {
  play();
  video_toggle_pause(slots);
  feed({0.0, 0.04, 0.08});
  tick(100.0);
  // A hundred seconds pass between the ticks, yet the generation stays at 1: pausing before the
  // first frame lets that one through and no more.
  tick(200.0);
  EXPECT_EQ(shown(), 0.0);
  EXPECT_EQ(player().generation, 1u);
  EXPECT_TRUE(decoder->sound->paused.load()) << "the sound waits for the resume";
  EXPECT_EQ(video_current_time(slots), 0.0F);
}

TEST_F(VideoClockTest, WithSoundTheClockIsTheSamplesTheDeviceTook) {
  play();
  feed({0.0, 0.5, 1.0, 1.5});
  tick(10.0);
  EXPECT_EQ(shown(), 0.0);
  EXPECT_FALSE(decoder->sound->paused.load()) << "the sound starts with the first picture";
  tick(20.0);
  tick(30.0);
  EXPECT_EQ(shown(), 0.0) << "wall time passes, but nothing was played";
  EXPECT_EQ(video_current_time(slots), 0.0F);
  // 88,200 samples make one second here, so the position becomes 1.0. Both 0.5 and 1.0 are then
  // due and the later one is shown; another 44,100 samples bring it to 1.5.
  decoder->sound->samples_played.store(88'200);
  tick(30.1);
  EXPECT_FLOAT_EQ(video_current_time(slots), 1.0F);
  EXPECT_EQ(shown(), 1.0);
  decoder->sound->samples_played.store(88'200 + 44'100);
  tick(30.2);
  EXPECT_EQ(shown(), 1.5);
}

TEST_F(VideoClockTest, WithoutADeviceTheWallClockRunsFromTheFirstFramesTime) {
  play();
  // An inactive sound can no longer drive the clock. The wall clock takes over, with the first
  // frame's 0.2 tied to tick 50.0.
  decoder->sound->active.store(false);
  feed({0.2, 0.3, 0.4, 0.9});
  tick(50.0);
  EXPECT_EQ(shown(), 0.2);
  tick(50.15);  // 0.2 + 0.15
  EXPECT_EQ(shown(), 0.3);
  EXPECT_NEAR(video_current_time(slots), 0.35, 1e-3);
  tick(50.6);
  EXPECT_EQ(shown(), 0.4) << "0.9 is not due at 0.8";
}

TEST_F(VideoClockTest, ASilentVideoPausedForTenSecondsResumesWhereItWas) {
  decoder->with_sound = false;
  play();
  feed({0.0, 1.0, 2.0, 3.0, 4.0});
  tick(100.0);
  tick(101.5);
  EXPECT_EQ(shown(), 1.0);
  // The clock stands at 1.5 here, half a second past the shown frame, and that is the position the
  // pause has to keep.
  video_toggle_pause(slots);
  tick(111.5);
  EXPECT_NEAR(video_current_time(slots), 1.5, 1e-6);
  video_toggle_pause(slots);
  // The first tick after the resume only sets a new starting point for the wall clock. The time
  // runs on from there: 112.1 is half a second later, so the position is 2.0.
  tick(111.6);
  EXPECT_NEAR(video_current_time(slots), 1.5, 1e-6) << "not ten seconds later";
  tick(112.1);
  EXPECT_EQ(shown(), 2.0);
}

TEST_F(VideoClockTest, ABurstOfLateFramesShowsOnlyTheNewestDueOne) {
  decoder->with_sound = false;
  play();
  feed({0.0});
  tick(0.0);
  feed({0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
  // Frames 0.1 to 0.4 are due at 0.45, so the first three are passed over. Frame 0.5 was taken
  // from the channel to find that it is early, and waits in pending.
  tick(0.45);
  EXPECT_EQ(shown(), 0.4);
  EXPECT_EQ(player().generation, 2u) << "one hand-over for the burst";
  ASSERT_TRUE(player().pending);
  EXPECT_EQ(player().pending->timestamp, 0.5);
  // The frames moved past go back to the decoder's side, which keeps one for its next frame.
  ASSERT_TRUE(decoder->frames->send(clock_frame(0.7)));
  const auto reused = decoder->frames->reuse();
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->size(), 16u);
  EXPECT_FALSE(decoder->frames->reuse()) << "the others were freed by the send";
}

TEST_F(VideoClockTest, TheSoundEndingFirstHandsTheClockToTheWallFromWhereItStood) {
  play();
  feed({0.0, 2.0, 2.5});
  tick(5.0);
  // Two seconds of sound, so the position is 2.0 when the sound ends.
  decoder->sound->samples_played.store(2 * 88'200);
  tick(6.0);
  EXPECT_FLOAT_EQ(video_current_time(slots), 2.0F);
  decoder->sound->active.store(false);
  // A second of wall time has passed since the last tick, but it is not added: this tick ties 7.0
  // to position 2.0, and 7.5 then gives 2.5.
  tick(7.0);
  EXPECT_FLOAT_EQ(video_current_time(slots), 2.0F) << "the wall clock starts at the position";
  tick(7.5);
  EXPECT_FLOAT_EQ(video_current_time(slots), 2.5F);
  EXPECT_EQ(shown(), 2.5);
}

TEST_F(VideoClockTest, TimeAndDurationStayWithinTheirBounds) {
  EXPECT_EQ(video_duration(slots), 0.001F) << "no video";
  EXPECT_EQ(video_current_time(slots), 0.0F);
  decoder->with_sound = false;
  struct Case {
    float duration;
    double clock;
    float time;
    float reported;
  };
  // A clock of 9.0 is cut to the duration of 4.0. Without a positive duration the time is 0 and
  // the reported duration is 0.001, so it is never zero.
  for (const Case& c : {Case{4.0F, 9.0, 4.0F, 4.0F}, Case{4.0F, 1.25, 1.25F, 4.0F}, Case{-3.0F, 2.0, 0.0F, 0.001F},
                        Case{0.0F, 2.0, 0.0F, 0.001F}}) {
    SCOPED_TRACE(c.duration);
    play(c.duration);
    // Written directly, past the pacing, to reach values that ticks would not give.
    player().current_time = c.clock;
    EXPECT_EQ(video_current_time(slots), c.time);
    EXPECT_EQ(video_duration(slots), c.reported);
  }
}

TEST_F(VideoClockTest, SeeksAreClampedKeepTheDurationAndCarryThePicture) {
  play(8.0F);
  feed({0.0});
  tick(1.0);
  video_toggle_mute(slots);
  video_toggle_pause(slots);
  // The argument is a fraction of the duration: 1.5 is cut to 1 and opens at 8.0 seconds, and -1
  // is raised to 0.
  seek_video_element(slots, 1.5F);
  ASSERT_EQ(decoder->opens.size(), 2u);
  EXPECT_EQ(decoder->opens[1].second, 8.0);
  seek_video_element(slots, -1.0F);
  EXPECT_EQ(decoder->opens[2].second, 0.0);
  EXPECT_EQ(decoder->stops, 2) << "each seek ends the run before";
  EXPECT_EQ(video_duration(slots), 8.0F);
  EXPECT_TRUE(video_is_paused(slots));
  EXPECT_FALSE(video_is_muted(slots)) << "a new run is never muted";
  EXPECT_EQ(decoder->volumes.back(), 1.0F);
  EXPECT_EQ(shown(), 0.0) << "the last picture stays until the new run's first";
  EXPECT_EQ(player().generation, 1u);
  feed({0.0});
  tick(2.0);
  EXPECT_EQ(player().generation, 2u) << "a paused run shows its first frame at the new time";

  play(0.0F);
  // The three opens so far plus this play() make four, so the seek must not have opened a fifth.
  seek_video_element(slots, 0.5F);
  EXPECT_EQ(decoder->opens.size(), 4u) << "no seek without a duration";
}

TEST_F(VideoClockTest, ADecoderEndingWithoutAFrameStopsTheRunAtOnce) {
  // A paused run normally waits for its first frame. With the channel closed and empty none can
  // come, so it has to stop as well.
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    play();
    if (paused) video_toggle_pause(slots);
    decoder->frames->close();
    tick(1.0);
    EXPECT_FALSE(current_video_entity(slots));
  }
}

TEST_F(VideoClockTest, AShortFrameIsDroppedAndTheNextOneShown) {
  play();
  VideoFrame short_frame = clock_frame(0.0);
  // One byte less than the 16 that 2 by 2 needs. Neither this frame nor the empty one may be shown
  // or raise the generation.
  short_frame.pixels.resize(15);
  ASSERT_TRUE(decoder->frames->send(std::move(short_frame)));
  VideoFrame empty;
  ASSERT_TRUE(decoder->frames->send(std::move(empty)));
  feed({0.04});
  tick(1.0);
  EXPECT_EQ(shown(), 0.04);
  EXPECT_EQ(player().generation, 1u);
}

TEST_F(VideoClockTest, AFinishedRunStopsOnceItsTimeHasPassed) {
  decoder->with_sound = false;
  play(1.0F);
  feed({0.0, 0.5});
  // No more frames can come, but the run goes on: tick 3.0 is position 0, 3.6 is 0.6 with the last
  // frame still showing, and 4.0 reaches the duration of 1.0.
  decoder->frames->close();
  tick(3.0);
  tick(3.6);
  EXPECT_EQ(shown(), 0.5);
  EXPECT_TRUE(current_video_entity(slots));
  tick(4.0);
  EXPECT_FALSE(current_video_entity(slots));
}

}  // namespace
}  // namespace kavelo::app
