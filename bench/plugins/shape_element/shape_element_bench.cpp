// The shape renderer over 10,000 shapes, one in ten clipping its children, on the null back end: prepare
// with every shape changed and with none, the draw of one run, and a bare copy of as many 140-byte records
// for scale. The draw runs once in the prepared order (written straight from the cache) and once reversed
// (gathered first).

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

using namespace quillmere;
using quillmere::plugins::shape_element::ShapeElementInstance;
using quillmere::plugins::shape_element::ShapeElementRenderer;

// Shapes on the board, and also the number that each rate in this file is scaled by, so the
// timings compare shape for shape.
constexpr int shape_count = 10'000;

// The world, the renderer and the null device that the prepare and draw benchmarks run on. Each
// benchmark builds its own board before its timed loop, so one run's cached state does not reach
// the next.
struct Board {
  Board() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    renderer.init(state);
    // Places the shapes on a grid of 100 columns with a spacing of 30, varying rotation and
    // geometry by index. Shape 250 lands at (1500, 60) with rotation 0.5 and 16 as its first
    // geometry value, and, being a multiple of ten, also clips its children.
    for (int i = 0; i < shape_count; ++i) {
      const core::Entity entity = world.spawn();
      (void)world.insert_component(
          entity, core::Transform{{static_cast<float>(i % 100) * 30.0f, static_cast<float>(i / 100) * 30.0f},
                                  {1.0f, 1.0f}, 0.1f * static_cast<float>(i % 7), 0.0f});
      (void)world.insert_component(entity, core::Geometry{static_cast<std::uint32_t>(i % 18), {20.0f, 16.0f, 4.0f}});
      (void)world.insert_component(entity, core::Fill::solid_color({1.0f, 0.5f, 0.0f, 1.0f}));
      (void)world.insert_component(entity, core::Stroke{{0.0f, 0.0f, 0.0f, 1.0f}, 2.0f});
      if (i % 10 == 0) (void)world.insert_component(entity, core::ClipChildren{});
      entities.push_back(entity);
      visible.insert(entity);
    }
    // Empties the device's log of what init recorded, so that a benchmark starts from no calls.
    device->clear();
  }
  // Runs one frame's prepare and returns its draw items. The frame's visible set holds the whole
  // board whatever is listed, so an empty list means nothing changed, not that nothing is in view.
  std::vector<renderer::DrawItem> prepare(const std::vector<core::Entity>& listed) {
    renderer::FrameContext frame;
    frame.gpu = &state;
    frame.visible = &visible;
    std::vector<renderer::DrawItem> items;
    items.reserve(listed.size());
    // Each prepare starts a new renderer frame, as do the draws below.
    renderer.begin_frame();
    renderer.prepare(world, listed, frame, items);
    return items;
  }

  // Must stay declared before state: members are initialised in declaration order, and state is
  // made from the device.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  ShapeElementRenderer renderer;
  core::WorldContext world;
  core::EntitySet visible;
  std::vector<core::Entity> entities;
};

// Lists every shape in every iteration. The item vector that prepare allocates and returns is part
// of the time measured.
void BM_ShapePrepareAllChanged(benchmark::State& state) {
  Board board;
  for (auto _ : state) benchmark::DoNotOptimize(board.prepare(board.entities));
  state.SetItemsProcessed(state.iterations() * shape_count);
}
BENCHMARK(BM_ShapePrepareAllChanged)->Unit(benchmark::kMicrosecond);

void BM_ShapePrepareSteady(benchmark::State& state) {
  Board board;
  // An untimed pass over all shapes first, so that the loop measures a renderer that has already
  // prepared them.
  board.prepare(board.entities);
  const std::vector<core::Entity> none;
  for (auto _ : state) benchmark::DoNotOptimize(board.prepare(none));
  // Scaled by the whole board although nothing is listed, which makes the rate comparable with the
  // all-changed case.
  state.SetItemsProcessed(state.iterations() * shape_count);
}
BENCHMARK(BM_ShapePrepareSteady)->Unit(benchmark::kMicrosecond);

