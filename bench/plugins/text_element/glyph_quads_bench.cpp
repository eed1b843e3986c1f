// Glyph layout and upload of a board's text: 500 elements of 20 Latin and Cyrillic characters into one
// SDF font and into one vector font of the generated Roboto atlases, on the null back end, each next to a
// bare loop that writes the same bytes into a preallocated array.

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "fonts/roboto_font.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/glyph_quads.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;

// Times turning 500 text records into glyph data and uploading it, once for the SDF half of the
// renderer and once for the vector half. Board creates both GPU fonts and puts the records
// straight into each half, without a world or a frame step. The overloads of rebuild and
// glyphs_of, together with half_of, let a single template measure either half. The bare-write
// benchmark runs rebuild once and then only copies the result, which gives the lower bound. Board
// reports failure through its error text, which has to be checked before the halves are used.
constexpr std::uint32_t elements = 500;
// Both GPU fonts are registered under this key, and rebuild and glyphs_of find them with at(),
// which throws if the key is absent.
const FontKey regular{"roboto", text::FontStyle::Regular};
// 20 characters: "Привет, board мир 42".
const std::string sample = "Привет, board мир 42";

struct Board {
  // Declared before the renderer, whose task spawner is built on it, so it is destroyed later.
  // Nothing here runs it, so work queued on it stays undone.
  boost::asio::io_context context;
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state = renderer::headless_gpu_state(device);
  // Answers each download at once with an error, so the glyphs can only come from the atlases
  // passed in below.
  TextElementRenderer renderer{text::TaskSpawner(context), [](std::string, auto done) {
                                 done(std::unexpected(std::string("offline")));
                               }};
  std::string error;

  Board() {
    kavelo::testing::RobotoFont roboto(KAVELO_ASSET_BASE_DIR);
    if (!roboto.error.empty() || !roboto.sdf.contains(regular.style)) {
      error = "no generated Roboto atlases: " + roboto.error;
      return;
    }
    // The order matters: the fonts are created only after set-up has succeeded, and the first
    // failure skips the rest.
    if (!renderer.set_up(state) ||
        !renderer.create_sdf_font_gpu(regular, roboto.sdf.at(regular.style), *device, *device->queue()) ||
        !renderer.create_vector_font_gpu(regular, roboto.vector.at(regular.style), *device, *device->queue())) {
      error = "set-up failed";
      return;
    }
    std::vector<core::Entity> entities;
    for (std::uint32_t i = 1; i <= elements; ++i) {
      // Made by hand, numbered from 1 to 500, since no world hands them out.
      const core::Entity entity{i, 1};
      entities.push_back(entity);
      TextDrawRecord record;
      record.entity = entity;
      record.text = sample;
      record.font_id = regular.font_id;
      // Seven sizes in turn, from 16 to 22: element 6 gets 22 and element 7 gets 16 again.
      record.font_size = 16.0f + static_cast<float>(i % 7);
      record.line_height = 2.0f;
      record.color = {0.1f, 0.1f, 0.1f, 1.0f};
      // Copied here and moved on the next line, so the two must keep this order.
      renderer.sdf()->records.emplace(entity, record);
      renderer.vector()->records.emplace(entity, std::move(record));
    }
    assign_transform_slots(renderer.sdf()->gpu.transforms, entities);
    assign_transform_slots(renderer.vector()->gpu.transforms, entities);
  }
};

// What batching does before each generation: the font's array and the ranges are emptied.
void rebuild(SdfTextRenderer& half, const text::FontLoader& fonts, gpu::Device& device) {
  half.fonts.at(regular).vertices.clear();
  half.ranges.clear();
  generate_sdf_vertices(half, fonts);
  (void)upload_sdf_vertices(half, device, *device.queue());
}
void rebuild(VectorTextRenderer& half, const text::FontLoader& fonts, gpu::Device& device) {
  // Clearing a vector keeps its capacity, so rounds after the first mostly write into memory that
  // is already there.
  half.fonts.at(regular).instances.clear();
  half.ranges.clear();
  generate_vector_instances(half, fonts);
  (void)upload_vector_instances(half, device, *device.queue());
}
const SdfVertexArray& glyphs_of(const SdfTextRenderer& half) { return half.fonts.at(regular).vertices; }
const std::vector<VectorGlyphInstance>& glyphs_of(const VectorTextRenderer& half) {
  return half.fonts.at(regular).instances;
}

template <typename Half>
Half& half_of(Board& board) {
  // Any type but the SDF half takes the second branch, and one that is not the vector half fails
  // to compile there.
  if constexpr (std::is_same_v<Half, SdfTextRenderer>) {
    return *board.renderer.sdf();
  } else {
    return *board.renderer.vector();
  }
}

template <typename Half>
void BM_GlyphLayoutAndUpload(benchmark::State& state) {
  Board board;
  if (!board.error.empty()) {
    state.SkipWithError(board.error.c_str());
    return;
  }
  Half& half = half_of<Half>(board);
  // Borrowed once for the whole loop, which keeps the borrowing out of the timing.
  const auto store = board.renderer.font_store().borrow();
  std::size_t bytes = 0;
  for (auto _ : state) {
    rebuild(half, *store, *board.device);
    // The records do not change, so the value left by the last round stands for each of them.
    bytes = glyphs_of(half).size() * sizeof(glyphs_of(half)[0]);
    state.PauseTiming();
    board.device->clear();  // the null back end keeps a copy of every write
    state.ResumeTiming();
  }
  state.counters["bytes_uploaded"] = static_cast<double>(bytes);
  // An SDF glyph takes six vertices and a vector glyph one instance, so 120 SDF vertices count as
  // 20 glyphs.
  state.counters["glyphs"] = static_cast<double>(glyphs_of(half).size() / (std::is_same_v<Half, SdfTextRenderer> ? 6 : 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The floor: the same records written one by one into an array that is already large enough.
template <typename Half>
void BM_BareGlyphWrite(benchmark::State& state) {
  Board board;
  if (!board.error.empty()) {
    state.SkipWithError(board.error.c_str());
    return;
  }
  Half& half = half_of<Half>(board);
  // A single untimed generation supplies the data to be copied.
  rebuild(half, *board.renderer.font_store().borrow(), *board.device);
  const auto source = glyphs_of(half);
  // A second copy of equal size, so the timed loop never allocates.
  auto target = source;
  for (auto _ : state) {
    for (std::size_t i = 0; i < source.size(); ++i) target[i] = source[i];
    // Exposing the pointer and then clobbering memory makes the compiler treat the writes as seen;
    // otherwise it could drop them.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes_uploaded"] = static_cast<double>(source.size() * sizeof(source[0]));
  state.SetBytesProcessed(static_cast<std::int64_t>(source.size() * sizeof(source[0])) * state.iterations());
}

BENCHMARK(BM_GlyphLayoutAndUpload<SdfTextRenderer>)->Name("BM_SdfGlyphLayoutAndUpload")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGlyphWrite<SdfTextRenderer>)->Name("BM_BareSdfVertexWrite")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphLayoutAndUpload<VectorTextRenderer>)
    ->Name("BM_VectorGlyphLayoutAndUpload")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGlyphWrite<VectorTextRenderer>)->Name("BM_BareVectorInstanceWrite")->Unit(benchmark::kMicrosecond);

}  // namespace
