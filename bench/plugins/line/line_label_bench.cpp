#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/system/label_gaps.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

// The label synchroniser on a board of 2,000 labelled connectors crossing on a grid: 1,000 crosses of a
// horizontal and a vertical connector, each with its label on the crossing, so that every connector opens
// its stroke for the other's label. A full run, and an incremental run after one label's text changed,
// beside a bare BoundsTree bulk load of the same connector boxes in the same run.
namespace {

namespace core = quillmere::core;
namespace line = quillmere::plugins::line;
namespace element = quillmere::plugins::line_element;
using core::Vec2;

constexpr int cross_columns = 40;
constexpr int cross_rows = 25;
constexpr int labelled_connectors = 2 * cross_columns * cross_rows;
constexpr float cell = 200.0f;
constexpr float arm = 60.0f;

core::Entity add_connector(core::WorldContext& world, Vec2 start, Vec2 end) {
  const core::Entity entity = world.spawn();
  core::LineGeometry geometry;
  geometry.start = start;
  geometry.end = end;
  geometry.thickness = 2;
  const core::Rect bounds = element::line_bounds(geometry);
  (void)world.insert_component(entity, geometry);
  (void)world.insert_component(entity, core::Transform{});
  (void)world.insert_component(entity, core::BoundingBox{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}});
  return entity;
}

// A label text of 52 by 24 whose one line already fits its box, hung on the connector.
core::Entity add_label(core::WorldContext& world, core::Entity connector) {
  const core::Entity text = world.spawn();
  core::text::TextBoxContent content(52);
  core::text::CachedTextLayout layout;
  core::text::TextLine line;
  line.trimmed_width = 30;
  layout.lines.push_back(line);
  content.layout = layout;
  content.layout_dirty = false;
  (void)world.insert_component(text, std::move(content));
  (void)world.insert_component(text, core::Transform{});
  (void)world.insert_component(text, core::BoundingBox{{-26, -12}, {26, 12}});
  (void)world.insert_component(text, core::Parent{connector});
  (void)world.insert_component(connector, line::LineLabel{text, 0.5f, 0.0f, true});
  element::LineGap gap;
  gap.label = text;
  (void)world.insert_component(connector, gap);
  return text;
}

struct Board {
  core::WorldContext world;
  std::vector<std::pair<core::Entity, core::Rect>> boxes;
  core::Entity changed_text;

  Board() {
    for (int row = 0; row < cross_rows; ++row) {
      for (int column = 0; column < cross_columns; ++column) {
        const Vec2 centre{cell * static_cast<float>(column), cell * static_cast<float>(row)};
        const core::Entity across = add_connector(world, {centre.x - arm, centre.y}, {centre.x + arm, centre.y});
        const core::Entity down = add_connector(world, {centre.x, centre.y - arm}, {centre.x, centre.y + arm});
        const core::Entity text = add_label(world, across);
        (void)add_label(world, down);
        if (row == cross_rows / 2 && column == cross_columns / 2) changed_text = text;
      }
    }
    for (auto [entity, geometry, transform, box] :
         world.query<const core::LineGeometry, const core::Transform, const core::BoundingBox>()) {
      (void)geometry;
      boxes.emplace_back(entity, core::transformed_aabb(box, transform));
    }
    // The first run lays every label out and fills the cache.
    (void)line::sync_line_labels(world);
    world.changes.clear();
  }

  std::size_t gap_lists() const {
    std::size_t count = 0;
    for (auto [entity, list] : world.query<const element::LineGapList>()) {
      (void)entity;
      count += list.gaps.size() == 1 ? 1 : 0;
    }
    return count;
  }
};

void BM_SyncLineLabelsFull(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    board.world.changes.structure_changed = true;
    benchmark::DoNotOptimize(line::sync_line_labels(board.world));
    state.PauseTiming();
    board.world.changes.clear();
    state.ResumeTiming();
  }
  state.counters["connectors_with_one_gap"] = static_cast<double>(board.gap_lists());
  // Seconds per labelled connector.
  state.counters["per_labelled_connector"] = benchmark::Counter(
      static_cast<double>(labelled_connectors), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_SyncLineLabelsFull)->Unit(benchmark::kMillisecond);

// One label's text changes its colour: the run covers its connector and the neighbourhood of its label.
void BM_SyncLineLabelsAfterOneTextChange(benchmark::State& state) {
  Board board;
  float red = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    red = red == 0.0f ? 1.0f : 0.0f;
    board.world.get_mut<core::text::TextBoxContent>(board.changed_text)->color.r = red;
    board.world.changes.mark_changed<core::text::TextBoxContent>(board.changed_text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(line::sync_line_labels(board.world));
    state.PauseTiming();
    board.world.changes.clear();
    state.ResumeTiming();
  }
  state.counters["connectors_with_one_gap"] = static_cast<double>(board.gap_lists());
}
BENCHMARK(BM_SyncLineLabelsAfterOneTextChange)->Unit(benchmark::kMicrosecond);

// The index alone: the same connectors' boxes bulk-loaded into a fresh BoundsTree.
void BM_BoundsTreeBulkLoadOfTheConnectors(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    core::BoundsTree tree;
    tree.assign(board.boxes);
    benchmark::DoNotOptimize(tree.size());
  }
}
BENCHMARK(BM_BoundsTreeBulkLoadOfTheConnectors)->Unit(benchmark::kMicrosecond);

}  // namespace
