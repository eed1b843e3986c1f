// One move-snapping computation on a board of 10,000 elements of which about 2,500 are in view: through the
// render runtime's index, by the full walk, and a brute-force pass that takes every element without culling
// and compares all 25 point pairs of each. The indexed and the walked computations must agree on every
// sampled move before anything is measured.

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/transform_snap.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;
using namespace std::chrono_literals;

constexpr int grid = 100;  // 100 × 100 elements
constexpr float cell = 40.0f;
constexpr int move_count = 64;

class BoxBehavior final : public core::ElementBehavior {};

struct Board {
  Board() {
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    std::mt19937 random(39);
    std::uniform_real_distribution<float> jitter(0.0f, 8.0f);
    std::uniform_real_distribution<float> extent(20.0f, 30.0f);
    for (int row = 0; row < grid; ++row) {
      for (int column = 0; column < grid; ++column) {
        const core::Entity e = world.spawn();
        (void)world.insert_component(
            e, core::Transform{{column * cell + jitter(random), row * cell + jitter(random)}, {1, 1}, 0, 0});
        (void)world.insert_component(e, core::BoundingBox{{0, 0}, {extent(random), extent(random)}});
      }
    }
    // The moved selection: a 26 × 26 box dragged about the middle of the view.
    selected = world.spawn();
    (void)world.insert_component(selected, core::Transform{{2000, 2000}, {1, 1}, 0, 0});
    (void)world.insert_component(selected, core::BoundingBox{{0, 0}, {26, 26}});
    interaction.selection = {selected};
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
      if (const auto rect = renderer::entity_world_bounds(world, entity)) index.insert(entity, *rect);
    }
    world.changes.clear();

    // 1000 × 1000 pixels at zoom 0.5: 2000 world units a side, a quarter of the board.
    input.zoom = 0.5f;
    input.viewport_size = {1000, 1000};
    input.view_center = {2000, 2000};
    std::uniform_real_distribution<float> step(-300.0f, 300.0f);
    for (int i = 0; i < move_count; ++i) deltas.push_back(core::Vec2{step(random), step(random)});
  }

  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, nullptr, &plugins}; }

  renderer::SelectState fresh_state() const {
    renderer::SelectState state;
    state.drag_mode = renderer::drag_mode::Move{};
    state.start_frame = core::Rect{2000, 2000, 2026, 2026};
    return state;
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ElementPluginMap plugins;
  core::BoundsTree index;
  core::Entity selected;
  std::vector<core::Vec2> deltas;
};

Board& board() {
  static Board shared;
  return shared;
}

struct Outcome {
  std::optional<float> x, y;
  std::vector<core::PreviewItem> guides;
  bool operator==(const Outcome&) const = default;
};

Outcome snap_once(Board& b, core::Vec2 delta, const core::BoundsTree* index) {
  renderer::SelectState state = b.fresh_state();
  quillmere::utils::ManualClock clock;
  auto context = b.context();
  auto guides = renderer::snap_move(context, state, delta, clock, index);
  return Outcome{state.move_snap_x, state.move_snap_y, std::move(guides)};
}

// Every element, no view test, all 25 (reference, candidate) pairs compared on both axes with the nearest
// pair kept: the work a computation without culling would do.
std::pair<std::optional<float>, std::optional<float>> brute_force(const Board& b, core::Vec2 delta) {
  const float reach = renderer::move_snap_distance_pixels / b.input.zoom;
  const auto references = renderer::snap_points(2000 + delta.x, 2000 + delta.y, 2026 + delta.x, 2026 + delta.y);
  float best_x = reach;
  float best_y = reach;
  std::optional<float> x, y;
  for (auto [entity, bounds] : b.world.query<const core::BoundingBox>()) {
    if (entity == b.selected) continue;
    const auto rect = core::behavior_world_bounds(b.behaviors, b.world, entity);
    if (!rect) continue;
    const auto points = renderer::snap_points(rect->min_x, rect->min_y, rect->max_x, rect->max_y);
    for (const auto& r : references) {
      for (const auto& c : points) {
        if (const float a = std::abs(c.x - r.x); a < best_x) {
          best_x = a;
          x = c.x - r.x;
        }
        if (const float a = std::abs(c.y - r.y); a < best_y) {
          best_y = a;
          y = c.y - r.y;
        }
      }
    }
  }
  return {x, y};
}

// Empty when the indexed and walked computations agree on every move and the board has the intended view.
std::string disagreement() {
  Board& b = board();
  auto context = b.context();
  const std::size_t in_view = renderer::snap_candidates(context).size();
  if (in_view < 2300 || in_view > 2700) return "candidates in view: " + std::to_string(in_view);
  int snapped = 0;
  for (std::size_t i = 0; i < b.deltas.size(); ++i) {
    const Outcome walked = snap_once(b, b.deltas[i], nullptr);
    if (walked != snap_once(b, b.deltas[i], &b.index)) return "indexed snap differs at move " + std::to_string(i);
    snapped += walked.x.has_value() || walked.y.has_value();
  }
  if (snapped == 0) return "no sampled move snaps";
  return {};
}

bool checked(benchmark::State& state) {
  static const std::string problem = disagreement();
  if (problem.empty()) return true;
  state.SkipWithError(problem.c_str());
  return false;
}

// One computation per iteration: the steady clock moves past the throttle before each.
void BM_MoveSnap(benchmark::State& state, bool indexed) {
  if (!checked(state)) return;
  Board& b = board();
  const core::BoundsTree* index = indexed ? &b.index : nullptr;
  renderer::SelectState select = b.fresh_state();
  quillmere::utils::ManualClock clock;
  std::size_t i = 0;
  for (auto _ : state) {
    clock.advance(16ms);
    auto context = b.context();
    benchmark::DoNotOptimize(renderer::snap_move(context, select, b.deltas[i++ % b.deltas.size()], clock, index));
  }
  auto context = b.context();
  state.counters["candidates"] = static_cast<double>(renderer::snap_candidates(context).size());
}
BENCHMARK_CAPTURE(BM_MoveSnap, indexed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MoveSnap, full_walk, false)->Unit(benchmark::kMicrosecond);

void BM_MoveSnapBruteForce(benchmark::State& state) {
  if (!checked(state)) return;
  Board& b = board();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(brute_force(b, b.deltas[i++ % b.deltas.size()]));
}
BENCHMARK(BM_MoveSnapBruteForce)->Unit(benchmark::kMicrosecond);

}  // namespace
