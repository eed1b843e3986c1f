// One erase step and one 100-unit eraser move among 10,000 strokes of the three kinds, laid out in a grid of
// cells 200 units apart, with none of them near the eraser or with 20 of them crossing its path; each with
// the frame loop's index of world boxes published (as on a board in the program) and without it (every
// stroke walked, as when the index cannot stand in). The baseline is a bare loop over the same strokes'
// world bounds (their boxes turned about their centres, as the stroke behaviours answer) tested against the
// eraser's square, in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/eraser/tool/eraser_tool.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/renderer/frame/bounds_index_resource.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace {

using namespace quillmere;
using core::Vec2;
using nlohmann::json;
using plugins::eraser::EraserTool;

constexpr int board_strokes = 10'000;
constexpr int near_strokes = 20;
constexpr int grid_columns = 100;
constexpr float cell = 200.0f;
// A point in the middle of the grid, in the empty middle of a cell: the nearest strokes lie 75 units away.
constexpr Vec2 probe{50 * cell + 125.0f, 50 * cell + 125.0f};

json points_json(const std::vector<Vec2>& points) {
  json list = json::array();
  for (const Vec2 p : points) list.push_back({p.x, p.y});
  return list;
}

// Stroke number `index` of kind index % 3 in its cell at `origin`, about 50 units across.
json stroke_json(int index, Vec2 origin) {
  const Vec2 a = origin;
  const Vec2 b{origin.x + 50.0f, origin.y + 20.0f};
  switch (index % 3) {
    case 0:
      return {{"type", "pen.element.geometry"},
              {"points", points_json({a, {origin.x + 25.0f, origin.y + 40.0f}, b})},
              {"handles", json::array({json{{"in", nullptr}, {"out", {10.0, 10.0}}},
                                       json{{"in", {-10.0, 0.0}}, {"out", {10.0, 0.0}}},
                                       json{{"in", {-10.0, -10.0}}, {"out", nullptr}}})},
              {"color", {0.0, 0.0, 0.0, 1.0}},
              {"thickness", 3.0}};
    case 1:
      return {{"type", "highlighter.element.geometry"},
              {"points", points_json({a, {origin.x + 25.0f, origin.y + 5.0f}, b})},
              {"handles", nullptr},
              {"color", {1.0, 1.0, 0.0, 0.5}},
              {"thickness", 20.0}};
    default: {
      std::vector<Vec2> outline;
      for (int i = 0; i < 40; ++i) {
        const float t = static_cast<float>(i) * 6.2831853f / 40.0f;
        outline.push_back({origin.x + 25.0f + 25.0f * std::cos(t), origin.y + 10.0f + 10.0f * std::sin(t)});
      }
      return {{"type", "freedraw.stroke"}, {"points", points_json(outline)}, {"color", {0.2, 0.3, 0.8, 1.0}}};
    }
  }
}

// A stroke through the probe at an angle set by its index, of the same kinds.
json crossing_json(int index) {
  const float angle = static_cast<float>(index) * 3.14159265f / near_strokes;
  const Vec2 d{30.0f * std::cos(angle), 30.0f * std::sin(angle)};
  const Vec2 a{probe.x - d.x, probe.y - d.y};
  const Vec2 b{probe.x + d.x, probe.y + d.y};
  switch (index % 3) {
    case 0:
      return {{"type", "pen.element.geometry"}, {"points", points_json({a, b})}, {"handles", nullptr},
              {"color", {0.0, 0.0, 0.0, 1.0}},  {"thickness", 3.0}};
    case 1:
      return {{"type", "highlighter.element.geometry"}, {"points", points_json({a, b})}, {"handles", nullptr},
              {"color", {1.0, 1.0, 0.0, 0.5}},          {"thickness", 20.0}};
    default:
      return {{"type", "freedraw.stroke"},
              {"points", points_json({{a.x - 2, a.y - 2}, {b.x - 2, b.y - 2}, {b.x + 2, b.y + 2}, {a.x + 2, a.y + 2}})},
              {"color", {0.2, 0.3, 0.8, 1.0}}};
  }
}

struct EraserBenchBoard {
  EraserBenchBoard(bool with_near, bool with_index) : set(plugins::builtin::build_plugin_set()) {
    const int grid = with_near ? board_strokes - near_strokes : board_strokes;
    for (int s = 0; s < grid; ++s) {
      const Vec2 origin{static_cast<float>(s % grid_columns) * cell, static_cast<float>(s / grid_columns) * cell};
      add(stroke_json(s, origin));
    }
    if (with_near) {
      for (int s = 0; s < near_strokes; ++s) add(crossing_json(s));
    }
    // The index of world boxes as the frame loop keeps it, published as the host publishes it; the board
    // is then settled, as after a frame.
    std::vector<std::pair<core::Entity, core::Rect>> rects;
    for (auto [entity, box] : world.query<const core::BoundingBox>()) {
      (void)box;
      if (const auto rect = renderer::entity_world_bounds(world, entity)) rects.emplace_back(entity, *rect);
    }
    index.assign(rects);
    if (with_index) world.insert_resource(renderer::PublishedBoundsIndex{&index});
    world.changes.clear();
  }

