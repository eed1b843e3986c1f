/*
 * Exercises the per-board state of the app: publishing snapshots, switching and closing boards,
 * table selection flags, prefetching, reloading and operations on the active board. Most tests
 * register a FixtureBoard in UiThreadSlots, change its host or instance, and then look at what a
 * free function returns or leaves behind. Snapshot tests must call publish_board_snapshot before
 * the readers can see a change, because the readers work from the last published value.
 * SharedBoardState holds readiness flags, prefetched sources and the flash message, which outlive
 * a single call and are checked for leftovers. The switch tests also need a board's runtime to be
 * driven by hand before its view posts arrive at the local service double.
 */
#include "kavelo/app/board/board_registry.hpp"

#include <chrono>
#include <cmath>
#include <latch>
#include <limits>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

namespace core = quillmere::core;
using test::FixtureBoard;
using test::put_component;
using test::register_board;

// The current time is passed in, so expiry is tested without sleeping. The expiry instant itself
// already counts as expired: at 5900 ms the text is returned, at 6000 ms it is not.
TEST(FlashMessage, ShownUntilItsExpiryThenGoneForGood) {
  SharedBoardState shared;
  const double set_at = 1'700'000'000'000.0;
  shared.set_flash_message("Не удалось загрузить", set_at + 6000.0);
  EXPECT_EQ(shared.current_flash_message(set_at + 5900.0), "Не удалось загрузить");
  EXPECT_EQ(shared.current_flash_message(set_at + 6000.0), std::nullopt);
  // Asks again with an earlier time at which the message was still valid. An implementation that
  // just compared times would return the text here; the expired read before it must have removed
  // the message.
  EXPECT_EQ(shared.current_flash_message(set_at + 5900.0), std::nullopt);  // cleared, not merely hidden
}

