/*
 * Measures a whole host frame while part of a large board is being dragged, once with plain
 * elements and once with stickers. Both benchmarks go through one function that builds the board
 * on the null device, marks the first elements as selected and dragged, and runs a few frames
 * before timing. Each timed frame first moves the selection through transform overrides and then
 * calls host_frame. The counting renderer reports how many prepare calls and entities a frame
 * caused, which shows how much of the board was prepared again.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "../counting_renderer.hpp"

namespace {

using namespace quillmere;

using kavelo::bench::CountingRenderer;

// 10,000 elements on a 100 × 100 grid, all in view; the first `selected` of them are dragged. Dragged
// stickers never use the cached background, which gives the same drag without it.
void drag(benchmark::State& state, bool stickers) {
  // The benchmark argument, 1 or 200 here; it must not exceed the 10,000 elements, as it is used
  // as an iterator offset below.
  const auto selected = static_cast<std::size_t>(state.range(0));
  auto device = std::make_shared<gpu::null::NullDevice>();
  renderer::RenderRuntime runtime;
  auto counting = std::make_unique<CountingRenderer>();
  // Taken before the move, because the runtime owns the renderer from then on. The pointer holds
  // for as long as runtime does.
  CountingRenderer* shapes = counting.get();
  runtime.register_renderer(std::move(counting));
  runtime.attach_gpu(renderer::headless_gpu_state(device));
  auto texture = device->create_texture({"board_target", {1920, 1080, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
  const auto target = *(*texture)->create_view();

  core::WorldContext world;
  core::InteractionState interaction;
  std::vector<core::Entity> elements;
  for (std::size_t i = 0; i < 10'000; ++i) {
    const core::Entity e = world.spawn();
    (void)world.insert_component(e, core::BoundingBox{{0, 0}, {8, 8}});
    (void)world.insert_component(e, core::Transform{{float(i % 100) * 10.0f, float(i / 100) * 10.0f}, {1, 1}, 0, 0});
    if (stickers) (void)world.insert_component(e, core::EntityType{"sticker"});
    elements.push_back(e);
  }
  interaction.selection.assign(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(selected));
  interaction.dragging = true;
  const renderer::Camera camera{1920, 1080, 500, 500, 1.0f};

  float offset = 0.0f;
  // Only the overrides change, the Transform components in the world stay as they were. All
  // dragged elements get the same position: after three moves each of them is at 3, 3.
  const auto move = [&] {
    offset += 1.0f;
    for (const core::Entity e : interaction.selection) {
      interaction.set_transform_override(e, core::Transform{{offset, offset}, {1, 1}, 0, 0});
    }
  };
  for (int n = 0; n < 5; ++n) {  // past the first frames' settling and the first background
    move();
    renderer::host_frame(runtime, world, camera, interaction, 1.0f, target, 1920, 1080);
  }
  // The warm-up frames have been counted as well; without this reset they would be divided among
  // the timed frames.
  shapes->prepare_calls = 0;
  shapes->prepared_entities = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    move();
    auto out = renderer::host_frame(runtime, world, camera, interaction, 1.0f, target, 1920, 1080);
    benchmark::DoNotOptimize(out.draw_count);
    // Falls inside the timed part, but only in one frame of 256, so its cost is spread thin.
    if (++frames % 256 == 0) device->clear();  // the null device keeps a log of every call
  }
  state.counters["prepare_calls_per_frame"] = double(shapes->prepare_calls) / double(frames);
  state.counters["prepared_entities_per_frame"] = double(shapes->prepared_entities) / double(frames);
}

void BM_DragWithCachedBackground(benchmark::State& state) { drag(state, false); }
BENCHMARK(BM_DragWithCachedBackground)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_DragWithoutCache(benchmark::State& state) { drag(state, true); }
BENCHMARK(BM_DragWithoutCache)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
