// The select tool's pointer picks over a large board: the full walk, the walk narrowed by the render
// runtime's index, and a brute-force scan that asks every element's behaviour through the core dispatch.
// All three must agree on every sampled point before anything is measured.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "../group_filler.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

constexpr int element_count = 50'000;
constexpr int point_count = 1'000;
constexpr float board_size = 20'000.0f;

class BoxBehavior final : public core::ElementBehavior {};
class TextBehavior final : public core::ElementBehavior {
 public:
  // Reports text for whatever element this behaviour is chosen for; is_text decides which elements
  // those are.
  bool has_text(const core::WorldContext&, core::Entity) const override { return true; }
};

bool is_text(const core::WorldContext& world, core::Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == "text";
}

struct Board {
  Board() {
    // A label has a bounding box as well as the "text" type and so meets both predicates; the text
    // entry is placed ahead of the general one.
    behaviors.push_back(is_text, std::make_shared<TextBehavior>());
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> place(0.0f, board_size);
    std::uniform_real_distribution<float> extent(20.0f, 120.0f);
    std::uniform_int_distribution<int> layer(0, 2);
    // Three layers and 101 values give 303 combinations for 50,000 elements, about 165 elements to
    // each. Equal z indices are therefore common, and the picks agree only if they settle such
    // ties in the same way.
    std::uniform_int_distribution<int> value(-50, 50);
    kavelo::bench::GroupFiller groups(5);
    for (int i = 0; i < element_count; ++i) {
      const core::Entity e = world.spawn();
      const float rotation = i % 20 == 0 ? 0.4f : 0.0f;  // 5 % rotated
      (void)world.insert_component(e, core::Transform{{place(random), place(random)}, {1.0f, 1.0f}, rotation, 0.0f});
      (void)world.insert_component(e, core::BoundingBox{{0.0f, 0.0f}, {extent(random), extent(random)}});
      (void)world.insert_component(e, core::ZIndex{value(random), static_cast<std::uint8_t>(layer(random))});
      // The label's offset of 5, 5 plus its size of 15 by 10 reaches 20, 15, which fits even the
      // smallest element of 20 by 20. As 100 is a multiple of 20 and of 10, each labelled element
      // is also rotated and added to a group.
      if (i % 100 == 0) {
        // A text label inside the element.
        const core::Entity label = world.spawn();
        (void)world.insert_component(label, core::Transform{{5.0f, 5.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
        (void)world.insert_component(label, core::BoundingBox{{0.0f, 0.0f}, {15.0f, 10.0f}});
        (void)world.insert_component(label, core::EntityType{"text"});
        (void)world.insert_component(label, core::Parent{e});
      }
      if (i % 10 == 0) groups.add(world, e);  // every tenth element, in groups of five
    }
    // This has to come before the loop below: the query then also sees whatever finish gives a
    // bounding box, and the index covers the same world that the full walk reads.
    groups.finish(world);
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
      if (const auto rect = renderer::entity_world_bounds(world, entity)) index.insert(entity, *rect);
    }
    // The index is up to date with the world, as after a drawn frame.
    world.changes.clear();
    for (int i = 0; i < point_count; ++i) points.push_back(core::Vec2{place(random), place(random)});
  }

  // Puts the pointer on a sample point and then builds the context, in that order, so the context
  // carries the new position. The modulo lets callers pass a running counter that grows past the
  // number of points.
  core::ToolCallContext context_at(std::size_t point) {
    input.world_position = points[point % points.size()];
    return core::ToolCallContext{world, input, behaviors, interaction, nullptr, &plugins};
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ElementPluginMap plugins;
  core::BoundsTree index;
  std::vector<core::Vec2> points;
};

// Built once on first use and shared by all the benchmarks here, since filling a board of 50,000
// elements for each would be slow.
Board& board() {
  static Board shared;
  return shared;
}

// Every element through the core dispatch, the topmost selectable top-level hit kept.
std::optional<core::Entity> brute_force_pick(const Board& b, core::Vec2 point) {
  std::optional<core::Entity> best;
  renderer::StackingKey best_key;
  for (auto [entity, bounds] : b.world.query<const core::BoundingBox>()) {
    // Children such as the text labels are skipped because the pick being checked returns
    // top-level elements.
    if (b.world.get<core::Parent>(entity)) continue;
    if (!core::behavior_hit_test(b.behaviors, b.world, entity, point, b.input.zoom)) continue;
    const renderer::StackingKey key = renderer::stacking_key(b.world, entity);
    // The empty test comes first because best_key holds nothing meaningful until a hit is stored;
    // on equal keys the earlier hit stays.
    if (!best || best_key < key) {
      best = entity;
      best_key = key;
    }
  }
  return best;
}

// Empty when the three ways agree on every point; else where they first part.
std::string disagreement() {
  Board& b = board();
  int hits = 0;
  for (std::size_t i = 0; i < b.points.size(); ++i) {
    auto context = b.context_at(i);
    const auto linear = renderer::pick_top_level_at_pointer(context);
    const auto indexed = renderer::pick_top_level_at_pointer(context, &b.index);
    // The scan takes its point as an argument; it is the same one that context_at has just set as
    // the pointer position.
    const auto brute = brute_force_pick(b, b.points[i]);
    if (linear != indexed || linear != brute) return "top-level pick differs at point " + std::to_string(i);
    if (renderer::pick_selection_target_at_pointer(context) !=
        renderer::pick_selection_target_at_pointer(context, &b.index)) {
      return "selection target differs at point " + std::to_string(i);
    }
    hits += linear.has_value();
  }
  // All misses or all hits would leave one outcome untested. With sides averaging 70, the
  // elements' areas add up to about 0.6 of the board (245 of 400 million square units), so a mix
  // is expected.
  if (hits == 0 || hits == point_count) return "the sample points do not mix hits and misses";
  return {};
}

bool checked(benchmark::State& state) {
  // The static runs the long comparison once, on the first call, and later benchmarks reuse its
  // result. It also keeps the message alive after this function returns.
  static const std::string problem = disagreement();
  if (problem.empty()) return true;
  // The benchmark is reported as failed and the process goes on; callers must return on false,
  // before their timed loop.
  state.SkipWithError(problem.c_str());
  return false;
}

using Pick = std::optional<core::Entity> (*)(core::ToolCallContext&, const core::BoundsTree*);

// One pick per iteration, at the next sample point; with the index or by the full walk.
void BM_Pick(benchmark::State& state, Pick pick, bool indexed) {
  if (!checked(state)) return;
  Board& b = board();
  // Default arguments are not available through a function pointer, so the full walk is requested
  // with an explicit null index.
  const core::BoundsTree* index = indexed ? &b.index : nullptr;
  std::size_t i = 0;
  for (auto _ : state) {
    // Building the context is timed along with the pick, at the same cost for the indexed and the
    // full walk.
    auto context = b.context_at(i++);
    benchmark::DoNotOptimize(pick(context, index));
  }
}
BENCHMARK_CAPTURE(BM_Pick, top_level_full_walk, renderer::pick_top_level_at_pointer, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pick, top_level_indexed, renderer::pick_top_level_at_pointer, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pick, selection_target_full_walk, renderer::pick_selection_target_at_pointer, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pick, selection_target_indexed, renderer::pick_selection_target_at_pointer, true)
    ->Unit(benchmark::kMicrosecond);

void BM_BruteForceBehaviourScan(benchmark::State& state) {
  if (!checked(state)) return;
  Board& b = board();
  std::size_t i = 0;
  // No context is built here, since the scan reads the board directly; the points come in the same
  // order as in BM_Pick.
  for (auto _ : state) benchmark::DoNotOptimize(brute_force_pick(b, b.points[i++ % b.points.size()]));
}
BENCHMARK(BM_BruteForceBehaviourScan)->Unit(benchmark::kMicrosecond);

}  // namespace
