/*
 * Feeds presence messages from other users into apply_remote_presence and checks what they change:
 * the local view, the follow and presenter slots, the laser trails and the state stored per user.
 * A test sends messages through receive, then reads slots_, the host or the outbox of messages
 * waiting to be sent. The engine runs on a null GPU device and a manual clock, so time moves only
 * when a test advances it. State carries over from one message to the next, which makes the order
 * of calls within a test matter.
 */
#include "kavelo/app/board/board_presence.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/interaction/laser_trails.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using quillmere::client::RemotePreview;

class RemotePresence : public ::testing::Test {
 protected:
  RemotePresence() {
    std::vector<quillmere::core::WorldCommand> commands;
    BoardEngineOptions options;
    options.device = std::make_shared<quillmere::gpu::null::NullDevice>();
    options.clock = &clock_;
    engine_ = build_board_engine(commands, "dots", "#ffffff", std::nullopt, std::move(options));
    host().place_view(host().camera().x, host().camera().y, host().camera().zoom);
    // The local user and the owner are different ids, because a presentation is followed only when
    // it comes from an owner who is somebody else.
    slots_.local_user_id = "me";
    slots_.board_owner_id = "owner";
  }

  quillmere::renderer::Host& host() { return *engine_.host; }

  void receive(std::string user, json payload) {
    std::vector<RemotePreview> batch;
    batch.push_back(RemotePreview{std::move(user), std::move(payload)});
    apply_remote_presence(slots_, host(), std::move(batch));
  }

  // Compares the running animation's target, not the camera's present position, so the clock need
  // not be advanced. Exact float comparison works because the tests use small whole numbers.
  bool view_moving_to(float x, float y, float zoom) {
    const auto& animation = host().view().animation().animation;
    return animation.running() && animation.to_x == x && animation.to_y == y && animation.to_zoom == zoom;
  }

  std::vector<json> outbox() const {
    std::vector<json> items;
    for (const auto& item : slots_.presence_outbox) items.push_back(item.get());
    return items;
  }

  // Gives null when the user has no entry. The pointer leads into the host's own map, so read it
  // before the next message is received.
  const json* stored(const std::string& user) {
    const auto found = host().remote_presence().entries().find(user);
    return found == host().remote_presence().entries().end() ? nullptr : &found->second.state;
  }

  // Declared ahead of engine_ and so destroyed after it, since the engine is given this clock's
  // address.
  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  UiThreadSlots slots_;
  BoardEngine engine_;
};

TEST_F(RemotePresence, FollowViewMovesTheViewOnlyForTheFollowedUser) {
  receive("ann", json{{"followView", {{"x", 10}, {"y", 20}, {"zoom", 2}}}});
  EXPECT_FALSE(host().view().animation().animation.running());
  slots_.follow_target = "ann";
  receive("ann", json{{"followView", {{"x", 10}, {"y", 20}}}});
  EXPECT_TRUE(view_moving_to(10, 20, 1));
  EXPECT_EQ(stored("ann"), nullptr);  // a view rule ends the message
}

TEST_F(RemotePresence, FollowOfTheLocalUserAddsAFollowerAndResendsTheViewOnce) {
  slots_.last_broadcast_view = BroadcastView{1, 2, 1};
  receive("bob", json{{"follow", {{"target", "me"}}}});
  EXPECT_TRUE(slots_.followers.contains("bob"));
  EXPECT_FALSE(slots_.last_broadcast_view.has_value());
  // The first follow cleared {1, 2, 1} so that the view goes out again. A repeat from somebody
  // already in followers must leave {3, 4, 1} alone, or each repeat would cause another send.
  slots_.last_broadcast_view = BroadcastView{3, 4, 1};
  receive("bob", json{{"follow", {{"target", "me"}}}});
  EXPECT_EQ(slots_.last_broadcast_view, (BroadcastView{3, 4, 1}));
  receive("bob", json{{"follow", {{"target", nullptr}}}});
  EXPECT_FALSE(slots_.followers.contains("bob"));
}

