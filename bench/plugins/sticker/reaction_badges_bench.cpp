// The reaction badges' per-frame synchronisation on a realistic board of 10,000 elements with 2,000 further
// notes of three emoji each (6,000 badges), beside a bare query over the same notes: a steady frame (nothing
// recorded since the last one, the zoom unchanged), the same frame when every note is judged by the change
// gate, and a frame after a zoom change, in which every note lays its badges out again. Goals: a steady
// frame within twice the bare query, a zoom change under 5 µs a badge.

#include <benchmark/benchmark.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "system/reaction_badges.hpp"
#include "reaction_board.hpp"

namespace {

namespace core = quillmere::core;
namespace sticker = quillmere::plugins::sticker;
using kavelo::bench::ReactionBoard;

constexpr std::size_t board_elements = 10'000;
constexpr double badge_count = ReactionBoard::reaction_note_count * ReactionBoard::emoji_per_note;

ReactionBoard& laid_out_board() {
  static ReactionBoard board = [] {
    ReactionBoard made(board_elements);
    sticker::sync_reaction_badges(made.world, 1.0f, &made.interaction);
    made.world.changes.clear();
    return made;
  }();
  return board;
}

void BM_BareNoteQuery(benchmark::State& state) {
  ReactionBoard& board = laid_out_board();
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto [note, marker, link] :
         board.world.query<const sticker::StickerMarker, const sticker::StickerReactionLink>()) {
      (void)marker;
      sum += link.layout_anchor_x;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareNoteQuery)->Unit(benchmark::kMicrosecond);

void BM_SyncSteady(benchmark::State& state) {
  ReactionBoard& board = laid_out_board();
  sticker::sync_reaction_badges(board.world, 1.0f, &board.interaction);
  board.world.changes.clear();
  for (auto _ : state) sticker::sync_reaction_badges(board.world, 1.0f, &board.interaction);
  if (!board.world.changes.is_clean()) state.SkipWithError("a steady frame recorded a change");
}
BENCHMARK(BM_SyncSteady)->Unit(benchmark::kMicrosecond);

// The same frame judged note by note, as after a change the tracker cannot narrow (a frame that asks for a
// full pass): every note passes the gate.
void BM_SyncGateOverEveryNote(benchmark::State& state) {
  ReactionBoard& board = laid_out_board();
  for (auto _ : state) {
    board.world.changes.structure_changed = true;
    sticker::sync_reaction_badges(board.world, 1.0f, &board.interaction);
  }
  board.world.changes.structure_changed = false;
  if (!board.world.changes.is_clean()) state.SkipWithError("the gate recorded a change");
}
BENCHMARK(BM_SyncGateOverEveryNote)->Unit(benchmark::kMicrosecond);

void BM_SyncAfterZoomChange(benchmark::State& state) {
  ReactionBoard& board = laid_out_board();
  float zoom = 1.0f;
  for (auto _ : state) {
    state.PauseTiming();
    // The host clears the frame's change marks after drawing it.
    board.world.changes.clear();
    zoom = zoom == 1.0f ? 1.25f : 1.0f;
    state.ResumeTiming();
    sticker::sync_reaction_badges(board.world, zoom, &board.interaction);
  }
  sticker::sync_reaction_badges(board.world, 1.0f, &board.interaction);
  // Seconds a badge.
  state.counters["per_badge"] = benchmark::Counter(static_cast<double>(state.iterations()) * badge_count,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SyncAfterZoomChange)->Unit(benchmark::kMillisecond);

}  // namespace
