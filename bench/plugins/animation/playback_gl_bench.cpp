// One board frame of animation elements on llvmpipe with one rasteriser thread: a fixed 512 × 512 view of
// 16 elements of the five generated documents (4 × 4, 128 pixels each), each frame through the renderer's
// prepare and draw with every clock advancing, waited for by reading back one pixel copied out of the target.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playback_documents.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/readback.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/animation_renderer.hpp"
#include "support/headless_gl.hpp"

namespace {

namespace animation = quillmere::plugins::animation;
namespace core = quillmere::core;
namespace gpu = quillmere::gpu;
namespace renderer = quillmere::renderer;

// Times whole frames of the real element renderer on a headless GL context. The sheet's
// constructor opens the context, builds the renderer, queues the documents and lays out the world,
// so that frame() holds only per-frame work. One frame moves the manual clock, turns the world
// into draw items, records a render pass and a one-pixel copy in one encoder, submits it and reads
// the pixel back. A failed set-up leaves a message in error, and frame() may run only while that
// is empty, since it uses objects an early return never made.
constexpr std::uint32_t sheet_side = 512;

// Before the first context: Mesa reads it when it opens its screen.
const bool single_rasteriser_thread = [] { return setenv("LP_NUM_THREADS", "1", 1) == 0; }();

// Members are destroyed in reverse order of declaration, so gl outlives the renderer, bind group
// and textures made from its device, and clock outlives the board that was given it. New GPU
// members belong below gl.
struct AnimationSheet {
  kavelo::test::HeadlessGl gl;
  renderer::GpuState state;
  renderer::HeadlessRenderContext context;
  quillmere::utils::ManualClock clock{1'000'000};
  std::unique_ptr<animation::AnimationElementRenderer> board;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  std::shared_ptr<gpu::BindGroup> camera_group;
  std::shared_ptr<gpu::Texture> target, depth, probe;
  renderer::Camera camera{float(sheet_side), float(sheet_side), sheet_side / 2.0f, sheet_side / 2.0f, 1};
  std::string error;

  AnimationSheet() {
    (void)single_rasteriser_thread;
    auto opened = kavelo::test::open_headless_gl();
    if (!opened) {
      error = opened.error().message;
      return;
    }
    gl = std::move(*opened);
    gpu::Device& device = *gl.device;
    // The renderer is initialised from this state, so it is filled in before init. Format and
    // sample count are those of the target made further down, and must change together with it.
    state.device = gl.device;
    state.queue = device.queue();
    state.config.format = gpu::TextureFormat::rgba8unorm;
    state.backend = device.backend_code();
    state.sample_count = 1;
    // The fetch function does nothing, so no load completes by itself: documents arrive only
    // through the fetched list filled below.
    board = std::make_unique<animation::AnimationElementRenderer>(
        std::make_unique<animation::AnimationLoads>([](std::string, std::function<void(quillmere::utils::FetchResult)>) {}),
        clock);
    board->init(state);
    if (!board->pipeline_state()) {
      error = "the pipeline did not build";
      return;
    }
    context.attach_gpu(state);
    // Queued before the first prepare, under the names the elements use as file_path: element 7
    // asks for doc-2.json.
    for (int d = 0; d < 5; ++d) {
      board->loads().fetched().borrow_mut()->push_back({fmt::format("doc-{}.json", d), quillmere::bench::playback_document(d)});
    }
    for (int i = 0; i < 16; ++i) {
      // Element i is centred in column i % 4, row i / 4. Element 6 lands at (320, 192), and its
      // box covers x 256 to 384 and y 128 to 256.
      const core::Entity entity = world.spawn();
      (void)world.insert_component(entity, core::Transform{{64.0f + 128.0f * float(i % 4), 64.0f + 128.0f * float(i / 4)},
                                                           {1, 1}, 0, 0});
      (void)world.insert_component(entity, core::BoundingBox{{-64, -64}, {64, 64}});
      animation::Animation settings;
      settings.file_path = fmt::format("doc-{}.json", i % 5);
      // Starting frames run from 0 to 75, inside the 90-frame documents. Elements 0, 5, 10 and 15
      // share doc-0.json but start at frames 0, 25, 50 and 75.
      settings.frame = float(i * 5);
      (void)world.insert_component(entity, settings);
      entities.push_back(entity);
    }
    auto buffer = device.create_buffer_init("bench_camera", gpu::BufferUsage::uniform,
                                            renderer::CameraUniform::from_camera(camera).to_bytes());
    auto group = device.create_bind_group(
        {"shared_camera_bind_group", board->camera_layout(), {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
    camera_group = *group;
    target = *device.create_texture({"bench_target", {sheet_side, sheet_side, 1}, 1, 1, gpu::TextureDimension::d2,
                                     gpu::TextureFormat::rgba8unorm,
                                     gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    depth = *device.create_texture({"bench_depth", {sheet_side, sheet_side, 1}, 1, 1, gpu::TextureDimension::d2,
                                    gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    // The probe receives the copy and is then read back, hence both copy usages.
    probe = *device.create_texture({"bench_probe", {1, 1, 1}, 1, 1, gpu::TextureDimension::d2,
                                    gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::copy_dst | gpu::TextureUsage::copy_src});
  }

  std::uint32_t frame() {
    // 40 ms is 1.2 frames of a 30 fps document, so every call moves time past a document frame
    // boundary.
    clock.set_unix_ms(clock.now_unix_ms() + 40);
    renderer::FrameContext frame_context;
    frame_context.gpu = &state;
    frame_context.camera = camera;
    renderer::DrawGroup group;
    group.renderer = "animation";
    board->begin_frame();
    // prepare fills group.items, which draw consumes below, so the two must stay in this order.
    board->prepare(world, entities, frame_context, group.items);
    gpu::Device& device = *gl.device;
    auto encoder = device.create_command_encoder("bench_animation");
    std::uint32_t draws = 0;
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "merged_board_pass";
      descriptor.color_attachments.push_back(
          {*target->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1, 1, 1, 1}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *depth->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      // The pass lives only to the end of this block, so it is gone before the copy is recorded on
      // the same encoder; a texture copy cannot be recorded inside a render pass.
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws;
      draw_context.camera_bind_group = camera_group;
      board->draw(context, group, draw_context);
    }
    // The copied pixel depends on the finished target, so reading it waits for the drawing without
    // moving the target's whole 1 MiB (512 × 512 × 4 bytes) back each frame.
    encoder->copy_texture_to_texture({target, 0, {sheet_side / 2, sheet_side / 2, 0}}, {probe, 0, {0, 0, 0}},
                                     {1, 1, 1});
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(*encoder->finish());
    (void)device.queue()->submit(std::move(submission));
    benchmark::DoNotOptimize(gpu::read_texture(device, probe));
    return draws;
  }
};

void BM_AnimationSheet512Llvmpipe(benchmark::State& state) {
  AnimationSheet sheet;
  if (!sheet.error.empty()) {
    state.SkipWithError(sheet.error.c_str());
    return;
  }
  // An untimed frame first, so that work done only on first use stays out of the measurement.
  std::uint32_t draws = sheet.frame();
  for (auto _ : state) draws = sheet.frame();
  state.counters["elements"] = static_cast<double>(sheet.entities.size());
  state.counters["draws"] = draws;
}
// Wall time is used because the rasterising happens on llvmpipe's own thread, which the benchmark
// thread's CPU time would not count.
BENCHMARK(BM_AnimationSheet512Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
