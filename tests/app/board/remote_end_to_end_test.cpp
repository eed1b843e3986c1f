// Two boards on the local service double, each with its own realtime loop, exchanging a spawn and a
// cursor through the host event sink, the service and the frame task.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/realtime/realtime_harness.hpp"
#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/host_events.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/voting_jobs.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/quick_service.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using namespace quillmere::client;
using namespace std::chrono_literals;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

// SetUp dereferences the sequence number looked up for this id, so it must name a board that the
// seed file holds. Both open boards connect to it.
constexpr std::string_view board = "demo-welcome";

// One open board: its engine, its frame state, its local tasks and its realtime loop, with the engine's
// outgoing items handed on to the loop.
struct OpenBoard {
  // The loop is built first, from the configuration. The body then builds the engine and the sink,
  // and the loop starts last, when the other members it works beside exist.
  OpenBoard(const kavelo::local_service::Service& service, std::string token, std::int64_t start_seq,
            std::string name)
      : loop(config(service, std::move(token), start_seq, std::move(name))) {
    // An empty list, so an entity seen later in this board's world was spawned by the test or
    // arrived through the loop.
    std::vector<WorldCommand> commands;
    BoardEngineOptions options;
    options.device = std::make_shared<quillmere::gpu::null::NullDevice>();
    engine = build_board_engine(commands, "dots", "#ffffff", std::nullopt, std::move(options));
    // The sink writes into tx and rx stays here, so an item the engine emits reaches the loop only
    // when hand_on_outgoing() is called.
    auto [tx, rx] = make_channel<RealtimeOutgoing>();
    outgoing = std::move(rx);
    // The sink carries the same session id as the loop's configuration, so both sides of this
    // board speak as one session.
    install_host_event_sink(*engine.host, slots, HostEventSink{session_id, std::move(tx)});
    loop.start();
  }

  // Runs while loop is being initialised, when session_id is the only member already constructed.
  // It must not read the others.
  RealtimeConfig config(const kavelo::local_service::Service& service, std::string token, std::int64_t start_seq,
                        std::string name) {
    RealtimeConfig made;
    made.session_id = session_id;
    made.display_name = std::move(name);
    // The address is built from the copies in made, so session_id and display_name have to be set
    // before it.
    made.ws_url = realtime_ws_url(service.api_base(), board, made.session_id, made.display_name);
    made.api_base = service.api_base();
    made.board_id = std::string(board);
    made.token = std::move(token);
    made.start_seq = start_seq;
    return made;
  }

  // Drains what is queued at this moment and stops at the first empty read without waiting. Call
  // it after flush_events(), or there may be nothing to pass on.
  void hand_on_outgoing() {
    while (auto item = outgoing.try_receive()) loop.send(std::move(*item));
  }

  // One frame with whatever the loop delivered since the last one.
  bool frame() {
    // The list is moved out and then cleared, because a moved-from vector has no guaranteed
    // content. The next frame therefore starts without these events.
    std::vector<RealtimeEvent> events = std::move(loop.events());
    loop.events().clear();
    BoardFrameInputs inputs;
    inputs.presence = std::move(loop.previews());
    loop.previews().clear();
    inputs.events = events;
    inputs.board_id = board;
    inputs.registry = engine.registry;
    // The local event list lives until this call returns, and the task's own result tells the test
    // whether the frame did anything.
    return board_frame_task(slots, local_tasks, *engine.host, std::move(inputs));
  }

  // Declared before loop on purpose: members are initialised in declaration order, and config()
  // reads this id to initialise loop.
  std::string session_id = new_uuid_v4_string();
  kavelo::testing::RunningLoop loop;
  UiThreadSlots slots;
  BoardEngine engine;
  boost::asio::io_context local_tasks;
  Receiver<RealtimeOutgoing> outgoing;
};

// Starts a fresh service for each test, seeds it and connects two users to one board. Tests act on
// one board and look for the effect on the other.
class RemoteEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = kavelo::local_service::Service::start(kavelo::testing::quick_service_options());
    ASSERT_TRUE(started) << started.error();
    service = std::move(*started);
    std::ifstream seed(KAVELO_DEMO_SEED);
    ASSERT_TRUE(service->seed(json::parse(seed)));
    // Read once, before either board connects, so both start from the same sequence number and a
    // commit made by a test comes after it for both.
    const std::int64_t start = *service->board_seq(board);
    a = std::make_unique<OpenBoard>(*service, *service->issue_token("demo-user"), start, "A");
    b = std::make_unique<OpenBoard>(*service, *service->issue_token("demo-guest"), start, "B");
    // The tests send at once, so both loops have to be live first. Otherwise a message could leave
    // before the other side listens.
    ASSERT_TRUE(kavelo::testing::eventually([&] { return a->loop.status->live.load() && b->loop.status->live.load(); }));
  }

  // The boards and their loops end while the service still exists. If SetUp stopped early the
  // pointers are null and reset() does nothing.
  void TearDown() override {
    a.reset();
    b.reset();
  }

  std::unique_ptr<kavelo::local_service::Service> service;
  std::unique_ptr<OpenBoard> a;
  std::unique_ptr<OpenBoard> b;
};

