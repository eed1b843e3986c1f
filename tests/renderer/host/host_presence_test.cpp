// Other users' cursors with their placed name badges and the elements they hold, reported only when
// something visible changed.

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "support/host_harness.hpp"
#include "support/log_capture.hpp"
#include "support/host_test_access.hpp"

namespace quillmere::renderer {
namespace {

using kavelo::test::spawn_box;
using kavelo::test::TestHost;
using nlohmann::json;

// These are -30 and +30 degrees in radians. The badges above the cursor use -150 and +150 degrees,
// written out in the test that needs them.
constexpr float right_down = -0.5235988f;
constexpr float left_down = 0.5235988f;

// Tests store presence entries, call update_remote_cursors with a time and a minimum interval in
// milliseconds, and read the flushed payloads back. An interval of 0 lets each change be sent at
// once.
class HostPresence : public ::testing::Test {
 protected:
  // Drops whatever was recorded while the host was set up, so that the tests count only their own
  // events.
  HostPresence() { host.recorder.clear(); }

  // Stamps the entry with the host's test clock. The cursor is free JSON, so malformed cursors can
  // be stored by the same path.
  void put(const std::string& key, std::string name, json cursor) {
    host->store_presence(key,
                         PresenceEntry{std::move(name), json{{"mode", "cursor"}, {"cursor", std::move(cursor)}}, now()});
  }
  void put_at(const std::string& key, float x, float y, std::string name = "Ann") {
    put(key, std::move(name), json{{"x", x}, {"y", y}});
  }
  double now() const { return static_cast<double>(host.clock.now_unix_ms()); }

  // The payloads of that name flushed since the last call.
  std::vector<json> sent(std::string_view name = "remote_cursors") {
    // Events wait in the host until they are flushed, so this has to come before the recorder is
    // read.
    host->flush_events();
    std::vector<json> lists;
    for (const auto& event : host.recorder.named(name)) lists.push_back(*event.payload);
    // Clearing makes each call return only what is new, which lets a test count events step by
    // step.
    host.recorder.clear();
    return lists;
  }
  json only_list() {
    auto lists = sent();
    EXPECT_EQ(lists.size(), 1u);
    // EXPECT does not stop the test, so an empty array is returned here instead of calling front()
    // on an empty vector.
    return lists.empty() ? json::array() : lists.front();
  }

