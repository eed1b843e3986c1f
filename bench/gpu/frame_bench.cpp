/*
 * Measures the cost of a frame through the GPU abstraction, on a null device and on a headless GL
 * context. Both frame benchmarks build their objects once with make_scene, outside the timed loop,
 * so object creation is not in their figures. The GL one times frame(), which records, finishes
 * and submits; the null one records the same pass inline, without scissor resets and without a
 * submit. The last benchmark uses no scene and times the creation and release of a depth texture.
 */
#include <array>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/gpu/gl.hpp"
#include "quillmere/gpu/null.hpp"
#include "support/headless_gl.hpp"

namespace {

using namespace quillmere::gpu;

// With the identity matrix that make_scene uploads as view_proj, vertex positions are already
// clip-space coordinates.
constexpr const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(std140) uniform Camera { mat4 view_proj; };
void main() { gl_Position = view_proj * vec4(position, 0.0, 1.0); }
)";
constexpr const char* fragment_source = R"(#version 330 core
layout(location = 0) out vec4 frag_color;
void main() { frag_color = vec4(0.2, 0.4, 0.6, 1.0); }
)";

// The objects one board frame uses: a target with depth, a camera bind group, a pipeline, a vertex buffer.
struct Scene {
  std::shared_ptr<TextureView> target;
  std::shared_ptr<Texture> target_texture;
  std::shared_ptr<TextureView> depth;
  std::shared_ptr<BindGroup> camera;
  std::shared_ptr<RenderPipeline> pipeline;
  std::shared_ptr<Buffer> vertices;
};

// Builds a square scene of size by size pixels. Nothing is drawn here, and an error return drops
// whatever was created before it.
Result<Scene> make_scene(Device& device, std::uint32_t size) {
  Scene scene;
  auto target = device.create_texture({"bench_target", {size, size, 1}, 1, 1, TextureDimension::d2,
                                       TextureFormat::rgba8unorm_srgb, TextureUsage::render_attachment});
  if (!target) return std::unexpected(target.error());
  scene.target_texture = *target;
  scene.target = *(*target)->create_view();
  auto depth = device.create_texture({"bench_depth", {size, size, 1}, 1, 1, TextureDimension::d2,
                                      TextureFormat::depth24plus_stencil8, TextureUsage::render_attachment});
  if (!depth) return std::unexpected(depth.error());
  scene.depth = *(*depth)->create_view();
  auto layout = device.create_bind_group_layout(
      {"bench_camera_layout", {{0, ShaderStage::vertex, BindingType::uniform_buffer}}});
  // Sixteen floats are 64 bytes, exactly the std140 size of the mat4 in Camera. The identity reads
  // the same by rows or columns, so no transpose is needed.
  const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto buffer = device.create_buffer_init("bench_camera", BufferUsage::uniform, std::as_bytes(std::span(identity)));
  // One check covers both results, so a failure here carries this fixed text instead of the
  // device's own error.
  if (!layout || !buffer) return gpu_error("bench camera objects");
  auto group = device.create_bind_group({"bench_camera_group", *layout, {{0, BufferBinding{*buffer, 0, std::nullopt}}}});
  if (!group) return std::unexpected(group.error());
  scene.camera = *group;
  // GLSL 3.30 cannot state a uniform block's binding in the source, so the entry for Camera ties
  // the block by name to group 0, binding 0. The name must match the block in vertex_source, and
  // the numbers must match the layout above and the set_bind_group call.
  auto module = device.create_shader_module({"bench_shader",
                                             {{"vs_main", ShaderStage::vertex, vertex_source},
                                              {"fs_main", ShaderStage::fragment, fragment_source}},
                                             {{"Camera", 0, 0}},
                                             {}});
  if (!module) return std::unexpected(module.error());
  auto pipeline_layout = device.create_pipeline_layout({"bench_pipeline_layout", {*layout}});
  RenderPipelineDescriptor descriptor;
  descriptor.label = "bench_pipeline";
  descriptor.layout = *pipeline_layout;
  // The stride of 8 bytes is two 4-byte floats, matching the vec2 at location 0 and the packed
  // pairs in the vertex array below.
  descriptor.vertex = {*module, "vs_main", {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}}}};
  // The colour format here has to stay the same as that of bench_target, which the pass attaches.
  descriptor.fragment = FragmentState{*module, "fs_main",
                                      {{TextureFormat::rgba8unorm_srgb, BlendState::premultiplied_alpha(), ColorWrite::all}}};
  // The pass has a depth attachment, so the pipeline declares a depth-stencil state as well, left
  // at its defaults.
  descriptor.depth_stencil = DepthStencilState{};
  auto pipeline = device.create_render_pipeline(descriptor);
  if (!pipeline) return std::unexpected(pipeline.error());
  scene.pipeline = *pipeline;
  // Three x, y pairs. The triangle spans 0.2 of the 2-unit clip range each way, so at size 512 it
  // is about 51 pixels wide and high, roughly 1,300 pixels per draw, which keeps fill cost small.
  const std::array<float, 6> triangle = {-0.1f, -0.1f, 0.1f, -0.1f, 0.0f, 0.1f};
  auto vertices = device.create_buffer_init("bench_vertices", BufferUsage::vertex, std::as_bytes(std::span(triangle)));
  if (!vertices) return std::unexpected(vertices.error());
  scene.vertices = *vertices;
  return scene;
}

