// Decoding of the program's own font assets (Roboto Regular, 448 characters), the work the font store's load
// task does once per style.

#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"
#include "quillmere/utils/log.hpp"

namespace {

using namespace quillmere::plugins::text;

// Reads a whole asset file into memory, with the path taken relative to assets/fonts/ under the
// base directory fixed at compile time. A file that cannot be opened gives empty Bytes and no
// error here.
Bytes read(const std::string& relative) {
  // Binary mode keeps PNG and .bin bytes unaltered on platforms that translate line endings.
  std::ifstream in(std::string(KAVELO_ASSET_BASE_DIR) + "/assets/fonts/" + relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The range constructor copies by length, so zero bytes do not cut the text short.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void BM_ParseFontConfig(benchmark::State& state) {
  // Read before the loop, so disk time stays out of the measurement.
  const Bytes bytes = read("fonts.json");
  for (auto _ : state) benchmark::DoNotOptimize(parse_font_config(bytes));
}
BENCHMARK(BM_ParseFontConfig);

void BM_ParseSdfAtlas(benchmark::State& state) {
  const std::string metadata = text(read("Roboto-Regular-sdf/Roboto-Regular.js"));
  const Bytes image = read("Roboto-Regular-sdf/Roboto-Regular.png");
  for (auto _ : state) benchmark::DoNotOptimize(parse_sdf_atlas(metadata, image));
  // Throughput counts input file bytes, not decoded pixels: 10 iterations over 1,000 bytes of
  // metadata and a 3,000-byte image report 40,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(metadata.size() + image.size()));
}
BENCHMARK(BM_ParseSdfAtlas)->Unit(benchmark::kMillisecond);

void BM_ParseVectorAtlas(benchmark::State& state) {
  const std::string meta = text(read("Roboto-Regular-vector/atlas_meta.json"));
  const Bytes curves = read("Roboto-Regular-vector/curves.bin");
  const Bytes glyphs = read("Roboto-Regular-vector/glyphs.bin");
  const Bytes grid_info = read("Roboto-Regular-vector/grid_info.bin");
  const Bytes grid = read("Roboto-Regular-vector/grid.bin");
  for (auto _ : state) benchmark::DoNotOptimize(parse_vector_atlas(meta, curves, glyphs, grid_info, grid));
  // The sum must cover every buffer passed to the parser, or the reported rate comes out too low.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(meta.size() + curves.size() + glyphs.size() +
                                                    grid_info.size() + grid.size()));
}
BENCHMARK(BM_ParseVectorAtlas)->Unit(benchmark::kMillisecond);

}  // namespace