TEST_F(RemoteEndToEnd, ASpawnReachesTheOtherWorldInOneFrame) {
  // The high 32 bits are 1 and the low 32 bits are 4242, which gives 4294971538. from_bits() is
  // dereferenced below without a check, so the value has to be one it accepts.
  const std::uint64_t wire_id = (std::uint64_t{1} << 32) + 4242;
  auto& host_a = *a->engine.host;
  host_a.apply_commands({WorldCommand::Spawn{
      *Entity::from_bits(wire_id),
      {json{{"type", "entity_type"}, {"entity_type", "shape"}},
       json{{"type", "transform"}, {"position", {5.0, 6.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
       json{{"type", "bounds"}, {"size", {10.0, 10.0}}}}}});
  // Two steps are needed: the flush moves the spawn through the sink into the channel, and the
  // hand-on moves it from there to the loop.
  host_a.flush_events();
  a->hand_on_outgoing();

  // The connection's own id ordinal may come first; wait for the commit itself, then run one frame.
  const auto holds_commit = [&] {
    // Only looks at the events and takes none, since the frame() call below has to find them still
    // in the loop.
    for (const auto& event : b->loop.events()) {
      if (!std::holds_alternative<RealtimeEvent::IdOrdinal>(event.value)) return true;
    }
    return false;
  };
  ASSERT_TRUE(kavelo::testing::eventually(holds_commit));
  EXPECT_TRUE(b->frame());
  // The lookup goes through the wire id because the receiving world has its own entity for it. A
  // mapping alone is not enough, so the world is asked as well.
  const auto entity = b->engine.host->world.entity_for_wire_id(wire_id);
  ASSERT_TRUE(entity.has_value());
  EXPECT_TRUE(b->engine.host->world.world.contains(*entity));
}

TEST_F(RemoteEndToEnd, ACursorReachesTheOtherPresenceMap) {
  auto& host_b = *b->engine.host;
  host_b.queue_event(quillmere::core::UiEvent{"preview", json{{"cursor", {{"x", 12.0}, {"y", 34.0}}}, {"mode", "cursor"}}});
  host_b.flush_events();
  b->hand_on_outgoing();

  // A cursor arrives among the previews, not the events. The frame then moves it into the presence
  // map.
  ASSERT_TRUE(kavelo::testing::eventually([&] { return !a->loop.previews().empty(); }));
  (void)a->frame();
  const auto& presence = a->engine.host->remote_presence().entries();
  // One entry only: A does not appear in its own map. The key is the user the token was issued to,
  // while the name is the one B's loop was configured with.
  ASSERT_EQ(presence.size(), 1u);
  const auto& [user, entry] = *presence.begin();
  EXPECT_EQ(user, "demo-guest");
  EXPECT_EQ(entry.state.at("cursor"), (json{{"x", 12.0}, {"y", 34.0}}));
  EXPECT_EQ(entry.display_name, "B");
}

TEST_F(RemoteEndToEnd, AStartedVoteReachesEachBoardAsItsOwnUserSeesIt) {
  const std::string api_base = service->api_base();
  // The vote is started over REST, outside both loops, and work() runs the request right here.
  // Both boards, the starter's included, therefore learn of it from the service's push.
  const MessagePtr started = send_voting_start(api_base, *service->issue_token("demo-user"), std::string(board),
                                               {"11", "12"}, 2, 1, false, rest_transport(api_base))
                                 .work();
  ASSERT_TRUE(get<msg::VotingLoaded>(*started).result);
  // The pushed vote, once the loop has it: the "voting" member of a preview's payload.
  const auto pushed = [](OpenBoard& open) -> std::optional<json> {
    for (const RemotePreview& preview : open.loop.previews()) {
      const auto voting = preview.payload.find("voting");
      if (voting != preview.payload.end()) return *voting;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(kavelo::testing::eventually([&] { return pushed(*a) && pushed(*b); }));
  const json at_starter = *pushed(*a);
  const json at_guest = *pushed(*b);
  EXPECT_EQ(at_starter["rev"], 1);
  EXPECT_EQ(at_starter["status"], "active");
  EXPECT_EQ(at_starter["myStatus"], "joined");
  // One vote, two views: the session is shared, but "myStatus" depends on the receiving user and
  // is absent for the guest.
  EXPECT_EQ(at_guest["sessionId"], at_starter["sessionId"]);
  EXPECT_FALSE(at_guest.contains("myStatus")) << "the guest has not answered";
}

}  // namespace
}  // namespace kavelo::app