// One frame: a cleared pass, `draws` draws with a scissor reset before each (as the board pass does).
Result<void> frame(Device& device, const Scene& scene, int draws) {
  auto encoder = device.create_command_encoder("bench_frame");
  {
    // The block destroys the pass before encoder->finish() runs; there is no explicit call that
    // ends it.
    RenderPassDepthStencilAttachment depth;
    depth.view = scene.depth;
    auto pass = encoder->begin_render_pass(
        {"bench_pass", {{scene.target, nullptr, LoadOp::clear, StoreOp::store, {1, 1, 1, 1}}}, depth});
    pass.set_pipeline(scene.pipeline);
    pass.set_bind_group(0, scene.camera);
    pass.set_vertex_buffer(0, scene.vertices);
    for (int i = 0; i < draws; ++i) {
      pass.set_scissor_rect(0, 0, pass.width(), pass.height());
      pass.draw(3);
    }
  }
  auto commands = encoder->finish();
  if (!commands) return std::unexpected(commands.error());
  std::vector<CommandBuffer> submission;
  submission.push_back(std::move(*commands));
  return device.queue()->submit(std::move(submission));
}

void BM_RecordFrameNull(benchmark::State& state) {
  null::NullDevice device;
  auto scene = make_scene(device, 512);
  if (!scene) {
    state.SkipWithError(scene.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    auto encoder = device.create_command_encoder("bench_frame");
    {
      RenderPassDepthStencilAttachment depth;
      depth.view = scene->depth;
      auto pass = encoder->begin_render_pass(
          {"bench_pass", {{scene->target, nullptr, LoadOp::clear, StoreOp::store, {1, 1, 1, 1}}}, depth});
      pass.set_pipeline(scene->pipeline);
      pass.set_bind_group(0, scene->camera);
      pass.set_vertex_buffer(0, scene->vertices);
      for (int i = 0; i < state.range(0); ++i) pass.draw(3);
    }
    auto commands = encoder->finish();
    benchmark::DoNotOptimize(commands);
  }
  // Items are draws, so the rate reads as draws per second and the runs with 100 and 1,000 draws
  // can be compared directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordFrameNull)->Arg(100)->Arg(1000);

// Recording plus GL execution; llvmpipe rasterises on the CPU, so this is also the cost of a CI frame.
void BM_FrameGl(benchmark::State& state) {
  auto gl = kavelo::test::open_headless_gl();
  if (!gl) {
    state.SkipWithError(gl.error().message.c_str());
    return;
  }
  // Points at the handle inside gl instead of copying it, so the reset below releases that handle
  // itself and no extra owner remains here.
  auto* device = &gl->device;
  {
    // The scene lives in an inner block so that its GPU objects are released before
    // device->reset(); gl, declared first, goes last.
    auto scene = make_scene(**device, 512);
    if (!scene) {
      state.SkipWithError(scene.error().message.c_str());
      return;
    }
    for (auto _ : state) {
      auto done = frame(**device, *scene, static_cast<int>(state.range(0)));
      if (!done) state.SkipWithError(done.error().message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  device->reset();
}
// A single draw shows mainly the fixed cost of a pass and its submit; the larger counts bring out
// the cost per draw.
BENCHMARK(BM_FrameGl)->Arg(1)->Arg(100)->Arg(1000);

// Per-frame depth textures come from the pool after the first frame.
void BM_ExportDepthTextureGl(benchmark::State& state) {
  auto gl = kavelo::test::open_headless_gl();
  if (!gl) {
    state.SkipWithError(gl.error().message.c_str());
    return;
  }
  auto* device = &gl->device;
  for (auto _ : state) {
    // The handle goes out of scope at the end of each iteration, so the previous texture is
    // already released when the next request with the same descriptor arrives. Keeping it alive
    // across iterations would leave nothing to reuse.
    auto texture = (*device)->create_texture({"export_depth_texture", {1280, 720, 1}, 1, 1, TextureDimension::d2,
                                              TextureFormat::depth24plus_stencil8, TextureUsage::render_attachment});
    benchmark::DoNotOptimize(texture);
  }
  device->reset();
}
BENCHMARK(BM_ExportDepthTextureGl);

}  // namespace
