/*
 * Times BoundsTree with 50,000 elements, first its upkeep and then the search for what a 1920 by
 * 1080 view touches. The searched tree was filled one insert at a time and then had every element
 * moved. The Boost tree is bulk-loaded with the same final rectangles and asked for the same views
 * in the same order, so the two query times can be compared.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_data.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"

// The anchor: the same R*-tree bulk-loaded in one go, queried the same way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

namespace {

using quillmere::core::BoundsTree;
using quillmere::core::Entity;
using quillmere::core::Vec2;
using quillmere::core::Rect;

constexpr int element_count = 50000;
constexpr float board_size = 100000.0f;
constexpr float view_width = 1920.0f;
constexpr float view_height = 1080.0f;

std::vector<Vec2> view_corners(int count) {
  std::mt19937 random(9);
  // The upper limit of 98,080 keeps the whole view on the board in x, and in y as well because the
  // view is less high than wide.
  std::uniform_real_distribution<float> coordinate(0.0f, board_size - view_width);
  std::vector<Vec2> corners;
  for (int i = 0; i < count; ++i) corners.push_back({coordinate(random), coordinate(random)});
  return corners;
}

// Built the way the frame renderer keeps it: one insert per element, then every element moved once.
BoundsTree maintained_tree() {
  const auto rects = spatial_bench::board_rects(element_count, board_size, 1);
  const auto moved = spatial_bench::board_rects(element_count, board_size, 2);
  // Another seed gives unrelated rectangles, so a move takes an element to a new place anywhere on
  // the board, not a short step away.
  BoundsTree tree;
  for (int i = 0; i < element_count; ++i) tree.insert(Entity::from_parts(static_cast<std::uint32_t>(i), 1), rects[i]);
  // The handles are the ones inserted above, which makes each of these inserts a move of an
  // existing element.
  for (int i = 0; i < element_count; ++i) tree.insert(Entity::from_parts(static_cast<std::uint32_t>(i), 1), moved[i]);
  return tree;
}

void BM_BoundsTreeInsertThenUpdate(benchmark::State& state) {
  const auto rects = spatial_bench::board_rects(element_count, board_size, 1);
  const auto moved = spatial_bench::board_rects(element_count, board_size, 2);
  for (auto _ : state) {
    BoundsTree tree;
    for (int i = 0; i < element_count; ++i) tree.insert(Entity::from_parts(static_cast<std::uint32_t>(i), 1), rects[i]);
    for (int i = 0; i < element_count; ++i) tree.insert(Entity::from_parts(static_cast<std::uint32_t>(i), 1), moved[i]);
    benchmark::DoNotOptimize(tree.size());
  }
  state.SetItemsProcessed(state.iterations() * element_count * 2);
}
BENCHMARK(BM_BoundsTreeInsertThenUpdate)->Unit(benchmark::kMillisecond);

void BM_BoundsTreeVisibleQuery(benchmark::State& state) {
  const BoundsTree tree = maintained_tree();
  const auto corners = view_corners(1024);
  std::vector<Entity> visible;
  std::size_t found = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    // The mask wraps the index, so query 1024 uses corner 0 again. It works because the number of
    // corners is a power of two; the two numbers must change together.
    const Vec2 a = corners[next++ & 1023];
    // Emptying the vector keeps its memory, so after the first queries there is little or no
    // allocation in the time.
    visible.clear();
    tree.query_rect_into(a, {a.x + view_width, a.y + view_height}, visible);
    found += visible.size();
    benchmark::DoNotOptimize(visible.data());
  }
  // The total is divided by the number of iterations, which gives the average number of elements
  // per view.
  state.counters["found_per_query"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoundsTreeVisibleQuery)->Unit(benchmark::kMicrosecond);

void BM_BulkLoadedRtreeVisibleQuery(benchmark::State& state) {
  namespace bg = boost::geometry;
  namespace bgi = boost::geometry::index;
  using P = bg::model::point<float, 2, bg::cs::cartesian>;
  using B = bg::model::box<P>;
  using V = std::pair<B, Entity>;
  // The same seed as the final positions in maintained_tree.
  const auto moved = spatial_bench::board_rects(element_count, board_size, 2);
  std::vector<V> values;
  for (int i = 0; i < element_count; ++i) {
    const Rect& r = moved[i];
    values.push_back({B{P{r.min_x, r.min_y}, P{r.max_x, r.max_y}}, Entity::from_parts(static_cast<std::uint32_t>(i), 1)});
  }
  // Construction from a range packs the tree in one go, where repeated inserts would build it step
  // by step. Nodes hold 4 to 16 entries.
  const bgi::rtree<V, bgi::rstar<16, 4>> tree(values.begin(), values.end());
  const auto corners = view_corners(1024);
  std::vector<Entity> visible;
  std::size_t next = 0;
  for (auto _ : state) {
    const Vec2 a = corners[next++ & 1023];
    visible.clear();
    tree.query(bgi::intersects(B{P{a.x, a.y}, P{a.x + view_width, a.y + view_height}}),
               boost::iterators::make_function_output_iterator([&](const V& v) { visible.push_back(v.second); }));
    benchmark::DoNotOptimize(visible.data());
  }
}
BENCHMARK(BM_BulkLoadedRtreeVisibleQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

#pragma GCC diagnostic pop
