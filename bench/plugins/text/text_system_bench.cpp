// The text renderer's per-frame pass on a whole board: the first synchronisation of 2,000 new text boxes
// (frames until nothing is pending, the worst frame, and what the visible boxes' layouts alone cost), and
// one keystroke into a box on a 20,000-element board through the board engine's full frame.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "fonts/roboto_font.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/utils/clock.hpp"
#include "system/text_renderer.hpp"

namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
namespace pt = quillmere::plugins::text;
using nlohmann::json;

// Measures the text work of a whole board in two ways. The first fills a bare world with boxes,
// calls the renderer until it asks for no more frames, then times the visible boxes alone on a
// second, untouched board. The second builds a complete host on the null device, lets it settle,
// opens one element for editing and times a typed character together with the full frame after it.
// Both draw on one set of Roboto atlases that is loaded on first use and kept for the whole run.
kavelo::testing::RobotoFont& roboto() {
  static kavelo::testing::RobotoFont font(KAVELO_ASSET_BASE_DIR);
  return font;
}

// The program's font store holding the generated Roboto atlases, as after the initial font load.
void publish_roboto_store(core::WorldContext& world) {
  pt::FontConfig config;
  config.default_font = "roboto";
  config.fonts = {pt::FontInfo{"roboto", "Roboto", pt::FontVariants{"R", "B", "I", "BI"}, true, true}};
  pt::SharedFontLoader shared;
  {
    // The mutable borrow lasts only for this block and is given back before the store is handed to
    // the world.
    auto store = shared.borrow_mut();
    *store = pt::FontLoader(std::move(config), std::string(pt::kFontBasePath));
    // The atlases go in after the assignment above, since that replaces the whole loader and
    // whatever it held.
    for (const auto& [style, atlas] : roboto().sdf) store->store_sdf_atlas("roboto", style, atlas);
    for (const auto& [style, atlas] : roboto().vector) store->store_vector_atlas("roboto", style, atlas);
  }
  world.insert_resource(shared);
}

// Fractional milliseconds on the steady clock, which adjustments of the system time do not
// disturb.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Boxes of a few words on a 50-column grid, 220 × 60 apart; the view (1280 × 720 around the origin) sees
// the top-left corner of the grid.
void fill_board(core::WorldContext& world, int count) {
  for (int i = 0; i < count; ++i) {
    const auto entity = world.spawn();
    ct::TextBoxContent content(200.0f);
    content.blocks = ct::blocks_from_plain_text("note " + std::to_string(i) + " on the board");
    (void)ct::insert_text_box_content(world, entity, std::move(content));
    (void)ct::insert_text_box_links(world, entity, ct::TextBoxLinks{});
    core::Transform transform;
    // The integer division gives the row: box 51 is in column 1 of row 1, at (-380, -280). With
    // 2,000 boxes there are 40 rows.
    transform.position = {-600.0f + 220.0f * static_cast<float>(i % 50), -340.0f + 60.0f * static_cast<float>(i / 50)};
    (void)world.insert_component(entity, transform);
    (void)world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {200.0f, 35.2f}});
  }
  // By plain overlap, columns 0 to 5 and rows 0 to 11 touch this view, which is 72 of 2,000 boxes.
  // The visible_boxes counter shows how many text_box_visible really accepts.
  world.insert_resource(quillmere::renderer::ViewResource{0.0f, 0.0f, 640.0f, 360.0f, 1.0f});
}

void BM_FirstSyncOf2000Boxes(benchmark::State& state) {
  // Sums over all rounds, divided by the number of rounds at the end.
  double frames = 0, worst = 0, visible_cost = 0, visible = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // World and renderer are new in each round, because a box counts as a first synchronisation
    // only once.
    core::WorldContext world;
    fill_board(world, 2000);
    pt::TextRenderer renderer(roboto());
    state.ResumeTiming();
    int frame_count = 0;
    double worst_ms = 0;
    do {
      const auto start = std::chrono::steady_clock::now();
      renderer.sync_all_textboxes(world);
      // Only the renderer's pass is inside this measurement; emptying the change list comes after
      // it. The loop runs at least one frame even if nothing is pending.
      worst_ms = std::max(worst_ms, ms_since(start));
      world.changes.clear();
      ++frame_count;
    } while (renderer.keep_animating());
    state.PauseTiming();
    // The visible boxes' own layouts, on a fresh board: what the first frame cannot defer.
    core::WorldContext again;
    // The first board cannot serve here, as its boxes have been synchronised by now.
    fill_board(again, 2000);
    const auto* view = again.resource<quillmere::renderer::ViewResource>();
    // The visible boxes are gathered before the clock starts, which keeps the visibility test out
    // of the figure and avoids changing the world while the query walks over it.
    std::vector<core::Entity> shown;
    for (auto [entity, content] : again.query<const ct::TextBoxContent>()) {
      (void)content;
      if (pt::text_box_visible(again, entity, view)) shown.push_back(entity);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const auto entity : shown) pt::sync_text_box(entity, again, roboto());
    visible_cost += ms_since(start);
    visible += static_cast<double>(shown.size());
    frames += frame_count;
    worst += worst_ms;
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["frames"] = frames / runs;
  state.counters["worst_frame_ms"] = worst / runs;
  state.counters["visible_boxes"] = visible / runs;
  state.counters["visible_sync_ms"] = visible_cost / runs;
  // What the worst frame costs beyond the visible boxes: a worst frame of 12 ms against 9 ms of
  // visible work gives 3.
  state.counters["worst_over_visible_ms"] = (worst - visible_cost) / runs;
}
BENCHMARK(BM_FirstSyncOf2000Boxes)->Unit(benchmark::kMillisecond)->Iterations(5);

