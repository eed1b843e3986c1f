// Measuring and resizing a 12 × 12 table, beside a bare pass that reads the 144 cells' Transform,
// BoundingBox and Geometry in the same world: the grid measurement and the whole-table resize should cost
// no more than three times that pass.

#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/table/table_grid_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace {

namespace core = quillmere::core;
namespace table = quillmere::plugins::table;

constexpr std::size_t tracks = 12;

struct LayoutBoard {
  LayoutBoard()
      : grid(table::test::make_grid_table(world, std::vector<float>(tracks, 220.0f),
                                          std::vector<float>(tracks, 120.0f))) {
    cells = table::collect_table_cells(world, grid.table, tracks, tracks);
  }
  core::WorldContext world;
  table::test::GridTable grid;
  std::vector<table::TableCellEntry> cells;
};

void BM_MeasureTableGrid(benchmark::State& state) {
  const LayoutBoard board;
  for (auto _ : state) {
    auto grid = table::measure_table_grid(board.world, tracks, tracks, board.cells);
    benchmark::DoNotOptimize(grid);
  }
  if (!table::measure_table_grid(board.world, tracks, tracks, board.cells)) state.SkipWithError("no grid");
}

// Between two sizes, so every pass writes every cell.
void BM_ResizeTable(benchmark::State& state) {
  LayoutBoard board;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    const bool laid_out = table::resize_table(board.world, board.grid.table, wide ? 3000.0f : 2641.5f, 1441.5f);
    benchmark::DoNotOptimize(laid_out);
    board.world.changes.clear();
  }
}

void BM_BareCellReads(benchmark::State& state) {
  const LayoutBoard board;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const table::TableCellEntry& cell : board.cells) {
      const auto transform = board.world.get<core::Transform>(cell.entity);
      const auto box = board.world.get<core::BoundingBox>(cell.entity);
      const auto geometry = board.world.get<core::Geometry>(cell.entity);
      if (transform && box && geometry) sum += transform->position.x + box->max.x + geometry->values[0];
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_MeasureTableGrid);
BENCHMARK(BM_ResizeTable);
BENCHMARK(BM_BareCellReads);