// Times draw alone: encoder, pass and log clearing fall under the paused timer. The draw calls are
// counted afterwards in a separate untimed run.
void BM_ShapeDrawOneRun(benchmark::State& state) {
  Board board;
  renderer::DrawGroup group;
  group.items = board.prepare(board.entities);
  // 1: the run in the reverse of the prepared order, so its records are gathered before the write.
  if (state.range(0) == 1) std::reverse(group.items.begin(), group.items.end());
  group.renderer = "shape-element";
  renderer::HeadlessRenderContext context;
  context.attach_gpu(board.state);
  auto target = board.device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::rgba8unorm_srgb,
                                              gpu::TextureUsage::render_attachment});
  // The format carries a stencil part because the clipping shapes are drawn into the stencil.
  auto depth = board.device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                             gpu::TextureFormat::depth24plus_stencil8,
                                             gpu::TextureUsage::render_attachment});
  // One descriptor serves every pass, in the timed loop and in the counting run alike.
  gpu::RenderPassDescriptor descriptor;
  descriptor.label = "board_pass";
  descriptor.color_attachments.push_back(
      {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
  gpu::RenderPassDepthStencilAttachment depth_attachment;
  depth_attachment.view = *(*depth)->create_view();
  descriptor.depth_stencil_attachment = depth_attachment;
  std::uint32_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Drops the previous iteration's calls, so the log does not grow with the number of
    // iterations.
    board.device->clear();
    auto encoder = board.device->create_command_encoder("bench_encoder");
    auto pass = encoder->begin_render_pass(descriptor);
    board.renderer.begin_frame();
    state.ResumeTiming();
    renderer::DrawContext draw_context;
    draw_context.pass = &pass;
    board.renderer.draw(context, group, draw_context);
    state.PauseTiming();
    // The pass is ended before the encoder finishes, and both happen off the clock.
    pass.end();
    auto commands = encoder->finish();
    benchmark::DoNotOptimize(commands);
    state.ResumeTiming();
  }
  // Draw calls the run recorded: the stencil draws of the (scattered) clipping shapes, then one instanced draw.
  board.device->clear();
  {
    auto encoder = board.device->create_command_encoder("count_encoder");
    {
      // The inner block destroys the pass before finish is called, where the timed loop calls end
      // instead.
      auto pass = encoder->begin_render_pass(descriptor);
      board.renderer.begin_frame();
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      board.renderer.draw(context, group, draw_context);
    }
    auto commands = encoder->finish();
    if (commands) {
      std::vector<gpu::CommandBuffer> submission;
      submission.push_back(std::move(*commands));
      (void)board.device->queue()->submit(std::move(submission));
    }
    // The log was cleared just before this single run, so the count is per run and does not depend
    // on the iterations.
    draws = static_cast<std::uint32_t>(board.device->count_calls("draw"));
  }
  state.counters["draw_calls_per_run"] = draws;
  state.SetItemsProcessed(state.iterations() * shape_count);
}
// Argument 0 keeps the prepared order, 1 reverses it.
BENCHMARK(BM_ShapeDrawOneRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Copies the records twice, from source to staging and from staging to destination, the same two
// steps as a gathered draw. At 140 bytes a record, each copy moves 1,400,000 bytes.
void BM_BareRecordCopy(benchmark::State& state) {
  std::vector<ShapeElementInstance> source(shape_count);
  std::vector<ShapeElementInstance> staging;
  std::vector<std::byte> destination(shape_count * sizeof(ShapeElementInstance));
  for (auto _ : state) {
    // The staging vector allocates in the first iteration only; later ones reuse its capacity.
    staging.assign(source.begin(), source.end());
    std::memcpy(destination.data(), staging.data(), destination.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * shape_count);
}
BENCHMARK(BM_BareRecordCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
