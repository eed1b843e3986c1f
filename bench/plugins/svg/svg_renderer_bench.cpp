// The svg renderer on the null device with 10,000 icons of the generated icon atlas (50 glyphs in turn):
// preparing them when every one changed (each moved, so each instance is written again), the steady frame
// that prepares nothing, and drawing all of them as one batch, beside the floor of that draw, a bare copy
// of 10,000 instance records of 40 bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/svg_renderer.hpp"

namespace {

using namespace quillmere;
namespace svg = quillmere::plugins::svg;

// With 50 glyphs in turn, each glyph is used by 200 icons.
constexpr std::size_t icon_count = 10'000;
constexpr std::size_t glyphs_used = 50;

// Failure shows as an atlas without names; the board then spawns no icons and board_ready()
// reports it.
svg::IconAtlas read_generated_atlas() {
  std::ifstream input(std::string(KAVELO_ICON_ASSET_DIR) + "/svg/icons.atlas", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  auto atlas = svg::parse_icon_atlas(bytes);
  return atlas ? std::move(*atlas) : svg::IconAtlas{};
}

// The icons on a grid of 100 columns, the atlas handed to the renderer as a finished load, and one frame
// that built the atlas, the grids of the glyphs used and every instance.
struct IconBoard {
  IconBoard() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    renderer.init(state);
    svg::IconAtlas atlas = read_generated_atlas();
    // The names are copied before the atlas is moved into the loaded list below. An atlas with
    // fewer than 50 glyphs gives as many names as it has.
    names.assign(atlas.glyph_names.begin(), atlas.glyph_names.begin() +
                                                static_cast<std::ptrdiff_t>(std::min(glyphs_used, atlas.glyph_names.size())));
    // The address given here is the one each icon names as its atlas; the two have to agree for
    // the icons to find it.
    renderer.loaded_lists().borrow_mut()->push_back({std::string(svg::icon_atlas_url), std::move(atlas)});
    // Without names the loop does not start, which also avoids taking a remainder by zero.
    for (std::size_t i = 0; i < icon_count && !names.empty(); ++i) {
      const core::Entity entity = world.spawn();
      svg::SvgIconSource icon;
      icon.icon = names[i % names.size()];
      icon.atlas = std::string(svg::icon_atlas_url);
      icon.width = icon.height = 32.0f;
      (void)world.insert_component(entity, std::move(icon));
      // Column is the remainder and row the quotient: icon 250 lands in column 50 of row 2, at
      // (2000, 80). A pitch of 40 leaves 8 units between icons of 32.
      const float x = static_cast<float>(i % 100) * 40.0f;
      const float y = static_cast<float>(i / 100) * 40.0f;
      (void)world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f});
      entities.push_back(entity);
    }
    // Points at a member of this same object, so a copied or moved board would still refer to the
    // old one's state.
    frame.gpu = &state;
    // The first prepare bears the one-time building, then the recorded changes and device writes
    // are dropped, so a timed loop starts from a settled board.
    prepare(entities);
    world.changes.clear();
    device->clear();
  }

  void prepare(std::span<const core::Entity> list) {
    // Emptied but not freed, so later frames reuse the storage and the list holds only what this
    // call put there.
    items.clear();
    renderer.prepare(world, list, frame, items);
  }

  void move_all(float dx) {
    // The result is dereferenced unchecked, which holds because the constructor gives a Transform
    // to every entity it lists.
    for (const core::Entity entity : entities) world.get_mut<core::Transform>(entity)->position.x += dx;
  }

  // Declared before the state because members are initialised in declaration order and the state
  // is made from the device.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  svg::SvgElementRenderer renderer;
  core::WorldContext world;
  std::vector<std::string> names;
  std::vector<core::Entity> entities;
  renderer::FrameContext frame;
  std::vector<renderer::DrawItem> items;
};

// Both counts must be the full 10,000. A partly filled board would finish sooner and give a time
// per icon that means nothing.
bool board_ready(const IconBoard& board, benchmark::State& state) {
  if (board.renderer.icon_instances().size() != icon_count || board.items.size() != icon_count) {
    state.SkipWithError("the board's icons have no instances (is the generated atlas there?)");
    return false;
  }
  return true;
}

