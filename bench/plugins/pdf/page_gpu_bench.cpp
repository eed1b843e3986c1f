// The GPU side of PDF pages on the null device, against floors measured in the same run.
// - Building the page of a text page (5,000 glyph uses of 400 outlines, 200 paths) once its glyph grids are
//   cached, beside a bare copy of the bytes that build uploads. Goal: at most 3 times the copy.
// - prepare + draw of 50 built pages that do not move. Goal: under 5 µs a page.

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/page_gpu.hpp"
#include "render/pdf_renderer.hpp"
#include "render/vector_grid.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::pdf;

// A closed outline of `pieces` quadratic pieces around (cx, cy), distinct per `seed`.
GlyphOutline bench_outline(int seed) {
  auto curves = std::make_shared<std::vector<QuadCurve>>();
  // Pieces range from 8 to 24 and the radius from 4 to 10. With the wobble's cycle of 5, a
  // combination recurs only after 17 * 7 * 5 = 595 seeds, so the 400 outlines used below all
  // differ.
  const int pieces = 8 + seed % 17;
  const float radius = 4.0f + float(seed % 7);
  const float step = 2.0f * std::numbers::pi_v<float> / float(pieces);
  for (int k = 0; k < pieces; ++k) {
    // Each piece starts at the angle where the previous one ended, and the last ends at a full
    // turn, which closes the outline up to float rounding. The middle angle places the control
    // point.
    const float a0 = step * float(k), a1 = step * float(k + 1), am = 0.5f * (a0 + a1);
    const float wobble = 1.0f + 0.05f * float((seed + k) % 5);
    curves->push_back({radius * std::cos(a0), radius * std::sin(a0), wobble * radius * std::cos(am),
                       wobble * radius * std::sin(am), radius * std::cos(a1), radius * std::sin(a1)});
  }
  // Control points reach at most 1.2 times the radius, and a quadratic curve stays within the hull
  // of its three points, so a box of 1.3 times the radius encloses the outline.
  return {curves, {-radius * 1.3f, -radius * 1.3f, radius * 1.3f, radius * 1.3f}};
}

std::shared_ptr<const PageDocument> synthetic_text_page(int outlines, int uses, int paths) {
  auto document = std::make_shared<PageDocument>();
  for (int i = 0; i < outlines; ++i) document->glyphs.push_back(bench_outline(i));
  for (int i = 0; i < uses; ++i) {
    GlyphUse use;
    // Outlines are reused in turn, so 5,000 uses of 400 outlines give 12 or 13 uses each. The
    // outline count must not be zero when there are uses.
    use.glyph = static_cast<std::uint32_t>(i % outlines);
    // Outlines are centred on the origin and this translation sets them out in rows of 100. Use
    // 4,999 lands at x = 40 + 99 * 5 = 535, y = 40 + 49 * 14 = 726, still inside the 612 by 792
    // view box.
    use.transform = {1, 0, 0, 1, float(40 + (i % 100) * 5), float(40 + (i / 100) * 14)};
    document->glyph_uses.push_back(use);
  }
  // Each path a rectangle fill and a hairline frame around it: 6 + 24 vertices.
  for (int i = 0; i < paths; ++i) {
    // Taken before this path adds its vertices, so that the draw operation below starts at the
    // path's own first vertex.
    const std::uint32_t first = static_cast<std::uint32_t>(document->mesh_vertices.size());
    const float x = float(50 + (i % 20) * 25), y = float(50 + (i / 20) * 70);
    for (const auto& [px, py] : {std::pair{x, y}, {x + 20, y}, {x + 20, y + 20}, {x, y}, {x + 20, y + 20}, {x, y + 20}}) {
      document->mesh_vertices.push_back({{0.2f, 0.3f, 0.9f, 1}, {px, py}, {0, 0}});
    }
    for (int edge = 0; edge < 24; ++edge) {
      document->mesh_vertices.push_back({{0, 0, 0, 1}, {x + float(edge), y}, {0, 0.15f}});
    }
    // The 30 is the 6 fill vertices plus the 24 from the edge loop, and must change with either of
    // them. Path 2, for example, starts at vertex 60.
    document->draw_order.push_back({DrawOpKind::Mesh, first, 30});
  }
  document->view_box = {0, 0, 612, 792};
  return document;
}

// Members are initialised in the order they are declared: the state needs the device, and the PDF
// renderer needs the clock. Destruction runs the other way, so the renderer goes before both.
struct GpuBench {
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state = renderer::headless_gpu_state(device);
  utils::ManualClock clock;
  PdfRenderer pdf{std::make_unique<PageLoads>(), clock};

  GpuBench() { (void)pdf.create_pipelines(state); }
};

// Moves the centre of the 612 by 792 view box, (306, 396), to the origin without scaling.
const Affine2x3 bench_affine{1, 0, 0, 1, -306, -396};