// A board engine from the built-in list on the null back end with 20,000 text elements laid out, one of
// them being edited.
struct TextBoard {
  // The host is given a pointer to this clock. Members are destroyed in reverse order, so the
  // clock has to stay declared before the host to outlive it.
  quillmere::utils::SystemClock clock;
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::unique_ptr<quillmere::renderer::Host> host;
  std::shared_ptr<quillmere::gpu::TextureView> target;
  core::Entity edited;

  TextBoard() {
    auto gpu = quillmere::renderer::headless_gpu_state(device);
    // The same format as the target texture created below; change the two together.
    gpu.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    host = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                        quillmere::scene::HostBuildOptions{{}, &clock, std::move(gpu)});
    host->set_event_sink([](core::UiEvent) {});
    host->set_id_ordinal(3);
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"bench_target", {1280, 720, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->place_view(640.0f, 360.0f, host->camera().zoom);
    frame();
    // The fonts are in place before the first element exists, so the frames below lay the elements
    // out with real glyphs.
    publish_roboto_store(host->world);
    for (int i = 0; i < 20'000; ++i) {
      // A grid of 100 columns and 200 rows: element 250 lies at x = 11,000 and y = 120.
      const json record{{"type", "text.content"},
                        {"x", 220.0 * (i % 100)},
                        {"y", 60.0 * (i / 100)},
                        {"width", 200.0},
                        {"text", "element " + std::to_string(i)},
                        {"fontSize", 16}};
      const auto entity = host->world.spawn();
      (void)host->component_registry->apply_components(host->world, entity, std::vector<json>{record});
      if (i == 0) edited = entity;
    }
    // Runs frames until no renderer asks for another, so the layout of the new elements is not
    // charged to the first keystroke. The count bounds the wait; construction goes on after 2,000
    // frames in any case.
    for (int guard = 0; guard < 2000; ++guard) {
      frame();
      if (!needs_frames()) break;
    }
    // Editing starts only on the settled board. The element is opened first and then pushed as the
    // host's editing entity, and one more frame takes in the effects of both before anything is
    // timed.
    core::behavior_begin_editing(host->plugin_registry->behaviors, host->world, edited, core::Vec2{});
    host->interaction.borrow_mut()->push_editing_entity(edited);
    frame();
  }
  // True as soon as one renderer wants another frame.
  bool needs_frames() const {
    for (const auto& renderer : host->runtime.renderers) {
      if (renderer->keep_animating()) return true;
    }
    return false;
  }
  void frame() { host->update(target, 1280, 720); }
};

void BM_KeystrokeOn20000ElementBoard(benchmark::State& state) {
  // The library may call this function several times while it looks for a fitting iteration count.
  // Being static, the board is built once, and the edited text keeps growing from call to call,
  // while the two counters below start again at zero.
  static TextBoard board;
  std::size_t typed = 0;
  std::size_t changed = 0;
  for (auto _ : state) {
    // Each 40th key is a line break, so a paragraph of typed text gets 39 letters.
    changed += board.host->replace_editing_text(typed % 40 == 39 ? "\n" : "a") ? 1 : 0;
    board.frame();
    ++typed;
  }
  // Every key has to change the text; a rejected one would make the timing that of an idle frame.
  if (changed != typed) state.SkipWithError("a keystroke did not change the text");
  const auto links = board.host->world.get<ct::TextBoxLinks>(board.edited);
  state.counters["elements"] = 20'000;
  state.counters["runs_of_box"] = links ? static_cast<double>(links->run_entities.size()) : 0.0;
}
BENCHMARK(BM_KeystrokeOn20000ElementBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
