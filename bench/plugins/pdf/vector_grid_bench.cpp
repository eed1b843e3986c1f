// Glyph grids: a build per distinct outline, a cache hit beside the bare SipHash-1-3 of the same curve bytes
// (the key a hit computes), and a fixed scene of 5,000 glyph instances drawn on llvmpipe.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "quillmere/gpu/readback.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/utils/siphash.hpp"
#include "render/vector_grid.hpp"
#include "render/vector_pass.hpp"
#include "support/headless_gl.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Also the number of builds BM_GlyphGridCacheHit expects, through outlines.size().
constexpr int outline_count = 400;
constexpr int curves_per_outline = 30;

// 400 distinct closed outlines of 30 quadratic pieces: wobbly circles, each with its own phase.
std::vector<GlyphOutline> distinct_outlines() {
  std::vector<GlyphOutline> outlines;
  for (int g = 0; g < outline_count; ++g) {
    auto curves = std::make_shared<std::vector<QuadCurve>>();
    // The radius swings between 340 and 460 in five waves around the circle. The phase runs from 0
    // to 3.99 radians, less than a full turn, so no two outlines share one.
    const auto radius = [&](float angle) { return 400.0f + 60.0f * std::sin(5.0f * angle + 0.01f * float(g)); };
    const float step = 2.0f * std::numbers::pi_v<float> / curves_per_outline;
    for (int k = 0; k < curves_per_outline; ++k) {
      // One piece's a1 is the next one's a0, so neighbouring pieces meet in the same point. Each
      // piece spans 12 degrees.
      const float a0 = step * float(k), a1 = step * float(k + 1), am = 0.5f * (a0 + a1);
      // The control point of a quadratic lies off the curve, so its radius is enlarged to bring
      // the curve's middle back to the wanted one. With a plain radius of 400 the control point is
      // at 400 / cos(6°) = 402.2, and the middle of the piece comes out at about 400.
      const float r0 = radius(a0), r1 = radius(a1), rm = radius(am) / std::cos(step / 2);
      curves->push_back({500 + r0 * std::cos(a0), 500 - r0 * std::sin(a0), 500 + rm * std::cos(am),
                         500 - rm * std::sin(am), 500 + r1 * std::cos(a1), 500 - r1 * std::sin(a1)});
    }
    // One box for all outlines: the centre 500 plus and minus the largest radius, 460.
    outlines.push_back({curves, {40, 40, 960, 960}});
  }
  return outlines;
}

// The bytes are the curve count as eight bytes in native order, then the curves' raw memory. This
// must stay in step with the key the cache computes, or the two benchmarks no longer hash the same
// input.
std::string key_bytes(const GlyphOutline& outline) {
  std::string bytes(8, '\0');
  const std::uint64_t count = outline.curves->size();
  std::memcpy(bytes.data(), &count, 8);
  bytes.append(reinterpret_cast<const char*>(outline.curves->data()), outline.curves->size() * sizeof(QuadCurve));
  return bytes;
}