  TestHost host;
};

TEST_F(HostPresence, TheViewMarginIs208ScreenPixels) {
  // The 1280 × 720 view centred on the origin at zoom 1: screen x = world x + 640, y = world y + 360.
  struct Case {
    float x, y;
    bool listed;
  };
  // Half the view plus the margin is 640 + 208 = 848 across and 360 + 208 = 568 down. The limit
  // itself is still listed, and half a pixel beyond it is not.
  const Case cases[] = {
      {848.0f, 0, true},   {848.5f, 0, false}, {-848.0f, 0, true}, {-848.5f, 0, false},
      {0, 568.0f, true},   {0, 568.5f, false}, {0, -568.0f, true}, {0, -568.5f, false},
  };
  for (const Case& c : cases) {
    // Each case starts with no entries and no remembered signature, so the result does not depend
    // on the case before it.
    quillmere::renderer::HostTestAccess::presence(*host).clear();
    quillmere::renderer::HostTestAccess::cursors_signature(*host).clear();
    put_at("u", c.x, c.y);
    host->update_remote_cursors(now(), 0);
    const auto lists = sent();
    // Sending nothing and sending an empty list both count as not listed.
    const bool listed = !lists.empty() && !lists.back().empty();
    EXPECT_EQ(listed, c.listed) << c.x << ", " << c.y;
    // Without this reset the host would go into the next case still believing that cursors are on
    // show.
    quillmere::renderer::HostTestAccess::cursors_shown(*host) = false;
  }
}

TEST_F(HostPresence, BadgeWidthsCountBytes) {
  // The widths fit 7.5 pixels a byte plus 20, and at least 60. The ten Cyrillic letters take 20
  // bytes in UTF-8, giving 20 × 7.5 + 20 = 170; counted as letters they would give 95. Two bytes
  // would give 35, so "ab" gets 60.
  const std::pair<std::string, float> cases[] = {
      {"ab", 60.0f}, {std::string(24, 'x'), 200.0f}, {"Александра", 170.0f}, {"", 60.0f}, {"abcdefgh", 80.0f}};
  for (const auto& [name, width] : cases) {
    quillmere::renderer::HostTestAccess::presence(*host).clear();
    quillmere::renderer::HostTestAccess::cursors_signature(*host).clear();
    put_at("u", 0, 0, name);
    ASSERT_TRUE(host->update_remote_cursors(now(), 0));
    const json list = only_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["badge_width"].get<double>(), width) << name;
    // An empty name is shown as "User", whose four bytes give 50 and so also fall under the least
    // width of 60.
    EXPECT_EQ(list[0]["display_name"], name.empty() ? "User" : name);
  }
}

// The sides are taken in the order right below, left below, right above, left above. With all four
// used, the fifth cursor shares the first one's place instead of being dropped.
TEST_F(HostPresence, CursorsAtOnePointTakeTheFourSidesThenTheFirstAgain) {
  for (const char* key : {"a", "b", "c", "d", "e"}) put_at(key, 10, 10, "Bob");
  ASSERT_TRUE(host->update_remote_cursors(now(), 0));
  const json list = only_list();
  ASSERT_EQ(list.size(), 5u);
  // "Bob" is short enough for the least badge width of 60. Half of it plus a gap of 8 puts the
  // badge's centre 38 pixels to the side.
  const float half = 60.0f / 2;
  const float expected[5][3] = {{8 + half, 22, right_down},
                                {-(8 + half), 22, left_down},
                                {8 + half, -22, -2.6179938f},
                                {-(8 + half), -22, 2.6179938f},
                                {8 + half, 22, right_down}};
  for (std::size_t i = 0; i < 5; ++i) {
    // The list follows the order of the keys, so the index gives both the user and the side that
    // is expected.
    EXPECT_EQ(list[i]["user_id"], std::string(1, static_cast<char>('a' + i)));
    EXPECT_NEAR(list[i]["badge_offset_x"].get<double>(), expected[i][0], 1e-3) << i;
    EXPECT_NEAR(list[i]["badge_offset_y"].get<double>(), expected[i][1], 1e-3) << i;
    EXPECT_NEAR(list[i]["arrow_rotation"].get<double>(), expected[i][2], 1e-6) << i;
    // The arrow's offset is the vector (0, 6) turned by the rotation. At -30 degrees that is about
    // (3, 5.2), towards the badge at the lower right.
    const double rotation = expected[i][2];
    EXPECT_NEAR(list[i]["arrow_offset_x"].get<double>(), -6 * std::sin(rotation), 1e-5);
    EXPECT_NEAR(list[i]["arrow_offset_y"].get<double>(), 6 * std::cos(rotation), 1e-5);
  }
}

// At zoom 2 the offsets are still 38 and 22, the same as at zoom 1, while world_x stays in world
// units. A consumer must not scale the offsets by the zoom again.
TEST_F(HostPresence, BadgeOffsetsStayInScreenPixelsWhenZoomed) {
  host->place_view(host->camera().x, host->camera().y, 2.0f);
  put_at("a", 10, 10);
  put_at("b", 10, 10);
  ASSERT_TRUE(host->update_remote_cursors(now(), 0));
  const json list = only_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(list[0]["badge_offset_x"].get<double>(), 38, 1e-3);
  EXPECT_NEAR(list[0]["badge_offset_y"].get<double>(), 22, 1e-3);
  EXPECT_NEAR(list[1]["badge_offset_x"].get<double>(), -38, 1e-3);
  EXPECT_EQ(list[0]["world_x"].get<double>(), 10.0);
}

TEST_F(HostPresence, ColoursComeFromTheKey) {
  // FNV-1a of "a" is 0xe40c292c; 340° lies in the sixth sector: (0.9, 0.315, 0.51), bright enough for black.
  const PresenceColor color = presence_color("a");
  // The brightness is 0.299 × 0.9 + 0.587 × 0.315 + 0.114 × 0.51, about 0.512. That is just over
  // the limit of 0.5, so the text is black.
  EXPECT_EQ(color.hex, "#e55082");
  EXPECT_EQ(color.text_color, "#000000");
  // The same rule is checked for an empty key and a non-ASCII one. Asking twice for the same key
  // must give the same colour, as nothing else identifies a user's colour here.
  for (const char* key : {"", "user-1", "Пётр", "z"}) {
    const PresenceColor c = presence_color(key);
    ASSERT_EQ(c.hex.size(), 7u);
    EXPECT_EQ(c.hex, presence_color(key).hex);
    const float luminance = 0.299f * c.rgb[0] + 0.587f * c.rgb[1] + 0.114f * c.rgb[2];
    // The limit is strict: a brightness of exactly 0.5 takes white text.
    EXPECT_EQ(c.text_color, luminance > 0.5f ? "#000000" : "#FFFFFF") << key;
  }
  put_at("a", 0, 0);
  host->update_remote_cursors(now(), 0);
  const json list = only_list();
  EXPECT_EQ(list[0]["color_hex"], "#e55082");
  EXPECT_EQ(list[0]["text_color"], "#000000");
}

// A missing cursor, a coordinate given as text and an array in place of an object each drop that
// one entry. The update must still succeed and list the good one.
TEST_F(HostPresence, BadCursorsAreSkipped) {
  host->store_presence("no-cursor", PresenceEntry{"A", json{{"mode", "cursor"}}, now()});
  put("text-x", "B", json{{"x", "1"}, {"y", 2}});
  put("array", "C", json::array({1, 2}));
  put_at("good", 1, 2);
  ASSERT_TRUE(host->update_remote_cursors(now(), 0));
  const json list = only_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["user_id"], "good");
}