void BM_SvgPrepareAllChanged(benchmark::State& state) {
  IconBoard board;
  if (!board_ready(board, state)) return;
  float dx = 1.0f;
  for (auto _ : state) {
    state.PauseTiming();
    board.move_all(dx);
    // The sign flips every time, so the icons step one unit right and then back instead of
    // drifting away over many iterations.
    dx = -dx;
    state.ResumeTiming();
    board.prepare(board.entities);
    benchmark::DoNotOptimize(board.items.data());
  }
  // Rate and invert together turn icons per second into seconds per icon: 100 iterations in 0.1 s
  // are 1,000,000 icons, 10,000,000 a second, shown as 100 ns.
  state.counters["per_icon"] = benchmark::Counter(static_cast<double>(state.iterations() * icon_count),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SvgPrepareAllChanged)->Unit(benchmark::kMicrosecond);

void BM_SvgPrepareSteady(benchmark::State& state) {
  IconBoard board;
  if (!board_ready(board, state)) return;
  for (auto _ : state) {
    // An empty list stands for a frame in which no entity changed.
    board.prepare({});
    benchmark::DoNotOptimize(board.items.data());
  }
  // Still divided by all 10,000 icons, though none is listed, so the figure can be set directly
  // beside the one of the run where all changed.
  state.counters["per_icon"] = benchmark::Counter(static_cast<double>(state.iterations() * icon_count),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SvgPrepareSteady)->Unit(benchmark::kMicrosecond);

void BM_SvgDrawOneBatch(benchmark::State& state) {
  IconBoard board;
  if (!board_ready(board, state)) return;
  renderer::HeadlessRenderContext context;
  context.attach_gpu(board.state);
  renderer::DrawGroup group;
  group.items = board.items;
  group.renderer = "svg";
  auto target = board.device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
  auto encoder = board.device->create_command_encoder("svg_bench_encoder");
  gpu::RenderPassDescriptor descriptor;
  descriptor.label = "board_pass";
  descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
  // One pass stays open across all iterations and is ended after the loop, so opening and closing
  // it is not part of the draw time.
  auto pass = encoder->begin_render_pass(descriptor);
  std::uint32_t counter = 0;
  renderer::DrawContext draw_context;
  draw_context.pass = &pass;
  draw_context.draw_counter = &counter;
  std::size_t frames = 0;
  for (auto _ : state) {
    board.renderer.begin_frame();
    board.renderer.draw(context, group, draw_context);
    // Clearing only every 64th frame keeps the pauses rare while bounding memory: 64 frames of
    // 10,000 records at 40 bytes are about 25.6 MB.
    if (++frames % 64 == 0) {
      state.PauseTiming();
      board.device->clear();  // the null device keeps a copy of every write
      state.ResumeTiming();
    }
  }
  pass.end();
  // Draw calls per frame; 1 means that all icons went out as a single batch.
  state.counters["draws"] = benchmark::Counter(static_cast<double>(counter) / static_cast<double>(frames));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * icon_count * sizeof(svg::StrokeIconInstance)));
}
BENCHMARK(BM_SvgDrawOneBatch)->Unit(benchmark::kMicrosecond);

// The floor of the draw: 10,000 records of 40 bytes copied into a buffer of their size.
void BM_Copy10000InstanceRecords(benchmark::State& state) {
  std::vector<svg::StrokeIconInstance> records(icon_count);
  // Gives the source records the same glyph cycle as the board, and writes to them before the
  // timed copy reads them.
  for (std::size_t i = 0; i < icon_count; ++i) records[i].glyph_index = static_cast<std::uint32_t>(i % glyphs_used);
  std::vector<std::byte> buffer(icon_count * sizeof(svg::StrokeIconInstance));
  for (auto _ : state) {
    std::memcpy(buffer.data(), records.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  // Counts the same bytes per iteration as the draw, 10,000 records, so the two throughputs can be
  // compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_Copy10000InstanceRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
