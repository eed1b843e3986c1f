#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/tool/elbow_route.hpp"
#include "quillmere/plugins/line/tool/end_binding.hpp"
#include "quillmere/plugins/line/tool/line_tool.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

// The connector tool's per-move work on large boards, each beside what it cannot avoid in the same run: the
// end search over 20,000 connectable shapes against a bare pass of the same query that computes only the
// distance its pre-filter needs, and the elbow preview among 300 obstacles with the router's path reused
// against a move that reruns the router; and one pointer move of a connector tool drag over 5,000 shapes,
// straight and elbow with its route reused, against the end search alone.
namespace {

using quillmere::core::Vec2;
namespace core = quillmere::core;
namespace line = quillmere::plugins::line;

core::Entity add_shape(core::WorldContext& world, float x, float y, float size) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::Connectable{});
  (void)world.insert_component(entity, core::BoundingBox{{-size / 2, -size / 2}, {size / 2, size / 2}});
  core::Transform transform;
  transform.position = {x, y};
  (void)world.insert_component(entity, transform);
  core::Geometry geometry;
  geometry.kind = core::Geometry::rect;
  geometry.values = {size, size, 0};
  (void)world.insert_component(entity, geometry);
  return entity;
}

// `count` shapes of 40 units on a 200-unit grid far from the origin, and ten around the pointer at (0, 0).
void fill_board(core::WorldContext& world, int count) {
  const int per_row = static_cast<int>(std::sqrt(static_cast<float>(count))) + 1;
  for (int i = 0; i < count - 10; ++i) {
    add_shape(world, 1000.0f + static_cast<float>(i % per_row) * 200.0f, static_cast<float>(i / per_row) * 200.0f, 40);
  }
  for (int i = 0; i < 10; ++i) add_shape(world, static_cast<float>(i % 5) * 30.0f - 60.0f, (i < 5 ? -25.0f : 25.0f), 20);
}

// Pointer positions moving around the near shapes.
Vec2 pointer_at(std::size_t step) {
  const float a = static_cast<float>(step % 64) * 0.1f;
  return {std::cos(a) * 40.0f, std::sin(a) * 30.0f};
}

void BM_FindBindCandidate20k(benchmark::State& state) {
  core::WorldContext world;
  fill_board(world, 20000);
  std::size_t step = 0;
  for (auto _ : state) benchmark::DoNotOptimize(line::find_bind_candidate(world, pointer_at(step++), 1.0f, true));
}
BENCHMARK(BM_FindBindCandidate20k);

// The same query with only the pre-filter's distance per shape.
void BM_BarePrefilterPass20k(benchmark::State& state) {
  core::WorldContext world;
  fill_board(world, 20000);
  std::size_t step = 0;
  for (auto _ : state) {
    const Vec2 p = pointer_at(step++);
    float nearest = 1e30f;
    for (auto [entity, marker, box, transform] :
         world.query<const core::Connectable, const core::BoundingBox, const core::Transform>()) {
      (void)entity;
      (void)marker;
      const float diagonal = std::hypot(box.max.x - box.min.x, box.max.y - box.min.y);
      const float d = std::hypot(p.x - transform.position.x, p.y - transform.position.y) -
                      0.5f * std::max(std::abs(transform.scale.x), std::abs(transform.scale.y)) * diagonal;
      nearest = std::min(nearest, d);
    }
    benchmark::DoNotOptimize(nearest);
  }
}
BENCHMARK(BM_BarePrefilterPass20k);

// A start bound on the right of A at the origin, 300 shapes between it and the end at x ≈ 1200.
struct ElbowScene {
  core::WorldContext world;
  line::LineDrag drag;
  ElbowScene() {
    const core::Entity a = add_shape(world, 0, 0, 100);
    for (int i = 0; i < 300; ++i) {
      add_shape(world, 150.0f + static_cast<float>(i % 30) * 35.0f, static_cast<float>(i / 30) * 60.0f - 240.0f, 20);
    }
    drag.line_type = line::ToolLineType::ElbowHorizontal;
    drag.start_point = {50, 0};
    quillmere::plugins::line_element::BindingEndpoint start;
    start.target = a;
    start.anchor = quillmere::plugins::line_element::BindingAnchor::AutoCenter;
    start.side = quillmere::plugins::line_element::BindingSide::Right;
    drag.start_binding = start;
  }
  line::Path step(Vec2 end) {
    drag.end_point = end;
    return line::elbow_preview_path(world, drag, line::elbow_default_path(drag));
  }
};

void BM_ElbowPreviewReusedRoute(benchmark::State& state) {
  ElbowScene scene;
  scene.step({1250, 5});
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(scene.step({1250, 5.0f + static_cast<float>(i++ % 10)}));
  state.counters["router_runs"] = static_cast<double>(scene.drag.router_runs);
}
BENCHMARK(BM_ElbowPreviewReusedRoute);

void BM_ElbowPreviewRouterRerun(benchmark::State& state) {
  ElbowScene scene;
  scene.step({1250, 5});
  std::size_t i = 0;
  for (auto _ : state) {
    scene.drag.route_cache_valid = false;
    benchmark::DoNotOptimize(scene.step({1250, 5.0f + static_cast<float>(i++ % 10)}));
  }
  state.counters["router_runs"] = static_cast<double>(scene.drag.router_runs);
}
BENCHMARK(BM_ElbowPreviewRouterRerun);

// A drag from a free start at (−300, 0) whose end moves by a few units near (1100, 5), among 5,000 shapes:
// the elbow path crosses the shape at (1000, 0), so its route is made once and reused.
struct ToolDragScene {
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  line::LineTool tool;
  explicit ToolDragScene(const char* line_type) {
    fill_board(world, 5000);
    tool.configure(nlohmann::json{{"lineType", line_type}});
    input.world_position = {-300, 0};
    core::ToolCallContext context{world, input, behaviors, interaction};
    tool.handle_event(core::tool_event::PointerDown{}, context);
  }
  Vec2 end_at(std::size_t step) const { return {1100.0f + static_cast<float>(step % 8), 5.0f + static_cast<float>(step % 5)}; }
  void move(std::size_t step) {
    input.world_position = end_at(step);
    core::ToolCallContext context{world, input, behaviors, interaction};
    core::tool_event::PointerMove held;
    held.buttons = 1;
    benchmark::DoNotOptimize(tool.handle_event(held, context));
  }
};

void BM_ToolDragMoveStraight5k(benchmark::State& state) {
  ToolDragScene scene("line");
  std::size_t step = 0;
  for (auto _ : state) scene.move(step++);
}
BENCHMARK(BM_ToolDragMoveStraight5k);

void BM_ToolDragMoveElbowReused5k(benchmark::State& state) {
  ToolDragScene scene("elbow");
  std::size_t step = 0;
  scene.move(step++);
  for (auto _ : state) scene.move(step++);
  state.counters["router_runs"] = static_cast<double>(scene.tool.drag.router_runs);
}
BENCHMARK(BM_ToolDragMoveElbowReused5k);

// The end search of the same moves alone.
void BM_ToolDragFindOnly5k(benchmark::State& state) {
  ToolDragScene scene("line");
  std::size_t step = 0;
  for (auto _ : state) benchmark::DoNotOptimize(line::find_bind_candidate(scene.world, scene.end_at(step++), 1.0f, true));
}
BENCHMARK(BM_ToolDragFindOnly5k);

}  // namespace
