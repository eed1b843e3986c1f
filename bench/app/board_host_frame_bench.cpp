// Replacing the global allocation functions makes GCC pair inlined library deletes with malloc here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/gpu/null.hpp"
#include "support/host_harness.hpp"

// Heap allocations made while `counting` is set, to show what an idle frame allocates.
namespace {
// Both are atomic because operator new can run on any thread, and both are constant-initialised,
// so allocations during static initialisation already find the flag false. Another thread's
// allocation during a counted frame is included.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

// Zero bytes become one because malloc(0) may return null, which here means failure and throws.
// The default array form calls this function and is counted too; over-aligned allocations are not.
// A program may hold one replacement only, so this file cannot be linked with another that defines
// it.
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both delete forms must hand it to free; the sized one ignores
// its size, which free does not need.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace kavelo::app;
namespace core = quillmere::core;
namespace gpu = quillmere::gpu;

// The constructor picks by i % 7, so the divisor must follow the number of entries here: element 9
// gets index 2, "sticker".
const char* const kinds[] = {"shape", "text", "sticker", "frame", "line", "image", "pen"};

// A loaded board of `count` typed elements on the null back end, with a realtime connection whose channels
// stay empty, run until it has settled (nothing left to draw).
struct IdleBoard {
  explicit IdleBoard(int count) {
    auto instance = std::make_unique<BoardInstance>("3f9a1c2e-board-with-a-long-identifier");
    instance->engine = std::move(harness.host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    instance->session_id = "0b7e6a52-1d4c-4f7a-9a63-8c2d5e4f1a90";
    auto& world = instance->engine->world;
    for (int i = 0; i < count; ++i) {
      // Lays elements out in rows of 300, 20 units apart; the integer division gives the row, so i
      // = 301 lands at x = 20, y = 20.
      const auto entity = kavelo::test::spawn_box(world, static_cast<float>(i % 300) * 20.0f,
                                                  static_cast<float>(i / 300) * 20.0f, 10, 10);
      (void)world.insert_component(entity, core::EntityType{kinds[i % 7]});
      (void)world.insert_component(entity, core::Geometry{});
    }
    auto [events_tx, events_rx] = quillmere::client::make_channel<quillmere::client::RealtimeEvent>();
    auto [presence_tx, presence_rx] = quillmere::client::make_channel<quillmere::client::RemotePreview>();
    auto [participants_tx, participants_rx] = quillmere::client::make_channel<quillmere::client::ParticipantList>();
    auto [spawn_tx, spawn_rx] = quillmere::client::make_channel<SpawnRequest>();
    auto [outgoing_tx, outgoing_rx] = quillmere::client::make_channel<quillmere::client::RealtimeOutgoing>();
    instance->events_rx = std::move(events_rx);
    instance->presence_rx = std::move(presence_rx);
    instance->participants_rx = std::move(participants_rx);
    instance->spawn_rx = std::move(spawn_rx);
    instance->outgoing_tx = std::move(outgoing_tx);
    // The far ends are kept as members because the locals die with the constructor; this holds
    // each channel open with nothing sent. The order must match the tuple's declaration.
    senders = {std::move(events_tx), std::move(presence_tx), std::move(participants_tx), std::move(spawn_tx)};
    outgoing = std::move(outgoing_rx);
    // Taken before the move below, after which instance is empty. The object itself stays at its
    // address, so the pointer holds while the registry keeps the board.
    board = instance.get();
    slots.board_registry.emplace(instance->board_id, std::move(instance));
    set_active_board(slots, board->board_id);

    gpu::SamplerDescriptor sampler;
    sampler.label = "board_blit_sampler";
    blit.sampler = *device->create_sampler(sampler);
    blit.layout = *device->create_bind_group_layout(
        {"board_blit_layout",
         {{0, gpu::ShaderStage::fragment, gpu::BindingType::texture},
          {1, gpu::ShaderStage::fragment, gpu::BindingType::sampler}}});
    // Long enough after the last activity for the frame to have nothing to do.
    for (int i = 0; i < 40; ++i) {
      frame();
      // Forty steps of 50 ms pass 2 s on the harness clock without real waiting. The timed frames
      // do not advance it, so they run at one fixed moment.
      harness.clock.advance(std::chrono::milliseconds(50));
    }
  }

  void frame() {
    run_board_host(slots, shared, board->board_id, 1280, 720, device, device->queue(), 1.0f, blit, &harness.clock);
  }

  // Declared first and so destroyed last: the board owned by slots goes before the harness whose
  // clock its frames were given.
  kavelo::test::TestHost harness;
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  BoardBlitResources blit;
  UiThreadSlots slots;
  SharedBoardState shared;
  BoardInstance* board = nullptr;
  std::tuple<quillmere::client::Sender<quillmere::client::RealtimeEvent>,
             quillmere::client::Sender<quillmere::client::RemotePreview>,
             quillmere::client::Sender<quillmere::client::ParticipantList>, quillmere::client::Sender<SpawnRequest>>
      senders;
  quillmere::client::Receiver<quillmere::client::RealtimeOutgoing> outgoing;
};

void BM_IdleBoardFrame(benchmark::State& state) {
  IdleBoard bench(static_cast<int>(state.range(0)));
  // Clears counts left by an earlier run, since the library may call this function several times
  // and the counter is global.
  allocations = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    counting = true;
    bench.frame();
    counting = false;
    ++frames;
    benchmark::DoNotOptimize(bench.slots.board_snapshot);
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations.load()) / static_cast<double>(frames);
  state.counters["elements"] = static_cast<double>(bench.slots.board_snapshot->elements->size());
}
BENCHMARK(BM_IdleBoardFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// For scale: one pass over the same world's entities, reading the element marker of each.
void BM_BareWorldIteration(benchmark::State& state) {
  IdleBoard bench(static_cast<int>(state.range(0)));
  const auto& store = bench.board->engine->world.world;
  for (auto _ : state) {
    std::size_t marked = 0;
    for (auto [entity, marker] : store.query<const core::ElementMarker>()) {
      (void)marker;
      marked += store.contains(entity) ? 1 : 0;
    }
    benchmark::DoNotOptimize(marked);
  }
}
BENCHMARK(BM_BareWorldIteration)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// What the frame step adds to a frame after one new element (the engine's own frame aside): the marking
// and the element list are made again.
void BM_ElementScanAfterOneNewElement(benchmark::State& state) {
  IdleBoard bench(static_cast<int>(state.range(0)));
  auto& world = bench.board->engine->world;
  for (auto _ : state) {
    // The board is never reset, so it grows by one per iteration: a run of 200 from 1,000 ends at
    // 1,200. The spawn and inserts are within the timed part.
    const auto entity = kavelo::test::spawn_box(world, 5.0f, 5.0f, 10, 10);
    (void)world.insert_component(entity, core::EntityType{"shape"});
    (void)world.insert_component(entity, core::Geometry{});
    // Marking comes first so that the publish sees the new element marked.
    mark_board_elements(*bench.board);
    publish_board_snapshot(bench.slots, bench.shared, *bench.board, BoardFrameMarks{false}, 0.0, 1.0f);
    benchmark::DoNotOptimize(bench.slots.board_snapshot);
  }
}
BENCHMARK(BM_ElementScanAfterOneNewElement)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace


