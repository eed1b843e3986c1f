/*
 * Checks how a playing video is laid over the board. The player names its element by wire id; the
 * element is looked up on the active board, its bounds pass through the camera of the last frame,
 * and the resulting screen box is returned with the player's state. A second step cuts such a box
 * to the layer's size. The slots hold the active board and the single current player, so a test
 * registers boards and sets a player before it asks for a view. The last test feeds frames through
 * a hand-filled channel to follow the shown picture across a seek.
 */
#include "kavelo/app/view/video_view.hpp"

#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "app/board/board_fixture.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "quillmere/core/components/transform.hpp"

namespace kavelo::app {
namespace {

namespace core = quillmere::core;

// Two boards, "b1" active; the video's element lies on the board the case names. The camera of the last
// frame looks at (camera_x, camera_y) of an 800 × 600 canvas.
class VideoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = &test::register_board(slots, board_1);
    second = &test::register_board(slots, board_2);
    set_active_board(slots, "b1");
  }

  BoardScreenInputs inputs(float camera_x, float camera_y, float zoom) const {
    auto snapshot = std::make_shared<BoardSnapshot>();
    snapshot->camera_x = camera_x;
    snapshot->camera_y = camera_y;
    snapshot->zoom = zoom;
    snapshot->viewport_width = 800.0F;
    snapshot->viewport_height = 600.0F;
    BoardScreenInputs out;
    out.snapshot = snapshot;
    out.viewport_width = 800.0F;
    out.viewport_height = 600.0F;
    return out;
  }

  // Replaces any earlier player, so each call starts from default state and a reference returned
  // by a previous call is no longer valid.
  VideoPlayer& play(std::uint64_t element) {
    slots.media_players->video = std::make_unique<VideoPlayer>();
    slots.media_players->video->element = element;
    return *slots.media_players->video;
  }

  // The boards are declared before the slots they are registered in. Members are destroyed in
  // reverse order, so the slots go first.
  test::FixtureBoard board_1{"b1"};
  test::FixtureBoard board_2{"b2"};
  quillmere::renderer::Host* first = nullptr;
  quillmere::renderer::Host* second = nullptr;
  UiThreadSlots slots;
};

void expect_video_box(const ScreenBox& box, float left, float top, float width, float height, const char* name) {
  EXPECT_NEAR(box.left, left, 1e-3) << name;
  EXPECT_NEAR(box.top, top, 1e-3) << name;
  EXPECT_NEAR(box.width, width, 1e-3) << name;
  EXPECT_NEAR(box.height, height, 1e-3) << name;
}

TEST_F(VideoViewTest, TheElementsBoxThroughTheCamera) {
  // A 320 × 180 box from (100, 50): its centre is (260, 140).
  const core::Entity video = kavelo::test::spawn_box(first->world, 100, 50, 320, 180);
  const core::Entity turned = kavelo::test::spawn_box(first->world, 100, 50, 320, 180);
  // The rotation is in radians and turns the box about its centre, so the centre is the fixed
  // point in the expected values below.
  first->world.get_mut<core::Transform>(turned)->rotation = std::numbers::pi_v<float> / 2.0F;
  const core::Entity leaning = kavelo::test::spawn_box(first->world, 0, 0, 100, 100);
  first->world.get_mut<core::Transform>(leaning)->rotation = std::numbers::pi_v<float> / 4.0F;
  struct Case {
    const char* name;
    core::Entity element;
    float camera_x, camera_y, zoom;
    ScreenBox box;
  };
  // A square of side 100 turned by 45° has an upright bounding box as wide as its diagonal, about
  // 141.42. Its centre (50, 50) lands at (450, 350) on screen, which puts the left edge at about
  // 379.29.
  const float diagonal = 100.0F * std::numbers::sqrt2_v<float>;
  // A board point lands at (point - camera) × zoom + half the canvas, and sizes scale by the zoom.
  // For the last case, x is (100 + 200) × 0.5 + 400 = 550 and y is (50 - 100) × 0.5 + 300 = 275.
  // For the quarter turn, the centre (260, 140) lands at (660, 440); taking off half of the
  // swapped sides, 90 and 160, gives (570, 280).
  const Case cases[] = {
      {"at zoom 1 around the origin", video, 0, 0, 1, {500, 350, 320, 180}},
      {"a quarter turn swaps the sides about the centre", turned, 0, 0, 1, {570, 280, 180, 320}},
      {"an eighth of a turn: the box of the turned corners", leaning, 0, 0, 1,
       {450 - diagonal / 2, 350 - diagonal / 2, diagonal, diagonal}},
      {"zoom 2 with the camera moved onto the box's corner", video, 100, 50, 2, {400, 300, 640, 360}},
      {"zoom 0.5 with the camera moved away", video, -200, 100, 0.5F, {550, 275, 160, 90}},
  };
  for (const Case& c : cases) {
    play(first->world.wire_id(c.element));
    const auto view = video_view(slots, inputs(c.camera_x, c.camera_y, c.zoom));
    ASSERT_TRUE(view.has_value()) << c.name;
    expect_video_box(view->box, c.box.left, c.box.top, c.box.width, c.box.height, c.name);
    EXPECT_EQ(view->playback.entity, first->world.wire_id(c.element)) << c.name;
  }
}

