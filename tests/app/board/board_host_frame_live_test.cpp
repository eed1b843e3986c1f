// The frame step on a board connected to the local service: another session's element reaches the
// published snapshot through the realtime loop, the board's channels and the frame task.

#include <chrono>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_realtime.hpp"
#include "kavelo/app/board/host_events.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/utils/clock.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/eventually.hpp"

namespace kavelo::app {
namespace {

namespace client = quillmere::client;
namespace gpu = quillmere::gpu;
using nlohmann::json;

// The real clock, slowed down `factor` times from the moment it is made.
class SlowClock final : public quillmere::utils::Clock {
 public:
  explicit SlowClock(int factor) : factor_(factor), origin_(std::chrono::steady_clock::now()) {}
  std::uint64_t now_unix_ms() const override { return quillmere::utils::system_clock().now_unix_ms(); }
  SteadyTime steady_now() const override { return origin_ + (std::chrono::steady_clock::now() - origin_) / factor_; }

 private:
  int factor_;
  SteadyTime origin_;
};

constexpr std::string_view board_id = "demo-welcome";

bool eventually(const std::function<bool()>& done) { return kavelo::test::eventually(done, std::chrono::seconds(10)); }

class LiveBoardFrame : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    gpu::SamplerDescriptor sampler;
    sampler.label = "board_blit_sampler";
    blit.sampler = *device->create_sampler(sampler);
    blit.layout = *device->create_bind_group_layout(
        {"board_blit_layout",
         {{0, gpu::ShaderStage::fragment, gpu::BindingType::texture},
          {1, gpu::ShaderStage::fragment, gpu::BindingType::sampler}}});
    slots.board_loader = [this](UiThreadSlots&, const std::string& id, const std::shared_ptr<gpu::Device>& gpu_device,
                                const std::shared_ptr<gpu::Queue>&,
                                BoardSource source) -> std::expected<std::unique_ptr<BoardInstance>, std::string> {
      return load(id, gpu_device, std::move(source));
    };
  }

  void TearDown() override {
    // Dropping the board closes its outgoing queue, which ends the loop.
    slots.board_registry.clear();
    pool.join();
  }

  // The loader's work for a served board: the engine, its runtime, the channels and the realtime loop.
  std::unique_ptr<BoardInstance> load(const std::string& id, const std::shared_ptr<gpu::Device>& gpu_device,
                                      BoardSource source) {
    BoardEngineOptions options;
    options.device = gpu_device;
    BoardEngine engine = build_board_engine(std::move(source.commands), source.grid_type, source.background_color,
                                            BoardView{0.0f, 0.0f, 1.0f}, std::move(options));
    auto board = std::make_unique<BoardInstance>(id);
    board->engine = std::move(engine.host);
    board->board_runtime = std::make_unique<boost::asio::io_context>();
    board->session_id = "frame-step-session";

    auto [events_tx, events_rx] = client::make_channel<client::RealtimeEvent>();
    auto [presence_tx, presence_rx] = client::make_channel<client::RemotePreview>();
    auto [participants_tx, participants_rx] = client::make_channel<client::ParticipantList>();
    auto [outgoing_tx, outgoing_rx] = client::make_channel<client::RealtimeOutgoing>();
    board->events_rx = std::move(events_rx);
    board->presence_rx = std::move(presence_rx);
    board->participants_rx = std::move(participants_rx);
    board->outgoing_tx = std::move(outgoing_tx);
    // The board's commits go out over its connection, as the loader wires them.
    install_host_event_sink(*board->engine, slots, HostEventSink{board->session_id, *board->outgoing_tx});

    client::RealtimeConfig config;
    config.session_id = board->session_id;
    config.display_name = "Тест";
    config.ws_url = client::realtime_ws_url(service->api_base(), id, config.session_id, config.display_name);
    config.api_base = service->api_base();
    config.board_id = id;
    config.token = owner_token;
    config.start_seq = source.service ? source.service->last_seq : 0;
    boost::asio::co_spawn(boost::asio::make_strand(pool),
                          client::realtime_loop(std::move(config),
                                                client::RealtimeChannels{std::move(events_tx), std::move(presence_tx),
                                                                         std::move(participants_tx),
                                                                         std::move(outgoing_rx)},
                                                status),
                          boost::asio::detached);
    return board;
  }

  void frame() { run_board_host(slots, shared, board_id, 800, 600, device, device->queue(), 1.0f, blit); }

  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  BoardBlitResources blit;
  UiThreadSlots slots;
  SharedBoardState shared;
  boost::asio::thread_pool pool{2};
  std::shared_ptr<client::RealtimeStatus> status = std::make_shared<client::RealtimeStatus>();
};