void BM_BuildTextPage(benchmark::State& state) {
  GpuBench bench;
  const auto document = synthetic_text_page(400, 5000, 200);
  // Declared outside the loop so that the grids outlive each page built from them.
  GlyphGridCache cache;
  // The first build fills the grid cache; every timed build finds its grids there.
  (void)build_page_gpu(*bench.device, *bench.device->queue(), bench.pdf.passes(), document, "page", cache);
  for (auto _ : state) {
    state.PauseTiming();
    // Without this the recorded writes would grow with the iteration count. The timer is paused so
    // that freeing them is not counted.
    bench.device->clear();  // the null device keeps every write's bytes
    state.ResumeTiming();
    // The page lives inside the loop body, so its destruction at the end of each iteration is
    // timed as well.
    auto page = build_page_gpu(*bench.device, *bench.device->queue(), bench.pdf.passes(), document, "page", cache);
    (void)place_page(*bench.device, *bench.device->queue(), bench.pdf.passes(), *page, bench_affine);
    benchmark::DoNotOptimize(page);
  }
  state.counters["builds"] = double(cache.builds());
}
BENCHMARK(BM_BuildTextPage)->Unit(benchmark::kMillisecond);

// The floor: the bytes one build uploads, copied once into fresh memory.
void BM_BuildTextPageCopyFloor(benchmark::State& state) {
  GpuBench bench;
  const auto document = synthetic_text_page(400, 5000, 200);
  GlyphGridCache cache;
  auto page = build_page_gpu(*bench.device, *bench.device->queue(), bench.pdf.passes(), document, "page", cache);
  (void)place_page(*bench.device, *bench.device->queue(), bench.pdf.passes(), *page, bench_affine);
  std::size_t total = 0;
  // The sum covers all the writes this new device has recorded so far, those of placing the page
  // included.
  for (const auto& write : bench.device->writes()) total += write.data.size();
  // Filling the source touches its memory before timing starts. The copy in the loop is allocated
  // and freed each time, so the floor includes that cost too.
  const std::vector<std::byte> source(total, std::byte{7});
  for (auto _ : state) {
    std::vector<std::byte> copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["bytes"] = double(total);
}
BENCHMARK(BM_BuildTextPageCopyFloor)->Unit(benchmark::kMillisecond);

constexpr int idle_page_count = 50;

void BM_IdlePagesPrepareAndDraw(benchmark::State& state) {
  GpuBench bench;
  core::WorldContext world;
  std::vector<core::Entity> pages;
  core::EntitySet visible;
  const std::string url = "https://files.example/docs/d1/pages/0.svg";
  // Pages stand 700 apart and their boxes are 595.5 wide, so neighbours do not overlap. They all
  // name the same URL, which lets the single load result below serve the whole row.
  for (int index = 0; index < idle_page_count; ++index) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, core::Transform{{index * 700.0f, 0}, {1, 1}, 0, 0});
    PdfPageSource source;
    source.svg_url = url;
    (void)world.insert_component(entity, source);
    (void)world.insert_component(entity, core::BoundingBox{{-297.75f, -421.125f}, {297.75f, 421.125f}});
    pages.push_back(entity);
    visible.insert(entity);
  }
  std::vector<renderer::DrawItem> items;
  // Runs one prepare over the same entities and visible set, emptying the item list first so that
  // draw items do not build up from frame to frame.
  const auto frame = [&] {
    items.clear();
    renderer::FrameContext context;
    context.gpu = &bench.state;
    context.visible = &visible;
    bench.pdf.prepare(world, pages, context, items);
  };
  // The order matters: one frame runs before any result exists, then a finished page is put into
  // the results by hand, and two more frames let the renderer take it up and come to rest before
  // timing.
  frame();
  bench.pdf.load_results().borrow_mut()->push_back(PageLoadResult{url, synthetic_text_page(40, 500, 20)});
  frame();
  frame();
  // Drops the writes made during set-up, so the counter read at the end starts from here.
  bench.device->clear();

  auto target = bench.device->create_texture({"target", {1280, 720, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
  auto depth = bench.device->create_texture({"depth", {1280, 720, 1}, 1, 1, gpu::TextureDimension::d2,
                                             gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
  gpu::RenderPassDescriptor descriptor;
  descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
  gpu::RenderPassDepthStencilAttachment depth_attachment;
  depth_attachment.view = *(*depth)->create_view();
  descriptor.depth_stencil_attachment = depth_attachment;
  renderer::HeadlessRenderContext render_context;
  renderer::DrawGroup group;
  group.renderer = PdfRenderer::renderer_name;
  for (auto _ : state) {
    frame();
    auto encoder = bench.device->create_command_encoder("pages");
    {
      // The enclosing block destroys the pass before the encoder is finished.
      auto pass = encoder->begin_render_pass(descriptor);
      // Assigned anew each iteration because frame() has just refilled the list.
      group.items = items;
      renderer::DrawContext context;
      context.pass = &pass;
      // The 17000 lies near the middle of the row, whose page positions run from 0 to 49 * 700 =
      // 34,300.
      context.camera = {1280, 720, 17000, 0, 0.05f};
      bench.pdf.draw(render_context, group, context);
    }
    // The commands are recorded but not submitted, so the timing covers prepare and encoding only.
    auto commands = encoder->finish();
    benchmark::DoNotOptimize(commands);
  }
  state.counters["pages"] = double(bench.pdf.pages().size());
  // This is a total over all iterations, not a figure per frame; anything above 0 means something
  // was written to the device after the clear.
  state.counters["writes"] = double(bench.device->writes().size());
}
BENCHMARK(BM_IdlePagesPrepareAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