TEST_F(HostPresence, TheSignatureRoundsPositionsToOneDecimal) {
  put_at("a", 100.0f, 0);
  ASSERT_TRUE(host->update_remote_cursors(now(), 0));
  // 100.04 rounds to 100.0, the value already sent, so nothing is reported. 100.06 rounds to 100.1
  // and counts as a change.
  put_at("a", 100.04f, 0);
  EXPECT_FALSE(host->update_remote_cursors(now(), 0));
  put_at("a", 100.06f, 0);
  EXPECT_TRUE(host->update_remote_cursors(now(), 0));
  // Nothing was flushed in between, so both reports are still waiting and arrive together.
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(HostPresence, AChangeWithinTheIntervalIsSentByTheFirstFrameAfterIt) {
  put_at("a", 0, 0);
  // The first report goes out although an interval of 50 ms is given; the interval only holds back
  // the reports that follow it.
  ASSERT_TRUE(host->update_remote_cursors(now(), 50));
  EXPECT_EQ(sent().size(), 1u);

  host.clock.advance(std::chrono::milliseconds(20));
  put_at("a", 30, 0);
  // 20 ms after the first report the change is held back, not lost. The redraw request matters
  // because without another frame nothing would send it.
  EXPECT_FALSE(host->update_remote_cursors(now(), 50));
  EXPECT_TRUE(host->redraw_requested()) << "the host asks for the frame that sends it";
  // This frame comes 30 ms after the first report and the next one 55 ms after it, one on each
  // side of the 50 ms interval.
  host.frame_after(std::chrono::milliseconds(10));
  EXPECT_TRUE(sent().empty()) << "still within the interval";

  host.frame_after(std::chrono::milliseconds(25));
  // The recorder is read without calling flush_events, so the frame itself must have delivered the
  // event.
  const auto lists = host.recorder.named("remote_cursors");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ((*lists[0].payload)[0]["world_x"].get<double>(), 30.0);
  host.recorder.clear();
  host.frame_after(std::chrono::milliseconds(100));
  EXPECT_TRUE(host.recorder.named("remote_cursors").empty()) << "sent once";
}

TEST_F(HostPresence, HidingSendsOneEmptyListThenNothing) {
  put_at("a", 0, 0);
  put_at("b", 50, 0);
  ASSERT_TRUE(host->update_remote_cursors(now(), 0));
  host->flush_events();
  host.recorder.clear();

  kavelo::testing::LogCapture log("info");
  (void)host->take_redraw_request();
  host->set_remote_cursors_visible(false);
  const auto first = host.recorder.named("remote_cursors");
  ASSERT_EQ(first.size(), 1u) << "flushed at once";
  // The empty list tells the receiver to take down the cursors it is showing; with no event at all
  // they would stay.
  EXPECT_EQ(*first[0].payload, json::array());
  EXPECT_TRUE(host->redraw_requested());
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "info quillmere_renderer::host: external.render remote_cursors_visible=false request_render=1"),
            lines.end())
      << ::testing::PrintToString(lines);

  host.recorder.clear();
  // Hiding again, or updating while hidden, must not repeat the empty list.
  host->set_remote_cursors_visible(false);
  EXPECT_FALSE(host->update_remote_cursors(now(), 0));
  EXPECT_TRUE(sent().empty());

  host->set_remote_cursors_visible(true);
  const auto shown = host.recorder.named("remote_cursors");
  ASSERT_EQ(shown.size(), 1u) << "showing again reports at once";
  // Both entries were kept while the cursors were hidden, so showing them needs no new presence
  // from the peers.
  EXPECT_EQ(shown[0].payload->size(), 2u);
}