TEST(ZoomPercent, RoundsSaturatesAndTreatsNanAsZero) {
  // Values are scaled by 100 and then rounded: 0.006 gives 0.6 and so 1, while 0.004 gives 0.4 and
  // so 0. The ±1e30 and NaN rows matter because converting a float outside the int32 range
  // directly is undefined behaviour in C++, so those inputs need handling before the cast.
  const struct {
    float zoom;
    std::int32_t percent;
  } cases[] = {{0.33f, 33}, {1.25f, 125}, {0.5f, 50}, {0.006f, 1}, {0.004f, 0}, {1e30f, std::numeric_limits<std::int32_t>::max()},
               {-1e30f, std::numeric_limits<std::int32_t>::min()}, {std::nanf(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(zoom_percent_of(c.zoom), c.percent) << c.zoom;
}

TEST(BoardSnapshotReaders, DefaultsBeforeTheFirstFrameThenTheSnapshotsValues) {
  FixtureBoard board("b1");
  UiThreadSlots slots;
  SharedBoardState shared;
  // Nothing has been published yet, so the readers must fall back to usable defaults: 100 percent
  // zoom, an empty viewport, visible cursors and an empty presence state.
  EXPECT_EQ(board_zoom_percent(slots), 100);
  EXPECT_EQ(board_viewport_size(slots), (std::pair{0.0f, 0.0f}));
  EXPECT_TRUE(remote_cursors_visible(slots));
  EXPECT_EQ(board_presence_state(slots), BoardPresenceState{});

  auto& host = register_board(slots, board);
  host.place_view(host.camera().x, host.camera().y, 0.33f);
  BoardInstance& instance = *slots.board_registry.at("b1");
  // The viewport is stored in physical pixels and reported divided by the scale: 1600 × 900 at
  // scale 2 reads back as 800 × 450. The scale argument of 1.0 passed to the publish call below is
  // overridden by the instance's own 2.0.
  instance.viewport_px = {1600, 900};
  instance.scale_factor = 2.0f;
  slots.loading_fonts = {"Roboto"};
  slots.followers = {"u2", "u3"};
  // The followed user is separate from the followers, so the count stays 2 for u2 and u3.
  slots.follow_target = "u9";
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{}, 0.0, 1.0f);
  EXPECT_EQ(board_zoom_percent(slots), 33);
  EXPECT_EQ(board_viewport_size(slots), (std::pair{800.0f, 450.0f}));
  EXPECT_TRUE(is_font_loading(slots, "Roboto"));
  // Font names are matched case-sensitively.
  EXPECT_FALSE(is_font_loading(slots, "roboto"));
  const BoardPresenceState presence = board_presence_state(slots);
  EXPECT_EQ(presence.follow_target, "u9");
  EXPECT_EQ(presence.follower_count, 2u);

  // A board without a scale of its own takes the one the host step was given.
  instance.scale_factor = 0.0f;
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{}, 0.0, 1.25f);
  EXPECT_EQ(current_board(slots)->scale, 1.25f);
}

TEST(BoardSnapshot, UnchangedFrameSharesTheLargeMembersAndAChangeRebuildsTheElements) {
  FixtureBoard board("b1");
  UiThreadSlots slots;
  SharedBoardState shared;
  auto& host = register_board(slots, board);
  BoardInstance& instance = *slots.board_registry.at("b1");
  // Spawns a box with an element marker and, if given, a type. Passing nullopt leaves the type
  // out, so the kind has to come from other components or the element is dropped.
  const auto element = [&](std::optional<std::string> type) {
    const auto entity = kavelo::test::spawn_box(host.world, 0, 0, 10, 10);
    (void)host.world.insert_component(entity, core::ElementMarker{});
    if (type) (void)host.world.insert_component(entity, core::EntityType{*type});
    return entity;
  };
  const auto first = element("shape");
  element("table-cell");
  (void)host.world.insert_component(element("text"), core::Parent{first});  // inside another element
  (void)host.world.insert_component(element("image"), core::NonSelectable{});
  (void)host.world.insert_component(element(std::nullopt), core::Geometry{});  // a shape by its geometry
  element(std::nullopt);  // nothing tells its kind
  // Has a type but no ElementMarker, which is enough to keep it out of the element list.
  const auto unmarked = kavelo::test::spawn_box(host.world, 0, 0, 10, 10);
  (void)host.world.insert_component(unmarked, core::EntityType{"frame"});
  publish_board_snapshot(slots, shared, instance, board_frame_marks(host), 0.0, 1.0f);
  const auto before = current_board(slots);
  // Seven entities were spawned and two survive: the typed shape and the untyped box with
  // geometry. The table cell, the child of another element, the non-selectable image, the box of
  // unknown kind and the unmarked frame are filtered out.
  ASSERT_EQ(before->elements->size(), 2u);
  EXPECT_EQ((*before->elements)[0].kind, "shape");
  EXPECT_EQ((*before->elements)[1].kind, "shape");
  EXPECT_EQ((*before->elements)[0].element_id, host.world.wire_id(first));

  // The marks report no change, so a new snapshot object is published that reuses the large
  // members of the previous one. The equalities below compare pointers, not contents; a rebuilt
  // but identical list would fail them.
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  const auto after = current_board(slots);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->elements, before->elements);
  EXPECT_EQ(after->board_id, before->board_id);
  EXPECT_EQ(after->board_titles, before->board_titles);
  EXPECT_EQ(after->loading_fonts, before->loading_fonts);

  (void)host.world.despawn(first);  // a structural change, seen even when the frame marks missed it
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  EXPECT_EQ(current_board(slots)->elements->size(), 1u);

  // The selection payload follows the selection and is kept while nothing changes.
  EXPECT_EQ(current_board(slots)->selection_payload, nullptr);
  const auto second = element("shape");
  host.select_entities(std::vector{second});
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  // Kept so that later publishes can be compared by pointer, to tell a reused payload from a
  // rebuilt one.
  const auto payload = current_board(slots)->selection_payload;
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ((*payload)["reason"], "snapshot");
  ASSERT_EQ((*payload)["selection"].size(), 1u);
  EXPECT_EQ((*payload)["selection"][0]["id"], host.world.wire_id(second));
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  EXPECT_EQ(current_board(slots)->selection_payload, payload);
  // The screen rectangles move with the view.
  host.place_view(host.camera().x + 5.0f, host.camera().y, host.camera().zoom);
  // The selection is unchanged and the marks still say nothing changed, yet the payload must be
  // rebuilt, because moving the camera alone makes its rectangles stale.
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  EXPECT_NE(current_board(slots)->selection_payload, payload);
  host.select_entities(std::vector<core::Entity>{});
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  // An empty selection publishes a null payload rather than an object with an empty list, so
  // readers must check for null.
  EXPECT_EQ(current_board(slots)->selection_payload, nullptr);

  set_board_title(slots, "b1", "Планы");
  publish_board_snapshot(slots, shared, instance, BoardFrameMarks{false}, 0.0, 1.0f);
  EXPECT_EQ(current_board(slots)->board_titles->at("b1"), "Планы");
  // Snapshots are immutable to their holders: changing a title has to produce a new map instead of
  // editing the one that earlier snapshots share.
  EXPECT_EQ(before->board_titles->count("b1"), 0u);  // what was published stays as it was
}

