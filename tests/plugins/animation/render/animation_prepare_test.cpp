// The renderer's prepare on the null back end with a fake clock: intake, the playback clock and its gates,
// the per-file instances, the loads it starts and how their failures end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "animation_board.hpp"
#include "model/animation_size_cache.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/log_capture.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::animation {
namespace {

using test::AnimationBoard;
using test::playback_document;

// The defaults describe an element that plays and loops from frame 0 at normal speed and 60 steps
// a second. Tests pass arguments up to the one they care about.
Animation settings(float frame = 0.0f, float speed = 1.0f, float fps = 60.0f, bool looping = true,
                   bool playing = true) {
  Animation animation;
  animation.frame = frame;
  animation.speed = speed;
  animation.target_fps = fps;
  animation.looping = looping;
  animation.playing = playing;
  return animation;
}

// The first prepare has no earlier time to measure from and counts as 16 ms. The pause of 5000 ms
// is cut to 100 ms, giving 0.016 + 0.1 = 0.116. That is more than one interval, yet it is not
// spent while there is no document to step through.
TEST(AnimationPrepare, FirstStepIsShortAndALongPauseCountsAsATenth) {
  AnimationBoard board;
  const core::Entity element = board.add("wait.json", 0, 0);
  board.frame();
  ASSERT_NE(board.playback(element), nullptr);
  EXPECT_FLOAT_EQ(board.playback(element)->accumulated, 0.016f);
  board.frame_after(5'000);
  EXPECT_FLOAT_EQ(board.playback(element)->accumulated, 0.116f);
  EXPECT_FLOAT_EQ(board.playback(element)->frame, 0.0f) << "no document, no step";
}

// in and out bound the document's frames, and frame is where the element starts. expected_frame is
// the position in document frames, which may lie outside the range, while expected_index is the
// baked frame shown, counted from the in point and held inside what was baked.
struct StepCase {
  const char* name;
  float frame, speed, fps;
  bool looping;
  float in, out;
  float expected_frame;
  std::uint32_t expected_index;
  bool delay_proposed;
};

class AnimationStep : public ::testing::TestWithParam<StepCase> {};

// The two prepares collect 16 + 20 = 36 ms. That is more than two intervals of 16.7 ms, yet
// exactly one step is made. A step advances by the target interval and not by the time that went
// by, here half a document frame times the speed.
TEST_P(AnimationStep, OneStepLandsWhereThePlaybackRulesSay) {
  const StepCase& c = GetParam();
  AnimationBoard board;
  board.deliver("clip.json", playback_document(c.in, c.out));
  const core::Entity element = board.add("clip.json", 0, 0, 100, 100, settings(c.frame, c.speed, c.fps, c.looping));
  board.frame();  // 16 ms: below one interval at 60 fps
  board.frame_after(20);
  const PlaybackState* state = board.playback(element);
  ASSERT_NE(state, nullptr);
  EXPECT_NEAR(state->frame, c.expected_frame, 1e-4f);
  const SdfAnimationInstance* instance = board.instance("clip.json");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->frame_index, c.expected_index);
  // A delay asks the runtime for another frame. An element that ran past its end without looping
  // has nothing more to show and must stop asking.
  EXPECT_EQ(board.renderer->redraw_delay_ms().has_value(), c.delay_proposed);
}

// Speed 2 moves one frame per step. 59.5 + 1 = 60.5 wraps to 0.5 when looping and is held at 59
// when not. 0.2 - 1 = -0.8 wraps to 59.2 when looping; otherwise the position stays at -0.8 and
// index 0 is shown. With an in point of 10, a start at 2 moves on to 2.5 and shows index 0 until
// it reaches the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationStep,
    ::testing::Values(StepCase{"HalfAFrameAt60On30", 0.0f, 1.0f, 60.0f, true, 0, 60, 0.5f, 0, true},
                      StepCase{"SpeedTwoMakesOneFrame", 0.0f, 2.0f, 60.0f, true, 0, 60, 1.0f, 1, true},
                      StepCase{"LoopWrapsPastTheEnd", 59.5f, 2.0f, 60.0f, true, 0, 60, 0.5f, 0, true},
                      StepCase{"NegativeSpeedWrapsFromBelow", 0.2f, -2.0f, 60.0f, true, 0, 60, 59.2f, 59, true},
                      StepCase{"NegativeSpeedWithoutLoopShowsTheFirst", 0.2f, -2.0f, 60.0f, false, 0, 60, -0.8f, 0,
                               true},
                      StepCase{"PastTheEndHoldsTheLastAndStops", 59.5f, 2.0f, 60.0f, false, 0, 60, 59.0f, 59, false},
                      StepCase{"BelowTheInPointShowsTheFirst", 2.0f, 1.0f, 60.0f, false, 10, 70, 2.5f, 0, true},
                      StepCase{"InfiniteFrameRestartsAtTheInPoint", std::numeric_limits<float>::infinity(), 1.0f,
                               60.0f, true, 10, 70, 10.0f, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One step jumps by about 5e29 frames, far beyond what a float can resolve to single frames.
// Whatever the wrap yields has to lie in the half-open range from 0 to 60, because 60 itself would
// be an index past the last baked frame.
TEST(AnimationPrepare, HugeSpeedEndsInsideTheRange) {
  AnimationBoard board;
  board.deliver("clip.json", playback_document());
  const core::Entity element = board.add("clip.json", 0, 0, 100, 100, settings(0.0f, 1e30f));
  board.frame();
  board.frame_after(20);
  const float frame = board.playback(element)->frame;
  EXPECT_TRUE(frame >= 0.0f && frame < 60.0f) << frame;
  ASSERT_NE(board.instance("clip.json"), nullptr);
  EXPECT_LT(board.instance("clip.json")->frame_index, 60u);
}

// A range whose end is not after its start has no frame to bake. The document is still kept as
// parsed, but no baked animation exists and so there is no instance. The playing element is moved
// from 3 to the in point 5 and stays there, which avoids a wrap over a length of zero.
TEST(AnimationPrepare, AnEmptyRangeIsNotBakedAndHoldsItsInPoint) {
  AnimationBoard board;
  board.deliver("still.json", playback_document(5, 5));
  board.deliver("reversed.json", playback_document(9, 4));
  const core::Entity still = board.add("still.json", 0, 0, 100, 100, settings(3.0f));
  board.frame();
  board.frame_after(20);
  EXPECT_FLOAT_EQ(board.playback(still)->frame, 5.0f);
  EXPECT_TRUE(board.renderer->documents().contains("still.json"));
  EXPECT_FALSE(board.renderer->loaded_animations().contains("still.json"));
  EXPECT_FALSE(board.renderer->loaded_animations().contains("reversed.json"));
  EXPECT_EQ(board.instance("still.json"), nullptr);
}

// Zero, negative and NaN rates have no usable interval, so the rate becomes one step a second.
// After 16 + 1 = 17 ms the next step is 1000 - 17 = 983 ms away.
TEST(AnimationPrepare, TargetRatesBelowOneStepOnceASecond) {
  for (const float fps : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    AnimationBoard board;
    const core::Entity element = board.add("wait.json", 0, 0, 100, 100, settings(0.0f, 1.0f, fps));
    board.frame();
    EXPECT_FLOAT_EQ(board.playback(element)->frame_rate, 1.0f) << fps;
    board.deliver("wait.json", playback_document());
    board.frame_after(1);
    ASSERT_TRUE(board.renderer->redraw_delay_ms().has_value());
    EXPECT_NEAR(*board.renderer->redraw_delay_ms(), 983.0, 0.01) << fps;
  }
}

// The number of playing elements is known only once a prepare has gone through them, so the cap
// takes effect in the next one. By then 17 ms have collected. At 60 a second that makes a step and
// a full interval of 16.67 ms follows; at 30 there are 33.33 - 17 = 16.33 ms left. The narrow
// tolerance tells the two apart.
TEST(AnimationPrepare, SeventeenPlayingCapTheNextPrepareAtThirty) {
  for (const int playing : {16, 17}) {
    AnimationBoard board;
    board.deliver("clip.json", playback_document());
    for (int i = 0; i < playing; ++i) board.add("clip.json", static_cast<float>(i), 0);
    board.frame();  // accumulated 0.016 each
    board.clock.set_unix_ms(board.clock.now_unix_ms() + 1);
    board.frame();  // 0.017: a step at 60 fps, none yet at 30
    const double expected = playing == 17 ? (1.0 / 30.0 - 0.017) * 1000.0 : 1000.0 / 60.0;
    ASSERT_TRUE(board.renderer->redraw_delay_ms().has_value());
    EXPECT_NEAR(*board.renderer->redraw_delay_ms(), expected, 0.01) << playing;
    EXPECT_EQ(board.renderer->playing_count(), static_cast<std::uint32_t>(playing));
  }
}

// The 2:1 document is fitted into the element's box and centred. In a box of 100 by 100 it becomes
// 100 by 50, and its top is at 20 - 25 = -5. The item's bounds remain those of the whole box, not
// of the fitted picture.
TEST(AnimationPrepare, PlacementFollowsBoundsScaleAndTheDocumentsAspect) {
  AnimationBoard board;
  board.deliver("wide.json", playback_document(0, 60, 200, 100));
  const core::Entity wide = board.add("wide.json", 10, 20, 100, 100, settings(0.0f, 1.0f, 60.0f, true, false));
  const core::Entity bare = board.add("wide.json", -100, -50, 100, 100, settings(0.0f, 1.0f, 60.0f, true, false));
  // Without a box the element counts as 200 by 200 around its position. Scaled by 2 and 0.5 that
  // is 400 by 100, into which the 2:1 document fits as 200 by 100, limited by the height.
  ASSERT_TRUE(board.world.remove_component<core::BoundingBox>(bare));
  ASSERT_TRUE(board.world.insert_component(bare, core::Transform{{-100, -50}, {2.0f, 0.5f}, 0.25f, 0.0f}));
  const auto items = board.frame();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].entity, wide);
  EXPECT_EQ(items[0].renderer, "animation");
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{-40, -30, 60, 70}));
  EXPECT_EQ(items[1].bounds, (std::array<float, 4>{-300, -100, 100, 0}));
  const SdfAnimationInstance* fitted = board.instance("wide.json", 0);
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(fitted->offset, (std::array<float, 2>{-40, -5}));
  EXPECT_EQ(fitted->size, (std::array<float, 2>{100, 50}));
  const SdfAnimationInstance* scaled = board.instance("wide.json", 1);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->size, (std::array<float, 2>{200, 100}));
  EXPECT_FLOAT_EQ(scaled->rotation, 0.25f);
  // The size is also published in the global cache, where code without access to the renderer can
  // find it by path.
  EXPECT_EQ(AnimationSizeCache::global().find("wide.json"), (CompositionSize{200, 100}));
}

