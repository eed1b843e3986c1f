/*
 * Times the snap search for one connector end in a large fixed world and sets it against two plain
 * loops that differ in how they fetch the Transform. The world is built on first use and shared by
 * all three benchmarks, so one that altered it would change what the later ones measure. The
 * pointer is fixed as well, so each iteration asks the same question.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/geometry/handle_pick.hpp"

// One move of a dragged connector end among 20,000 connectable shapes of mixed kinds (rectangles without a
// Geometry, and rectangles, ellipses, triangles and diamonds with one), the pointer near one of them, beside
// a bare loop over the same query that reads every BoundingBox and Transform.
namespace {

namespace core = quillmere::core;
namespace line_element = quillmere::plugins::line_element;
using core::Vec2;

// The full grid would hold 20,164 shapes, so the made < 20000 test ends it early: rows 0 to 139
// are full, row 140 gets 120 shapes and row 141 none.
constexpr int grid_side = 142;  // 142 × 142 ≈ 20,000
constexpr float pitch = 200.0f;

struct SnapScene {
  core::WorldContext world;
  core::Entity connector;
  // At (14058, 14003), 8 units right of the box of the shape in row 70, column 70. That shape is
  // number 10,010, so its pick is 0: a rectangle with a Geometry.
  Vec2 pointer{70 * pitch + 58.0f, 70 * pitch + 3.0f};

  SnapScene() {
    const std::uint32_t kinds[] = {core::Geometry::rect, core::Geometry::ellipse, core::Geometry::triangle,
                                   core::Geometry::diamond};
    int made = 0;
    for (int row = 0; row < grid_side && made < 20000; ++row) {
      for (int col = 0; col < grid_side && made < 20000; ++col, ++made) {
        const core::Entity e = world.spawn();
        (void)world.insert_component(e, core::Transform{{col * pitch, row * pitch}});
        (void)world.insert_component(e, core::BoundingBox{{-50, -40}, {50, 40}});
        (void)world.insert_component(e, core::Connectable{});
        const int pick = made % 5;
        // One shape in five keeps only its BoundingBox. The loop header still advances col and
        // made after continue.
        if (pick == 4) continue;
        core::Geometry geometry;
        geometry.kind = kinds[pick];
        // An ellipse takes half extents and the other kinds full ones, so each fits the same 100 ×
        // 80 box.
        geometry.values = kinds[pick] == core::Geometry::ellipse ? std::array<float, 3>{50, 40, 0}
                                                                  : std::array<float, 3>{100, 80, 0};
        (void)world.insert_component(e, geometry);
      }
    }
    // The connector gets no Connectable, so the loops' queries pass it by and visit exactly 20,000
    // entities.
    connector = world.spawn();
    core::LineGeometry line;
    line.end = {100, 0};
    (void)world.insert_component(connector, line);
  }
};

SnapScene& scene() {
  static SnapScene made;
  return made;
}

void BM_EndSnapAmongShapes(benchmark::State& state) {
  SnapScene& s = scene();
  for (auto _ : state) {
    auto snap = line_element::snap_connector_end(s.world, s.connector, s.pointer, 1.0f);
    benchmark::DoNotOptimize(snap);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_EndSnapAmongShapes);

void BM_BareConnectableLoop(benchmark::State& state) {
  SnapScene& s = scene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto [entity, connectable, bounds] : s.world.query<const core::Connectable, const core::BoundingBox>()) {
      (void)connectable;
      // Looks the Transform up entity by entity, the cost that the queried loop below avoids.
      const auto transform = s.world.get<core::Transform>(entity);
      if (!transform) continue;
      sum += bounds.max.x + transform->position.x - s.pointer.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_BareConnectableLoop);

// The same loop with the Transform taken by the query, as the snap takes it.
void BM_BareConnectableLoopQueried(benchmark::State& state) {
  SnapScene& s = scene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto [entity, connectable, bounds, transform] :
         s.world.query<const core::Connectable, const core::BoundingBox, const core::Transform>()) {
      (void)entity, (void)connectable;
      sum += bounds.max.x + transform.position.x - s.pointer.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_BareConnectableLoopQueried);

}  // namespace
