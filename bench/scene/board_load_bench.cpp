// Opening a board: snapshot JSON text → spawn commands (read entity by entity) → world → first prepared
// frame (null back end), beside the bare JSON parse of the same text. The load reports its stages (read:
// the text read into spawns of component texts, world: plug-in set and the spawns applied, the last also on
// its own, frame: renderers registered and the first frame prepared), its heap peak over what was held before
// it (counted by this binary's operator new), and its time as a multiple of the fastest of three bare
// parses. BM_LoadBoard opens the synthetic grid of bare boxes at 10,000 and 50,000 elements;
// BM_LoadRealisticBoard opens generated working boards (labelled shapes, text, stickers, connectors,
// strokes, frames, groups) from 1,000 to 100,000 elements, with nlohmann's and simdjson's parse of the same
// text as references and the time per element beside that of the smallest board, labelled with the kernel
// of simdjson's on-demand code that read it. BM_ReadRealisticSnapshotText times the read stage alone.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "counting_allocator.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/scene/snapshot_text.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "support/bare_parse.hpp"
#include "support/builtin_components.hpp"
#include "support/realistic_board.hpp"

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

using kavelo::bench::fastest_bare_parse_ms;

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
    auto commands = scene::snapshot_to_commands(snapshot, kavelo::test::builtin_components());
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
    auto commands = scene::snapshot_to_commands(std::move(copy), kavelo::test::builtin_components());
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

// The stages of one open, in milliseconds, and its heap peak over what was held before it.
struct OpenTimes {
  double read_ms = 0;
  double world_ms = 0;
  double apply_ms = 0;  // of the world stage: apply_snapshot_text
  double frame_ms = 0;
  double whole_ms = 0;
  double peak_bytes = 0;
  double read_peak_bytes = 0;   // the heap peak by the end of the read stage
  double world_peak_bytes = 0;  // and by the end of the world stage
  std::size_t spawned = 0;

  void add(const OpenTimes& other) {
    read_ms += other.read_ms;
    world_ms += other.world_ms;
    apply_ms += other.apply_ms;
    frame_ms += other.frame_ms;
    whole_ms += other.whole_ms;
    peak_bytes += other.peak_bytes;
    read_peak_bytes += other.read_peak_bytes;
    world_peak_bytes += other.world_peak_bytes;
    spawned = other.spawned;
  }
};

// Opens the board of this snapshot text into `board`; the error of a refused snapshot.
std::expected<OpenTimes, std::string> open_board(const std::string& text, OpenBoard& board) {
  static const renderer::Camera camera{1920, 1080, 0, 0, 1};
  OpenTimes times;
  kavelo::bench::reset_heap_peak();
  const std::size_t held_before = kavelo::bench::heap_bytes_now();
  const auto start = Clock::now();

  // The plug-ins come first, as in the board engine: the snapshot's load order is their factories' answers.
  // Their time counts to the world stage, where it was before the read needed them.
  auto stage = Clock::now();
  board.set = plugins::builtin::build_plugin_set();
  const double plugins_ms = ms_since(stage);

  stage = Clock::now();
  auto snapshot = scene::read_snapshot_text(text, board.set.components);
  if (!snapshot) return std::unexpected(snapshot.error().message);
  times.read_ms = ms_since(stage);
  times.read_peak_bytes = static_cast<double>(kavelo::bench::heap_bytes_peak() - held_before);

  stage = Clock::now();
  auto step = Clock::now();
  // As the board engine does: the grid entity goes in front of the snapshot's spawns, each component's tree
  // built only as its spawn is applied.
  const auto report = scene::apply_snapshot_text(board.world, board.set.components, std::move(*snapshot));
  times.apply_ms = ms_since(step);
  times.spawned = report.applied;
  times.world_ms = ms_since(stage) + plugins_ms;
  times.world_peak_bytes = static_cast<double>(kavelo::bench::heap_bytes_peak() - held_before);

  stage = Clock::now();
  board.runtime.attach_gpu(renderer::headless_gpu_state(std::make_shared<gpu::null::NullDevice>()));
  for (auto& renderer : board.set.renderers) board.runtime.register_renderer(std::move(renderer));
  renderer::render_frame(board.frame, board.runtime, board.world, camera, board.runtime.render_context->gpu(),
                         &board.interaction, 1.0f);
  times.frame_ms = ms_since(stage);

  times.whole_ms = ms_since(start);
  times.peak_bytes = static_cast<double>(kavelo::bench::heap_bytes_peak() - held_before);
  return times;
}