TEST_F(VideoViewTest, NoneWithoutAVideoAnElementOfTheActiveBoardBoundsOrAFrame) {
  // The other board's element has an index the active board does not use.
  for (int i = 0; i < 5; ++i) (void)second->world.spawn();
  const core::Entity elsewhere = kavelo::test::spawn_box(second->world, 0, 0, 10, 10);
  // This one has a transform but no bounds, so finding the entity is not enough to get a view.
  const core::Entity bare = first->world.spawn();
  (void)first->world.insert_component(bare, core::Transform{});
  const core::Entity video = kavelo::test::spawn_box(first->world, 0, 0, 10, 10);

  EXPECT_FALSE(video_view(slots, inputs(0, 0, 1))) << "no video";
  play(second->world.wire_id(elsewhere));
  EXPECT_FALSE(video_view(slots, inputs(0, 0, 1))) << "an element of another board";
  play(first->world.wire_id(bare));
  EXPECT_FALSE(video_view(slots, inputs(0, 0, 1))) << "an element without bounds";
  play(first->world.wire_id(video));
  EXPECT_FALSE(video_view(slots, BoardScreenInputs{})) << "before the board's first frame";
  EXPECT_TRUE(video_view(slots, inputs(0, 0, 1))) << "the element of the active board";
  // The player still names the element accepted one line above, so the changed active board alone
  // makes the view disappear. This step comes last because the earlier ones need "b1" active.
  set_active_board(slots, "b2");
  EXPECT_FALSE(video_view(slots, inputs(0, 0, 1))) << "its board is no longer the active one";
}

TEST_F(VideoViewTest, ThePlayersStateReadsThrough) {
  const core::Entity element = kavelo::test::spawn_box(first->world, 0, 0, 10, 10);
  VideoPlayer& player = play(first->world.wire_id(element));
  player.duration = 12.0F;
  // The reported time is the start offset plus the time within the current run: 4.0 + 1.5 = 5.5.
  player.start_offset = 4.0;
  player.current_time = 1.5;
  player.muted = true;
  auto frame = std::make_shared<const VideoFrame>(VideoFrame{0.0, 1, 1, {1, 2, 3, 4}});
  player.shown = frame;
  player.generation = 7;
  auto view = video_view(slots, inputs(0, 0, 1));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->playback.duration, 12.0F);
  EXPECT_EQ(view->playback.current_time, 5.5F);
  EXPECT_TRUE(view->playback.muted);
  EXPECT_FALSE(view->playback.paused);
  // This compares pointers: the view shares the player's frame and does not copy its pixels.
  EXPECT_EQ(view->frame, frame);
  EXPECT_EQ(view->frame_generation, 7u);

  // The toggles act on the player in the slots, the same object that `player` refers to. Muted was
  // set to true above, so it flips to false, while paused goes from false to true.
  video_toggle_pause(slots);
  video_toggle_mute(slots);
  player.duration = 0.0F;
  view = video_view(slots, inputs(0, 0, 1));
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->playback.paused);
  EXPECT_FALSE(view->playback.muted);
  EXPECT_EQ(view->playback.duration, 0.001F) << "an unknown length is never a zero divisor";
}

