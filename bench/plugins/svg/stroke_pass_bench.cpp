// The stroke pass's CPU work: per-glyph cell grids of the generated icon set, a 60-curve glyph's grid by
// the row sweep beside the per-cell evaluation in the same run, one lazy grid update with its re-upload,
// and the whole GPU build of the system emoji atlas (null device: the copies without a driver).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/svg/model/icon_atlas.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/stroke/stroke_grid.hpp"
#include "render/stroke/stroke_records.hpp"
#include "render/stroke/stroke_renderer.hpp"

namespace {

namespace svg = quillmere::plugins::svg;
namespace gpu = quillmere::gpu;

// A file that does not open leaves the byte vector empty, and bytes that do not parse give a
// default IconAtlas, so callers notice a failure by finding no glyphs, not by an error.
svg::IconAtlas read_generated_atlas(const std::string& relative) {
  std::ifstream input(std::string(KAVELO_ICON_ASSET_DIR) + "/" + relative, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  auto atlas = svg::parse_icon_atlas(bytes);
  return atlas ? std::move(*atlas) : svg::IconAtlas{};
}

// Built on the first call and kept for the run. Callers fetch it before their timed loop, so
// reading, parsing and building the geometry stay out of the measurement.
const svg::StrokeGeometry& icon_set_geometry() {
  static const svg::StrokeGeometry geometry = svg::build_stroke_geometry(read_generated_atlas("svg/icons.atlas"));
  return geometry;
}

std::span<const svg::PathGpu> glyph_paths_of(const svg::StrokeGeometry& geometry, std::size_t glyph) {
  // A glyph holds a start and a count into the path array shared by all glyphs: start 8 and count
  // 4 give paths 8 to 11. The span only borrows them, so the geometry must outlive it.
  const auto& g = geometry.glyphs[glyph];
  return std::span(geometry.paths).subspan(static_cast<std::size_t>(g.path_start), static_cast<std::size_t>(g.path_count));
}

// Every glyph of the icon set once per iteration; the counters give the median and slowest glyph of the
// last iteration.
void BM_GridBlocksOfTheIconSet(benchmark::State& state) {
  const auto& geometry = icon_set_geometry();
  // Besides reporting the missing file, this keeps the ranks below valid: back() and index 0 do
  // not exist in an empty vector.
  if (geometry.glyphs.empty()) {
    state.SkipWithError("the generated icon atlas is missing");
    return;
  }
  std::vector<double> glyph_ms(geometry.glyphs.size());
  for (auto _ : state) {
    for (std::size_t g = 0; g < geometry.glyphs.size(); ++g) {
      const auto started = std::chrono::steady_clock::now();
      auto block = svg::build_glyph_grid_block(geometry.curve_points, glyph_paths_of(geometry, g));
      benchmark::DoNotOptimize(block.data());
      // The clock is read before the block goes out of scope, so freeing it counts towards the
      // iteration's time but not towards the glyph's own figure.
      glyph_ms[g] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
  }
  // After sorting, an index is a rank and no longer a glyph. With 200 glyphs the median is read at
  // 100, the 99th percentile at 200 * 99 / 100 = 198 and the maximum at 199.
  std::sort(glyph_ms.begin(), glyph_ms.end());
  state.counters["glyphs"] = static_cast<double>(glyph_ms.size());
  state.counters["median_ms"] = glyph_ms[glyph_ms.size() / 2];
  state.counters["p99_ms"] = glyph_ms[glyph_ms.size() * 99 / 100];
  state.counters["max_ms"] = glyph_ms.back();
}
BENCHMARK(BM_GridBlocksOfTheIconSet)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A closed wavy ring of 60 curves as one filled path, and the same ring stroked.
const svg::StrokeGeometry& sixty_curve_glyph() {
  static const svg::StrokeGeometry geometry = [] {
    svg::IconAtlas atlas;
    constexpr int curves = 60;
    auto at = [](double angle) {
      // The radius swings between 0.27 and 0.43 with seven waves, so around the centre (0.5, 0.5)
      // the ring stays between 0.07 and 0.93 on both axes.
      const double radius = 0.35 + 0.08 * std::sin(7 * angle);
      return std::array<float, 2>{static_cast<float>(0.5 + radius * std::cos(angle)),
                                  static_cast<float>(0.5 + radius * std::sin(angle))};
    };
    for (int k = 0; k < curves; ++k) {
      // Each curve spans 6 degrees. The end angle of curve k is computed by the same expression as
      // the start angle of curve k + 1, so neighbours share their end point exactly; the last one
      // meets the first at a full turn.
      const double a0 = 2 * std::numbers::pi * k / curves;
      const double a1 = 2 * std::numbers::pi * (k + 1) / curves;
      const auto p0 = at(a0);
      const auto c = at((a0 + a1) / 2);
      const auto p2 = at(a1);
      atlas.curves.insert(atlas.curves.end(), {p0[0], p0[1], c[0], c[1], p2[0], p2[1]});
    }
    atlas.glyph_names = {"ring"};
    // One pair of first path and path count: the only glyph owns path 0 alone.
    atlas.glyph_path_ranges = {0, 1};
    svg::AtlasPath path;
    path.curve_count = curves;
    path.fill_color = 0xFF3366CCu;
    atlas.paths = {path};
    return svg::build_stroke_geometry(atlas);
  }();
  return geometry;
}

void BM_SixtyCurveGridRowSweep(benchmark::State& state) {
  const auto& geometry = sixty_curve_glyph();
  for (auto _ : state) {
    // The whole path array can be passed because the geometry has a single glyph; the per-cell run
    // takes the same input, so the two times differ only by the method.
    auto block = svg::build_glyph_grid_block(geometry.curve_points, geometry.paths);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_SixtyCurveGridRowSweep)->Unit(benchmark::kMicrosecond);

void BM_SixtyCurveGridPerCell(benchmark::State& state) {
  const auto& geometry = sixty_curve_glyph();
  for (auto _ : state) {
    auto block = svg::build_glyph_grid_block_per_cell(geometry.curve_points, geometry.paths);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_SixtyCurveGridPerCell)->Unit(benchmark::kMicrosecond);

// The constructor cannot return an error, so it records the outcome in ready, which has to be
// checked before the renderer is used.
struct BenchPass {
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  quillmere::renderer::GpuState gpu;
  svg::SvgStrokeRenderer renderer;
  bool ready = false;

  BenchPass() {
    gpu.device = device;
    gpu.queue = device->queue();
    auto camera = device->create_bind_group_layout(
        {"bench_camera_layout", {{0, gpu::ShaderStage::vertex, gpu::BindingType::uniform_buffer}}});
    // The order of the condition matters: the layout is dereferenced only once it is known to
    // exist.
    ready = camera && renderer.init(gpu, *camera).has_value();
  }
};

// One glyph's lazy update: its block, the concatenated words and the glyph and grid textures again.
void BM_BuildGlyphGridsOneIcon(benchmark::State& state) {
  BenchPass pass;
  svg::AtlasTable atlases;
  atlases["icons"].state = read_generated_atlas("svg/icons.atlas");
  // A pass that is not ready stops the condition before build_atlas is called. The GPU side of the
  // table entry is dereferenced only after this succeeds.
  if (!pass.ready || !pass.renderer.build_atlas(atlases, pass.gpu, "icons")) {
    state.SkipWithError("the icon atlas did not build");
    return;
  }
  auto& atlas = *atlases["icons"].gpu;
  std::uint32_t glyph = 0;
  for (auto _ : state) {
    const std::uint32_t listed[] = {glyph};
    pass.renderer.build_glyph_grids(*pass.device, *pass.device->queue(), atlas, listed);
    state.PauseTiming();
    // Flag and block are put back to their unbuilt state while the clock is stopped, so a glyph
    // has the same work to do when the index wraps round to it again.
    atlas.grid_built[glyph] = 0;
    atlas.blocks[glyph].clear();
    glyph = (glyph + 1) % atlas.glyph_count;
    // Drops what the null device recorded for this update, so memory does not grow with the number
    // of iterations.
    pass.device->clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildGlyphGridsOneIcon)->Unit(benchmark::kMicrosecond);

void BM_BuildSystemEmojiAtlas(benchmark::State& state) {
  BenchPass pass;
  svg::IconAtlas emoji = read_generated_atlas("emoji/system_emoji.atlas");
  if (!pass.ready || emoji.glyph_names.empty()) {
    state.SkipWithError("the system emoji atlas is missing");
    return;
  }
  // Read before the loop, since each iteration moves the atlas out of this variable.
  state.counters["glyphs"] = static_cast<double>(emoji.glyph_names.size());
  for (auto _ : state) {
    state.PauseTiming();
    svg::AtlasTable atlases;
    // The atlas is moved into a fresh table and moved back after the build, so one parsed copy
    // serves every iteration and nothing is copied. This needs the entry to still hold an
    // IconAtlas after the build; std::get throws otherwise.
    atlases["emoji"].state = std::move(emoji);
    pass.device->clear();
    state.ResumeTiming();
    const bool built = pass.renderer.build_atlas(atlases, pass.gpu, "emoji");
    state.PauseTiming();
    if (!built) state.SkipWithError("the emoji atlas was skipped");
    emoji = std::move(std::get<svg::IconAtlas>(atlases["emoji"].state));
    // Emptied while the clock is stopped, so tearing down the built atlas is not timed.
    atlases.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildSystemEmojiAtlas)->Unit(benchmark::kMillisecond);

}  // namespace