// While a tool drags an element, its preview position lives in the interaction state and the world
// still holds the old one. The bounds must follow the preview at x = 300, giving 250 to 350, and
// not the stored 0.
TEST(AnimationPrepare, AToolsPreviewTransformWins) {
  AnimationBoard board;
  core::InteractionState interaction;
  board.interaction = &interaction;
  const core::Entity element = board.add("a.json", 0, 0);
  interaction.set_transform_override(element, core::Transform{{300, 0}, {1, 1}, 0, 0});
  const auto items = board.frame();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{250, -50, 350, 50}));
}

TEST(AnimationPrepare, UnusableRangesAndAspectsStayInsideWhatWasBaked) {
  AnimationBoard board;
  // 2.8 frames long: counts 2, bakes frame 0 only.
  board.deliver("short.json", playback_document(-0.9f, 1.9f));
  board.deliver("flat.json", playback_document(0, 60, 0, 100));
  // Position 1.5 lies 2.4 frames after the in point of -0.9. That is past the single baked frame,
  // so the index is pulled back to 0.
  board.add("short.json", 0, 0, 100, 100, settings(1.5f, 1.0f, 60.0f, true, false));
  board.add("flat.json", 0, 0, 80, 60, settings(0.0f, 1.0f, 60.0f, true, false));
  board.frame();
  ASSERT_EQ(board.renderer->loaded_animations().at("short.json").frame_count, 1u);
  ASSERT_NE(board.instance("short.json"), nullptr);
  EXPECT_EQ(board.instance("short.json")->frame_index, 0u);
  ASSERT_NE(board.instance("flat.json"), nullptr);
  // A width of zero gives no aspect to fit, so the document takes the element's full box instead
  // of a size divided by zero.
  EXPECT_EQ(board.instance("flat.json")->size, (std::array<float, 2>{80, 60}));
}

