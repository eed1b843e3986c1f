// The button renderer's world update over a board of 5,000 buttons (each with an icon and a label child),
// beside a bare walk of the marker's storage: the first update's full scan (a settled board, so it reads
// and compares everything and writes nothing), frames that hand nothing over, and a frame that hands 500
// buttons over.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/button_factory.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "render/button_renderer.hpp"

namespace {

using namespace quillmere;

constexpr std::size_t button_count = 5'000;
constexpr std::size_t handed_over = 500;
constexpr int idle_frames = 100;

struct ButtonBoard {
  ButtonBoard() {
    const plugins::button::ButtonFactory factory;
    for (std::size_t i = 0; i < button_count; ++i) {
      const core::Entity entity = world.spawn();
      const nlohmann::json button = {{"type", "button"},
                                     {"x", static_cast<double>(i % 100) * 140.0},
                                     {"y", static_cast<double>(i / 100) * 50.0},
                                     {"width", 120.0},
                                     {"height", 36.0},
                                     {"color", "#1E88E5"},
                                     {"icon", "media-playback-start"},
                                     {"iconAtlas", "/assets/svg/icons.atlas"},
                                     {"label", "Старт " + std::to_string(i)}};
      (void)factory.create(world, entity, button);
      buttons.push_back(entity);
    }
    // One update lays everything out, so the measured ones find a settled board.
    plugins::button::ButtonElementRenderer first;
    first.update_world(world, {});
    world.changes.clear();
  }

  core::WorldContext world;
  std::vector<core::Entity> buttons;
};

ButtonBoard& board() {
  static ButtonBoard shared;
  return shared;
}

void report_per_button(benchmark::State& state, std::size_t per_iteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
  state.counters["per_button"] = benchmark::Counter(static_cast<double>(state.iterations() * per_iteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ButtonFullScan(benchmark::State& state) {
  ButtonBoard& b = board();
  for (auto _ : state) {
    plugins::button::ButtonElementRenderer renderer;
    renderer.update_world(b.world, {});
    benchmark::DoNotOptimize(renderer.needs_full_scan);
  }
  if (!b.world.changes.is_clean()) state.SkipWithError("a settled board's full scan wrote something");
  report_per_button(state, button_count);
}
BENCHMARK(BM_ButtonFullScan)->Unit(benchmark::kMicrosecond);

void BM_ButtonIdleFrames(benchmark::State& state) {
  ButtonBoard& b = board();
  plugins::button::ButtonElementRenderer renderer;
  renderer.update_world(b.world, {});
  for (auto _ : state) {
    for (int frame = 0; frame < idle_frames; ++frame) renderer.update_world(b.world, {});
    benchmark::ClobberMemory();
  }
  if (!b.world.changes.is_clean()) state.SkipWithError("an idle frame wrote something");
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * idle_frames),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ButtonIdleFrames)->Unit(benchmark::kMicrosecond);

void BM_ButtonHandedOver(benchmark::State& state) {
  ButtonBoard& b = board();
  plugins::button::ButtonElementRenderer renderer;
  renderer.update_world(b.world, {});
  const std::vector<core::Entity> some(b.buttons.begin(), b.buttons.begin() + handed_over);
  for (auto _ : state) renderer.update_world(b.world, some);
  if (!b.world.changes.is_clean()) state.SkipWithError("a settled frame wrote something");
  report_per_button(state, handed_over);
}
BENCHMARK(BM_ButtonHandedOver)->Unit(benchmark::kMicrosecond);

// The least a full scan can cost: the walk of the marker's storage that finds the buttons.
void BM_ButtonMarkerQuery(benchmark::State& state) {
  ButtonBoard& b = board();
  for (auto _ : state) {
    std::size_t found = 0;
    for (auto [entity, marker] : b.world.query<const core::ButtonMarker>()) {
      benchmark::DoNotOptimize(entity);
      ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  report_per_button(state, button_count);
}
BENCHMARK(BM_ButtonMarkerQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
