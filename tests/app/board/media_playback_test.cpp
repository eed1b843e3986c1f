/*
 * Checks how a board reports playing media to its session: a remembered source is turned into a
 * playback record, the record is stamped and wrapped with the session id, and a throttle decides
 * whether it goes out. Every test works on the same `slots`, where remembered sources, the set of
 * playing elements, the time of the last send and the active board live. A source has to be
 * remembered before the record is built, because the builder looks it up by element id. Outgoing
 * values land in `sent`, so a test sees both what was sent and that nothing was.
 */
#include "kavelo/app/board/media_playback.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

// Milliseconds, far below 2^53, so adding 1999 or 2000 stays exact in a double and the tests can
// compare for equality.
constexpr double now = 1'700'000'000'000.0;

// An active board whose presence goes into `sent`, with a published snapshot naming its session.
class MediaPlaybackTest : public ::testing::Test {
 protected:
  // The board has to be registered before its outbox is set, since `at("b1")` looks it up. The
  // outbox keeps a pointer to the fixture and may be called only while the fixture lives.
  void SetUp() override {
    host = &test::register_board(slots, board);
    slots.board_registry.at("b1")->realtime_outbox = [this](const json& value) { sent.push_back(value); };
    set_active_board(slots, "b1");
    auto snapshot = std::make_shared<BoardSnapshot>();
    snapshot->session_id = std::make_shared<const std::string>("session-7");
    slots.board_snapshot = snapshot;
  }

  // Declared ahead of `slots`, so it is destroyed after them.
  test::FixtureBoard board{"b1"};
  quillmere::renderer::Host* host = nullptr;
  UiThreadSlots slots;
  std::vector<json> sent;
};

TEST_F(MediaPlaybackTest, RecordCarriesTheRememberedSourceAndVideoGeometry) {
  // The box is given by corner and size, the record by centre: 10 + 30/2 = 25 and 20 + 40/2 = 40.
  const auto video = kavelo::test::spawn_box(host->world, 10, 20, 30, 40);
  const std::uint64_t video_id = host->world.wire_id(video);
  remember_media_source(slots, video_id, "https://cdn/v.mp4", "boards/b1/v.mp4", 12.5f);
  // A duration of 0 counts as not given, so the remembered 12.5 fills in.
  EXPECT_EQ(media_playback_state(slots, video_id, "video", 3.0f, 0.0f),
            (json{{"entity", video_id}, {"kind", "video"}, {"url", "https://cdn/v.mp4"},
                  {"objectKey", "boards/b1/v.mp4"}, {"duration", 12.5}, {"time", 3.0}, {"playing", true},
                  {"geom", {{"centerX", 25.0}, {"centerY", 40.0}, {"width", 30.0}, {"height", 40.0},
                            {"baseWidth", 30.0}, {"baseHeight", 40.0}, {"rotation", 0}}}}));
  // The caller's positive duration wins over the remembered one.
  EXPECT_EQ(media_playback_state(slots, video_id, "video", 3.0f, 8.0f)["duration"], 8.0);
}

// A kind the application has never heard of carries its box in its playback records because its rules say so;
// the built-in kinds' rules then answer for nothing.
TEST_F(MediaPlaybackTest, TheBoxGoesWithThePlaybackOfAKindWhoseRulesCarryIt) {
  ElementKindRules screen;
  screen.kind = "toy-screen";
  screen.media = true;
  screen.playback_carries_box = true;
  std::vector<ElementKindRules> kinds;
  kinds.push_back(std::move(screen));
  slots.element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  const auto element = kavelo::test::spawn_box(host->world, 10, 20, 30, 40);
  const std::uint64_t id = host->world.wire_id(element);
  EXPECT_EQ(media_playback_state(slots, id, "toy-screen", 0.0f, 1.0f)["geom"],
            (json{{"centerX", 25.0}, {"centerY", 40.0}, {"width", 30.0}, {"height", 40.0}, {"baseWidth", 30.0},
                  {"baseHeight", 40.0}, {"rotation", 0}}));
  // Same element and same box as above; only the kind differs, so the rules decide about `geom`,
  // not the element.
  EXPECT_FALSE(media_playback_state(slots, id, "video", 0.0f, 1.0f).contains("geom"));
}

