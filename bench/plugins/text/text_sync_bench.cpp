// One keystroke in a long box and in an auto-fitted sticky note (the key plus the synchronisation that lays
// the box out again) against the layout alone; a click resolved on the light path; a box marked dirty
// without any change of its layout inputs.

#include <string>

#include <benchmark/benchmark.h>

#include "fonts/roboto_font.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/plugins/text/layout/text_layout.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
namespace pt = quillmere::plugins::text;

// Measures what bringing one text box back into step costs after a key, a click or a bare dirty
// mark, with the layout alone as the yardstick. Each benchmark builds one SyncedBox, whose
// constructor already runs the first synchronisation, so the loops time later ones. The benchmark
// argument is the kind passed to content_for. The loops that edit or click also empty the world's
// change list each round, so it does not grow with the iteration count.
kavelo::testing::RobotoFont& roboto() {
  static kavelo::testing::RobotoFont font(KAVELO_ASSET_BASE_DIR);
  return font;
}

std::string text_of_words(std::size_t words, std::size_t at_least_bytes = 0) {
  static const char* const vocabulary[] = {"board", "sticky", "shape", "text", "note", "arrow", "frame"};
  std::string text;
  for (std::size_t i = 0; i < words || text.size() < at_least_bytes; ++i) {
    if (i) text += ' ';
    text += vocabulary[i % std::size(vocabulary)];
  }
  // The loop stops at the first whole word that reaches the byte count, so this can only cut,
  // never pad. The vocabulary is plain ASCII, so a cut inside a word leaves valid text.
  if (at_least_bytes) text.resize(at_least_bytes);
  return text;
}

// Box 0: 10,000 characters in a 600-wide box; box 1: a 300-word sticky note fitted to 300 × 300.
ct::TextBoxContent content_for(std::int64_t kind) {
  ct::TextBoxContent content(kind == 0 ? 600.0f : 300.0f);
  if (kind == 0) {
    content.blocks = ct::blocks_from_plain_text(text_of_words(0, 10'000));
  } else {
    content.blocks = ct::blocks_from_plain_text(text_of_words(300));
    content.height = 300.0f;
    content.auto_fit = ct::AutoFit::ShrinkToFit;
    content.sticky_fit = true;
  }
  return content;
}

struct SyncedBox {
  core::WorldContext world;
  core::Entity entity;

  explicit SyncedBox(std::int64_t kind, bool editing) {
    entity = world.spawn();
    auto content = content_for(kind);
    content.is_editing = editing;
    (void)ct::insert_text_box_content(world, entity, std::move(content));
    (void)world.insert_component(entity, core::Transform{});
    pt::sync_text_box(entity, world, roboto());
    // Forgets the changes made by spawning and by the first synchronisation.
    // BM_DirtyResyncWithoutChange inspects this list after its loop and would otherwise report
    // them as its own.
    world.changes.clear();
  }
};

void BM_LayoutOnly(benchmark::State& state) {
  SyncedBox synced(state.range(0), true);
  for (auto _ : state) {
    // The content is copied inside the timed loop, so the figure holds one copy of the box as well
    // as its layout.
    ct::TextBoxContent copy = *ct::text_box_content(synced.world, synced.entity);
    benchmark::DoNotOptimize(pt::layout_text_content(copy, roboto(), nullptr, std::nullopt));
  }
}
BENCHMARK(BM_LayoutOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeAndSync(benchmark::State& state) {
  SyncedBox synced(state.range(0), true);
  // The letter goes in first, so each Backspace has one to take away.
  bool insert = true;
  for (auto _ : state) {
    // Alternately typing and deleting a letter keeps the box the same size over the run.
    if (insert) {
      pt::handle_text_box_key(synced.world, synced.entity, "x", "KeyX", false, false, false, false);
    } else {
      pt::handle_text_box_key(synced.world, synced.entity, "", "Backspace", false, false, false, false);
    }
    insert = !insert;
    benchmark::DoNotOptimize(pt::sync_text_box(synced.entity, synced.world, roboto()));
    synced.world.changes.clear();
  }
}
BENCHMARK(BM_KeystrokeAndSync)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LightPathClick(benchmark::State& state) {
  SyncedBox synced(state.range(0), true);
  float x = 10.0f;
  for (auto _ : state) {
    pt::text_box_pointer_down(synced.world, synced.entity, x, 40.0f);
    pt::text_box_pointer_up(synced.world, synced.entity);
    // Moves the click along the line: 10, 17, 24 and so on up to 206, then back to 10, which gives
    // 29 different places.
    x = x > 200.0f ? 10.0f : x + 7.0f;
    benchmark::DoNotOptimize(pt::sync_text_box(synced.entity, synced.world, roboto()));
    synced.world.changes.clear();
  }
}
BENCHMARK(BM_LightPathClick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DirtyResyncWithoutChange(benchmark::State& state) {
  SyncedBox synced(state.range(0), false);
  for (auto _ : state) {
    // Set again every round, so that each synchronisation starts from a marked box.
    ct::text_box_content_mut(synced.world, synced.entity)->layout_dirty = true;
    benchmark::DoNotOptimize(pt::sync_text_box(synced.entity, synced.world, roboto()));
  }
  // The loop leaves the change list alone, so a run written in any round is still listed here and
  // fails the benchmark.
  if (!synced.world.changes.changed_entities_of<ct::TextContent>().empty()) state.SkipWithError("a run was written");
}
BENCHMARK(BM_DirtyResyncWithoutChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
