/*
 * Times shape_outline for one kind of shape per run. The run's argument is an index into a
 * constant table, which supplies both the geometry to outline and the label printed beside the
 * result.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "geometry/shape_outline.hpp"

namespace {

using quillmere::core::Geometry;
using quillmere::core::PolylineGeometry;

// The name is reported as the run's label, so a row's name and geometry must describe the same
// kind.
struct NamedGeometry {
  const char* name;
  Geometry geometry;
};

// One shape of every kind at a typical board size; the rect is the baseline the others compare with.
constexpr std::array<NamedGeometry, Geometry::kind_count> shapes{{
    {"circle", {Geometry::circle, {50, 0, 0}}},
    {"rect", {Geometry::rect, {100, 100, 0}}},
    {"roundedRect", {Geometry::rounded_rect, {100, 100, 10}}},
    {"ellipse", {Geometry::ellipse, {50, 30, 0}}},
    {"document", {Geometry::document, {80, 100, 40}}},
    {"triangle", {Geometry::triangle, {100, 100, 0}}},
    {"diamond", {Geometry::diamond, {100, 100, 0}}},
    {"pentagon", {Geometry::pentagon, {100, 100, 0}}},
    {"hexagon", {Geometry::hexagon, {100, 100, 0}}},
    {"star", {Geometry::star, {100, 100, 0}}},
    {"octagon", {Geometry::octagon, {100, 100, 0}}},
    {"arrowRight", {Geometry::arrow_right, {140, 80, 0}}},
    {"arrowLeft", {Geometry::arrow_left, {140, 80, 0}}},
    {"arrowBoth", {Geometry::arrow_both, {140, 80, 0}}},
    {"speechBubble", {Geometry::speech_bubble, {160, 100, 0}}},
    {"cloud", {Geometry::cloud, {200, 120, 0}}},
    {"db", {Geometry::db, {120, 80, 0}}},
    {"cross", {Geometry::cross, {100, 100, 0}}},
}};

// Batching many calls makes the cost of the benchmark loop itself negligible beside the work.
constexpr int calls_per_iteration = 10'000;

// 10,000 outlines of one kind with a solid stroke of 4 per iteration.
void BM_ShapeOutline(benchmark::State& state) {
  // Copied out before the loop, so the table lookup is not timed.
  const Geometry geometry = shapes[static_cast<std::size_t>(state.range(0))].geometry;
  for (auto _ : state) {
    for (int call = 0; call < calls_per_iteration; ++call) {
      auto outline = quillmere::plugins::shape::shape_outline(geometry, 4, PolylineGeometry::solid, 1, 1);
      benchmark::DoNotOptimize(outline);
    }
  }
  // Counts single outlines, so the reported rate is per outline and not per batch.
  state.SetItemsProcessed(state.iterations() * calls_per_iteration);
  state.SetLabel(shapes[static_cast<std::size_t>(state.range(0))].name);
}
// DenseRange includes both ends, so the last argument is kind_count - 1, the table's final index.
BENCHMARK(BM_ShapeOutline)->DenseRange(0, Geometry::kind_count - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