TEST_F(MediaPlaybackTest, NoGeometryForAudioNorForAVideoThatIsGone) {
  const auto element = kavelo::test::spawn_box(host->world, 0, 0, 10, 10);
  const std::uint64_t id = host->world.wire_id(element);
  EXPECT_FALSE(media_playback_state(slots, id, "audio", 1.0f, 5.0f).contains("geom"));
  // The shift binds tighter than `|`: 987654321 fills the upper half of the id and 5 the lower.
  // With no remembered source and a negative duration, the record falls back to null fields and 0.
  const json unknown = media_playback_state(slots, 987654321ULL << 32 | 5, "video", 1.0f, -1.0f);
  EXPECT_FALSE(unknown.contains("geom"));
  EXPECT_TRUE(unknown["url"].is_null());
  EXPECT_TRUE(unknown["objectKey"].is_null());
  EXPECT_EQ(unknown["duration"], 0.0);
}

TEST_F(MediaPlaybackTest, AnEmptySourceKeepsTheEarlierOne) {
  remember_media_source(slots, 9, "", "key-1", 4.0f);
  // With both url and key empty the call changes nothing, not even the duration. One of them is
  // enough to replace the whole entry, which is how the last call loses `key-1`.
  remember_media_source(slots, 9, "", "", 99.0f);
  EXPECT_EQ(slots.media_sources.at(9), (MediaSource{"", "key-1", 4.0f}));
  remember_media_source(slots, 9, "https://x/a.mp3", "", 2.0f);
  EXPECT_EQ(slots.media_sources.at(9), (MediaSource{"https://x/a.mp3", "", 2.0f}));
}

TEST_F(MediaPlaybackTest, PublishingStampsAndWrapsTheRecord) {
  sync_media_playback(slots, 9, "audio", 1.5f, 3.0f, now);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["client_id"], "session-7");
  EXPECT_EQ(sent[0]["mediaPlayback"]["sentAt"], 1'700'000'000'000ULL);
  EXPECT_EQ(sent[0]["mediaPlayback"]["time"], 1.5);
  // A record that is no object goes out as it is.
  publish_media_playback(slots, json("x"), now);
  EXPECT_EQ(sent[1], (json{{"mediaPlayback", "x"}, {"client_id", "session-7"}}));
  // Without an active board the record is dropped, so the count stays at 2.
  set_active_board(slots, std::nullopt);
  sync_media_playback(slots, 9, "audio", 1.5f, 3.0f, now);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(MediaPlaybackTest, ThrottleSendsAtMostOnceEveryTwoSecondsForAllElements) {
  slots.shared_playback_set = {1, 2};
  EXPECT_TRUE(sync_media_playback_throttled(slots, 1, "audio", 0.0f, 9.0f, now));  // the stamp starts at 0
  // The stamp is shared: element 2 is refused because element 1 was sent 1999 ms earlier. A
  // refusal leaves the stamp alone, so the wait is not prolonged, and exactly 2000 ms is enough.
  EXPECT_FALSE(sync_media_playback_throttled(slots, 2, "audio", 0.0f, 9.0f, now + 1999.0));
  EXPECT_EQ(slots.last_media_sync_ms, now);
  EXPECT_TRUE(sync_media_playback_throttled(slots, 2, "audio", 0.0f, 9.0f, now + 2000.0));
  EXPECT_EQ(slots.last_media_sync_ms, now + 2000.0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["mediaPlayback"]["entity"], 2);
}

TEST_F(MediaPlaybackTest, AnElementThatDoesNotPlaySendsNothingAndKeepsTheStamp) {
  // Ten seconds have passed, so the throttle would let a send through; the refusal can only come
  // from element 3 not being in `shared_playback_set`.
  slots.last_media_sync_ms = now - 10'000.0;
  EXPECT_FALSE(sync_media_playback_throttled(slots, 3, "video", 0.0f, 9.0f, now));
  EXPECT_EQ(slots.last_media_sync_ms, now - 10'000.0);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(is_media_playing(slots, 3));
}

}  // namespace
}  // namespace kavelo::app
