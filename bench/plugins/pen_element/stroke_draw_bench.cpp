// Recording the draws of 3,000 pen strokes and 3,000 one-chunk highlighter strokes into one pass on the
// null back end, against a bare loop that records the same calls (pipelines, bind groups, stencil
// references, scissors and six-vertex draws) from objects looked up beforehand.

#include <vector>

#include <benchmark/benchmark.h>

#include "stroke_board.hpp"

namespace {

using namespace quillmere;
using kavelo::bench::StrokeBoard;

// Adds to the board what a pass needs: prepared draw groups, attachments and a camera. The base
// constructor has already spawned the strokes, so the items are prepared once here and the
// benchmarks only record them. Markers of 5 points at step 2 are 8 units long, short enough for
// one chunk each.
struct DrawBoard : StrokeBoard {
  DrawBoard() : StrokeBoard(5, 2.0f) {
    context.attach_gpu(state);
    pen_group.items = prepare(pens, pen_entities);
    pen_group.renderer = pens.name();
    marker_group.items = prepare(markers, marker_entities);
    marker_group.renderer = markers.name();
    auto made_target = device->create_texture({"target", {1600, 1000, 1}, 1, 1, gpu::TextureDimension::d2,
                                               gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto made_depth = device->create_texture({"depth", {1600, 1000, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::depth24plus_stencil8,
                                              gpu::TextureUsage::render_attachment});
    target = *(*made_target)->create_view();
    depth = *(*made_depth)->create_view();
    // The stroke grid covers 60 columns of 120 by 50 rows of 80, or 7200 by 4000 units, and (3600,
    // 2000) is its middle. The first two values match the size of the attachments.
    camera = renderer::Camera{1600, 1000, 3600, 2000, 0.25f};
    device->clear();
  }

  // Built anew for each pass, but over the same two views, so no texture is created while timing.
  gpu::RenderPassDescriptor pass_descriptor() const {
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "bench_pass";
    descriptor.color_attachments.push_back({target, nullptr, gpu::LoadOp::load, gpu::StoreOp::store, {}});
    gpu::RenderPassDepthStencilAttachment attachment;
    attachment.view = depth;
    descriptor.depth_stencil_attachment = attachment;
    return descriptor;
  }

  renderer::HeadlessRenderContext context;
  renderer::DrawGroup pen_group;
  renderer::DrawGroup marker_group;
  std::shared_ptr<gpu::TextureView> target;
  std::shared_ptr<gpu::TextureView> depth;
  renderer::Camera camera;
};

// Built on first use and shared by both benchmarks. Each calls it ahead of its loop, which keeps
// the set-up out of the timing.
DrawBoard& draw_board() {
  static DrawBoard board;
  return board;
}

// Times the renderers' own draw methods, from opening the encoder to finishing it.
void BM_DrawStrokes(benchmark::State& state) {
  DrawBoard& board = draw_board();
  std::uint32_t draws = 0;
  for (auto _ : state) {
    auto encoder = board.device->create_command_encoder("bench");
    {
      auto pass = encoder->begin_render_pass(board.pass_descriptor());
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = board.camera;
      // Reset in each iteration, so the counter reports the draws of one pass and not a sum over
      // the run.
      draws = 0;
      draw_context.draw_counter = &draws;
      draw_context.width = 1600;
      draw_context.height = 1000;
      board.pens.draw(board.context, board.pen_group, draw_context);
      board.markers.draw(board.context, board.marker_group, draw_context);
      pass.end();
    }
    auto commands = encoder->finish();
    benchmark::DoNotOptimize(commands);
  }
  board.device->clear();
  state.counters["draws"] = draws;
}
BENCHMARK(BM_DrawStrokes)->Unit(benchmark::kMicrosecond);

// Everything looked up per stroke is gathered before the loop, so the timed part holds nothing but
// recording calls. The bind groups exist already because the board prepared every stroke in its
// constructor.
void BM_BareDrawLoopBaseline(benchmark::State& state) {
  DrawBoard& board = draw_board();
  std::vector<std::shared_ptr<gpu::BindGroup>> pen_groups;
  for (const core::Entity entity : board.pen_entities) pen_groups.push_back(board.pens.gpu_state(entity)->bind_group());
  std::vector<std::shared_ptr<gpu::BindGroup>> marker_groups;
  for (const core::Entity entity : board.marker_entities) {
    // Taking the front state is enough only while each marker has a single chunk; longer markers
    // would need a bind group per chunk here.
    marker_groups.push_back(board.markers.gpu_states(entity).front().bind_group());
  }
  const auto& pen_pipeline = board.pens.pipeline();
  const auto& marker_pipeline = board.markers.gpu_states(board.marker_entities.front()).front().pipeline();
  const auto pen_camera = board.pens.camera_bind_group();
  const auto marker_camera = board.markers.camera_bind_group();
  std::uint32_t draws = 0;
  for (auto _ : state) {
    auto encoder = board.device->create_command_encoder("bench");
    {
      auto pass = encoder->begin_render_pass(board.pass_descriptor());
      draws = 0;
      // Pipeline and camera are set once for all pens, and only group 1 changes from stroke to
      // stroke.
      pass.set_pipeline(pen_pipeline->pipeline);
      pass.set_bind_group(0, pen_camera);
      for (const auto& group : pen_groups) {
        pass.set_bind_group(1, group);
        pass.draw(6, 1, 0, 0);
        ++draws;
      }
      // Each marker takes two draws, one with the stencil_clear pipeline and one with the main
      // pipeline, and sets all its state again for both.
      for (std::size_t i = 0; i < marker_groups.size(); ++i) {
        pass.set_pipeline(marker_pipeline->stencil_clear);
        pass.set_bind_group(0, marker_camera);
        // A fixed rectangle makes the loop pay for recording a scissor call but not for working
        // one out.
        pass.set_scissor_rect(0, 0, 16, 16);
        pass.set_bind_group(1, marker_groups[i]);
        pass.draw(6, 1, 0, 0);
        pass.set_pipeline(marker_pipeline->pipeline);
        pass.set_bind_group(0, marker_camera);
        // References run from 1 to 255 and then start again, never 0: i = 254 gives 255 and i =
        // 255 gives 1. That fits the 8 stencil bits of the depth format.
        pass.set_stencil_reference(static_cast<std::uint32_t>(i % 255) + 1);
        pass.set_scissor_rect(0, 0, 16, 16);
        pass.set_bind_group(1, marker_groups[i]);
        pass.draw(6, 1, 0, 0);
        // Counts the pair as one, so the counter ends at 6,000 for 3,000 pens and 3,000 markers,
        // although 9,000 draw calls are recorded.
        ++draws;
      }
      pass.end();
    }
    auto commands = encoder->finish();
    benchmark::DoNotOptimize(commands);
  }
  state.counters["draws"] = draws;
}
BENCHMARK(BM_BareDrawLoopBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
