#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"

// The per-frame work of a bound elbow connector whose targets are dragged: the side choice over every pair
// of sides of two autoCenter ends on a six-point path, beside one re-fit of that path in the same run (the
// choice makes up to sixteen of them), and the autoCenter side choice on a cloud, whose anchors are found on
// its outline.
namespace {

namespace core = quillmere::core;
namespace line_element = quillmere::plugins::line_element;
using core::Vec2;

struct Scene {
  core::WorldContext world;
  core::InteractionState interaction;
  line_element::BindingEndpoint start;
  line_element::BindingEndpoint end;
  core::Transform start_transform{{0, 0}};
  core::Transform end_transform{{300, 200}};
  core::Rect start_rect;
  core::Rect end_rect;
  std::vector<Vec2> path{{50, 0}, {120, 0}, {120, 100}, {200, 100}, {200, 200}, {250, 200}};

  explicit Scene(std::uint32_t kind = core::Geometry::rect) {
    start = bind(start_transform, kind, line_element::BindingSide::Right);
    end = bind(end_transform, kind, line_element::BindingSide::Left);
    const core::BoundingBox box{{-50, -50}, {50, 50}};
    start_rect = core::transformed_aabb(box, start_transform);
    end_rect = core::transformed_aabb(box, end_transform);
    // The end target is being dragged 40 units up.
    core::Transform dragged = end_transform;
    dragged.position = dragged.position + Vec2{0, 40};
    interaction.transform_overrides[end.target] = dragged;
  }

  line_element::BindingEndpoint bind(const core::Transform& at, std::uint32_t kind, line_element::BindingSide side) {
    const core::Entity e = world.spawn();
    (void)world.insert_component(e, at);
    (void)world.insert_component(e, core::BoundingBox{{-50, -50}, {50, 50}});
    core::Geometry geometry;
    geometry.kind = kind;
    geometry.values = {100, 100, 0};
    (void)world.insert_component(e, geometry);
    line_element::BindingEndpoint endpoint;
    endpoint.target = e;
    endpoint.anchor = line_element::BindingAnchor::AutoCenter;
    endpoint.side = side;
    return endpoint;
  }
};

void BM_ChooseElbowSides(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    auto chosen = line_element::choose_elbow_sides(
        scene.start, scene.end, scene.world, scene.interaction, scene.path, {}, line_element::no_side,
        line_element::no_side, scene.start_transform, scene.end_transform, scene.start_rect, scene.end_rect,
        std::nullopt, {0, 0});
    benchmark::DoNotOptimize(chosen);
  }
}
BENCHMARK(BM_ChooseElbowSides);

void BM_AdjustOrthogonalRoute(benchmark::State& state) {
  Scene scene;
  const Vec2 start{50, 0};
  const Vec2 end{250, 240};
  for (auto _ : state) {
    auto route = line_element::refit_on_drag(scene.path, start, end, 1, 3, scene.start_transform,
                                                       scene.end_transform, scene.start_rect, scene.end_rect,
                                                       std::nullopt, {0, 0});
    benchmark::DoNotOptimize(route);
  }
}
BENCHMARK(BM_AdjustOrthogonalRoute);

void BM_ChooseAutoSideCloud(benchmark::State& state) {
  Scene scene(core::Geometry::cloud);
  const std::optional<line_element::BindingEndpoint> end = scene.end;
  for (auto _ : state) {
    auto placed = line_element::choose_auto_side(end, scene.world, scene.interaction, 20, -30);
    benchmark::DoNotOptimize(placed);
  }
}
BENCHMARK(BM_ChooseAutoSideCloud);

}  // namespace
