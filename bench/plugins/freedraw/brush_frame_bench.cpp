// A board of 3,000 brush strokes of 200 outline points drawn as one run on the null back end: an idle
// frame, a frame that only pans, and a frame in which one stroke changed (only its slices are rewritten).
// The baselines copy the vertex and index bytes of the whole run, and of the one stroke a changed frame
// writes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/render/freedraw_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

using namespace quillmere;
using plugins::freedraw::FreedrawRenderer;

constexpr int board_strokes = 3000;
constexpr int outline_points = 200;

// A whole board with its own device, renderer and world. The constructor prepares all strokes once
// and keeps the resulting items, so draw can be repeated without a new prepare, and a benchmark
// that changes a stroke calls prepare for that stroke alone.
struct BrushBenchBoard {
  BrushBenchBoard() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    (void)renderer.set_up(state);
    for (int s = 0; s < board_strokes; ++s) {
      // Sixty strokes to a row, rows 50 units apart: stroke 61 has its centre at (50, 50), and
      // 3,000 strokes fill 50 rows.
      const float cx = static_cast<float>(s % 60) * 50.0f;
      const float cy = static_cast<float>(s / 60) * 50.0f;
      std::vector<core::Vec2> points;
      points.reserve(outline_points);
      for (int i = 0; i < outline_points; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / outline_points;
        // The radius swings between 12 and 18 in seven lobes, so a stroke is at most 36 units
        // across and doesn't reach its neighbours 50 units away.
        const float r = 15.0f + 3.0f * std::sin(a * 7.0f);
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
      }
      const core::Entity entity = world.spawn();
      // Taken before the points are moved into the geometry component just below; afterwards the
      // vector no longer holds the outline.
      const core::BoundingBox box = core::points_bounds(points);
      (void)world.insert_component(entity,
                                   plugins::freedraw::FreedrawGeometry{std::move(points), {0.2f, 0.3f, 0.8f, 1.0f}});
      (void)world.insert_component(entity, box);
      (void)world.insert_component(entity, core::Transform{});
      entities.push_back(entity);
      visible.insert(entity);
    }
    // Has to follow the loop, since this call fills items for the complete board.
    prepare(entities);
    auto made_target = device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                               gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto made_depth = device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::depth24plus_stencil8,
                                              gpu::TextureUsage::render_attachment});
    // The inner star unwraps the texture result, the outer one the view result. The views are
    // members because draw attaches them again in each pass.
    target = *(*made_target)->create_view();
    depth = *(*made_depth)->create_view();
    context.attach_gpu(state);
  }

  // Hands the listed entities to the renderer, with the full visible set whatever the length of
  // the list. Starting a renderer frame here as well as in draw means that a changed frame starts
  // two.
  void prepare(const std::vector<core::Entity>& prepared) {
    renderer::FrameContext frame;
    frame.gpu = &state;
    frame.visible = &visible;
    frame.interaction = &interaction;
    frame.camera = camera;
    std::vector<renderer::DrawItem> out;
    renderer.begin_frame();
    renderer.prepare(world, prepared, frame, out);
    // The first non-empty result stays. What a later call for a single stroke returns is dropped,
    // so draw still goes over the whole run.
    if (items.empty()) items = std::move(out);
  }

  // One board pass drawing the whole run; the log is cleared, as a real back end keeps nothing.
  void draw() {
    renderer.begin_frame();
    auto encoder = device->create_command_encoder("brush_bench");
    {
      // The enclosing braces end the lifetime of pass, and of the draw context pointing at it,
      // before finish is called on the encoder.
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      descriptor.color_attachments.push_back({target, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment attachment;
      attachment.view = depth;
      descriptor.depth_stencil_attachment = attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = camera;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "freedraw";
      renderer.draw(context, group, draw_context);
    }
    auto commands = encoder->finish();
    benchmark::DoNotOptimize(commands);
  }

  // Both counts run from the last clear of the device's log, so what they cover depends on where
  // the caller clears it.
  std::size_t created() const { return device->count_calls("create_buffer"); }
  std::size_t written() const { return device->count_calls("write_buffer Freedraw") ; }

  // Declared ahead of state, because members are initialised in declaration order and state is
  // built from the device.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  renderer::HeadlessRenderContext context;
  FreedrawRenderer renderer;
  core::WorldContext world;
  core::InteractionState interaction;
  core::EntitySet visible;
  std::vector<core::Entity> entities;
  std::vector<renderer::DrawItem> items;
  renderer::Camera camera;
  std::shared_ptr<gpu::TextureView> target;
  std::shared_ptr<gpu::TextureView> depth;
};

// Expects totals over the whole loop and divides them by the iteration count: 600 writes in 200
// iterations are reported as 3 per frame. Call it after the loop, when the count is final.
void report(benchmark::State& state, BrushBenchBoard& board, std::size_t created, std::size_t written) {
  state.counters["buffers_created_per_frame"] = static_cast<double>(created) / static_cast<double>(state.iterations());
  state.counters["buffer_writes_per_frame"] = static_cast<double>(written) / static_cast<double>(state.iterations());
  (void)board;
}

void BM_BrushIdleFrame(benchmark::State& state) {
  BrushBenchBoard board;
  // One untimed draw takes the first-use work out of the loop, and the clear after it drops the
  // calls logged during set-up, so the counters start from nothing.
  board.draw();
  board.device->clear();
  for (auto _ : state) {
    board.draw();
  }
  // The loop never clears the log, so these counts are already totals over all iterations.
  report(state, board, board.created(), board.written());
}
BENCHMARK(BM_BrushIdleFrame)->Unit(benchmark::kMillisecond);

void BM_BrushPanningFrame(benchmark::State& state) {
  BrushBenchBoard board;
  board.draw();
  board.device->clear();
  for (auto _ : state) {
    // Only the camera moves and the renderer is told of it. Prepare isn't called, so no stroke is
    // handed over again.
    board.camera.x += 3.0f;
    board.renderer.on_camera_changed(board.camera, board.state);
    board.draw();
  }
  report(state, board, board.created(), board.written());
}
BENCHMARK(BM_BrushPanningFrame)->Unit(benchmark::kMillisecond);

void BM_BrushChangedFrame(benchmark::State& state) {
  BrushBenchBoard board;
  board.draw();
  board.device->clear();
  // Summed by hand, because the log is emptied in each iteration and holds one frame at a time.
  std::size_t created = 0;
  std::size_t written = 0;
  for (auto _ : state) {
    // A small step in red gives the stroke new content while its number of outline points, and so
    // the size of its data, stays the same.
    board.world.get_mut<plugins::freedraw::FreedrawGeometry>(board.entities[7])->color.r += 0.001f;
    board.prepare({board.entities[7]});
    board.draw();
    // Must be read before the clear at the end of the iteration, which empties the log.
    created += board.created();
    written += board.written();
    board.device->clear();  // the null device keeps the written bytes
  }
  report(state, board, created, written);
}
BENCHMARK(BM_BrushChangedFrame)->Unit(benchmark::kMillisecond);

// The floor of a changed frame: copying as many bytes as its vertex and index lists hold.
void BM_BrushVertexBytesCopy(benchmark::State& state) {
  // With 200 points the six terms are 1,608 + 2,400 + 96 + 24 + 14,400 + 9,600 = 28,128 bytes a
  // stroke, or 84,384,000 for the board. Keep the sum in step with the copy in the one-stroke
  // baseline.
  constexpr std::size_t per_stroke = (outline_points + 1) * 8 + outline_points * 3 * 4 + 4 * 24 + 6 * 4 +
                                     outline_points * 3 * 24 + outline_points * 12 * 4;
  const std::vector<std::byte> source(per_stroke * board_strokes, std::byte{1});
  // The vector is zero-filled here, so its memory has been touched before timing starts.
  std::vector<std::byte> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    // Together with the escaped pointer this makes the copied bytes count as observed; without it
    // the compiler could drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_BrushVertexBytesCopy)->Unit(benchmark::kMillisecond);

// The bytes a changed frame now writes: one stroke's slices of the six lists.
void BM_BrushOneStrokeBytesCopy(benchmark::State& state) {
  // The same sum as for the whole board but without the stroke count: 28,128 bytes, a 3,000th of
  // the other copy.
  constexpr std::size_t per_stroke = (outline_points + 1) * 8 + outline_points * 3 * 4 + 4 * 24 + 6 * 4 +
                                     outline_points * 3 * 24 + outline_points * 12 * 4;
  const std::vector<std::byte> source(per_stroke, std::byte{1});
  std::vector<std::byte> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_BrushOneStrokeBytesCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
