// The sticker sheet renderer on the null back end with 2,000 stacks: prepare when every stack changed and in a
// steady frame, and the draw of one batch of all their sheets, beside a bare copy of 2,000 instances of 64
// bytes and beside the null queue's own write of them. Goals: prepare under 300 ns per stack, draw within
// twice the bare copy; draw calls per run reported.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/sticker_sheet_instance.hpp"
#include "render/sticker_sheet_renderer.hpp"
#include "system/stack_parts.hpp"

namespace {

namespace core = quillmere::core;
namespace gpu = quillmere::gpu;
namespace renderer = quillmere::renderer;
namespace sticker = quillmere::plugins::sticker;

// Stacks on the board, and the size of every batch, copy and write measured here.
constexpr int stack_count = 2000;

// A world of stacks with a renderer that has prepared them once. It must stay where it was built,
// because frame keeps a pointer to its state member; a copied or moved board would still point
// into the old one.
struct StackBoard {
  // Declared before state, whose initialiser uses it.
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state = renderer::headless_gpu_state(device);
  renderer::HeadlessRenderContext context;
  core::WorldContext world;
  std::vector<core::Entity> stacks;
  sticker::StickerSheetRenderer sheets;
  renderer::FrameContext frame;
  std::vector<renderer::DrawItem> items;

  StackBoard() {
    context.attach_gpu(state);
    sheets.init(state);
    // Lays the stacks out in rows of 50 with a spacing of 200: stack 120 stands at (4000, 400).
    for (int i = 0; i < stack_count; ++i) {
      const core::Entity stack = world.spawn();
      (void)world.insert_component(stack, sticker::StickerStackMarker{});
      (void)world.insert_component(stack, core::Transform{.position = {static_cast<float>(i % 50) * 200.0f,
                                                                       static_cast<float>(i / 50) * 200.0f}});
      (void)world.insert_component(stack, sticker::StickerStack{"#FFF7AE", 176.0f, 176.0f});
      (void)world.insert_component(stack, sticker::StickerStackAnimation{});
      (void)world.insert_component(stack, sticker::StickerStackVisualLink{});
      // Writes the parts at the same size and colour as the StickerStack component, before the
      // first prepare reads the stack.
      sticker::write_stack_parts(world, stack, 176.0f, 176.0f, sticker::parse_stack_colour("#FFF7AE"));
      stacks.push_back(stack);
    }
    frame.gpu = &state;
    // Fills items for the draw benchmark and gives the steady-frame benchmark a renderer that has
    // already seen every stack.
    sheets.prepare(world, stacks, frame, items);
    // Clears what set-up recorded, so that it is not carried into a benchmark.
    device->clear();
  }
};

// The floor for the draw: one memcpy of 2,000 × 64 = 128,000 bytes between buffers allocated
// before the loop.
void BM_BareCopyOf2000Instances(benchmark::State& state) {
  std::vector<sticker::StickerSheetInstance> source(stack_count);
  std::vector<sticker::StickerSheetInstance> target(stack_count);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(sticker::StickerSheetInstance));
    benchmark::DoNotOptimize(target.data());
    // Makes the compiler treat the copied bytes as read, so that it cannot drop the copy.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareCopyOf2000Instances)->Unit(benchmark::kMicrosecond);

// The least a draw does on this back end: one queue write of the batch, which the null device keeps a copy
// of; timed with the same pause around the log's clearing as the draw.
void BM_NullQueueWriteOf2000Instances(benchmark::State& state) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  // Sized for exactly one batch; copy_dst is the usage that lets the queue write into the buffer.
  auto buffer = device->create_buffer({"bench_instances", stack_count * sticker::sticker_sheet_instance_stride,
                                       gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  std::vector<sticker::StickerSheetInstance> source(stack_count);
  // A view of the source's bytes, not a copy, so source has to outlive the loop.
  const auto bytes = std::as_bytes(std::span<const sticker::StickerSheetInstance>(source));
  for (auto _ : state) {
    state.PauseTiming();
    // The device keeps a copy of each write, so without this the memory held would grow with every
    // iteration.
    device->clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(device->queue()->write_buffer(**buffer, 0, bytes));
  }
}
BENCHMARK(BM_NullQueueWriteOf2000Instances)->Unit(benchmark::kMicrosecond);

// Passes all stacks as changed in each iteration.
void BM_PrepareEveryStackChanged(benchmark::State& state) {
  StackBoard board;
  for (auto _ : state) {
    // Empties the list but keeps its capacity, so that items neither pile up over the iterations
    // nor cost a fresh allocation each time.
    board.items.clear();
    board.sheets.prepare(board.world, board.stacks, board.frame, board.items);
    benchmark::DoNotOptimize(board.items.data());
  }
  state.SetItemsProcessed(state.iterations() * stack_count);
}
BENCHMARK(BM_PrepareEveryStackChanged)->Unit(benchmark::kMicrosecond);

// Passes no changed stacks. The constructor's prepare has already run, so this is the cost of a
// frame after that one.
void BM_PrepareSteadyFrame(benchmark::State& state) {
  StackBoard board;
  for (auto _ : state) {
    std::vector<renderer::DrawItem> none;
    board.sheets.prepare(board.world, {}, board.frame, none);
  }
  // Counts all the stacks though none is passed, to give a rate on the same scale as the changed
  // case.
  state.SetItemsProcessed(state.iterations() * stack_count);
}
BENCHMARK(BM_PrepareSteadyFrame)->Unit(benchmark::kMicrosecond);

// Draws the items prepared by the constructor as one group, with a new encoder and pass in each
// iteration, both made while the timer is paused.
void BM_DrawOneBatchOf2000(benchmark::State& state) {
  StackBoard board;
  auto target = board.device->create_texture({"bench_target",
                                              {64, 64, 1},
                                              1,
                                              1,
                                              gpu::TextureDimension::d2,
                                              gpu::TextureFormat::rgba8unorm,
                                              gpu::TextureUsage::render_attachment});
  auto view = (*target)->create_view();
  auto depth = renderer::create_depth_stencil_texture(*board.device, 64, 64, 1);
  renderer::DrawGroup group;
  group.renderer = "sticker";
  // A copy of the prepared items, made once before the loop, so every iteration draws the same
  // batch.
  group.items = board.items;
  std::uint32_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    board.device->clear();
    auto encoder = board.device->create_command_encoder("bench_frame");
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth->view;
    auto pass = encoder->begin_render_pass(
        {"board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}}}, depth_attachment});
    renderer::DrawContext draw_context;
    draw_context.pass = &pass;
    // The counter is shared by all iterations and is not reset between them.
    draw_context.draw_counter = &draws;
    // Starts the renderer's frame before the draw, outside the measured time.
    board.sheets.begin_frame();
    state.ResumeTiming();
    board.sheets.draw(board.context, group, draw_context);
  }
  // Divides the running total by the iterations: 3,000 draws over 1,000 iterations would be
  // reported as 3.
  state.counters["draw_calls_per_run"] =
      benchmark::Counter(static_cast<double>(draws) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DrawOneBatchOf2000)->Unit(benchmark::kMicrosecond);

}  // namespace