TEST(AnimationPrepare, SettingsTakeOnlyBooleansAndStopPlaybackFromTheNextPrepare) {
  AnimationBoard board;
  board.deliver("clip.json", playback_document());
  const core::Entity element = board.add("clip.json", 0, 0);
  board.frame();
  // A string and a number are both ignored rather than converted, so the earlier values remain in
  // force.
  board.renderer->configure(nlohmann::json{{"tabVisible", "no"}, {"windowFocused", 1}});
  EXPECT_TRUE(board.renderer->tab_visible());
  EXPECT_TRUE(board.renderer->window_focused());
  // A key that is not given leaves its setting alone: the focus stays as it was.
  board.renderer->configure(nlohmann::json{{"tabVisible", false}});
  EXPECT_FALSE(board.renderer->tab_visible());
  // While the tab is hidden nothing advances, counts as playing or asks for frames. The instance
  // stays, so the element is still shown if a frame is drawn for another reason.
  board.frame_after(50);
  EXPECT_FLOAT_EQ(board.playback(element)->frame, 0.0f);
  EXPECT_EQ(board.renderer->playing_count(), 0u);
  EXPECT_FALSE(board.renderer->redraw_delay_ms().has_value());
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_TRUE(board.renderer->live_entities().empty());
  EXPECT_NE(board.instance("clip.json"), nullptr) << "still drawn at its frame";
  // Playback needs both a visible tab and a focused window. Turning one on while the other goes
  // off leaves it stopped.
  board.renderer->configure(nlohmann::json{{"tabVisible", true}, {"windowFocused", false}});
  board.frame_after(50);
  EXPECT_EQ(board.renderer->playing_count(), 0u);
  board.renderer->configure(nlohmann::json{{"windowFocused", true}});
  board.frame_after(50);
  EXPECT_EQ(board.renderer->live_entities(), std::vector<core::Entity>{element});
  EXPECT_GT(board.playback(element)->frame, 0.0f);
}

