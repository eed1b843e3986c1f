// The handle search of the select tool on a board of 10,000 elements with two selected, as it runs on
// every hovering pointer move: find_handle_at against asking every element's behaviour for a handle. Both
// must agree on every sampled point before anything is measured.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/tools/element_handles.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

constexpr int element_count = 10'000;
constexpr int point_count = 1'000;
constexpr float board_size = 10'000.0f;

// A connector: its label handle sits at the box centre and is taken within 8 screen pixels.
class LabelledBehavior final : public core::ElementBehavior {
 public:
  // Handles depend only on the transformed box, the point and the zoom, so the world and entity
  // arguments go unused.
  std::optional<core::ElementHandle> handle_at_point(core::Vec2 point, const core::Transform& transform,
                                                     const core::BoundingBox& bounds, const core::WorldContext&,
                                                     core::Entity, float zoom) const override {
    const core::Rect box = core::transformed_aabb(bounds, transform);
    const core::Vec2 centre{(box.min_x + box.max_x) * 0.5f, (box.min_y + box.max_y) * 0.5f};
    const float dx = point.x - centre.x;
    const float dy = point.y - centre.y;
    // Dividing by the zoom turns a screen distance into a world distance: 8 pixels are 4 world
    // units at zoom 2 and 16 at zoom 0.5.
    const float reach = 8.0f / zoom;
    // Squared lengths are compared to spare a square root; a point exactly at the reach still
    // counts as a hit.
    if (dx * dx + dy * dy > reach * reach) return std::nullopt;
    // The last value, 9, is 8 + 1, so it carries the flag 8 that ask_every_element requires before
    // it keeps a handle.
    return core::ElementHandle{centre, 0xC000, 9};
  }
};
class BoxBehavior final : public core::ElementBehavior {};

bool is_line(const core::WorldContext& world, core::Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == "line";
}

struct Board {
  Board() {
    // A line also has a bounding box and so meets both predicates; the narrower entry goes in
    // first, ahead of the one that would accept it as a plain box.
    behaviors.push_back(is_line, std::make_shared<LabelledBehavior>());
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    // Elements and sample points all draw from this one seeded engine, so adding, removing or
    // reordering a draw shifts everything generated after it and makes timings hard to compare
    // with earlier ones.
    std::mt19937 random(41);
    std::uniform_real_distribution<float> place(0.0f, board_size);
    std::uniform_real_distribution<float> extent(10.0f, 80.0f);
    std::uniform_int_distribution<int> value(-20, 20);
    for (int i = 0; i < element_count; ++i) {
      const core::Entity e = world.spawn();
      (void)world.insert_component(e, core::Transform{{place(random), place(random)}, {1, 1}, 0, 0});
      (void)world.insert_component(e, core::BoundingBox{{0, 0}, {extent(random), extent(random)}});
      (void)world.insert_component(e, core::ZIndex{value(random), 1});
      if (i % 3 == 0) (void)world.insert_component(e, core::EntityType{"line"});
      entities.push_back(e);
    }
    // Index 0 is divisible by three and therefore a line, index 1 is not, so the selection holds
    // one element of each kind.
    interaction.selection = {entities[0], entities[1]};
    // The range starts at 2 to leave out the two selected elements, whose handles the search over
    // unselected elements passes over.
    std::uniform_int_distribution<int> pick(2, element_count - 1);
    for (int i = 0; i < point_count; ++i) {
      // Half the points on a label, half anywhere.
      if (i % 2 == 0) {
        const core::Entity e = entities[static_cast<std::size_t>(pick(random))];
        const core::Rect box = core::transformed_aabb(*world.get<core::BoundingBox>(e), *world.get<core::Transform>(e));
        // The point sits one unit right of the box centre, so a line chosen here is hit at zooms
        // below 8, where the reach 8 / zoom is still above 1.
        points.push_back({(box.min_x + box.max_x) * 0.5f + 1.0f, (box.min_y + box.max_y) * 0.5f});
      } else {
        points.push_back({place(random), place(random)});
      }
    }
  }

  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, nullptr, nullptr}; }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  std::vector<core::Entity> entities;
  std::vector<core::Vec2> points;
};

// The board is built on the first call and then shared, so both benchmarks search the same
// elements at the same points.
Board& board() {
  static Board instance;
  return instance;
}

// Every unselected element's behaviour asked, the topmost flag-8 handle kept.
std::optional<renderer::HandleHit> ask_every_element(const core::ToolCallContext& context, core::Vec2 point) {
  std::optional<renderer::HandleHit> best;
  // This key means something only once best is set, which is why the comparison further down tests
  // best first.
  renderer::StackingKey best_key;
  context.world.query<const core::BoundingBox, const core::Transform>().for_each(
      [&](core::Entity entity, const core::BoundingBox&, const core::Transform&) {
        const auto& selection = context.interaction.selection;
        if (std::find(selection.begin(), selection.end(), entity) != selection.end()) return;
        const auto handle = core::behavior_handle_at_point(context.behaviors, context.world, entity, point,
                                                           context.input.zoom);
        if (!handle || (handle->flags & renderer::handle_flag_unselected) == 0) return;
        const renderer::StackingKey key = renderer::stacking_key(context.world, entity);
        // The comparison is strict, so if two keys were equal the element visited first would
        // stay.
        if (!best || best_key < key) {
          best = renderer::HandleHit{entity, handle->position, handle->handle_id, handle->flags};
          best_key = key;
        }
      });
  return best;
}

// Runs both searches over all sample points and aborts on the first difference, since timing two
// searches that give different answers would compare nothing useful.
void check_agreement() {
  Board& b = board();
  const auto context = b.context();
  int hits = 0;
  for (const core::Vec2 point : b.points) {
    const auto fast = renderer::find_handle_at(context, point);
    const auto slow = ask_every_element(context, point);
    // Two empty results count as agreement; when both hold a hit, the hits themselves must compare
    // equal.
    if (fast != slow) {
      std::fprintf(stderr, "handle searches disagree at (%g, %g)\n", point.x, point.y);
      std::abort();
    }
    hits += fast.has_value();
  }
  // Agreement on nothing but misses would prove little, so at least one sample point has to find a
  // handle.
  if (hits == 0) std::abort();
}

void BM_FindHandleAt(benchmark::State& state) {
  // This runs ahead of the state loop, so the check and the first build of the board stay out of
  // the measured time.
  check_agreement();
  Board& b = board();
  const auto context = b.context();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer::find_handle_at(context, b.points[next]));
    // Wrapping at the end lets the iteration count exceed the 1,000 points; both benchmarks walk
    // them in this same order.
    next = (next + 1) % b.points.size();
  }
}
BENCHMARK(BM_FindHandleAt)->Unit(benchmark::kMicrosecond);

void BM_AskEveryElement(benchmark::State& state) {
  Board& b = board();
  const auto context = b.context();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ask_every_element(context, b.points[next]));
    next = (next + 1) % b.points.size();
  }
}
BENCHMARK(BM_AskEveryElement)->Unit(benchmark::kMicrosecond);

}  // namespace
