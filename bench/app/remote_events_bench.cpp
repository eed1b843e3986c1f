// Other users on a board of 10,000 elements: a batch of 10,000 command events and 10,000 operation events
// applied through apply_remote_events, alone and with the frame update that brings the spatial index up to
// date (goal: at most 10 µs per field operation, the index update included); and a presence storm of 20
// users sending 60 pointer messages a second, timed per 60 Hz frame, with the "remote_cursors" events it
// raises per second (goal: at most 30).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_presence.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/remote_events.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

using nlohmann::json;
using quillmere::client::RealtimeEvent;
using quillmere::client::RemotePreview;
using quillmere::core::CrdtOp;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

constexpr std::size_t element_count = 10'000;
constexpr std::size_t events_per_kind = 10'000;

std::uint64_t wire(std::size_t index) { return (std::uint64_t{1} << 32) + 100 + index; }

json transform_json(double x, double y, double rotation) {
  return json{{"type", "transform"}, {"position", {x, y}}, {"rotation", rotation}, {"scale", {1.0, 1.0}}};
}

// Lines keep their transform in their JSON, so field operations on it read and write the stored value.
std::vector<WorldCommand> board_content() {
  std::vector<WorldCommand> commands;
  commands.reserve(element_count);
  for (std::size_t i = 0; i < element_count; ++i) {
    const double x = static_cast<double>(i % 100) * 30.0;
    const double y = static_cast<double>(i / 100) * 30.0;
    commands.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(i)),
                                           {json{{"type", "entity_type"}, {"entity_type", "line"}},
                                            transform_json(x, y, 0.0), json{{"type", "bounds"}, {"size", {20.0, 4.0}}}}});
  }
  return commands;
}

struct Board {
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::shared_ptr<quillmere::gpu::TextureView> target;
  kavelo::app::UiThreadSlots slots;
  kavelo::app::BoardEngine engine;

  Board() {
    kavelo::app::BoardEngineOptions options;
    options.device = device;
    options.clock = &clock;
    engine = kavelo::app::build_board_engine(board_content(), "dots", "#ffffff", std::nullopt, std::move(options));
    // The opening flight stops where the view is.
    const auto& camera = engine.host->camera();
    engine.host->place_view(camera.x, camera.y, camera.zoom);
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"bench_target", {256, 256, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    if (texture) {
      if (auto view = (*texture)->create_view()) target = *view;
    }
    (void)engine.host->update(target, 256, 256);
  }
};

// 10,000 command events, each one element's moved transform, then 10,000 operation events, each one
// rotation written on another element; round `round` gives every value a new number.
std::vector<RealtimeEvent> batch(std::size_t round) {
  std::vector<RealtimeEvent> events;
  events.reserve(2 * events_per_kind);
  for (std::size_t i = 0; i < events_per_kind; ++i) {
    const double shift = static_cast<double>(round % 7);
    std::vector<WorldCommand> commands;
    commands.push_back(WorldCommand::SetComponent{
        *Entity::from_bits(wire(i)),
        transform_json(static_cast<double>(i % 100) * 30.0 + shift, static_cast<double>(i / 100) * 30.0, 0.0)});
    events.push_back(RealtimeEvent{RealtimeEvent::Commands{std::move(commands)}});
  }
  for (std::size_t i = 0; i < events_per_kind; ++i) {
    const CrdtOp op = CrdtOp::SetField{wire((i * 7) % element_count), "transform", "rotation",
                                       static_cast<double>((round + i) % 360) / 100.0,
                                       {1'700'000'000'000 + round * events_per_kind + i, 5}};
    events.push_back(RealtimeEvent{RealtimeEvent::Ops{{quillmere::core::crdt_op_to_json(op)}}});
  }
  return events;
}

void run_remote_batches(benchmark::State& state, bool with_frame) {
  Board board;
  auto& host = *board.engine.host;
  std::size_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto events = batch(round++);
    state.ResumeTiming();
    kavelo::app::apply_remote_events(board.slots, host, "bench", *board.engine.registry, std::move(events));
    if (with_frame) (void)host.update(board.target, 256, 256);
  }
  state.SetItemsProcessed(state.iterations() * 2 * events_per_kind);
  state.counters["us_per_field_op"] = benchmark::Counter(
      static_cast<double>(state.iterations() * 2 * events_per_kind),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

void BM_ApplyRemoteEvents(benchmark::State& state) { run_remote_batches(state, false); }
BENCHMARK(BM_ApplyRemoteEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyRemoteEventsWithFrame(benchmark::State& state) { run_remote_batches(state, true); }
BENCHMARK(BM_ApplyRemoteEventsWithFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// 20 users at 60 messages a second each: 20 messages per 60 Hz frame, each a pointer move.
void BM_PresenceStorm(benchmark::State& state) {
  constexpr int users = 20;
  Board board;
  auto& host = *board.engine.host;
  auto cursor_events = std::make_shared<std::size_t>(0);
  host.set_event_sink([cursor_events](quillmere::core::UiEvent event) {
    if (event.name == "remote_cursors") ++*cursor_events;
  });
  const bool busy = state.range(0) != 0;
  if (busy) host.input.pressed_buttons.insert(0);
  // Around the middle of the view, so that every move changes the laid-out picture.
  const double centre_x = host.camera().x;
  const double centre_y = host.camera().y;
  std::size_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RemotePreview> presence;
    presence.reserve(users);
    for (int user = 0; user < users; ++user) {
      presence.push_back(RemotePreview{"user-" + std::to_string(user),
                                       json{{"mode", "cursor"},
                                            {"cursor", {{"x", centre_x + static_cast<double>(frame % 200)}, {"y", centre_y + user * 10.0}}},
                                            {"display_name", "User " + std::to_string(user)}}});
    }
    board.clock.set_unix_ms(1'700'000'000'000 + static_cast<std::uint64_t>(static_cast<double>(frame) * 1000.0 / 60.0));
    ++frame;
    state.ResumeTiming();
    kavelo::app::apply_remote_presence(board.slots, host, std::move(presence));
  }
  const double seconds = static_cast<double>(frame) / 60.0;
  state.counters["remote_cursors_per_s"] = static_cast<double>(*cursor_events) / seconds;
  state.counters["messages_per_frame"] = users;
}
BENCHMARK(BM_PresenceStorm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