// A paused element asks for no frames of its own. The open load does so with a delay of 0, because
// the answer is taken in during a prepare and would otherwise lie unseen until something else
// caused a frame.
TEST(AnimationPrepare, APendingLoadKeepsFramesComing) {
  AnimationBoard board;
  board.add("wait.json", 0, 0, 100, 100, settings(0.0f, 1.0f, 60.0f, true, false));
  board.frame();
  EXPECT_TRUE(board.renderer->has_pending_loads());
  EXPECT_EQ(board.renderer->redraw_delay_ms(), 0.0);
  EXPECT_TRUE(board.renderer->keep_animating());
  EXPECT_EQ(board.fetches_of("/assets/lottie/wait.json"), 1u);
  board.frame();
  EXPECT_EQ(board.fetches_of("/assets/lottie/wait.json"), 1u) << "one load per path";
  const std::string text = playback_document();
  board.answer("/assets/lottie/wait.json", utils::FetchResult(std::vector<std::uint8_t>(text.begin(), text.end())));
  // The answer takes effect in this prepare, which parses and bakes it. After that the paused
  // element has no further reason to keep frames coming.
  board.frame();
  EXPECT_FALSE(board.renderer->has_pending_loads());
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_NE(board.instance("wait.json"), nullptr);
}

// Two ways to stop being an animation: the component is gone, or it remains but names no file.
// Both must release the playback state, or the renderer would hold on to states of elements it no
// longer draws.
TEST(AnimationPrepare, LosingTheAnimationOrItsPathDropsTheState) {
  AnimationBoard board;
  const core::Entity dropped = board.add("a.json", 0, 0);
  const core::Entity emptied = board.add("a.json", 10, 0);
  board.frame();
  ASSERT_NE(board.playback(dropped), nullptr);
  ASSERT_NE(board.playback(emptied), nullptr);
  ASSERT_TRUE(board.world.remove_component<Animation>(dropped));
  board.world.get_mut<Animation>(emptied)->file_path.clear();
  // Neither is handed over by the runtime this time: the states are visited from the renderer's own list.
  board.frame_of({});
  EXPECT_EQ(board.playback(dropped), nullptr);
  EXPECT_EQ(board.playback(emptied), nullptr);
  EXPECT_TRUE(board.renderer->playback_states().empty());
}