// A table of 2 × 3 cells, each with its position; `spans` gives some of them a span.
struct TableFixture {
  // Links each cell to the table through GroupMember and records its position in a table.cell
  // component. The fixture keeps a reference to the host, so the host must outlive it.
  explicit TableFixture(quillmere::renderer::Host& host) : host(host) {
    table = host.world.spawn();
    (void)host.world.insert_component(table, core::EntityType{"table"});
    put_component(host, table, {{"type", "table.meta"}, {"rows", 2}, {"cols", 3}});
    for (unsigned row = 0; row < 2; ++row) {
      for (unsigned col = 0; col < 3; ++col) {
        const auto cell = host.world.spawn();
        (void)host.world.insert_component(cell, core::EntityType{"table-cell"});
        (void)host.world.insert_component(cell, core::GroupMember{table});
        put_component(host, cell, {{"type", "table.cell"}, {"row", row}, {"col", col}});
        cells[row][col] = cell;
      }
    }
  }
  // Writes the selection straight into the interaction state, replacing the previous one. Places
  // are used as array indices unchecked, so rows must be 0 to 1 and columns 0 to 2.
  void select(std::vector<std::pair<int, int>> places) {
    std::vector<core::Entity> chosen;
    for (auto [row, col] : places) chosen.push_back(cells[row][col]);
    host.interaction.borrow_mut()->selection = chosen;
  }
  quillmere::renderer::Host& host;
  core::Entity table;
  // Indexed as [row][col]; the dimensions must agree with the rows and cols written to table.meta.
  core::Entity cells[2][3];
};

TEST(TableFlags, MergeNeedsCellsThatFillTheirRangeAndOneCellCountsAsSelected) {
  FixtureBoard board("b1");
  auto& host = board.host();
  TableFixture table(host);
  // A selection merges when at least two cells cover their bounding range completely. The L shape
  // covers 3 of the 4 places in its 2 × 2 range and fails; {0,0} with {0,2} covers 2 of 3 and
  // fails. With a row span of 2, cell {0,0} also covers {1,0}, so three selected cells fill all 4
  // places and merge.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> cells;
    bool span_first_two_rows;
    bool merge;
    bool cell_selected;
  } cases[] = {
      {"2x2 block", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, false, true, false},
      {"column pair", {{0, 2}, {1, 2}}, false, true, false},
      {"row pair", {{0, 0}, {0, 1}}, false, true, false},
      {"L shape", {{0, 0}, {0, 1}, {1, 0}}, false, false, false},
      {"gap in a row", {{0, 0}, {0, 2}}, false, false, false},
      {"cell spanning two rows beside a column pair", {{0, 0}, {0, 1}, {1, 1}}, true, true, false},
      {"single cell", {{1, 1}}, false, false, true},
      {"nothing", {}, false, false, false},
  };
  for (const auto& c : cases) {
    // Rewritten for each case, so that the span given in one row of the list does not carry over
    // into the next.
    put_component(host, table.cells[0][0],
                  c.span_first_two_rows ? nlohmann::json{{"type", "table.cell"}, {"row", 0}, {"col", 0}, {"rowSpan", 2}}
                                        : nlohmann::json{{"type", "table.cell"}, {"row", 0}, {"col", 0}});
    table.select(c.cells);
    EXPECT_EQ(selection_can_merge_cells(host), c.merge) << c.name;
    EXPECT_EQ(selection_is_table_cell(host), c.cell_selected) << c.name;
  }
  // A child of a table that is no cell still counts as a cell selection; a cell outside a table does not merge.
  const auto loose = host.world.spawn();
  (void)host.world.insert_component(loose, core::GroupMember{table.table});
  host.interaction.borrow_mut()->selection = {loose};
  EXPECT_TRUE(selection_is_table_cell(host));
  const auto orphan = host.world.spawn();
  put_component(host, orphan, {{"type", "table.cell"}, {"row", 1}, {"col", 2}});
  // These positions are the same as in the "column pair" case, which merges. The orphan differs in
  // having no GroupMember link to the table, and that alone must prevent the merge.
  host.interaction.borrow_mut()->selection = {orphan, table.cells[0][2]};
  EXPECT_FALSE(selection_can_merge_cells(host));
}

