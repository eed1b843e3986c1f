#include <array>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/grid/components.hpp"
#include "quillmere/plugins/grid/render/grid_params.hpp"
#include "quillmere/plugins/grid/render/grid_renderer.hpp"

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

// A background entity and an initialised grid renderer on the null back end, as one frame sees them.
struct GridFrame {
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState gpu_state = renderer::headless_gpu_state(device);
  plugins::grid::GridRenderer grid;
  core::WorldContext world;
  std::array<core::Entity, 1> entities{};
  renderer::FrameContext frame;
  std::vector<renderer::DrawItem> items;

  GridFrame() {
    grid.init(gpu_state);
    entities[0] = world.spawn();
    (void)world.insert_component(entities[0], plugins::grid::Grid{});
    frame.gpu = &gpu_state;
  }

  void prepare() {
    items.clear();
    grid.prepare(world, entities, frame, items);
    benchmark::DoNotOptimize(items.data());
  }
};

// The common frame: the camera did not move, so nothing is uploaded and one item is appended.
void BM_GridPrepareUnchangedCamera(benchmark::State& state) {
  GridFrame grid_frame;
  if (!grid_frame.grid.initialised()) {
    state.SkipWithError("init failed");
    return;
  }
  for (auto _ : state) grid_frame.prepare();
}
BENCHMARK(BM_GridPrepareUnchangedCamera);

// A pan: the camera moves every frame, so the camera uniform is rebuilt and written each time while the
// settings (same zoom) stay as they are.
void BM_GridPreparePanningCamera(benchmark::State& state) {
  GridFrame grid_frame;
  if (!grid_frame.grid.initialised()) {
    state.SkipWithError("init failed");
    return;
  }
  std::size_t frames = 0;
  for (auto _ : state) {
    grid_frame.frame.camera.x += 1.0f;
    grid_frame.prepare();
    // The null device keeps a record of every write; dropped now and then so it does not grow unbounded.
    if (++frames % 4096 == 0) grid_frame.device->clear();
  }
}
BENCHMARK(BM_GridPreparePanningCamera);

}  // namespace