TEST_F(LiveBoardFrame, AnotherSessionsElementIsListedWithinTwoFrames) {
  BoardSource source;
  source.title = "Добро пожаловать";
  source.service = BoardServiceLink{service->api_base(), std::string(board_id), owner_token, *service->board_seq(board_id), {}};
  shared.end_prefetch(std::string(board_id), std::move(source));
  frame();
  ASSERT_TRUE(slots.board_registry.contains(board_id));
  BoardInstance& board = *slots.board_registry.find(board_id)->second;
  ASSERT_TRUE(eventually([&] { return status->live.load(); }));
  // Whatever the joining brought (the id range, the participants) is taken first, so that the events queued
  // below can only be the other session's commit.
  ASSERT_TRUE(eventually([&] {
    frame();
    return board.engine->identity().id_range().id_ordinal.has_value() && board.events_rx->queued() == 0;
  }));

  constexpr std::uint64_t wire_id = (std::uint64_t{1} << 32) + 77;
  const json spawn = {{"type", "spawn"},
                      {"entity", wire_id},
                      {"components",
                       {{{"type", "entity_type"}, {"entity_type", "shape"}},
                        {{"type", "transform"}, {"position", {40.0, 40.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
                        {{"type", "shape-element.geometry"}, {"shape", "circle"}, {"radius", 20}}}}};
  const json commit = {{"type", "commit"},
                       {"event_type", "world_commit"},
                       {"client_event_id", "other-session:1"},
                       {"payload", {{"actions", {{{"forward", {spawn}}, {"inverse", {{{"type", "despawn"}, {"entity", wire_id}}}}}}}}}};
  kavelo::testing::LogCapture logs{"warning"};
  ASSERT_TRUE(service->inject_commit(board_id, "other-session", commit));
  ASSERT_TRUE(eventually([&] { return board.events_rx->queued() > 0; }));

  auto listed = [&] {
    const auto snapshot = current_board(slots);
    if (!snapshot || !snapshot->elements) return false;
    for (const auto& element : *snapshot->elements) {
      if (element.element_id == wire_id) return element.kind == "shape";
    }
    return false;
  };
  EXPECT_FALSE(listed());
  frame();
  if (!listed()) frame();
  EXPECT_TRUE(listed()) << [&] {
    std::string seen = "logged: ";
    for (const auto& line : logs.lines()) seen += line + "\n";
    seen += "listed: ";
    for (const auto& element : *current_board(slots)->elements) seen += element.kind + ":" + std::to_string(element.element_id) + " ";
    return seen;
  }();
}

TEST_F(LiveBoardFrame, AnEditTheHostStillHoldsReachesTheServiceBeforeTheProgramEnds) {
  BoardSource source;
  source.service = BoardServiceLink{service->api_base(), std::string(board_id), owner_token, *service->board_seq(board_id), {}};
  shared.end_prefetch(std::string(board_id), std::move(source));
  frame();
  ASSERT_TRUE(slots.board_registry.contains(board_id));
  BoardInstance& board = *slots.board_registry.find(board_id)->second;
  board.realtime = std::make_unique<BoardRealtimeLoop>();
  board.realtime->status = status;
  ASSERT_TRUE(eventually([&] {
    frame();
    return status->live.load() && board.engine->identity().id_range().id_ordinal.has_value();
  }));

  // The last edit before the window closed: applied and queued by the host, never flushed by a frame.
  const std::int64_t before = *service->board_seq(board_id);
  constexpr std::uint64_t wire_id = (std::uint64_t{1} << 32) + 91;
  auto spawn = quillmere::core::world_command_from_json(
      {{"type", "spawn"},
       {"entity", wire_id},
       {"components",
        {{{"type", "entity_type"}, {"entity_type", "shape"}},
         {{"type", "transform"}, {"position", {10.0, 10.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
         {{"type", "shape-element.geometry"}, {"shape", "circle"}, {"radius", 12}}}}});
  ASSERT_TRUE(spawn) << spawn.error();
  board.engine->apply_commands({std::move(*spawn)});

  // The quit's bound read on a clock twenty times slower than the real one: a slow run (a loaded machine,
  // the sanitizers) still gets the edit stored within it, and a quit that waits the bound out rather than
  // ending once the edit is settled shows as a wait of the whole of it.
  const SlowClock slow(20);
  const auto started = slow.steady_now();
  finish_open_boards(slots, slow);
  EXPECT_LT(slow.steady_now() - started, std::chrono::milliseconds(1900)) << "it waited out the bound";
  EXPECT_EQ(*service->board_seq(board_id), before + 1) << "the edit was lost on quit";
  EXPECT_EQ(status->unconfirmed.load(), 0u);
}

}  // namespace
}  // namespace kavelo::app