// The view saves of boards against the local service double.
class BoardSwitchTest : public kavelo::testing::ServiceTest {
 protected:
  // Counts the requests the service has received so far, so the number grows over a test and
  // expectations are cumulative.
  std::size_t view_posts() const {
    std::size_t count = 0;
    for (const auto& request : service->requests()) {
      if (request.method == "POST" && request.path.ends_with("/view")) ++count;
    }
    return count;
  }
  // Drives the board's runtime until the service has seen `count` view posts or a second has passed.
  void drive_until_posts(BoardInstance& board, std::size_t count) {
    // The deadline also serves the negative checks: asking for one post more than is expected uses
    // up the full second, giving an unwanted post time to show up before the count is checked.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (view_posts() < count && std::chrono::steady_clock::now() < until) {
      // An Asio context that has run out of work stays stopped until it is restarted, so without
      // this call later rounds would return at once without running newly queued handlers.
      board.board_runtime->restart();
      board.board_runtime->run_for(std::chrono::milliseconds(5));
    }
  }
  // Gives the board an API base and token. Boards that are not passed through here have no service
  // access, which is what makes them file boards in these tests.
  void serve(BoardInstance& board) { board.service = BoardServiceAccess{service->api_base(), owner_token}; }
};

TEST_F(BoardSwitchTest, LeavingAServedBoardPostsItsViewOnceAndSameBoardOrFileBoardsPostNothing) {
  FixtureBoard served("demo-welcome");
  FixtureBoard file_board("local-file");
  UiThreadSlots slots;
  auto& host = register_board(slots, served);
  register_board(slots, file_board);
  BoardInstance& served_instance = *slots.board_registry.at("demo-welcome");
  BoardInstance& file_instance = *slots.board_registry.at("local-file");
  serve(served_instance);
  host.place_view(120.0f, host.camera().y, 0.5f);

  set_active_board(slots, "demo-welcome");
  // Puts per-board leftovers in place so that the second activation has something to clear.
  // Activating the board that is already active still resets the cursors and the reported tool,
  // but must not save the view.
  slots.remote_cursor_map["u2"] = RemoteCursor{};
  slots.reported_tool = "pen";
  set_active_board(slots, "demo-welcome");
  drive_until_posts(served_instance, 1);
  EXPECT_EQ(view_posts(), 0u);
  EXPECT_EQ(slots.reported_tool, std::nullopt);
  EXPECT_TRUE(slots.remote_cursor_map.empty());

  // Leaving the served board is what triggers the save; the post carries the camera set earlier, x
  // 120 and zoom 0.5.
  set_active_board(slots, "local-file");
  drive_until_posts(served_instance, 1);
  ASSERT_EQ(view_posts(), 1u);
  std::string body;
  for (const auto& request : service->requests()) {
    if (request.path.ends_with("/view")) body = request.body;
  }
  const auto view = nlohmann::json::parse(body);
  EXPECT_EQ(view["x"], 120.0);
  EXPECT_EQ(view["zoom"], 0.5);

  set_active_board(slots, std::nullopt);  // leaving a snapshot-file board
  // Two posts are requested although one is expected, so both calls run to their deadline and
  // would catch a late or duplicate save from either board.
  drive_until_posts(file_instance, 2);
  drive_until_posts(served_instance, 2);
  EXPECT_EQ(view_posts(), 1u);
}

