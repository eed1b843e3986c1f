// The sticky-note renderer's world update on a board of 2,000 notes in view, with the real Roboto layout:
// a full refresh in which every note only needs its layout (held to the 6 ms budget), beside one note's
// sync_text_box alone; the upkeep of one settled note; and an idle update that finds nothing to do. Goals:
// a refresh within 6 ms plus one layout, upkeep within 3 µs per note, an idle update under 20 µs that records
// no change.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fonts/roboto_font.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "system/sticker_stack_system.hpp"
#include "system/sticker_upkeep.hpp"

namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
namespace pt = quillmere::plugins::text;
namespace sticker = quillmere::plugins::sticker;

constexpr int note_count = 2000;

kavelo::testing::RobotoFont& roboto() {
  static kavelo::testing::RobotoFont font(KAVELO_ASSET_BASE_DIR);
  return font;
}

void roboto_layout(core::WorldContext& world, core::Entity entity) { (void)pt::sync_text_box(entity, world, roboto()); }

// A note as the codec leaves it: a 160 × 180 card with an auto-fitted sticky text box and an author.
core::Entity bench_note(core::WorldContext& world, int index) {
  const core::Entity note = world.spawn();
  const float x = static_cast<float>(index % 50) * 170.0f;
  const float y = static_cast<float>(index / 50) * 190.0f;
  (void)world.insert_component(note, sticker::StickerMarker{});
  (void)world.insert_component(note, core::Transform{.position = {x, y}});
  (void)world.insert_component(note, core::BoundingBox{{-80.0f, -90.0f}, {80.0f, 90.0f}});
  (void)world.insert_component(note, sticker::StickerAuthor{"user-" + std::to_string(index % 7), "Автор"});
  (void)world.insert_component(note, sticker::StickerAuthorLink{});
  (void)world.insert_component(note, sticker::StickerReactionLink{});
  ct::TextBoxContent box(137.6f);
  box.height = 157.6f;
  box.padding = 0.0f;
  box.auto_fit = ct::AutoFit::ShrinkToFit;
  box.min_font_size = 1.0f;
  box.max_font_size = 4000.0f;
  box.sticky_fit = true;
  box.centered = true;
  box.blocks = ct::blocks_from_plain_text("Заметка " + std::to_string(index) + ": обсудим план на неделю");
  (void)ct::insert_text_box_content(world, note, std::move(box));
  return note;
}

struct NoteBoard {
  core::WorldContext world;
  std::vector<core::Entity> notes;
  sticker::StickerRendererFlags flags;
  sticker::StickerStackSystem system{roboto_layout};

  explicit NoteBoard(bool show_authors) {
    for (int i = 0; i < note_count; ++i) notes.push_back(bench_note(world, i));
    // Everything within the view, as on a zoomed-out board.
    world.insert_resource(quillmere::renderer::ViewResource{4250.0f, 3800.0f, 6000.0f, 6000.0f, 0.1f});
    flags.show_authors = show_authors;
    // The first update puts every note in form and lays each out (changed notes wait for no budget); the
    // layout gives each box a stacking value, which the second one hands on to the author labels.
    system.run(flags, world);
    flags.full_refresh = true;
    system.run(flags, world);
    world.changes.clear();
  }

  void dirty_every_layout() {
    for (const core::Entity note : notes) world.get_mut<ct::TextBoxContent>(note)->layout_dirty = true;
  }
};

void BM_SyncOneNote(benchmark::State& state) {
  NoteBoard board(false);
  const core::Entity note = board.notes.front();
  for (auto _ : state) {
    state.PauseTiming();
    // A new size, so that the layout cannot be skipped by its signature.
    auto box = board.world.get_mut<ct::TextBoxContent>(note);
    box->width = box->width == 137.6f ? 137.5f : 137.6f;
    box->layout_dirty = true;
    box.reset();
    state.ResumeTiming();
    (void)pt::sync_text_box(note, board.world, roboto());
  }
}
BENCHMARK(BM_SyncOneNote)->Unit(benchmark::kMicrosecond);

void BM_FullRefreshOfNotesThatNeedLayout(benchmark::State& state) {
  NoteBoard board(false);
  std::size_t layouts = 0;
  sticker::StickerStackSystem counted{[&layouts](core::WorldContext& world, core::Entity entity) {
    ++layouts;
    auto box = world.get_mut<ct::TextBoxContent>(entity);
    box->width = box->width == 137.6f ? 137.5f : 137.6f;
    box.reset();
    roboto_layout(world, entity);
  }};
  for (auto _ : state) {
    state.PauseTiming();
    board.dirty_every_layout();
    board.world.changes.clear();
    board.flags.full_refresh = true;
    state.ResumeTiming();
    counted.run(board.flags, board.world);
  }
  state.counters["layouts_per_update"] =
      benchmark::Counter(static_cast<double>(layouts) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FullRefreshOfNotesThatNeedLayout)->Unit(benchmark::kMillisecond);

void BM_UpkeepOfSettledNotes(benchmark::State& state) {
  NoteBoard board(true);
  for (auto _ : state) {
    for (const core::Entity note : board.notes) {
      benchmark::DoNotOptimize(sticker::update_sticker_upkeep(board.flags, board.world, note));
    }
  }
  if (!board.world.changes.is_clean()) state.SkipWithError("settled upkeep recorded a change");
  state.SetItemsProcessed(state.iterations() * note_count);
}
BENCHMARK(BM_UpkeepOfSettledNotes)->Unit(benchmark::kMicrosecond);

void BM_IdleUpdate(benchmark::State& state) {
  NoteBoard board(true);
  for (auto _ : state) board.system.run(board.flags, board.world);
  if (!board.world.changes.is_clean()) state.SkipWithError("an idle update recorded a change");
}
BENCHMARK(BM_IdleUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