void report_open(benchmark::State& state, const OpenTimes& sum, double parse_ms) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = sum.read_ms / n;
  state.counters["world_ms"] = sum.world_ms / n;
  state.counters["frame_ms"] = sum.frame_ms / n;
  state.counters["world_apply_ms"] = sum.apply_ms / n;
  state.counters["peak_heap_MB"] = sum.peak_bytes / n / 1e6;
  state.counters["read_peak_heap_MB"] = sum.read_peak_bytes / n / 1e6;
  state.counters["world_peak_heap_MB"] = sum.world_peak_bytes / n / 1e6;
  state.counters["x_bare_parse"] = sum.whole_ms / n / parse_ms;
  state.counters["spawned"] = static_cast<double>(sum.spawned);
}

void BM_LoadBoard(benchmark::State& state) {
  const std::string& text = snapshot_text(static_cast<std::size_t>(state.range(0)));
  const double parse_ms = fastest_bare_parse_ms(text);
  OpenTimes sum;
  for (auto _ : state) {
    auto board = std::make_unique<OpenBoard>();
    auto times = open_board(text, *board);
    if (!times) {
      state.SkipWithError(times.error().c_str());
      break;
    }
    sum.add(*times);
    state.SetIterationTime(times->whole_ms / 1000.0);
    // The board's destruction is not part of opening it.
  }
  report_open(state, sum, parse_ms);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["process_maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadBoard)->Arg(10'000)->Arg(50'000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

const std::string& realistic_text(std::size_t elements) {
  static std::map<std::size_t, std::string> texts;
  std::string& text = texts[elements];
  if (text.empty()) text = kavelo::bench::realistic_board_snapshot(elements);
  return text;
}

double fastest_simdjson_parse_ms(const std::string& text) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  double fastest = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    auto parsed = parser.parse(padded);
    benchmark::DoNotOptimize(parsed);
    if (parsed.error() != simdjson::SUCCESS) return 0;
    fastest = std::min(fastest, ms_since(start));
  }
  return fastest;
}

// The time per element of the smallest board run before, for the growth column.
double& realistic_us_per_element_at_smallest() {
  static double value = 0;
  return value;
}

void BM_LoadRealisticBoard(benchmark::State& state) {
  const auto elements = static_cast<std::size_t>(state.range(0));
  const std::string& text = realistic_text(elements);
  const double nlohmann_ms = fastest_bare_parse_ms(text);
  const double simdjson_ms = fastest_simdjson_parse_ms(text);
  OpenTimes sum;
  for (auto _ : state) {
    auto board = std::make_unique<OpenBoard>();
    auto times = open_board(text, *board);
    if (!times) {
      state.SkipWithError(times.error().c_str());
      break;
    }
    sum.add(*times);
    state.SetIterationTime(times->whole_ms / 1000.0);
  }
  report_open(state, sum, nlohmann_ms);
  const auto n = static_cast<double>(state.iterations());
  const double us_per_element = sum.whole_ms / n * 1000.0 / static_cast<double>(elements);
  if (realistic_us_per_element_at_smallest() == 0) realistic_us_per_element_at_smallest() = us_per_element;
  state.counters["nlohmann_ms"] = nlohmann_ms;
  state.counters["simdjson_ms"] = simdjson_ms;
  state.counters["x_simdjson"] = simdjson_ms > 0 ? sum.whole_ms / n / simdjson_ms : 0;
  state.counters["us_per_element"] = us_per_element;
  state.counters["x_per_element_1k"] = us_per_element / realistic_us_per_element_at_smallest();
  state.counters["peak_heap_B_per_element"] = sum.peak_bytes / n / static_cast<double>(elements);
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
  state.SetLabel(std::string(scene::snapshot_text_reader_name()));
}
BENCHMARK(BM_LoadRealisticBoard)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The read stage alone (the snapshot text read into spawns of component texts) on a realistic board of
// 50,000 elements, labelled with the kernel of simdjson's on-demand code that reads it.
void BM_ReadRealisticSnapshotText(benchmark::State& state) {
  const std::string& text = realistic_text(50'000);
  for (auto _ : state) {
    auto snapshot = scene::read_snapshot_text(text, kavelo::test::builtin_components());
    if (!snapshot) {
      state.SkipWithError(snapshot.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(snapshot);
  }
  state.SetLabel(std::string(scene::snapshot_text_reader_name()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadRealisticSnapshotText)->Unit(benchmark::kMillisecond);

}  // namespace