TEST_F(RemotePresence, OwnersPresentationStartsAndEndsTheFollow) {
  slots_.follow_target = "carl";
  receive("owner", json{{"present", {{"active", true}}}});
  EXPECT_EQ(slots_.follow_target, "owner");
  EXPECT_EQ(slots_.presenter, "owner");
  EXPECT_TRUE(slots_.follow_flag);
  receive("owner", json{{"present", {{"active", false}}}});
  // The earlier follow of carl is not restored; the end of the presentation leaves no target, and
  // both changes are announced through the outbox.
  EXPECT_FALSE(slots_.follow_target.has_value());
  EXPECT_FALSE(slots_.presenter.has_value());
  EXPECT_EQ(outbox(), (std::vector<json>{json{{"follow", {{"target", "owner"}}}}, json{{"follow", {{"target", nullptr}}}}}));
}

TEST_F(RemotePresence, PresentationEndKeepsAFollowChosenMeanwhile) {
  receive("owner", json{{"present", {{"active", true}}}});
  slots_.follow_flag = false;  // the user picked the follow themselves since
  receive("owner", json{{"present", {{"active", false}}}});
  // follow_flag marks a follow begun by the presentation. With it false, the end clears the
  // presenter alone, and the single outbox entry is the request from the start.
  EXPECT_EQ(slots_.follow_target, "owner");
  EXPECT_FALSE(slots_.presenter.has_value());
  EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(RemotePresence, PresentationFromANonOwnerOrToTheOwnerChangesNothing) {
  receive("dave", json{{"present", {{"active", true}}}});
  slots_.local_user_id = "owner";
  receive("owner", json{{"present", {{"active", true}}}});
  slots_.local_user_id = "me";
  // An empty owner id must not match an empty sender. The local id is put back first, so that
  // nothing else can be the reason for refusing.
  slots_.board_owner_id.clear();
  receive("", json{{"present", {{"active", true}}}});
  EXPECT_FALSE(slots_.follow_target.has_value());
  EXPECT_FALSE(slots_.presenter.has_value());
  EXPECT_TRUE(slots_.presence_outbox.empty());
}

TEST_F(RemotePresence, SummonMovesTheViewOnlyWithoutATarget) {
  receive("eve", json{{"summon", {{"target", "someone"}, {"x", 5}, {"y", 6}}}});
  EXPECT_FALSE(host().view().animation().animation.running());
  receive("eve", json{{"summon", {{"target", nullptr}, {"x", 10}, {"y", 20}}}});
  EXPECT_TRUE(view_moving_to(10, 20, 1));
}

TEST_F(RemotePresence, LaserPointNeedsBothCoordinatesAndTheRestStillRuns) {
  receive("fay", json{{"laser", {{"x", 1}}}, {"cursor", {{"x", 3}, {"y", 4}}}});
  const auto* trails = host().world.resource<quillmere::core::LaserTrails>();
  EXPECT_TRUE(trails == nullptr || !trails->trails.contains("fay"));
  ASSERT_NE(stored("fay"), nullptr);

  receive("fay", json{{"laser", {{"x", 1}, {"y", 2}, {"color", {0.5}}}}});
  trails = host().world.resource<quillmere::core::LaserTrails>();
  ASSERT_NE(trails, nullptr);
  const auto& trail = trails->trails.at("fay");
  // Colour falls back channel by channel: [0.5] leaves green and blue at 0.27, and [1, "a", 0]
  // below gives 1, 0.27, 0, so a real zero is not taken for a missing value.
  EXPECT_EQ(trail.colour, (std::array<float, 3>{0.5f, 0.27f, 0.27f}));
  ASSERT_EQ(trail.points.size(), 1u);
  EXPECT_FLOAT_EQ(trail.points[0].y, 2.0f);

  receive("fay", json{{"laser", {{"x", 1}, {"y", 2}, {"color", {1, "a", 0}}}}});
  EXPECT_EQ(host().world.resource<quillmere::core::LaserTrails>()->trails.at("fay").colour,
            (std::array<float, 3>{1.0f, 0.27f, 0.0f}));
}

TEST_F(RemotePresence, DragModesKeepTheirStoredTransforms) {
  const json transforms = {{"42", {{"x", 1}}}};
  receive("gil", json{{"mode", "resize"}, {"transforms", transforms}, {"display_name", "Gil"}});
  receive("gil", json{{"mode", "cursor"}, {"cursor", {{"x", 1}, {"y", 1}}}});
  EXPECT_EQ(stored("gil")->at("mode"), "resize");  // a bare pointer update during the drag is dropped

  // Like resize, move is a drag mode, so a message without transforms keeps the stored ones;
  // select is not, and drops them.
  receive("gil", json{{"mode", "move"}});
  EXPECT_EQ(stored("gil")->at("transforms"), transforms);
  receive("gil", json{{"mode", "select"}});
  EXPECT_FALSE(stored("gil")->contains("transforms"));

  receive("gil", json{{"mode", "resize"}, {"transforms", transforms}});
  // With drag_end set, a cursor message that would otherwise be dropped ends the drag. The display
  // name was sent once, in the first message, and survives the later ones.
  receive("gil", json{{"mode", "cursor"}, {"drag_end", true}});
  EXPECT_EQ(stored("gil")->at("mode"), "cursor");
  EXPECT_FALSE(stored("gil")->contains("transforms"));
  EXPECT_EQ(host().remote_presence().entries().at("gil").display_name, "Gil");
}

TEST_F(RemotePresence, LockishMessagesScheduleARenderAndCursorsDoNot) {
  (void)host().take_redraw_request();
  // Earlier redraw requests are taken and the delay is zeroed, so the 100 / 3 ms (about 33.3) seen
  // below must come from the move message.
  host().last_render_delay_ms = 0;
  receive("hal", json{{"mode", "cursor"}, {"cursor", {{"x", 1}, {"y", 1}}}});
  EXPECT_FALSE(host().redraw_requested());
  receive("hal", json{{"mode", "move"}, {"transforms", {{"1", {}}}}});
  EXPECT_TRUE(host().redraw_requested());
  EXPECT_DOUBLE_EQ(host().last_render_delay_ms, 100.0 / 3.0);
}

TEST_F(RemotePresence, BusyLocalUserGetsCursorEventsLessOften) {
  // Cursor events reach the sink only through a flush; count the ones delivered.
  auto cursor_events = std::make_shared<int>(0);
  // The sink stays in the host after the test body ends, so it shares ownership of the counter
  // instead of referring to a local.
  host().set_event_sink([cursor_events](quillmere::core::UiEvent event) {
    if (event.name == "remote_cursors") ++*cursor_events;
  });
  const auto move_and_count = [&](float x) {
    receive("ida", json{{"mode", "cursor"}, {"cursor", {{"x", x}, {"y", 0}}}});
    return *cursor_events;
  };
  EXPECT_EQ(move_and_count(1), 1);
  clock_.advance(std::chrono::milliseconds(40));
  EXPECT_EQ(move_and_count(2), 2);  // 40 ms > 33 ms

  host().input.pressed_buttons.insert(0);
  clock_.advance(std::chrono::milliseconds(40));
  EXPECT_EQ(move_and_count(3), 2);  // busy: 40 ms < 50 ms
  // The interval counts from the last delivered event, not the last message: 40 + 20 = 60 ms is
  // past the busy limit of 50.
  clock_.advance(std::chrono::milliseconds(20));
  EXPECT_EQ(move_and_count(4), 3);
}

}  // namespace
}  // namespace kavelo::app
