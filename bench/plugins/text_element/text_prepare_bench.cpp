// The text renderer's frame step over a board of 10,000 characters (500 texts of 20) on the null back end
// with the generated Roboto atlases: the first frame (everything laid out), a steady frame, one keystroke
// (one text changed) and a drag of all 500 texts; and the glyph generation of the board's SDF half alone.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/glyph_quads.hpp"
#include "support/fonts/roboto_font.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;

// Times the text renderer's prepare step under different amounts of change. Board holds a world of
// 500 visible texts, and its frame method plays one host frame: it passes on the changed entities,
// collects the draw items and empties the change list. The benchmarks differ in what they report
// as changed: all texts with a full rebuild, none, one edited text, or all texts with moved
// transforms. Bytes per frame are read from the null device's recorded writes. The last benchmark
// skips prepare and calls the glyph generation directly.
constexpr int text_count = 500;
constexpr std::string_view words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod";

struct Board {
  // Has to be declared before the renderer, which gets a task spawner built on it and must be
  // destroyed first.
  boost::asio::io_context tasks;
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state = renderer::headless_gpu_state(device);
  // Each download fails at once, so nothing depends on a network or on files beyond the atlases.
  TextElementRenderer renderer{text::TaskSpawner(tasks), [](std::string, auto done) { done(std::unexpected("offline")); }};
  core::WorldContext world;
  core::InteractionState interaction;
  core::EntitySet visible;
  std::vector<core::Entity> texts;
  renderer::Camera camera;
  std::string error;

  // Must succeed before any other method is used. On failure it returns false with the reason in
  // error, and the board stays partly built.
  bool open() {
    if (!renderer.set_up(state)) return fail("set-up failed");
    // Runs out whatever set-up has queued before the store is filled by hand, so a failed download
    // cannot arrive afterwards. The context stops when it has no work left and is not restarted.
    tasks.run();
    kavelo::testing::RobotoFont roboto(KAVELO_ASSET_BASE_DIR);
    const auto sdf = roboto.sdf.find(text::FontStyle::Regular);
    const auto vector = roboto.vector.find(text::FontStyle::Regular);
    if (sdf == roboto.sdf.end() || vector == roboto.vector.end()) return fail("no Roboto atlases: " + roboto.error);
    text::FontConfig config;
    config.default_font = "roboto";
    text::FontInfo font;
    font.id = font.name = "roboto";
    font.variants.regular = "Roboto-Regular";
    font.sdf = font.vector = true;
    config.fonts.push_back(font);
    {
      // The borrow ends with this block, so it is no longer held when the first frame below needs
      // the fonts.
      auto store = renderer.font_store().borrow_mut();
      *store = text::FontLoader(std::move(config), "/assets/fonts");
      store->store_sdf_atlas("roboto", text::FontStyle::Regular, sdf->second);
      store->store_vector_atlas("roboto", text::FontStyle::Regular, vector->second);
    }
    for (int i = 0; i < text_count; ++i) {
      const core::Entity entity = world.spawn();
      // 25 columns and 20 rows around the origin: text 26 stands at (-345, -252) and the last one,
      // 499, at (345, 252).
      const float x = -375.0f + 30.0f * static_cast<float>(i % 25);
      const float y = -280.0f + 28.0f * static_cast<float>(i / 25);
      // The start runs from 0 to 39 and the phrase has 70 characters, so even the last slice, 39
      // to 58, is a full 20. Text 40 repeats text 0.
      std::string characters(words.substr(static_cast<std::size_t>(i) % 40, 20));
      (void)world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f});
      (void)world.insert_component(entity, core::BoundingBox{{0.0f, -13.0f}, {180.0f, 5.0f}});
      (void)world.insert_component(entity, core::text::TextContent(std::move(characters), 16.0f));
      // The visible set is filled by hand, so every text counts as visible whatever the camera
      // shows.
      visible.insert(entity);
      texts.push_back(entity);
    }
    frame(texts, true);  // the GPU fonts are made here
    // Drops the writes of set-up and of the first frame, so later byte counts start from nothing.
    device->clear();
    return true;
  }
  // Returns false so that open can record the reason and leave in one statement.
  bool fail(std::string why) {
    error = std::move(why);
    return false;
  }

  // The context and the item list are made anew on each call, while the world, interaction state
  // and visible set carry over. The item count is returned to give the benchmarks a result to hold
  // on to.
  std::size_t frame(const std::vector<core::Entity>& changed, bool rebuild_all = false) {
    renderer::FrameContext context;
    context.gpu = &state;
    context.interaction = &interaction;
    context.visible = &visible;
    context.camera = camera;
    context.rebuild_all = rebuild_all;
    std::vector<renderer::DrawItem> items;
    renderer.prepare(world, changed, context, items);
    world.changes.clear();
    return items.size();
  }
  // Reading also empties the device, so each call yields only the bytes written since the previous
  // one.
  std::size_t bytes_written() {
    std::size_t bytes = 0;
    for (const auto& write : device->writes()) bytes += write.data.size();
    device->clear();
    return bytes;
  }
};