// ---- Locks ----

class HostLocks : public HostPresence {
 protected:
  void lock(core::Entity entity, std::string holder) {
    auto* locks = host->world.resource_mut<RemoteLocks>();
    // The resource does not exist until the first lock, so it is inserted on demand and the
    // pointer fetched again.
    if (locks == nullptr) {
      host->world.insert_resource(RemoteLocks{});
      locks = host->world.resource_mut<RemoteLocks>();
    }
    locks->holders[entity] = std::move(holder);
  }
  std::vector<json> sent_locks() { return sent("remote_locks"); }
};

// The locks are added out of order, so the sorting is really tested. The child has a lock of its
// own but is covered by its locked parent, and the despawned entity has no box to report, which
// leaves two entries from four locks.
TEST_F(HostLocks, SortedByEntityWithChildrenOfLockedParentsSkipped) {
  const core::Entity first = spawn_box(host->world, 0, 0, 10, 20);
  const core::Entity second = spawn_box(host->world, 100, 0, 5, 5);
  const core::Entity child = spawn_box(host->world, 1, 1, 2, 2);
  const core::Entity gone = spawn_box(host->world, 0, 0, 1, 1);
  (void)host->world.insert_component(child, core::Parent{second});
  lock(second, "bob");
  lock(child, "bob");
  lock(first, "ann");
  lock(gone, "ann");
  (void)host->world.despawn(gone);
  host->store_presence("ann", PresenceEntry{"Анна", json::object(), now()});
  host->store_presence("bob", PresenceEntry{"", json::object(), now()});

  ASSERT_TRUE(host->update_remote_locks(now()));
  const auto lists = sent_locks();
  ASSERT_EQ(lists.size(), 1u);
  const json& list = lists[0];
  ASSERT_EQ(list.size(), 2u);
  // The entity's bits are compared as a double, the form in which a JavaScript reader would hold
  // the number.
  EXPECT_EQ(list[0]["entity"].get<double>(), static_cast<double>(first.to_bits()));
  EXPECT_EQ(list[0]["display_name"], "Анна");
  EXPECT_EQ(list[0]["color_hex"], presence_color("ann").hex);
  EXPECT_EQ(list[0]["ww"].get<double>(), 10.0);
  EXPECT_EQ(list[0]["wh"].get<double>(), 20.0);
  EXPECT_EQ(list[1]["user_id"], "bob");
  // A holder with an empty name gets the same "User" fallback as a cursor does.
  EXPECT_EQ(list[1]["display_name"], "User");
  EXPECT_EQ(list[1]["wx"].get<double>(), 100.0);
  EXPECT_FALSE(host->update_remote_locks(now())) << "unchanged";
}

TEST_F(HostLocks, ARemoteOverrideMovesTheBoxAndAnEmptyListIsSentOnce) {
  // Before any lock the list is empty and nothing was sent: nothing to report.
  EXPECT_FALSE(host->update_remote_locks(now()));
  const core::Entity box = spawn_box(host->world, 10, 10, 4, 4);
  lock(box, "ann");
  // The override is written straight into the host's table, as if a peer were dragging the box.
  // The reported position must be (50, 70) and not the stored (10, 10).
  quillmere::renderer::HostTestAccess::remote_overrides(*host)[box] = core::Transform{{50, 70}, {1, 1}, 0, 0};
  ASSERT_TRUE(host->update_remote_locks(now()));
  auto lists = sent_locks();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0][0]["wx"].get<double>(), 50.0);
  EXPECT_EQ(lists[0][0]["wy"].get<double>(), 70.0);

  // Only the holders are cleared and the resource stays. One empty list must go out to remove the
  // boxes on show, and after it nothing more.
  host->world.resource_mut<RemoteLocks>()->holders.clear();
  ASSERT_TRUE(host->update_remote_locks(now()));
  lists = sent_locks();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0], json::array());
  EXPECT_FALSE(host->update_remote_locks(now()));
}

}  // namespace
}  // namespace quillmere::renderer
