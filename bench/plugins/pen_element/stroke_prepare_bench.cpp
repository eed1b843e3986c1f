// Preparing 3,000 pen strokes of 50 points and 3,000 highlighter strokes on the null back end: every stroke
// changed (rebuilt, gridded and uploaded), then an idle frame, against a bare copy of the same segment bytes.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "stroke_board.hpp"

namespace {

using namespace quillmere;
using kavelo::bench::StrokeBoard;

StrokeBoard& prepare_board() {
  static StrokeBoard board(50, 2.0f);
  return board;
}

// Two placements that alternate, so that every highlighter stroke's key changes on every run.
struct Nudges {
  Nudges() {
    for (const core::Entity entity : prepare_board().marker_entities) {
      a.set_transform_override(entity, core::Transform{{1, 0}, {1, 1}, 0, 0});
      b.set_transform_override(entity, core::Transform{{2, 0}, {1, 1}, 0, 0});
    }
  }
  core::InteractionState a;
  core::InteractionState b;
};

void BM_PrepareAllChanged(benchmark::State& state) {
  StrokeBoard& board = prepare_board();
  static Nudges nudges;
  bool flip = false;
  std::size_t textures = 0;
  std::size_t writes = 0;
  for (auto _ : state) {
    flip = !flip;
    auto pens = board.prepare(board.pens, board.pen_entities);
    auto markers = board.prepare(board.markers, board.marker_entities, flip ? &nudges.a : &nudges.b);
    benchmark::DoNotOptimize(pens.data());
    benchmark::DoNotOptimize(markers.data());
    state.PauseTiming();
    textures += board.device->count_calls("create_texture");
    writes += board.device->count_calls("write_texture") + board.device->count_calls("write_buffer");
    board.device->clear();
    state.ResumeTiming();
  }
  state.counters["strokes"] = 2.0 * kavelo::bench::board_stroke_count;
  // Per frame, the first frame's creations included.
  state.counters["textures"] = static_cast<double>(textures) / static_cast<double>(state.iterations());
  state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrepareAllChanged)->Unit(benchmark::kMillisecond);

void BM_PrepareIdle(benchmark::State& state) {
  StrokeBoard& board = prepare_board();
  board.prepare(board.pens, board.pen_entities);
  board.prepare(board.markers, board.marker_entities);
  board.device->clear();
  const std::vector<core::Entity> none;
  for (auto _ : state) {
    auto pens = board.prepare(board.pens, none);
    auto markers = board.prepare(board.markers, none);
    benchmark::DoNotOptimize(pens.data());
    benchmark::DoNotOptimize(markers.data());
  }
  // The log counts whole operation names: "write_" alone would match none.
  state.counters["uploads"] =
      static_cast<double>(board.device->count_calls("write_texture") + board.device->count_calls("write_buffer"));
  state.counters["textures"] = static_cast<double>(board.device->count_calls("create_texture"));
}
BENCHMARK(BM_PrepareIdle)->Unit(benchmark::kMicrosecond);

// The segment bytes the changed frame produces (pen records of 32 bytes, highlighter records of 48), copied
// once: the floor any preparation of them pays.
void BM_CopySegmentBytesBaseline(benchmark::State& state) {
  StrokeBoard& board = prepare_board();
  std::size_t bytes = 0;
  for (const core::Entity entity : board.pen_entities) bytes += board.pens.prepared(entity)->segments.size() * 32;
  for (const core::Entity entity : board.marker_entities) {
    for (const auto& chunk : board.markers.prepared(entity)->chunks) bytes += chunk.segments.size() * 48;
  }
  std::vector<std::byte> source(bytes, std::byte{1});
  std::vector<std::byte> destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopySegmentBytesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