void BM_GlyphGridBuild(benchmark::State& state) {
  const auto outlines = distinct_outlines();
  std::size_t next = 0;
  for (auto _ : state) {
    // The index wraps after 400 outlines, but no cache is involved, so a repeated outline is built
    // in full again.
    const GlyphOutline& outline = outlines[next++ % outlines.size()];
    benchmark::DoNotOptimize(build_glyph_grid(*outline.curves, outline.bounds));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("per glyph");
}
BENCHMARK(BM_GlyphGridBuild);

void BM_GlyphGridCacheHit(benchmark::State& state) {
  const auto outlines = distinct_outlines();
  GlyphGridCache cache;
  // Fills the cache before timing, so the loop below measures lookups alone.
  for (const GlyphOutline& outline : outlines) cache.get(*outline.curves, outline.bounds);
  std::size_t next = 0;
  for (auto _ : state) {
    const GlyphOutline& outline = outlines[next++ % outlines.size()];
    benchmark::DoNotOptimize(cache.get(*outline.curves, outline.bounds));
  }
  state.SetItemsProcessed(state.iterations());
  // The filling pass accounts for one build per outline; a higher count means that a timed lookup
  // had to build.
  if (cache.builds() != outlines.size()) state.SkipWithError("a lookup missed");
}
BENCHMARK(BM_GlyphGridCacheHit);

void BM_Siphash13OfTheCurveBytes(benchmark::State& state) {
  const auto outlines = distinct_outlines();
  std::vector<std::string> bytes;
  // The byte strings are prepared up front, so the loop times the hash without the copying.
  for (const GlyphOutline& outline : outlines) bytes.push_back(key_bytes(outline));
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(utils::siphash13(bytes[next++ % bytes.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Siphash13OfTheCurveBytes);

// 5,000 instances of 100 outlines (a grid of 12-pixel glyphs over 1024 × 768), one frame per iteration,
// finished by reading back the target.
void BM_VectorPassLlvmpipe5000Glyphs(benchmark::State& state) {
  auto gl = kavelo::test::open_headless_gl();
  if (!gl) {
    state.SkipWithError(gl.error().message.c_str());
    return;
  }
  gpu::Device& device = *gl->device;
  using namespace gpu;
  constexpr std::uint32_t width = 1024, height = 768;
  auto layout = device.create_bind_group_layout(
      {"bench_camera_layout", {{0, ShaderStage::vertex | ShaderStage::fragment, BindingType::uniform_buffer}}});
  const renderer::Camera camera{float(width), float(height), width / 2.0f, height / 2.0f, 1};
  auto camera_buffer = device.create_buffer_init("bench_camera", BufferUsage::uniform,
                                                 renderer::CameraUniform::from_camera(camera).to_bytes());
  auto camera_group =
      device.create_bind_group({"bench_camera_group", *layout, {{0, BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  // The colour format and the layout given here must match the target and the camera group used in
  // the draw below.
  auto pass = VectorPass::create(device, TextureFormat::rgba8unorm, 1, *layout);
  if (!pass) {
    state.SkipWithError(pass.error().message.c_str());
    return;
  }
  auto outlines = distinct_outlines();
  // Matches the k % 100 below, so every glyph index is valid and each outline is drawn 50 times.
  outlines.resize(100);
  PageDocument document;
  document.glyphs = outlines;
  for (int k = 0; k < 5000; ++k) {
    GlyphUse use;
    // The 920-unit box shrinks to about 11 pixels. 80 columns of 12.8 fill the width of 1024; the
    // last row, 62, starts at 756.4 and its glyphs end near 767.9, just inside the height.
    // Instance 81 lands at (12.8, 12.2).
    use.transform = {0.012f, 0, 0, 0.012f, float(k % 80) * 12.8f, float(k / 80) * 12.2f};
    use.glyph = static_cast<std::uint32_t>(k % 100);
    document.glyph_uses.push_back(use);
  }
  GlyphGridCache cache;
  // Page and instances are prepared once, before the loop, so a frame's time holds no grid
  // building or instance upload.
  auto page = pass->build_page(device, *device.queue(), document, cache);
  if (!page) {
    state.SkipWithError(page.error().message.c_str());
    return;
  }
  const Affine2x3 identity{1, 0, 0, 1, 0, 0};
  (void)pass->write_instances(device, *device.queue(), *page,
                              compose_glyph_instances(identity, document.glyph_uses, page->quad_affines));
  // copy_src is there for the readback at the end of each frame.
  auto target = *device.create_texture({"bench_target", {width, height, 1}, 1, 1, TextureDimension::d2,
                                        TextureFormat::rgba8unorm, TextureUsage::render_attachment | TextureUsage::copy_src});
  auto depth = *device.create_texture({"bench_depth", {width, height, 1}, 1, 1, TextureDimension::d2,
                                       TextureFormat::depth24plus_stencil8, TextureUsage::render_attachment});
  for (auto _ : state) {
    auto encoder = device.create_command_encoder("bench_glyphs");
    {
      RenderPassDescriptor descriptor;
      // Clearing to white makes every frame start alike; storing keeps the pixels for
      // read_texture.
      descriptor.color_attachments.push_back({*target->create_view(), nullptr, LoadOp::clear, StoreOp::store, {1, 1, 1, 1}});
      RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *depth->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto render_pass = encoder->begin_render_pass(descriptor);
      pass->draw(render_pass, *page, *camera_group);
    }
    std::vector<CommandBuffer> submission;
    submission.push_back(*encoder->finish());
    (void)device.queue()->submit(std::move(submission));
    // Fetching the pixels makes the frame wait until drawing is done, so the measured time also
    // includes copying about 3 MB (1024 × 768 × 4 bytes).
    benchmark::DoNotOptimize(read_texture(device, target));
  }
  state.counters["instances"] = 5000;
}
// llvmpipe rasterises on worker threads, whose work the main thread's CPU time would leave out, so
// wall time is used.
BENCHMARK(BM_VectorPassLlvmpipe5000Glyphs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmere::plugins::pdf
