// The reaction system's frame on a realistic board of 10,000 elements with 2,000 further notes of three
// emoji each, the pointer resting on the last of them (its button shown, its bar raised): with nothing
// selected, beside the badge synchronisation alone; and with a selection, where the note is found by its
// area over every note in the store's order (the last note is found last). Goals: without a selection
// within 1.2 × the synchronisation alone plus 5 µs, the area search under 200 ns a note.

#include <benchmark/benchmark.h>

#include <optional>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "system/reaction_badges.hpp"
#include "system/reaction_system.hpp"
#include "reaction_board.hpp"

namespace {

namespace core = quillmere::core;
namespace sticker = quillmere::plugins::sticker;
using kavelo::bench::ReactionBoard;

constexpr std::size_t board_elements = 10'000;

struct RestingPointer {
  ReactionBoard board{board_elements};
  sticker::ReactionSystem system;
  core::Entity note;
  std::size_t note_count = 0;

  RestingPointer() {
    note = board.notes.back();
    const core::Vec2 at = board.world.get<core::Transform>(note)->position;
    board.world.insert_resource(core::ViewZoom{1.0f});
    board.world.insert_resource(quillmere::renderer::HoverState{.hovered = note, .pointer = at, .zoom = 1.0f});
    for (auto [entity, marker] : board.world.query<const sticker::StickerMarker>()) {
      (void)marker;
      ++note_count;
    }
  }

  // Two frames: the button is made, then everything is in place.
  void settle() {
    system.run(board.world, &board.interaction);
    system.run(board.world, &board.interaction);
    board.world.changes.clear();
  }
};

RestingPointer& resting() {
  static RestingPointer pointer;
  return pointer;
}

void BM_SyncAlone(benchmark::State& state) {
  RestingPointer& pointer = resting();
  pointer.board.interaction.selection.clear();
  pointer.settle();
  for (auto _ : state) sticker::sync_reaction_badges(pointer.board.world, 1.0f, &pointer.board.interaction);
}
BENCHMARK(BM_SyncAlone)->Unit(benchmark::kMicrosecond);

void BM_RestingPointerNoSelection(benchmark::State& state) {
  RestingPointer& pointer = resting();
  pointer.board.interaction.selection.clear();
  pointer.settle();
  for (auto _ : state) pointer.system.run(pointer.board.world, &pointer.board.interaction);
  if (pointer.system.active_sticker != pointer.note) state.SkipWithError("the note under the pointer is not active");
  if (!pointer.board.world.changes.is_clean()) state.SkipWithError("a resting pointer recorded a change");
}
BENCHMARK(BM_RestingPointerNoSelection)->Unit(benchmark::kMicrosecond);

void BM_RestingPointerAreaSearch(benchmark::State& state) {
  RestingPointer& pointer = resting();
  pointer.board.interaction.selection = {pointer.board.notes.front()};
  pointer.settle();
  for (auto _ : state) pointer.system.run(pointer.board.world, &pointer.board.interaction);
  if (pointer.system.active_sticker != pointer.note) state.SkipWithError("the note under the pointer is not active");
  if (!pointer.board.world.changes.is_clean()) state.SkipWithError("a resting pointer recorded a change");
  state.counters["notes"] = static_cast<double>(pointer.note_count);
  // Seconds a note searched (the whole frame, over every note).
  state.counters["per_note"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pointer.note_count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  pointer.board.interaction.selection.clear();
}
BENCHMARK(BM_RestingPointerAreaSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