// Without a device the prepare returns before it touches anything. No clock is started and no load
// is sent, so the first prepare that has a device begins from a clean state.
TEST(AnimationPrepare, NoDeviceDoesNothing) {
  AnimationBoard board;
  board.add("a.json", 0, 0);
  EXPECT_TRUE(board.frame_of(board.entities, false).empty());
  EXPECT_TRUE(board.renderer->playback_states().empty());
  EXPECT_TRUE(board.requests->empty());
}

TEST(AnimationPrepare, OffScreenElementsGetNothingButKeepTheirClock) {
  AnimationBoard board;
  board.deliver("clip.json", playback_document());
  const core::Entity far = board.add("clip.json", 5'000, 0);
  EXPECT_TRUE(board.frame().empty());
  EXPECT_EQ(board.playback(far), nullptr);
  EXPECT_TRUE(board.renderer->instances_by_file().empty());
  // The one element is counted in the second number and not in the first.
  EXPECT_EQ(board.renderer->counters(), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
  // An element gets its playback state the first time it comes into view. Moving the camera there
  // creates it, and moving away again must not remove it.
  board.camera.x = 5'000;
  EXPECT_EQ(board.frame_after(20).size(), 1u);
  ASSERT_NE(board.playback(far), nullptr);
  board.camera.x = 0;
  // Copied before the next prepare, because the pointer leads to live state that the prepare could
  // change.
  const float frame = board.playback(far)->frame;
  board.frame_after(100);
  ASSERT_NE(board.playback(far), nullptr) << "the state stays while the element names a file";
  EXPECT_FLOAT_EQ(board.playback(far)->frame, frame);
}

// Two prepares run before the first draw and the flag stays set through both. Clearing it is the
// draw's part, once the upload is done. From then on a prepare sets it again only when an instance
// comes out different.
TEST(AnimationPrepare, AnUnchangedFrameLeavesTheInstancesAlone) {
  AnimationBoard board;
  board.deliver("clip.json", playback_document());
  board.add("clip.json", 0, 0, 100, 100, settings(0.0f, 1.0f, 60.0f, true, false));
  board.frame();
  EXPECT_TRUE(board.renderer->instances_changed());
  board.draw(board.frame());
  EXPECT_FALSE(board.renderer->instances_changed());
  board.frame_after(16);
  EXPECT_FALSE(board.renderer->instances_changed());
  // Changed in place in the component, with no notice to the renderer. Prepare has to find the
  // move by itself.
  board.world.get_mut<core::Transform>(board.entities[0])->position.x = 5;
  board.frame_after(16);
  EXPECT_TRUE(board.renderer->instances_changed());
}

TEST(AnimationPrepare, ParsedDocumentsAreLoggedAndBadTextIsNamed) {
  kavelo::testing::LogCapture log("info");
  AnimationBoard board;
  board.deliver("clip.json", playback_document(0, 60, 200, 100));
  board.add("clip.json", 0, 0);
  board.frame();
  const auto messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Parsed animation: clip.json (200x100, 1 layers, frames 0-60)"),
            messages.end());
}

// File paths become request texts with every byte but the unreserved ones and "/" encoded; paths that could
// leave the folder, or that no server could be asked for, are never requested.
TEST(AnimationRequest, PathsAreEncodedOrRefused) {
  // The folder is put in front, and "/" is kept as the separator between folders.
  EXPECT_EQ(animation_request("intro/wave.json"), "/assets/lottie/intro/wave.json");
  EXPECT_EQ(animation_request("laughing cat.json"), "/assets/lottie/laughing%20cat.json");
  EXPECT_EQ(animation_request("No Internet.json"), "/assets/lottie/No%20Internet.json");
  // These three would change the meaning of a request: "?" starts the query, "#" the fragment and
  // "%" an escape. Left as they are, the server would be asked for a different path.
  EXPECT_EQ(animation_request("a?b#c%.json"), "/assets/lottie/a%3Fb%23c%25.json");
  // One letter of two UTF-8 bytes. Encoding goes byte by byte, with hex digits in upper case.
  EXPECT_EQ(animation_request("\xd0\xb0.json"), "/assets/lottie/%D0%B0.json");
  // Refused are the empty path, "." and ".." as segments, empty segments from a doubled, leading
  // or trailing slash, the backslash and control characters including 0x7f.
  for (const char* refused : {"", "../x.json", "a/../x.json", "./x.json", "a//x.json", "/x.json", "x/",
                              "a\\x.json", "a\nb.json", "a\x7f.json"}) {
    EXPECT_EQ(animation_request(refused), std::nullopt) << refused;
  }
}

// The refusal is remembered as a failed load, so the second prepare neither tries nor logs again.
// As nothing was sent, nothing may count as pending, or frames would be requested for an answer
// that cannot come.
TEST(AnimationPrepare, ARefusedPathSendsNothingAndLogsOnce) {
  kavelo::testing::LogCapture log("error");
  AnimationBoard board;
  board.add("../x.json", 0, 0);
  board.frame();
  board.frame();
  EXPECT_TRUE(board.requests->empty());
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_FALSE(board.renderer->has_pending_loads());
  EXPECT_TRUE(board.renderer->load_failed("../x.json"));
}

// A failed path is left alone for 60 seconds. At 59 seconds there is still one request, and the
// prepare at 60 sends the second. In between the failure asks for no frames, so the retry happens
// in whatever prepare comes along after the wait.
TEST(AnimationPrepare, AFailedLoadAsksForNoFramesAndWaitsAMinute) {
  AnimationBoard board;
  board.add("gone.json", 0, 0, 100, 100, settings(0.0f, 1.0f, 60.0f, true, false));
  board.frame();
  board.answer("/assets/lottie/gone.json", std::unexpected(std::string("HTTP error: 404 Not Found")));
  board.frame();
  EXPECT_TRUE(board.renderer->load_failed("gone.json"));
  EXPECT_FALSE(board.renderer->has_pending_loads());
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_FALSE(board.renderer->redraw_delay_ms().has_value());
  board.frame_after(59'000);
  EXPECT_EQ(board.fetches_of("/assets/lottie/gone.json"), 1u);
  board.frame_after(1'000);
  EXPECT_EQ(board.fetches_of("/assets/lottie/gone.json"), 2u);
}

TEST(AnimationPrepare, AnUnreadableTextDropsItsCacheFileAndIsFetchedOnceMore) {
  const auto cache = kavelo::testing::temp_folder_for_test("animation-cache-");
  // Clears what an earlier run that broke off may have left behind.
  std::filesystem::remove_all(cache);
  utils::set_cache_dir(cache);
  // Built the same way as for a real load, first the full address and then its place in the cache,
  // so that this is the file the renderer will look for.
  const auto cache_file = utils::cache_path_for_url(utils::resolve_url("/assets/lottie/bad.json"));
  ASSERT_TRUE(cache_file);
  std::filesystem::create_directories(cache_file->parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the prepare. Its text is never compared: the board answers the request itself, and the file
  // just has to exist so that its removal can be seen.
  std::ofstream(*cache_file) << "{not json";
  kavelo::testing::LogCapture log("error");
  {
    AnimationBoard board;
    board.add("bad.json", 0, 0, 100, 100, settings(0.0f, 1.0f, 60.0f, true, false));
    board.frame();
    // The load succeeds here and the text is what fails. Its cached copy has to go before the
    // second request, which could otherwise be served the same bad text again.
    board.answer("/assets/lottie/bad.json", utils::FetchResult(std::vector<std::uint8_t>{'{', 'x'}));
    board.frame();
    EXPECT_FALSE(std::filesystem::exists(*cache_file));
    EXPECT_EQ(board.fetches_of("/assets/lottie/bad.json"), 2u);
    board.answer("/assets/lottie/bad.json", utils::FetchResult(std::vector<std::uint8_t>{'{', 'x'}));
    board.frame();
    // The second bad answer ends the attempts for now: a third request would repeat without end on
    // a file that is broken at its source.
    board.frame_after(1'000);
    EXPECT_EQ(board.fetches_of("/assets/lottie/bad.json"), 2u);
    EXPECT_TRUE(board.renderer->load_failed("bad.json"));
    EXPECT_FALSE(board.renderer->keep_animating());
  }
  ASSERT_FALSE(log.messages().empty());
  // Only the beginning is compared, since what follows the colon is the JSON parser's own wording.
  EXPECT_TRUE(log.messages()[0].starts_with("Failed to parse animation bad.json: JSON parse error: "))
      << log.messages()[0];
  // The cache folder is a process-wide setting, so it is reset before the folder is deleted. Tests
  // that run later would otherwise use a path that is gone.
  utils::clear_cache_dir();
  std::filesystem::remove_all(cache);
}

}  // namespace
}  // namespace quillmere::plugins::animation