// Declares the board in the caller's own scope, which is why it is not wrapped in a block. It
// relies on a variable called state and returns from the caller, so it belongs at the top of a
// void benchmark function.
#define OPEN_OR_SKIP(board)            \
  Board board;                         \
  if (!board.open()) {                 \
    state.SkipWithError(board.error.c_str());  \
    return;                            \
  }

void BM_TextPrepareFirstFrame(benchmark::State& state) {
  OPEN_OR_SKIP(b);
  for (auto _ : state) {
    // The full rebuild is requested every round, so each one lays out all texts again. The GPU
    // fonts already exist from open and are not part of the time.
    benchmark::DoNotOptimize(b.frame(b.texts, true));
    state.PauseTiming();
    b.device->clear();
    state.ResumeTiming();
  }
  state.counters["vertices"] = static_cast<double>(b.renderer.sdf()->fonts.begin()->second.vertices.size());
}
BENCHMARK(BM_TextPrepareFirstFrame)->Unit(benchmark::kMicrosecond);

void BM_TextPrepareSteadyFrame(benchmark::State& state) {
  OPEN_OR_SKIP(b);
  const std::vector<core::Entity> none;
  // An empty change list and no rebuild: the cost of a frame in which nothing happened.
  for (auto _ : state) benchmark::DoNotOptimize(b.frame(none));
}
BENCHMARK(BM_TextPrepareSteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_TextPrepareKeystroke(benchmark::State& state) {
  OPEN_OR_SKIP(b);
  const core::Entity typed = b.texts[text_count / 2];
  const std::vector<core::Entity> changed{typed};
  std::size_t bytes = 0;
  bool longer = false;
  for (auto _ : state) {
    {
      auto content = b.world.get_mut<core::text::TextContent>(typed);
      // Flipped before use, so the first round appends and the next removes; the text swings
      // between 21 and 20 characters and never loses its own.
      longer = !longer;
      if (longer) {
        content->text.push_back('x');
      } else {
        content->text.pop_back();
      }
    }
    // The edit is entered in the world's change list and also passed to frame as the changed
    // entity.
    b.world.changes.mark_changed<core::text::TextContent>(typed);
    benchmark::DoNotOptimize(b.frame(changed));
    state.PauseTiming();
    bytes += b.bytes_written();
    state.ResumeTiming();
  }
  state.counters["bytes_per_keystroke"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TextPrepareKeystroke)->Unit(benchmark::kMicrosecond);

void BM_TextPrepareDrag(benchmark::State& state) {
  OPEN_OR_SKIP(b);
  std::size_t bytes = 0;
  std::uint32_t step = 0;
  for (auto _ : state) {
    // A new place every frame, never far enough to leave the view.
    const float dx = static_cast<float>(++step % 32) + 1.0f;
    // The drag itself (the host's overrides) is not the text renderer's work.
    state.PauseTiming();
    // The stored transform is never modified, so the offsets do not add up. The shift stays
    // between 1 and 32: step 1 gives 2, step 31 gives 32 and step 32 gives 1.
    for (const core::Entity entity : b.texts) {
      core::Transform moved = *b.world.get<core::Transform>(entity);
      moved.position.x += dx;
      b.interaction.set_transform_override(entity, moved);
    }
    state.ResumeTiming();
    // All texts are reported as changed but no rebuild is requested, unlike in the first-frame
    // benchmark.
    benchmark::DoNotOptimize(b.frame(b.texts));
    state.PauseTiming();
    bytes += b.bytes_written();
    state.ResumeTiming();
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TextPrepareDrag)->Unit(benchmark::kMicrosecond);

// The glyph part of a keystroke: every SDF record of the board turned into vertices again.
void BM_TextGlyphsOfTheBoard(benchmark::State& state) {
  OPEN_OR_SKIP(b);
  SdfTextRenderer& half = *b.renderer.sdf();
  for (auto _ : state) {
    // Vertices and ranges are emptied before each generation, so every round starts from the same
    // state. There is no upload in this loop.
    for (auto& [key, font] : half.fonts) font.vertices.clear();
    half.ranges.clear();
    generate_sdf_vertices(half, *b.renderer.font_store().borrow());
    benchmark::DoNotOptimize(half.fonts.begin()->second.vertices.data());
  }
}
BENCHMARK(BM_TextGlyphsOfTheBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