TEST_F(BoardSwitchTest, ClosingSavesTheViewDropsTheBoardAndOnlyTheActiveOneLeavesNoneActive) {
  FixtureBoard first("demo-welcome");
  FixtureBoard second("demo-empty");
  UiThreadSlots slots;
  SharedBoardState shared;
  register_board(slots, first);
  register_board(slots, second);
  // Gives service access to the first board alone, so closing the second has no view to post.
  serve(*slots.board_registry.at("demo-welcome"));
  shared.mark_board_ready("demo-welcome");
  shared.mark_board_ready("demo-empty");
  set_active_board(slots, "demo-empty");

  close_board(slots, shared, quillmere::utils::system_clock(), "demo-welcome");
  // The runtime is not driven here, so the post must have completed inside close_board. Once the
  // board leaves the registry, nothing would remain to finish it.
  EXPECT_EQ(view_posts(), 1u);  // finished before the board went
  // Closing a board in the background leaves the active one untouched; closing the active board
  // further down clears the active id instead of choosing a successor.
  EXPECT_EQ(slots.active_board_id, "demo-empty");
  EXPECT_FALSE(slots.board_registry.contains("demo-welcome"));
  EXPECT_FALSE(shared.is_board_ready("demo-welcome"));

  close_board(slots, shared, quillmere::utils::system_clock(), "demo-empty");
  EXPECT_EQ(slots.active_board_id, std::nullopt);
  EXPECT_TRUE(slots.board_registry.empty());
  EXPECT_FALSE(shared.is_board_ready("demo-empty"));
}

TEST(FinishBoardWork, AServiceThatDoesNotAnswerIsWaitedForAtMostTwoSeconds) {
  // A listener that never accepts: the post hangs until the bound ends the wait.
  boost::asio::io_context context;
  // Port 0 lets the system pick a free port. The connection can still be established through the
  // listen backlog, so the client gets stuck waiting for a reply instead of failing quickly with a
  // refusal.
  boost::asio::ip::tcp::acceptor silent(context, {boost::asio::ip::address_v4::loopback(), 0});
  FixtureBoard board("b1");
  UiThreadSlots slots;
  register_board(slots, board);
  slots.board_registry.at("b1")->service =
      BoardServiceAccess{"http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/api/v1", "t"};
  const auto started = std::chrono::steady_clock::now();
  finish_board_work(slots, quillmere::utils::system_clock(), "b1");
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound proves that the call really waited rather than giving up on an early error.
  // The upper bound leaves 1.5 seconds of slack above the two-second limit for slow machines.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(3500));
}

TEST(Prefetch, TwoStartedTogetherLoadOnceAndAPrefetchedSourceIsNotLoadedAgain) {
  SharedBoardState shared;
  shared.set_board_api_auth("http://api", "token");
  std::atomic<int> loads{0};
  // The two latches fix the interleaving: `entered` tells the test that the first load is in
  // progress, and `release` holds it there until the second attempt has been made.
  std::latch entered(1);
  std::latch release(1);
  const BoardSourceLoader loader = [&](const std::string&, const std::pair<std::string, std::string>& auth)
      -> std::expected<BoardSource, std::string> {
    EXPECT_EQ(auth.first, "http://api");
    ++loads;
    entered.count_down();
    release.wait();
    BoardSource source;
    source.title = "Планы";
    return source;
  };
  std::thread first([&] { prefetch_board_source(shared, "b1", loader); });
  entered.wait();
  // Has to return without waiting for the running load. The latch that load is blocked on is
  // released after this call, so waiting here would deadlock the test.
  prefetch_board_source(shared, "b1", loader);  // finds the first one running
  release.count_down();
  first.join();
  EXPECT_EQ(loads.load(), 1);
  // The load has ended, but its source is still waiting to be taken, and that is enough to skip
  // another load.
  prefetch_board_source(shared, "b1", loader);
  EXPECT_EQ(loads.load(), 1);
  // Taking the source also removes it, as the last check confirms.
  const auto source = shared.take_prefetched_source("b1");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->title, "Планы");
  EXPECT_FALSE(shared.has_prefetched_source("b1"));
}

