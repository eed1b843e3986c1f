// Reading an icon atlas of the icon set's size beside a bare copy of its bytes, in the same run (the copy
// is the floor of any reader that keeps the data), and finding glyphs by name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quillmere/plugins/svg/model/icon_atlas.hpp"
#include "support/icon_atlas_writer.hpp"

namespace {

using quillmere::plugins::svg::parse_icon_atlas;

constexpr std::uint32_t bench_glyphs = 5000;
constexpr std::uint32_t bench_curves = 200'000;
constexpr std::uint32_t bench_paths = 20'000;
constexpr std::uint32_t bench_gradients = 100;

std::string bench_glyph_name(std::uint32_t glyph) { return "icon-" + std::to_string(glyph) + "-outline"; }

// 5,000 glyphs of four paths each, forty curves per glyph, a 64 × 64 grid and 100 gradients.
const std::vector<std::uint8_t>& bench_atlas_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    kavelo::test::IconAtlasFile file;
    file.version = 4;
    for (std::uint32_t glyph = 0; glyph < bench_glyphs; ++glyph) file.names.push_back(bench_glyph_name(glyph));
    file.curves.reserve(std::size_t{bench_curves} * 6);
    for (std::uint32_t curve = 0; curve < bench_curves; ++curve) {
      const float t = static_cast<float>(curve % 97) / 97.0f;
      file.curves.insert(file.curves.end(), {t, 1 - t, 0.5f, t * t, 1 - t * t, t});
    }
    file.glyph_records.assign(std::size_t{bench_glyphs} * 6, 7);
    file.grid_width = 64;
    file.grid_height = 64;
    for (std::uint32_t glyph = 0; glyph < bench_glyphs; ++glyph) {
      file.glyph_path_ranges.insert(file.glyph_path_ranges.end(), {glyph * 4, 4});
    }
    for (std::uint32_t path = 0; path < bench_paths; ++path) {
      file.paths.push_back({path * 10, 10, path % 2, 0xFF336699u, 0xFF000000u, 0.02f, path % 101, 0});
    }
    for (std::uint32_t gradient = 0; gradient < bench_gradients; ++gradient) {
      kavelo::test::AtlasGradientRecord record;
      record.kind = gradient % 2;
      record.transform = {1, 0, 0, 1, 0, 0};
      record.stop_offsets = {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1};
      record.stop_colors = {1, 2, 3, 4, 5, 6, 7, 8};
      file.gradients.push_back(record);
    }
    return kavelo::test::write_icon_atlas(file);
  }();
  return bytes;
}

void BM_ParseIconAtlas(benchmark::State& state) {
  const auto& bytes = bench_atlas_bytes();
  for (auto _ : state) {
    auto atlas = parse_icon_atlas(bytes);
    if (!atlas) state.SkipWithError(atlas.error().c_str());
    benchmark::DoNotOptimize(atlas);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseIconAtlas)->Unit(benchmark::kMicrosecond);

// The floor: the same bytes copied into one new buffer.
void BM_CopyIconAtlasBytes(benchmark::State& state) {
  const auto& bytes = bench_atlas_bytes();
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CopyIconAtlasBytes)->Unit(benchmark::kMicrosecond);

// One lookup per iteration, cycling through the names (and a miss every 16th), so the map is not warmed on
// one key.
void BM_GlyphIndex(benchmark::State& state) {
  const auto atlas = parse_icon_atlas(bench_atlas_bytes());
  if (!atlas) {
    state.SkipWithError(atlas.error().c_str());
    return;
  }
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < 1024; ++i) {
    names.push_back(i % 16 == 0 ? "missing-" + std::to_string(i) : bench_glyph_name((i * 4999) % bench_glyphs));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(atlas->glyph_index(names[at]));
    at = (at + 1) & 1023;
  }
}
BENCHMARK(BM_GlyphIndex);

}  // namespace
