/*
 * Checks how a board is built from a loaded source, how its realtime connection is configured, and
 * how both behave against a local service double. The first group passes hand-made sources to
 * load_board and reads the resulting engine and the UI thread's slots. The service group obtains
 * its source from load_board_source, builds the board and then runs the board's runtime by hand,
 * because the connection makes no progress until that is driven. Edits go through apply_commands
 * and then flush_events, and the test that sends one to the service waits for the live state
 * first.
 */
#include "kavelo/app/board/board_loader.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"
#include "kavelo/app/board/board_realtime.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
namespace core = quillmere::core;
namespace fs = std::filesystem;

// The generation sits above the low 32 bits: 4294967297 is 1 * 2^32 + 1, so first_id + 1 is index
// 2 of the same generation.
constexpr std::uint64_t first_id = 4294967297;  // generation 1, index 1

json shape_entity(std::uint64_t id, float x) {
  return json{{"id", id},
              {"components",
               json::array({json{{"type", "transform"}, {"position", {x, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
                            json{{"type", "entity_type"}, {"entity_type", "shape"}},
                            json{{"type", "bounds"}, {"min", {-10.0, -10.0}}, {"max", {10.0, 10.0}}}})}};
}

// Keeps the clock's address, not a copy, so the clock must outlive the options and the engine
// built from them. The fixtures hold it as a member, while the board is a local of the test and
// goes first.
BoardEngineOptions quiet_engine(const quillmere::utils::Clock& clock) {
  BoardEngineOptions options;
  options.clock = &clock;
  return options;
}

// Reads the queue without draining it, so a test can still inspect the same events afterwards.
std::vector<std::string> event_names(const quillmere::renderer::Host& host) {
  std::vector<std::string> names;
  for (const auto& event : host.queued_events()) names.push_back(event.name);
  return names;
}

class BoardLoaderTest : public ::testing::Test {
 protected:
  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  UiThreadSlots slots_;
  SharedBoardState shared_;
};

// The board has no service link, yet what the host flushes must still arrive in the slots given to
// load_board. The same flush also carries an edit.
TEST_F(BoardLoaderTest, AFileBoardDecodesItsOwnEventsAndKeepsNoneBack) {
  BoardSource source;
  source.state = json{{"entities", json::array({shape_entity(first_id, 5.0f)})}};
  auto board = load_board(slots_, shared_, "file-board", std::move(source), quiet_engine(clock_));
  ASSERT_TRUE(board) << board.error();
  auto& host = *(*board)->engine;
  host.sync_tool_event();
  host.apply_commands({core::WorldCommand{core::WorldCommand::SetComponent{
      *core::Entity::from_bits(first_id),
      json{{"type", "transform"}, {"position", {9.0, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}}});
  host.flush_events();
  EXPECT_TRUE(slots_.reported_tool) << "the tool event reached the dispatcher's slots";
}

// The snapshot puts the shape at x = 5 and the catch-up command moves it to x = 70. Reading 70
// proves the order: run before the spawn, the command would have had no entity to change.
TEST_F(BoardLoaderTest, CatchUpCommandsApplyAfterTheSnapshotSpawns) {
  BoardSource source;
  source.state = json{{"entities", json::array({shape_entity(first_id, 5.0f)})}};
  const auto entity = *core::Entity::from_bits(first_id);
  source.commands.emplace_back(core::WorldCommand::SetComponent{
      entity, json{{"type", "transform"}, {"position", {70.0, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}});
  auto board = load_board(slots_, shared_, "local", std::move(source), quiet_engine(clock_));
  ASSERT_TRUE(board) << board.error();
  const auto& host = *(*board)->engine;
  const auto transform = host.world.get<core::Transform>(entity);
  ASSERT_TRUE(transform);
  EXPECT_FLOAT_EQ(transform->position.x, 70.0f) << "the catch-up edit reached the spawned entity";
}

TEST_F(BoardLoaderTest, ABoardWithoutRealtimeTargetHasNoSessionConnectionOrLoadingEvent) {
  BoardSource source;
  source.state = json::object();  // no "entities": an empty board
  source.owner_id = "owner-7";
  // The slots are filled with another board's leftovers on purpose: starting from empty ones, a
  // missing reset in load_board would go unnoticed.
  slots_.follow_target = "someone";
  slots_.presenting = true;
  slots_.followers.insert("f1");
  slots_.presence_outbox.emplace_back(json{{"x", 1}});
  slots_.last_broadcast_view = BroadcastView{1, 2, 3, 4};
  auto board = load_board(slots_, shared_, "file-board", std::move(source), quiet_engine(clock_));
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ((*board)->board_id, "file-board");
  EXPECT_TRUE((*board)->session_id.empty());
  EXPECT_FALSE((*board)->service);
  EXPECT_FALSE((*board)->realtime);
  EXPECT_FALSE((*board)->realtime_outbox);
  EXPECT_FALSE((*board)->events_rx || (*board)->presence_rx || (*board)->participants_rx || (*board)->outgoing_tx);
  ASSERT_TRUE((*board)->board_runtime);
  const auto names = event_names(*(*board)->engine);
  EXPECT_EQ(std::ranges::count(names, "loading"), 0);
  EXPECT_EQ((*board)->recent_input.size(), 0u);
  EXPECT_EQ((*board)->viewport_px, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ((*board)->scale_factor, 1.0f);
  EXPECT_EQ(slots_.board_owner_id, "owner-7");
  EXPECT_FALSE(slots_.follow_target);
  EXPECT_FALSE(slots_.presenting);
  EXPECT_TRUE(slots_.followers.empty());
  EXPECT_TRUE(slots_.presence_outbox.empty());
  EXPECT_FALSE(slots_.last_broadcast_view);
}

// The id 7 is below 2^32, so its generation is 0 and decoding fails. The follow is gone and the
// new owner is in place all the same: the reset comes before decoding and is not rolled back.
TEST_F(BoardLoaderTest, SnapshotThatDoesNotDecodeFailsWithItsPrefixAfterThePresenceReset) {
  BoardSource source;
  source.owner_id = "owner-9";
  source.state = json{{"entities", json::array({shape_entity(7, 0.0f)})}};  // generation 0
  slots_.follow_target = "someone";
  auto board = load_board(slots_, shared_, "broken", std::move(source), quiet_engine(clock_));
  ASSERT_FALSE(board);
  EXPECT_TRUE(board.error().starts_with("snapshot → commands: ")) << board.error();
  EXPECT_FALSE(slots_.follow_target);
  EXPECT_EQ(slots_.board_owner_id, "owner-9");
}

TEST(BoardRealtimeConfig, UrlSchemesNamesAndEncoding) {
  struct Case {
    const char* name;
    std::string base;
    std::string board;
    std::string display;
    std::string url;
  };
  // The scheme is rewritten, https to wss and http to ws, and a base with neither is kept. Names
  // and board ids are percent-encoded as UTF-8 bytes, so the slash in "../x y" becomes %2F and the
  // id stays within one path segment.
  const Case cases[] = {
      {"https gives wss", "https://svc.example/api/v1", "b1", "Анна Ли",
       "wss://svc.example/api/v1/boards/b1/ws?session_id=S&display_name=%D0%90%D0%BD%D0%BD%D0%B0%20%D0%9B%D0%B8"},
      {"http gives ws", "http://127.0.0.1:9/api", "b1", "Ann", "ws://127.0.0.1:9/api/boards/b1/ws?session_id=S&display_name=Ann"},
      {"other bases unchanged", "svc/api", "b1", "Ann", "svc/api/boards/b1/ws?session_id=S&display_name=Ann"},
      {"a blank name is Desktop", "http://h/api", "b1", "  ", "ws://h/api/boards/b1/ws?session_id=S&display_name=Desktop"},
      {"the board id is encoded", "http://h/api", "../x y", "A", "ws://h/api/boards/..%2Fx%20y/ws?session_id=S&display_name=A"},
  };
  for (const auto& c : cases) {
    BoardServiceLink link{c.base, c.board, std::string("tok"), 41, {}};
    const auto config = board_realtime_config(link, "S", c.display);
    EXPECT_EQ(config.ws_url, c.url) << c.name;
    EXPECT_EQ(config.api_base, c.base) << c.name;
    EXPECT_EQ(config.board_id, c.board) << c.name;
    EXPECT_EQ(config.start_seq, 41) << c.name;
    EXPECT_EQ(config.token, std::optional<std::string>("tok")) << c.name;
  }
}

// Against the local service double: the source loaded from the service, then the board built and connected.
class BoardLoaderServiceTest : public kavelo::testing::ClientServiceTest {
 protected:
  // The board API auth is set through free functions and would outlast a test, so it is cleared
  // before and after each one. The base set-up runs first because the service's address is needed
  // below.
  void SetUp() override {
    ClientServiceTest::SetUp();
    clear_board_api_auth();
    folder_ = kavelo::testing::temp_folder_for_test("board-loader-");
    fs::remove_all(folder_);
    env_["QUILLMERE_SESSION_FILE"] = (folder_ / "session.json").string();
    set_board_api_auth(service->api_base(), owner_token);
  }
  void TearDown() override {
    clear_board_api_auth();
    fs::remove_all(folder_);
  }

  BoardSource load_source(const std::string& board_id) {
    BoardSourceOptions options;
    // Answers from a copy of env_ instead of the process environment, so settings of the machine
    // running the tests cannot leak in.
    options.env = [env = env_](std::string_view name) -> std::optional<std::string> {
      const auto found = env.find(std::string(name));
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    auto source = kavelo::testing::run_awaitable(load_board_source(board_id, std::move(options)));
    EXPECT_TRUE(source) << source.error();
    return std::move(*source);
  }

  // Drives the board's runtime until `done` or 5 s of wall time.
  template <typename Done>
  bool drive(BoardInstance& board, Done done) {
    // Real time bounds the wait, since the manual clock does not move by itself. The condition is
    // tested ahead of the deadline, so one that already holds returns true without running
    // anything.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // An io_context that ran out of work stays stopped, and run_for would return at once without
      // this restart. Handlers run on the test's own thread, so the condition is checked between
      // slices of about 10 ms.
      board.board_runtime->restart();
      board.board_runtime->run_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  fs::path folder_;
  std::map<std::string, std::string> env_;
  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  UiThreadSlots slots_;
  SharedBoardState shared_;
};

TEST_F(BoardLoaderServiceTest, AServedBoardIsBuiltAndConnectsWhenItsRuntimeIsDriven) {
  // The user has to be known before the socket's URL is made, because the display name in its
  // query comes from the shared state.
  shared_.set_signed_in_user("demo-user", "Демо Пользователь");
  auto source = load_source("demo-welcome");
  auto loaded = load_board(slots_, shared_, "demo-welcome", std::move(source), quiet_engine(clock_));
  ASSERT_TRUE(loaded) << loaded.error();
  BoardInstance& board = **loaded;
  auto& host = *board.engine;

  // Two snapshot entities and the one spawned by the event after the snapshot.
  for (std::uint64_t id : {first_id, first_id + 1, first_id + 2}) {
    EXPECT_TRUE(host.world.get<core::Transform>(*core::Entity::from_bits(id))) << id;
  }
  EXPECT_EQ(board.session_id.size(), 36u);
  // A UUID's text is grouped 8-4-4-4-12 with hyphens, 36 characters in all, so index 14 (8 + 1 + 4
  // + 1) holds the version digit.
  EXPECT_EQ(board.session_id[14], '4') << "a version-4 UUID";
  ASSERT_TRUE(board.service);
  EXPECT_EQ(board.service->api_base, service->api_base());
  ASSERT_TRUE(board.realtime);
  ASSERT_TRUE(board.realtime_outbox);
  EXPECT_TRUE(board.events_rx && board.presence_rx && board.participants_rx && board.outgoing_tx);
  const auto names = event_names(host);
  EXPECT_EQ(std::ranges::count(names, "loading"), 1);
  const auto loading = std::ranges::find_if(host.queued_events(), [](const auto& e) { return e.name == "loading"; });
  if (loading != host.queued_events().end()) {
    EXPECT_EQ(*loading->payload, (json{{"active", false}, {"loaded", 0}, {"total", 0}}));
  }

  EXPECT_EQ(board.realtime->status->connections.load(), 0u) << "nothing runs before the runtime is driven";
  // Connected and live are two stages: the first is enough to inspect the request, but the
  // sequence number below is read only once the connection is live.
  ASSERT_TRUE(drive(board, [&] { return board.realtime->status->connections.load() >= 1; }));
  const auto sockets = requests_to("/boards/demo-welcome/ws");
  ASSERT_FALSE(sockets.empty());
  EXPECT_NE(sockets.front().query.find("session_id=" + board.session_id), std::string::npos) << sockets.front().query;
  EXPECT_NE(sockets.front().query.find("display_name=%D0%94%D0%B5%D0%BC%D0%BE"), std::string::npos);
  ASSERT_TRUE(drive(board, [&] { return board.realtime->status->live.load(); }));
  EXPECT_EQ(board.realtime->status->last_seq.load(), 3);
}

TEST_F(BoardLoaderServiceTest, AnEditOnTheLoadedBoardReachesTheService) {
  auto source = load_source("demo-welcome");
  auto loaded = load_board(slots_, shared_, "demo-welcome", std::move(source), quiet_engine(clock_));
  ASSERT_TRUE(loaded) << loaded.error();
  BoardInstance& board = **loaded;
  ASSERT_TRUE(drive(board, [&] { return board.realtime->status->live.load(); }));
  const auto seq_before = service->board_seq("demo-welcome");
  ASSERT_TRUE(seq_before);

  auto& host = *board.engine;
  const auto entity = *core::Entity::from_bits(first_id);
  host.apply_commands({core::WorldCommand{core::WorldCommand::SetComponent{
      entity, json{{"type", "transform"}, {"position", {12.0, 34.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}}});
  host.flush_events();
  // Both sides are optionals, and an empty one compares less than any value, so a board without a
  // sequence number just keeps the wait going.
  EXPECT_TRUE(drive(board, [&] { return service->board_seq("demo-welcome") > seq_before; }))
      << "the edit was committed to the service";
}

TEST_F(BoardLoaderServiceTest, ClosingTheBoardEndsItsConnectionLoop) {
  auto source = load_source("demo-welcome");
  auto loaded = load_board(slots_, shared_, "demo-welcome", std::move(source), quiet_engine(clock_));
  ASSERT_TRUE(loaded) << loaded.error();
  auto status = (*loaded)->realtime->status;
  ASSERT_TRUE(drive(**loaded, [&] { return status->live.load(); }));
  // Resets the board pointer held inside the result. The runtime is not driven afterwards, so the
  // loop must let go during destruction itself; the remaining count of 1 is the test's own copy.
  loaded->reset();
  EXPECT_EQ(status.use_count(), 1) << "the loop ended when the board went, releasing what it held";
}

}  // namespace
}  // namespace kavelo::app
