#include <array>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/grid/grid.hpp"
#include "quillmere/plugins/grid/grid_params.hpp"
#include "quillmere/plugins/grid/grid_renderer.hpp"

namespace {

using namespace quillmere;

// Once per frame on the CPU.
void BM_GridParams(benchmark::State& state) {
  float zoom = 0.02f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plugins::grid::grid_params(zoom));
    zoom = zoom < 4.0f ? zoom * 1.01f : 0.02f;
  }
}
BENCHMARK(BM_GridParams);

// The common frame: the camera did not move, so nothing is uploaded and one item is appended.
void BM_GridPrepareUnchangedCamera(benchmark::State& state) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  auto gpu_state = renderer::headless_gpu_state(device);
  plugins::grid::GridRenderer grid;
  grid.init(gpu_state);
  if (!grid.initialised()) {
    state.SkipWithError("init failed");
    return;
  }
  core::WorldContext world;
  const auto background = world.spawn();
  (void)world.insert_component(background, plugins::grid::Grid{});
  const std::array entities{background};
  renderer::FrameContext frame;
  frame.gpu = &gpu_state;
  std::vector<renderer::DrawItem> items;
  for (auto _ : state) {
    items.clear();
    grid.prepare(world, entities, frame, items);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_GridPrepareUnchangedCamera);

// A pan: the camera moves every frame, so the camera uniform is rebuilt and written each time while the
// settings (same zoom) stay as they are.
void BM_GridPreparePanningCamera(benchmark::State& state) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  auto gpu_state = renderer::headless_gpu_state(device);
  plugins::grid::GridRenderer grid;
  grid.init(gpu_state);
  if (!grid.initialised()) {
    state.SkipWithError("init failed");
    return;
  }
  core::WorldContext world;
  const auto background = world.spawn();
  (void)world.insert_component(background, plugins::grid::Grid{});
  const std::array entities{background};
  renderer::FrameContext frame;
  frame.gpu = &gpu_state;
  std::vector<renderer::DrawItem> items;
  std::size_t frames = 0;
  for (auto _ : state) {
    items.clear();
    frame.camera.x += 1.0f;
    grid.prepare(world, entities, frame, items);
    benchmark::DoNotOptimize(items.data());
    // The null device keeps a record of every write; dropped now and then so it does not grow unbounded.
    if (++frames % 4096 == 0) device->clear();
  }
}
BENCHMARK(BM_GridPreparePanningCamera);

}  // namespace
