// The card system's frame: boards of 1,000 and 10,000 laid-out cards of which one moved, in the same run
// (goal: within 1.3 times of each other, since only changed cards are visited), and a frame in which 100
// cards are dragged. No font store is installed, so the figures are the system's own work without the text
// layout it asks for.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/file/file_plugin.hpp"
#include "system/file_card_system.hpp"

namespace {

using namespace quillmere;

struct LaidOutBoard {
  explicit LaidOutBoard(int count) {
    plugins::file::FilePlugin plugin;
    plugin.register_components(registry);
    cards.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const core::Entity entity = world.spawn();
      (void)registry.create_component(
          world, entity,
          nlohmann::json{{"type", "file"}, {"x", 300 * (i % 50)}, {"y", 400 * (i / 50)},
                         {"fileName", "Quarterly report " + std::to_string(i) + ".pdf"}, {"sizeBytes", 1536 + i}});
      cards.push_back(entity);
    }
    system.run(world, nullptr);
    world.changes.clear();
  }

  // One frame in which the first `moved` cards were dragged by a unit. Only the system's run is timed, by
  // hand around that call: the tracker's end-of-frame clear walks its sets' capacity, which the board's
  // size decides, and pausing the library's timers costs more than a one-card run, which would hide the
  // difference the comparison is after.
  void frame(benchmark::State& state, std::size_t moved) {
    world.changes.clear();
    for (std::size_t i = 0; i < moved; ++i) {
      world.get_mut<core::Transform>(cards[i])->position.x += 1.0f;
      world.changes.mark_changed<core::Transform>(cards[i]);
    }
    const auto start = std::chrono::steady_clock::now();
    system.run(world, nullptr);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  plugins::file::FileCardSystem system;
  std::vector<core::Entity> cards;
};

void BM_FileCardSystemOneChanged(benchmark::State& state) {
  LaidOutBoard board(static_cast<int>(state.range(0)));
  for (auto _ : state) board.frame(state, 1);
  state.counters["cards"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FileCardSystemOneChanged)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FileCardSystemHundredDragged(benchmark::State& state) {
  LaidOutBoard board(1'000);
  for (auto _ : state) board.frame(state, 100);
}
BENCHMARK(BM_FileCardSystemHundredDragged)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