TEST(Prefetch, AFailedLoadIsLoggedLeavesNoEntryAndDoesNotBlockTheNextOne) {
  SharedBoardState shared;
  kavelo::testing::LogCapture log("warn");
  int loads = 0;
  // Failure by return value: the error text is appended to the log line after the board id, and
  // nothing is stored.
  prefetch_board_source(shared, "b1", [&](const std::string&, const auto&) -> std::expected<BoardSource, std::string> {
    ++loads;
    return std::unexpected(std::string("board failed: HTTP 500"));
  });
  EXPECT_FALSE(shared.has_prefetched_source("b1"));
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "fetch board b1 failed: board failed: HTTP 500");
  // Failure by exception: it must be caught inside prefetch_board_source, or it would escape into
  // the test. That this loader runs at all shows that the first failure released its claim on the
  // board.
  prefetch_board_source(shared, "b1", [&](const std::string&, const auto&) -> std::expected<BoardSource, std::string> {
    ++loads;
    throw std::runtime_error("disk gone");
  });
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(shared.has_prefetched_source("b1"));
  // begin_prefetch returns true when it obtains the claim, so this would be false if the throwing
  // loader had left the board marked as loading.
  EXPECT_TRUE(shared.begin_prefetch("b1"));  // nothing left claimed
}

TEST(Reload, DropsTheBoardItsReadinessAndItsWaitingSourceWithALogLine) {
  FixtureBoard board("b1");
  UiThreadSlots slots;
  SharedBoardState shared;
  register_board(slots, board);
  shared.mark_board_ready("b1");
  // The begin and end pair stores a source without running a loader, so the reload has a waiting
  // entry to drop.
  ASSERT_TRUE(shared.begin_prefetch("b1"));
  shared.end_prefetch("b1", BoardSource{});
  kavelo::testing::LogCapture log("info");
  // The request is queued and takes effect when run_board_reloads works through the queue, which
  // must end up empty.
  request_board_reload(slots, "b1");
  run_board_reloads(slots, shared);
  EXPECT_TRUE(slots.board_registry.empty());
  EXPECT_FALSE(shared.is_board_ready("b1"));
  EXPECT_FALSE(shared.has_prefetched_source("b1"));
  EXPECT_TRUE(slots.reload_queue.empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"board b1: reloading after reconnect snapshot gap"});
}

TEST(ActiveBoardOperations, BoundsPresenceAndToolActivationReachOnlyTheActiveBoard) {
  FixtureBoard board("b1");
  UiThreadSlots slots;
  auto& host = register_board(slots, board);
  auto* select = board.harness.select;
  std::vector<nlohmann::json> sent;
  // Stands in for the realtime connection by collecting outgoing messages. It captures `sent` by
  // reference, so the vector has to outlive any use of the outbox.
  slots.board_registry.at("b1")->realtime_outbox = [&sent](const nlohmann::json& value) { sent.push_back(value); };
  const auto box = kavelo::test::spawn_box(host.world, 10, 20, 30, 40);
  const std::uint64_t box_id = host.world.wire_id(box);

  // Registering a board does not make it active. Until one is active, the bounds lookup returns
  // nothing, and the presence message and tool settings are dropped silently rather than queued
  // for later.
  EXPECT_EQ(entity_bounds_on_active_board(slots, box_id), std::nullopt);  // no active board yet
  send_board_presence(slots, {{"a", 1}});
  block_on_board_task(slots, "select", {{"selectionMode", "lasso"}});
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(select->settings.empty());

  set_active_board(slots, "b1");
  const auto bounds = entity_bounds_on_active_board(slots, box_id);
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->width, 30.0f);
  EXPECT_EQ(bounds->height, 40.0f);
  // The box starts at (10, 20) and measures 30 × 40, so its centre is 10 + 15 = 25 and 20 + 20 =
  // 40.
  EXPECT_EQ(bounds->center_x, 25.0f);
  EXPECT_EQ(bounds->center_y, 40.0f);
  // An id that matches no entity gives nullopt, the same answer as having no active board.
  EXPECT_EQ(entity_bounds_on_active_board(slots, 12345), std::nullopt);
  send_board_presence(slots, {{"a", 1}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (nlohmann::json{{"a", 1}}));
  block_on_board_task(slots, "select", {{"selectionMode", "lasso"}});
  // The settings are checked right after the call with no driving of the runtime, so
  // block_on_board_task must return after the tool has received them.
  ASSERT_FALSE(select->settings.empty());
  EXPECT_EQ(select->settings.back(), (nlohmann::json{{"selectionMode", "lasso"}}));
}

}  // namespace
}  // namespace kavelo::app
