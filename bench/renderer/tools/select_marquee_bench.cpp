// The box marquee's release over a large board: the select tool's walk narrowed by the render runtime's box
// index, against a brute-force overlap scan of every element through the core dispatch. Both must give the
// same targets in the same order before anything is measured. The whole release (selection, previews and
// the "selection" event for what it took) is measured too.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/renderer/tools/select_marquee.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "../group_filler.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

constexpr int element_count = 50'000;
constexpr float board_size = 20'000.0f;

class BoxBehavior final : public core::ElementBehavior {};

struct Board {
  Board() {
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    std::mt19937 random(42);
    std::uniform_real_distribution<float> place(0.0f, board_size);
    std::uniform_real_distribution<float> extent(20.0f, 120.0f);
    kavelo::bench::GroupFiller groups(5);
    for (int i = 0; i < element_count; ++i) {
      const core::Entity e = world.spawn();
      const float rotation = i % 20 == 0 ? 0.4f : 0.0f;  // 5 % rotated
      (void)world.insert_component(e, core::Transform{{place(random), place(random)}, {1.0f, 1.0f}, rotation, 0.0f});
      (void)world.insert_component(e, core::BoundingBox{{0.0f, 0.0f}, {extent(random), extent(random)}});
      if (i % 50 == 0) (void)world.insert_component(e, core::NonSelectable{});
      if (i % 100 == 1) {
        const core::Entity label = world.spawn();
        (void)world.insert_component(label, core::Transform{{5.0f, 5.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
        (void)world.insert_component(label, core::BoundingBox{{0.0f, 0.0f}, {15.0f, 10.0f}});
        (void)world.insert_component(label, core::Parent{e});
      }
      if (i % 10 == 3) groups.add(world, e);  // every tenth element, in groups of five
    }
    groups.finish(world);
    std::vector<std::pair<core::Entity, core::Rect>> rects;
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
      if (const auto rect = renderer::entity_world_bounds(world, entity)) rects.emplace_back(entity, *rect);
    }
    index.assign(rects);
    // The index is up to date with the world, as after a drawn frame.
    world.changes.clear();
  }

  core::ToolCallContext context() {
    return core::ToolCallContext{world, input, behaviors, interaction, nullptr, &plugins};
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ElementPluginMap plugins;
  core::BoundsTree index;
};

Board& board() {
  static Board shared;
  return shared;
}

// A square box centred on the board covering this percentage of its area.
core::Rect box_of(int percent) {
  const float side = board_size * std::sqrt(static_cast<float>(percent) / 100.0f);
  const float min = (board_size - side) * 0.5f;
  return core::Rect{min, min, min + side, min + side};
}

// Every element through the core dispatch, in the world's order: at least half of its bounds inside the box.
std::vector<core::Entity> brute_force_box(const Board& b, const core::Rect& area) {
  std::vector<core::Entity> out;
  std::unordered_set<core::Entity> seen;
  for (auto [entity, bounds, transform] : b.world.query<const core::BoundingBox, const core::Transform>()) {
    if (b.world.get<core::Parent>(entity) || b.world.get<core::NonSelectable>(entity)) continue;
    const auto box = core::behavior_world_bounds(b.behaviors, b.world, entity);
    if (!box) continue;
    const float w = std::min(box->max_x, area.max_x) - std::max(box->min_x, area.min_x);
    const float h = std::min(box->max_y, area.max_y) - std::max(box->min_y, area.min_y);
    const float size = (box->max_x - box->min_x) * (box->max_y - box->min_y);
    if (w <= 0.0f || h <= 0.0f || size <= 0.0f || w * h / size < 0.5f) continue;
    core::Entity target = entity;
    if (const auto member = b.world.get<core::GroupMember>(entity); member && b.world.world.contains(member->group)) {
      target = member->group;
    }
    if (seen.insert(target).second) out.push_back(target);
  }
  return out;
}

bool checked(benchmark::State& state, int percent) {
  Board& b = board();
  auto context = b.context();
  const core::Rect area = box_of(percent);
  const auto indexed = renderer::box_selection_targets(context, area, &b.index);
  const auto brute = brute_force_box(b, area);
  if (indexed.empty() || indexed != brute || renderer::box_selection_targets(context, area) != brute) {
    state.SkipWithError("the indexed walk and the brute-force scan differ");
    return false;
  }
  state.counters["targets"] = static_cast<double>(brute.size());
  return true;
}

void BM_MarqueeIndexed(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  if (!checked(state, percent)) return;
  Board& b = board();
  const core::Rect area = box_of(percent);
  for (auto _ : state) {
    auto context = b.context();
    benchmark::DoNotOptimize(renderer::box_selection_targets(context, area, &b.index));
  }
}
BENCHMARK(BM_MarqueeIndexed)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_MarqueeBruteForceScan(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  if (!checked(state, percent)) return;
  Board& b = board();
  const core::Rect area = box_of(percent);
  for (auto _ : state) benchmark::DoNotOptimize(brute_force_box(b, area));
}
BENCHMARK(BM_MarqueeBruteForceScan)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

// The whole release of a dragged box through the tool, from an empty selection.
void BM_MarqueeRelease(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  if (!checked(state, percent)) return;
  Board& b = board();
  renderer::SelectTool tool;
  tool.set_snap_index(&b.index);
  const core::Rect area = box_of(percent);
  for (auto _ : state) {
    state.PauseTiming();
    b.interaction.selection.clear();
    b.interaction.clear_preview_items();
    // The last release marked the selected elements changed; a drawn frame would have cleared that.
    b.world.changes.clear();
    renderer::SelectState select;
    select.pressed = true;
    select.moved_past_threshold = true;
    select.marquee = renderer::MarqueeKind::box;
    select.press_world = core::Vec2{area.min_x, area.min_y};
    b.input.world_position = core::Vec2{area.max_x, area.max_y};
    state.ResumeTiming();
    auto context = b.context();
    benchmark::DoNotOptimize(tool.on_pointer_up(context, select, 0, false));
  }
}
BENCHMARK(BM_MarqueeRelease)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