TEST(VideoFramePlace, ThePartOfTheBoxInsideTheLayer) {
  struct Case {
    const char* name;
    ScreenBox box;
    VideoFramePlace place;
  };
  // The place is the whole-pixel part of the box inside a 900 × 640 layer, and its picture is the
  // full box measured from the place's own corner. Left 100.4 rounds to 100, leaving 0.4; top 50.6
  // rounds to 51, leaving -0.4. A box from -200 with width 400 keeps 200 visible pixels, and its
  // picture still starts at -200, so the image is cropped and not squeezed. However far the zoom
  // goes, the place stays within the layer. Boxes outside it, without size or with NaN give an
  // empty place.
  const Case cases[] = {
      {"inside: the box itself, rounded", {100.4F, 50.6F, 400.0F, 250.2F},
       {100, 51, 400, 250, {0.4F, -0.4F, 400.0F, 250.2F}}},
      {"past the left and top edges", {-200.0F, -20.0F, 400.0F, 240.0F},
       {0, 0, 200, 220, {-200.0F, -20.0F, 400.0F, 240.0F}}},
      {"past the right and bottom edges", {700.0F, 500.0F, 400.0F, 240.0F},
       {700, 500, 200, 140, {0.0F, 0.0F, 400.0F, 240.0F}}},
      {"zoomed far beyond the layer on every side", {-5000.0F, -4000.0F, 20000.0F, 12000.0F},
       {0, 0, 900, 640, {-5000.0F, -4000.0F, 20000.0F, 12000.0F}}},
      {"wholly outside", {950.0F, 10.0F, 100.0F, 100.0F}, {}},
      {"no size", {10.0F, 10.0F, 0.0F, 0.0F}, {}},
      {"not a number", {std::nanf(""), 10.0F, 100.0F, 100.0F}, {}},
  };
  for (const Case& c : cases) {
    const VideoFramePlace place = video_frame_place(c.box, 900, 640);
    EXPECT_EQ(place.left, c.place.left) << c.name;
    EXPECT_EQ(place.top, c.place.top) << c.name;
    EXPECT_EQ(place.width, c.place.width) << c.name;
    EXPECT_EQ(place.height, c.place.height) << c.name;
    expect_video_box(place.picture, c.place.picture.left, c.place.picture.top, c.place.picture.width,
                     c.place.picture.height, c.name);
  }
}

// A decoder that opens every URL with a channel of its own, which the test fills.
class VideoChannelDecoder final : public VideoDecoder {
 public:
  // The stream and the list share one channel, so the test can send frames after the player has
  // taken the stream. Each call appends, which makes the last channel the one of the newest run.
  std::optional<VideoStream> open(const std::string&, double) override {
    VideoStream stream;
    stream.frames = std::make_shared<FrameChannel>();
    channels.push_back(stream.frames);
    return stream;
  }
  std::vector<std::shared_ptr<FrameChannel>> channels;
};

TEST(VideoSeek, TheShownPictureAndItsCountStayUntilTheNewRunsFirstFrame) {
  UiThreadSlots slots;
  auto decoder = std::make_shared<VideoChannelDecoder>();
  // The decoder has to be in place before playback starts, since starting opens a stream through
  // it.
  slots.media_players->decoder = decoder;
  play_video_element(slots, 9, "https://media.example/v.mp4", 10.0F);
  ASSERT_TRUE(decoder->channels.back()->send(VideoFrame{0.0, 2, 1, std::vector<std::uint8_t>(8, 1)}));
  pace_video_frames(slots, 100.0);
  // Holding this pointer keeps the first frame alive, so a later frame cannot reuse its address
  // and the pointer comparisons below are reliable.
  const std::shared_ptr<const VideoFrame> before = slots.media_players->video->shown;
  ASSERT_TRUE(before);
  const std::uint64_t count = slots.media_players->video->generation;
  EXPECT_FALSE(video_is_muted(slots));
  video_toggle_mute(slots);
  EXPECT_TRUE(video_is_muted(slots));

  seek_video_element(slots, 0.5F);
  // The second channel shows that seeking opened a new stream; from here on, back() is the channel
  // of the new run.
  ASSERT_EQ(decoder->channels.size(), 2u);
  EXPECT_EQ(slots.media_players->video->shown, before) << "the last picture stays on screen";
  EXPECT_EQ(slots.media_players->video->generation, count);
  pace_video_frames(slots, 101.0);
  EXPECT_EQ(slots.media_players->video->shown, before) << "nothing new arrived";

  // Same size and same first value as the earlier frame: a new picture has to be taken over even
  // if nothing but its bytes differ.
  ASSERT_TRUE(decoder->channels.back()->send(VideoFrame{0.0, 2, 1, std::vector<std::uint8_t>(8, 2)}));
  pace_video_frames(slots, 102.0);
  EXPECT_NE(slots.media_players->video->shown, before);
  // If the count restarted with the new run, it could equal the old one, and code that compares
  // counts would miss the change of picture.
  EXPECT_GT(slots.media_players->video->generation, count) << "the count goes on past the carried picture";
}

}  // namespace
}  // namespace kavelo::app
