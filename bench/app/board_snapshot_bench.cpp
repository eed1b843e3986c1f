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

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "support/host_harness.hpp"

// Heap allocations made while `counting` is set, to show what a publish allocates.
namespace {
// Process-wide rather than per thread: whatever any thread allocates while the flag is set goes
// into the per-publish figure.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

// A null from malloc is treated as failure, so a request for zero bytes is made as one. The body
// must not allocate with new, or it would call itself without end.
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace kavelo::app;
namespace core = quillmere::core;

const char* const kinds[] = {"shape", "text", "sticker", "frame", "line", "image", "pen"};

// A board of `count` typed elements on the harness host, registered and active, with participants and titles.
struct BenchBoard {
  // Adds the markers itself, because this fixture runs no frame step that could mark the elements
  // before the publish.
  explicit BenchBoard(int count) {
    auto instance = std::make_unique<BoardInstance>("3f9a1c2e-board-with-a-long-identifier");
    instance->engine = std::move(harness.host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    instance->session_id = "0b7e6a52-1d4c-4f7a-9a63-8c2d5e4f1a90";
    auto& world = instance->engine->world;
    for (int i = 0; i < count; ++i) {
      // Column and row come from the remainder and the integer quotient by 300: i = 650 gives
      // column 50 and row 2, so x = 1000 and y = 40.
      const auto entity = kavelo::test::spawn_box(world, static_cast<float>(i % 300) * 20.0f, static_cast<float>(i / 300) * 20.0f, 10, 10);
      (void)world.insert_component(entity, core::EntityType{kinds[i % 7]});
      (void)world.insert_component(entity, core::ElementMarker{});
    }
    std::vector<Participant> people;
    // These ids exceed the 15 characters libstdc++ stores inside a string, so there copying the
    // list costs a heap allocation per id, which BM_OneFullSnapshotCopy pays.
    for (int i = 0; i < 20; ++i) people.push_back(Participant{"user-" + std::to_string(i) + "-with-a-long-id", "Участник " + std::to_string(i), std::nullopt});
    instance->participants = std::make_shared<const std::vector<Participant>>(std::move(people));
    // Does not own the board: the registry does, once instance has been moved into it on the next
    // line.
    board = instance.get();
    slots.board_registry.emplace(instance->board_id, std::move(instance));
    set_active_board(slots, board->board_id);
    for (int i = 0; i < 50; ++i) set_board_title(slots, "board-" + std::to_string(i), "Доска с длинным названием " + std::to_string(i));
    slots.loading_fonts = {"Roboto Slab", "Source Serif Pro"};
    // Makes the first snapshot. The reader and copy benchmarks never publish, so they depend on
    // this one being in place.
    publish_board_snapshot(slots, shared, *board, BoardFrameMarks{true}, 0.0, 1.0f);
  }

  kavelo::test::TestHost harness;
  UiThreadSlots slots;
  SharedBoardState shared;
  BoardInstance* board = nullptr;
};

void BM_PublishChangedFrame(benchmark::State& state) {
  BenchBoard bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The world does not change between iterations; the true mark alone sets this call apart from
    // the one in BM_PublishUnchangedFrame.
    publish_board_snapshot(bench.slots, bench.shared, *bench.board, BoardFrameMarks{true}, 0.0, 1.0f);
    benchmark::DoNotOptimize(bench.slots.board_snapshot);
  }
  state.counters["elements"] = static_cast<double>(bench.slots.board_snapshot->elements->size());
}
BENCHMARK(BM_PublishChangedFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_PublishUnchangedFrame(benchmark::State& state) {
  BenchBoard bench(static_cast<int>(state.range(0)));
  // Drops what an earlier run of this function counted. The fixture's own allocations were not
  // counted, as the flag was still false.
  allocations = 0;
  std::size_t publishes = 0;
  for (auto _ : state) {
    counting = true;
    publish_board_snapshot(bench.slots, bench.shared, *bench.board, BoardFrameMarks{false}, 0.0, 1.0f);
    counting = false;
    ++publishes;
    benchmark::DoNotOptimize(bench.slots.board_snapshot);
  }
  // The one allocation per frame is the snapshot record itself: no text, list or map is copied.
  state.counters["allocs_per_frame"] = static_cast<double>(allocations.load()) / static_cast<double>(publishes);
}
BENCHMARK(BM_PublishUnchangedFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Each iteration makes 250 rounds of four calls, 1,000 in all, so a reported time of 5 µs means
// about 5 ns a call. Adding every result to sum keeps the calls from being optimised away.
void BM_ThousandReaderCalls(benchmark::State& state) {
  BenchBoard bench(50000);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int i = 0; i < 250; ++i) {
      sum += board_zoom_percent(bench.slots);
      sum += board_text_editing(bench.slots) ? 1 : 0;
      sum += is_font_loading(bench.slots, "Roboto Slab") ? 1 : 0;
      sum += static_cast<std::int64_t>(current_board(bench.slots)->elements->size());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ThousandReaderCalls)->Unit(benchmark::kMicrosecond);

// What one reader would cost if the snapshot were handed out by value.
void BM_OneFullSnapshotCopy(benchmark::State& state) {
  BenchBoard bench(50000);
  const BoardSnapshot& snapshot = *bench.slots.board_snapshot;
  for (auto _ : state) {
    // Dereferencing into auto copies the whole container, where auto& would only alias it. The
    // copies are destroyed at the end of each iteration, so the time includes freeing them.
    auto elements = *snapshot.elements;
    auto participants = *snapshot.participants;
    auto titles = *snapshot.board_titles;
    auto fonts = *snapshot.loading_fonts;
    benchmark::DoNotOptimize(elements.data());
    benchmark::DoNotOptimize(participants.data());
    benchmark::DoNotOptimize(titles.size());
    benchmark::DoNotOptimize(fonts.data());
  }
}
BENCHMARK(BM_OneFullSnapshotCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