  void add(const json& component) {
    const core::Entity entity = world.spawn();
    if (!set.components.create_component(world, entity, component)) std::abort();
  }

  scene::PluginSet set;
  core::WorldContext world;
  core::BoundsTree index;
};

// Boards by (strokes near the probe, index published).
EraserBenchBoard& board(bool with_near, bool with_index = true) {
  static EraserBenchBoard none(false, true);
  static EraserBenchBoard near(true, true);
  static EraserBenchBoard none_walked(false, false);
  static EraserBenchBoard near_walked(true, false);
  if (with_index) return with_near ? near : none;
  return with_near ? near_walked : none_walked;
}

// Arguments: strokes near the probe (0 or 1), the index of world boxes published (0: every stroke walked).
void BM_EraseStep(benchmark::State& state) {
  EraserBenchBoard& b = board(state.range(0) != 0, state.range(1) != 0);
  core::InteractionState interaction;
  core::InputState input;
  const core::ToolCallContext context{b.world, input, b.set.behaviors, interaction};
  std::size_t hits = 0;
  for (auto _ : state) {
    EraserTool eraser;
    eraser.erase_at(context, probe, 8.0f);
    hits = eraser.erased().size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_EraseStep)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"near", "indexed"})->Unit(benchmark::kMicrosecond);

// The rotated-box world bounds of one stroke, as the stroke behaviours compute them.
core::Rect turned_bounds(const core::Transform& t, const core::BoundingBox& box) {
  const Vec2 c{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f};
  const float cos_r = std::cos(t.rotation);
  const float sin_r = std::sin(t.rotation);
  core::Rect out{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  for (const Vec2 q : {box.min, Vec2{box.max.x, box.min.y}, box.max, Vec2{box.min.x, box.max.y}}) {
    const Vec2 d{(q.x - c.x) * t.scale.x, (q.y - c.y) * t.scale.y};
    const Vec2 w{d.x * cos_r - d.y * sin_r + c.x + t.position.x, d.x * sin_r + d.y * cos_r + c.y + t.position.y};
    out.min_x = std::min(out.min_x, w.x);
    out.min_y = std::min(out.min_y, w.y);
    out.max_x = std::max(out.max_x, w.x);
    out.max_y = std::max(out.max_y, w.y);
  }
  return out;
}

template <typename Geometry>
std::size_t bare_kind_loop(const core::WorldContext& world, const core::Rect& square) {
  std::size_t met = 0;
  for (auto [entity, geometry] : world.query<const Geometry>()) {
    (void)geometry;
    const auto transform = world.get<core::Transform>(entity);
    const auto box = world.get<core::BoundingBox>(entity);
    if (transform && box && core::rects_intersect(square, turned_bounds(*transform, *box))) ++met;
  }
  return met;
}

void BM_BareBoundsLoop(benchmark::State& state) {
  EraserBenchBoard& b = board(state.range(0) != 0);
  const core::Rect square{probe.x - 8, probe.y - 8, probe.x + 8, probe.y + 8};
  std::size_t met = 0;
  for (auto _ : state) {
    met = bare_kind_loop<plugins::pen::PenGeometry>(b.world, square) +
          bare_kind_loop<plugins::pen::HighlighterGeometry>(b.world, square) +
          bare_kind_loop<plugins::freedraw::FreedrawGeometry>(b.world, square);
    benchmark::DoNotOptimize(met);
  }
  state.counters["met"] = static_cast<double>(met);
}
BENCHMARK(BM_BareBoundsLoop)->Arg(0)->Arg(1)->ArgName("near")->Unit(benchmark::kMicrosecond);

// A press 50 units left of the probe, then one move of 100 units at zoom 1 (18 erase steps); only the move
// is timed.
void BM_HundredUnitMove(benchmark::State& state) {
  EraserBenchBoard& b = board(state.range(0) != 0, state.range(1) != 0);
  core::InteractionState interaction;
  core::InputState input;
  core::ToolCallContext context{b.world, input, b.set.behaviors, interaction};
  core::tool_event::PointerDown down;
  core::tool_event::PointerMove move;
  move.buttons = 1;
  core::tool_event::PointerUp up;
  std::size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EraserTool eraser;
    input.world_position = {probe.x - 50.0f, probe.y};
    (void)eraser.handle_event(down, context);
    input.world_position = {probe.x + 50.0f, probe.y};
    state.ResumeTiming();
    benchmark::DoNotOptimize(eraser.handle_event(move, context));
    state.PauseTiming();
    hits = eraser.erased().size();
    (void)eraser.handle_event(up, context);
    state.ResumeTiming();
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_HundredUnitMove)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"near", "indexed"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
