// Opening a board: snapshot JSON text → spawn commands → world → first prepared frame (null back end), at
// 10,000 and 50,000 elements, beside the bare JSON parse of the same text. The load reports its stages
// (parse, commands, world: plug-in set, grid entity and applying the commands, the last two also on their
// own, frame: renderers registered and the first frame prepared), its heap peak over what was held before it (counted by this binary's
// operator new), and its time as a multiple of the fastest of three bare parses.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "counting_allocator.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "scene/synthetic_snapshot.hpp"

namespace {

using namespace quillmere;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::string& snapshot_text(std::size_t elements) {
  static std::string texts[2];
  std::string& text = texts[elements > 10'000 ? 1 : 0];
  if (text.empty()) text = scene::test::synthetic_snapshot(elements).dump();
  return text;
}

double fastest_bare_parse_ms(const std::string& text) {
  double fastest = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
    fastest = std::min(fastest, ms_since(start));
  }
  return fastest;
}

void BM_BareParse(benchmark::State& state) {
  const std::string& text = snapshot_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_BareParse)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_SnapshotToCommands(benchmark::State& state) {
  const nlohmann::json snapshot = nlohmann::json::parse(snapshot_text(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto commands = scene::snapshot_to_commands(snapshot);
    benchmark::DoNotOptimize(commands);
  }
}
BENCHMARK(BM_SnapshotToCommands)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The loader's path: the parsed snapshot is given up, so its components move into the commands.
void BM_SnapshotToCommandsMoved(benchmark::State& state) {
  const nlohmann::json snapshot = nlohmann::json::parse(snapshot_text(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    nlohmann::json copy = snapshot;
    state.ResumeTiming();
    auto commands = scene::snapshot_to_commands(std::move(copy));
    benchmark::DoNotOptimize(commands);
    state.PauseTiming();
    commands = {};
    copy = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnapshotToCommandsMoved)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Everything a board engine holds once its first frame is prepared.
struct OpenBoard {
  scene::PluginSet set;
  renderer::RenderRuntime runtime;
  core::WorldContext world;
  core::InteractionState interaction;
  renderer::FrameRenderOutput frame;
};

void BM_LoadBoard(benchmark::State& state) {
  const std::string& text = snapshot_text(static_cast<std::size_t>(state.range(0)));
  const double parse_ms = fastest_bare_parse_ms(text);
  const renderer::Camera camera{1920, 1080, 0, 0, 1};
  double stage_ms[4] = {0, 0, 0, 0};
  double grid_ms = 0;   // of the world stage: ensure_grid_entity
  double apply_ms = 0;  // of the world stage: apply_remote_commands
  double whole_ms = 0;
  double peak_bytes = 0;
  std::size_t spawned = 0;

  for (auto _ : state) {
    auto board = std::make_unique<OpenBoard>();
    kavelo::bench::reset_heap_peak();
    const std::size_t held_before = kavelo::bench::heap_bytes_now();
    const auto start = Clock::now();

    auto stage = Clock::now();
    nlohmann::json snapshot = nlohmann::json::parse(text);
    stage_ms[0] += ms_since(stage);

    stage = Clock::now();
    auto commands = scene::snapshot_to_commands(std::move(snapshot));
    if (!commands) {
      state.SkipWithError(commands.error().c_str());
      break;
    }
    stage_ms[1] += ms_since(stage);

    stage = Clock::now();
    board->set = plugins::builtin::build_plugin_set();
    auto step = Clock::now();
    scene::ensure_grid_entity(*commands, board->world);
    grid_ms += ms_since(step);
    step = Clock::now();
    const auto report = core::apply_remote_commands(board->world, board->set.components, std::move(*commands));
    apply_ms += ms_since(step);
    spawned = report.applied;
    stage_ms[2] += ms_since(stage);

    stage = Clock::now();
    board->runtime.attach_gpu(renderer::headless_gpu_state(std::make_shared<gpu::null::NullDevice>()));
    for (auto& renderer : board->set.renderers) board->runtime.register_renderer(std::move(renderer));
    renderer::render_frame(board->frame, board->runtime, board->world, camera, board->runtime.render_context->gpu(),
                           &board->interaction, 1.0f);
    stage_ms[3] += ms_since(stage);

    const double elapsed = ms_since(start);
    whole_ms += elapsed;
    peak_bytes += static_cast<double>(kavelo::bench::heap_bytes_peak() - held_before);
    state.SetIterationTime(elapsed / 1000.0);
    // The board's destruction is not part of opening it.
  }

  const auto n = static_cast<double>(state.iterations());
  state.counters["parse_ms"] = stage_ms[0] / n;
  state.counters["commands_ms"] = stage_ms[1] / n;
  state.counters["world_ms"] = stage_ms[2] / n;
  state.counters["frame_ms"] = stage_ms[3] / n;
  state.counters["world_grid_ms"] = grid_ms / n;
  state.counters["world_apply_ms"] = apply_ms / n;
  state.counters["peak_heap_MB"] = peak_bytes / n / 1e6;
  state.counters["x_bare_parse"] = whole_ms / n / parse_ms;
  state.counters["spawned"] = static_cast<double>(spawned);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["process_maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadBoard)->Arg(10'000)->Arg(50'000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
