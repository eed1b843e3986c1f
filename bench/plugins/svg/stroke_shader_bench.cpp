// The stroke pass's programs on llvmpipe with one rasteriser thread, two fixed scenes of the generated icon
// set in the same run: 400 icons at 48 pixels (below the grid threshold: every path of the glyph per
// pixel) and 20 at 200 pixels (each pixel reads its grid cell's paths). One frame per iteration, waited
// for by reading back a single pixel copied out of the target; the counter that compares them is the
// frame time per covered pixel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/gpu/readback.hpp"
#include "quillmere/plugins/svg/model/icon_atlas.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/stroke/stroke_renderer.hpp"
#include "support/headless_gl.hpp"

namespace {

namespace svg = quillmere::plugins::svg;
namespace gpu = quillmere::gpu;

// Before the first context: Mesa reads it when it opens its screen.
const bool one_rasteriser_thread = [] { return setenv("LP_NUM_THREADS", "1", 1) == 0; }();

// Side of the square target in pixels. The 20 columns of the small scene at a pitch of 50 and the
// 5 columns of the large one at 200 both span exactly 1000.
constexpr std::uint32_t scene_side = 1000;
constexpr std::uint32_t scene_glyphs = 20;  // both scenes draw the same glyphs

// Reports no error itself: a missing or unreadable file gives an empty atlas, which the scene's
// constructor turns into its error text.
svg::IconAtlas read_icon_set() {
  std::ifstream input(std::string(KAVELO_ICON_ASSET_DIR) + "/svg/icons.atlas", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  auto atlas = svg::parse_icon_atlas(bytes);
  return atlas ? std::move(*atlas) : svg::IconAtlas{};
}

// The constructor returns early on failure with error set and the later members still empty, so
// frame() may run only when error is empty. The context is declared first and therefore destroyed
// last, after the textures, buffers and renderer made from it.
struct IconScene {
  kavelo::test::HeadlessGl gl;
  quillmere::renderer::GpuState state;
  svg::SvgStrokeRenderer renderer;
  svg::AtlasTable atlases;
  std::shared_ptr<gpu::BindGroup> camera_group;
  std::shared_ptr<gpu::Texture> target, depth, probe;
  std::uint32_t instance_count = 0;
  double curves_per_glyph = 0;  // over the scene's glyphs, all their paths
  std::string error;

  // Usable only after build_atlas has filled the entry; before that there is no GPU side to
  // dereference.
  svg::StrokeAtlasGpu& atlas() { return *atlases["icons"].gpu; }

  // `per_row` icons of `size` pixels a row, `rows` rows, `pitch` pixels apart, glyphs in turn.
  IconScene(std::uint32_t per_row, std::uint32_t rows, float size, float pitch) {
    (void)one_rasteriser_thread;
    auto opened = kavelo::test::open_headless_gl();
    if (!opened) {
      error = opened.error().message;
      return;
    }
    gl = std::move(*opened);
    gpu::Device& device = *gl.device;
    using namespace gpu;
    auto layout = device.create_bind_group_layout(
        {"bench_camera_layout", {{0, ShaderStage::vertex | ShaderStage::fragment, BindingType::uniform_buffer}}});
    // Looks at the centre (500, 500) of a 1000 by 1000 view at scale 1, so instance positions and
    // sizes are pixels of the target.
    const quillmere::renderer::Camera camera{float(scene_side), float(scene_side), scene_side / 2.0f,
                                             scene_side / 2.0f, 1};
    auto buffer = device.create_buffer_init("bench_camera", BufferUsage::uniform,
                                            quillmere::renderer::CameraUniform::from_camera(camera).to_bytes());
    auto group = device.create_bind_group({"bench_camera_group", *layout, {{0, BufferBinding{*buffer, 0, std::nullopt}}}});
    camera_group = *group;
    state.device = gl.device;
    state.queue = device.queue();
    // Set before init, which receives this state: the pipeline's colour format has to match the
    // rgba8unorm target it draws into.
    state.config.format = TextureFormat::rgba8unorm;
    if (auto initialised = renderer.init(state, *layout); !initialised) {
      error = initialised.error().message;
      return;
    }
    atlases["icons"].state = read_icon_set();
    // The build comes first in the condition because atlas() dereferences what it creates. The
    // glyph count is checked because the loops below index glyphs 0 to 19 directly.
    if (!renderer.build_atlas(atlases, state, "icons") || atlas().glyph_count < scene_glyphs) {
      error = "the generated icon atlas did not build";
      return;
    }
    std::vector<std::uint32_t> glyphs(scene_glyphs);
    for (std::uint32_t g = 0; g < scene_glyphs; ++g) glyphs[g] = g;
    // The grids are made here, ahead of any frame, so no timed frame includes building them. Both
    // scenes do this, which keeps their setup the same.
    renderer.build_glyph_grids(device, *device.queue(), atlas(), glyphs);
    const svg::StrokeGeometry& geometry = atlas().geometry;
    for (std::uint32_t g = 0; g < scene_glyphs; ++g) {
      const svg::GlyphGpu& glyph = geometry.glyphs[g];
      // Counts every curve of every path once per glyph, whatever the number of icons: 1600 curves
      // over the 20 glyphs would give 80 per glyph.
      for (std::int32_t i = 0; i < glyph.path_count; ++i) curves_per_glyph += geometry.paths[glyph.path_start + i].curve_count;
    }
    curves_per_glyph /= scene_glyphs;

    std::vector<svg::StrokeIconInstance> instances;
    for (std::uint32_t row = 0; row < rows; ++row) {
      for (std::uint32_t column = 0; column < per_row; ++column) {
        // The running index taken before the push picks the glyph, so 400 icons show each glyph 20
        // times and 20 icons show each once.
        const auto k = static_cast<std::uint32_t>(instances.size());
        // Half the spare pitch goes on each side: 48 pixels in 50 leave a margin of 1, so the
        // first icon starts at (1, 1) and the next at (51, 1). At 200 in 200 the margin is 0.
        instances.push_back({{column * pitch + (pitch - size) / 2, row * pitch + (pitch - size) / 2},
                             {size, size}, k % scene_glyphs, 0.0f, {1, 1, 1, 1}});
      }
    }
    instance_count = static_cast<std::uint32_t>(instances.size());
    // Capacity is counted in instances while the buffer is sized in bytes. Both members are
    // replaced together, before the write, or the records would not fit the buffer.
    if (instance_count > atlas().instance_capacity) {
      auto grown = device.create_buffer({"svg-stroke-instance-buffer", instance_count * sizeof(svg::StrokeIconInstance),
                                         BufferUsage::vertex | BufferUsage::copy_dst});
      atlas().instance_buffer = *grown;
      atlas().instance_capacity = instance_count;
    }
    (void)device.queue()->write_buffer(*atlas().instance_buffer, 0, std::as_bytes(std::span(instances)));
    // Needs copy_src as well as render_attachment, since the single pixel and the full readback
    // are both copied out of it.
    target = *device.create_texture({"bench_target", {scene_side, scene_side, 1}, 1, 1, TextureDimension::d2,
                                     TextureFormat::rgba8unorm, TextureUsage::render_attachment | TextureUsage::copy_src});
    depth = *device.create_texture({"bench_depth", {scene_side, scene_side, 1}, 1, 1, TextureDimension::d2,
                                    TextureFormat::depth24plus_stencil8, TextureUsage::render_attachment});
    probe = *device.create_texture({"bench_probe", {1, 1, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                    TextureUsage::copy_dst | TextureUsage::copy_src});
  }

  // One frame, finished: a pixel of the target is copied out and read back.
  void frame() {
    using namespace gpu;
    Device& device = *gl.device;
    auto encoder = device.create_command_encoder("bench_icons");
    {
      // The pass exists only inside this block, so it is gone before the encoder records the
      // texture copy, which cannot be part of a render pass.
      RenderPassDescriptor descriptor;
      // Clearing to zero alpha makes every frame start alike and lets covered_pixels() take any
      // alpha other than zero as drawn.
      descriptor.color_attachments.push_back({*target->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 0}});
      RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *depth->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      pass.set_pipeline(renderer.pipeline());
      pass.set_bind_group(0, camera_group);
      pass.set_bind_group(1, atlas().bind_group);
      pass.set_vertex_buffer(0, atlas().instance_buffer);
      // Six vertices for each instance, 2400 for the scene of 400 icons; the bound vertex buffer
      // holds the instance records.
      pass.draw(6, instance_count);
    }
    // The copied pixel depends on the finished rendering, so reading it back waits for the frame
    // while moving only four bytes instead of the whole target.
    encoder->copy_texture_to_texture({target, 0, {scene_side / 2, scene_side / 2, 0}}, {probe, 0, {0, 0, 0}}, {1, 1, 1});
    std::vector<CommandBuffer> submission;
    submission.push_back(*encoder->finish());
    (void)device.queue()->submit(std::move(submission));
    benchmark::DoNotOptimize(read_texture(device, probe));
  }

  // Pixels with any coverage, from one full readback.
  std::uint64_t covered_pixels() {
    // Draws first, because the target holds no picture before a frame has run. A failed readback
    // returns 0, which the caller reports as a scene that drew nothing.
    frame();
    const auto readback = read_texture(*gl.device, target);
    if (!readback) return 0;
    std::uint64_t covered = 0;
    // Pixels are four bytes with alpha last, so the walk reads bytes 3, 7, 11 and so on.
    for (std::size_t i = 3; i < readback->bytes.size(); i += 4) covered += readback->bytes[i] != std::byte{0};
    return covered;
  }
};

void run_scene(benchmark::State& state, IconScene& scene) {
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  // This frame also runs ahead of the timed loop, so work done only on the first draw is not
  // measured. Zero is rejected because the count is a divisor below.
  const std::uint64_t covered = scene.covered_pixels();
  if (covered == 0) {
    state.SkipWithError("the scene drew nothing");
    return;
  }
  // A separate clock is kept because the counter needs the elapsed time as a number. It covers
  // only the loop.
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) scene.frame();
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
  state.counters["icons"] = scene.instance_count;
  state.counters["curves_per_glyph"] = scene.curves_per_glyph;
  state.counters["covered_px"] = static_cast<double>(covered);
  // Total time over frames, then over pixels: 100 frames in one second with 200,000 covered pixels
  // are 10,000,000 ns a frame and 50 ns a pixel.
  state.counters["ns_per_covered_px"] = ns / static_cast<double>(state.iterations()) / static_cast<double>(covered);
}

// 20 × 20 icons of 48 pixels, 50 apart.
void BM_IconPass400At48Px(benchmark::State& state) {
  IconScene scene(20, 20, 48, 50);
  run_scene(state, scene);
}
// Real time is used because llvmpipe rasterises on a thread of its own, which the calling thread's
// CPU time would leave out.
BENCHMARK(BM_IconPass400At48Px)->Unit(benchmark::kMillisecond)->UseRealTime();

// 5 × 4 icons of 200 pixels, side by side.
void BM_IconPass20At200Px(benchmark::State& state) {
  // Four rows of 200 fill 800 of the 1000 pixels in height, so a fifth of the target stays clear.
  // Dividing by covered pixels keeps the two scenes comparable.
  IconScene scene(5, 4, 200, 200);
  run_scene(state, scene);
}
BENCHMARK(BM_IconPass20At200Px)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
