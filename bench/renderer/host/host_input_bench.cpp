// The host's hit test under the pointer over a board of 50,000 elements: narrowed by the render runtime's
// index against the full walk. Both must give the same answer on all 10,000 sample points before anything
// is measured.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/host/hit_test.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "../group_filler.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

// With sides of 20 to 120, a box covers about 4,900 square units on average. 50,000 of them on a
// board of 20,000 by 20,000 put roughly 0.6 boxes over a point, so hits and misses are both
// common.
constexpr int element_count = 50'000;
constexpr int point_count = 10'000;
constexpr float board_size = 20'000.0f;

// Overrides nothing, so the base class's defaults decide how a box is hit.
class BoxBehavior final : public core::ElementBehavior {};

// Built in a fixed order: elements with their children, then the groups, then the index over the
// completed world, and last the sample points. Afterwards the code here writes to input alone,
// through at().
struct Board {
  Board() {
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    // A fixed seed, so repeated runs of one build get the same board and the same points. Adding
    // or moving a draw changes everything drawn after it.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0.0f, board_size);
    std::uniform_real_distribution<float> extent(20.0f, 120.0f);
    std::uniform_int_distribution<int> layer(0, 2);
    std::uniform_int_distribution<int> value(-3, 3);  // few values: many ties fall to the level or the order
    std::uniform_int_distribution<int> level(0, 5);
    kavelo::bench::GroupFiller groups(5);
    for (int i = 0; i < element_count; ++i) {
      const core::Entity e = world.spawn();
      // One element in twenty is turned, 2,500 in all, so the comparison also covers boxes that
      // aren't aligned to the axes.
      const float rotation = i % 20 == 0 ? 0.4f : 0.0f;
      (void)world.insert_component(e, core::Transform{{place(random), place(random)}, {1.0f, 1.0f}, rotation, 0.0f});
      (void)world.insert_component(e, core::BoundingBox{{0.0f, 0.0f}, {extent(random), extent(random)}});
      // Every seventh element has no ZIndex at all, which brings the fallback for a missing
      // component into the ordering.
      if (i % 7 != 0) (void)world.insert_component(e, core::ZIndex{value(random), static_cast<std::uint8_t>(layer(random))});
      if (i % 3 == 0) (void)world.insert_component(e, core::ZOrder{static_cast<std::uint32_t>(level(random))});
      if (i % 50 == 0) (void)world.insert_component(e, core::NonSelectable{});
      // A multiple of 100 is also one of 10, 20 and 50, so each of these 500 parents is itself
      // turned, grouped and non-selectable. The child has its own box and is therefore indexed
      // below as well.
      if (i % 100 == 0) {
        const core::Entity child = world.spawn();
        (void)world.insert_component(child, core::Transform{{5.0f, 5.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
        (void)world.insert_component(child, core::BoundingBox{{0.0f, 0.0f}, {15.0f, 10.0f}});
        (void)world.insert_component(child, core::Parent{e});
      }
      if (i % 10 == 0) groups.add(world, e);  // every tenth element, in groups of five
    }
    groups.finish(world);
    // Walks every box in the world, children included. An entity for which no world bounds come
    // back is left out of the index.
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
      if (const auto rect = renderer::entity_world_bounds(world, entity)) index.insert(entity, *rect);
    }
    // The index is up to date with the world, as after a drawn frame.
    world.changes.clear();
    for (int i = 0; i < point_count; ++i) points.push_back(core::Vec2{place(random), place(random)});
  }

  // Returns the shared input, so the reference shows the new position after the next call. The
  // index wraps, point 10,000 being point 0 again, which lets the timed loop count up without a
  // limit.
  const core::InputState& at(std::size_t point) {
    input.world_position = points[point % points.size()];
    return input;
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::BoundsTree index;
  std::vector<core::Vec2> points;
};

// Built on the first call and then kept, so the check and both benchmarks share one board.
Board& board() {
  static Board shared;
  return shared;
}

// Returns an empty string when both searches agree. A null index asks for the full walk; the
// results are compared as optionals, so two misses count as agreement.
std::string disagreement() {
  Board& b = board();
  int hits = 0;
  for (std::size_t i = 0; i < b.points.size(); ++i) {
    const auto& input = b.at(i);
    const auto walked = renderer::topmost_selectable_at(b.world, b.behaviors, input, b.interaction, nullptr);
    const auto indexed = renderer::topmost_selectable_at(b.world, b.behaviors, input, b.interaction, &b.index);
    if (walked != indexed) return "topmost_selectable_at differs at point " + std::to_string(i);
    hits += walked.has_value();
  }
  // If every point hit, or none did, agreement would say little about the other case.
  if (hits == 0 || hits == point_count) return "the sample points do not mix hits and misses";
  return {};
}

// The static runs the comparison once per process, on the first call, and later benchmarks reuse
// its result. After a false return the caller must leave before its timing loop.
bool checked(benchmark::State& state) {
  static const std::string problem = disagreement();
  if (problem.empty()) return true;
  state.SkipWithError(problem.c_str());
  return false;
}

void BM_TopmostSelectable(benchmark::State& state, bool indexed) {
  if (!checked(state)) return;
  Board& b = board();
  // Null for the full walk, so both variants run the same loop and differ in this argument alone.
  const core::BoundsTree* index = indexed ? &b.index : nullptr;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer::topmost_selectable_at(b.world, b.behaviors, b.at(i++), b.interaction, index));
  }
}
BENCHMARK_CAPTURE(BM_TopmostSelectable, full_walk, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TopmostSelectable, indexed, true)->Unit(benchmark::kMicrosecond);

}  // namespace
