// The select tool's per-frame update rebuilds the selection frame of the whole selection every frame; it is
// measured against a bare loop over the same elements that computes the same rotated union of corners.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

// Must stay at least as large as the biggest Arg below (1000), since both benchmarks take their
// selection as begin() plus range(0) without a check.
constexpr int element_count = 10'000;
// Shared by the elements and by the bare loop's frame axes, so the loop measures a union in axes
// that line up with each box.
constexpr float rotation = 0.4f;

// A plain box kind: like the shape kinds, its selection answers do not depend on the element.
class BoxBehavior final : public core::ElementBehavior {
 public:
  bool selection_answers_uniform() const override { return true; }
};

struct Board {
  Board() {
    behaviors.push_back([](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
                        std::make_shared<BoxBehavior>());
    for (int i = 0; i < element_count; ++i) {
      const core::Entity e = world.spawn();
      // Cells are 30 units apart, 100 to a row: i = 234 gives column 34 and row 2, so x = 1020 and
      // y = 60.
      const float x = static_cast<float>(i % 100) * 30.0f;
      const float y = static_cast<float>(i / 100) * 30.0f;
      (void)world.insert_component(e, core::Transform{{x, y}, {1.0f, 1.0f}, rotation, 0.0f});
      (void)world.insert_component(e, core::BoundingBox{{0.0f, 0.0f}, {20.0f, 10.0f}});
      entities.push_back(e);
    }
  }
  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, nullptr, &plugins}; }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ElementPluginMap plugins;
  std::vector<core::Entity> entities;
};

// The static board is built on the first call, which both benchmarks make before their timed loop.
// It lives across runs, so a selection left by one run is still there in the next.
Board& board() {
  static Board shared;
  return shared;
}

void BM_SelectToolUpdate(benchmark::State& state) {
  Board& b = board();
  // Replaces whatever an earlier run selected. Entities are taken in spawn order, so 100 selects
  // exactly the first grid row.
  b.interaction.selection.assign(b.entities.begin(), b.entities.begin() + state.range(0));
  renderer::SelectTool tool;
  for (auto _ : state) {
    // Building the context is inside the loop, so its cost counts towards each update.
    auto context = b.context();
    auto response = tool.update(context);
    benchmark::DoNotOptimize(response);
    benchmark::DoNotOptimize(b.interaction.preview_items.data());
  }
  // Counting elements rather than updates makes the rate comparable between selection sizes and
  // with the bare loop.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelectToolUpdate)->Arg(1)->Arg(100)->Arg(1000);

// The union alone: each element's Transform and BoundingBox, its four rotated corners, their box in the
// frame's axes.
void BM_BareRotatedUnionLoop(benchmark::State& state) {
  Board& b = board();
  // Copied before timing starts, so the loop measures only component reads and arithmetic.
  const std::vector<core::Entity> selection(b.entities.begin(), b.entities.begin() + state.range(0));
  for (auto _ : state) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Inverted infinities let the first corner set all four limits without a special case.
    float min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const core::Entity e : selection) {
      const auto transform = b.world.get<core::Transform>(e);
      const auto bounds = b.world.get<core::BoundingBox>(e);
      if (!transform || !bounds) continue;
      const core::Rect r = core::placed_bounds(*bounds, *transform);
      const float cx = (r.min_x + r.max_x) * 0.5f, cy = (r.min_y + r.max_y) * 0.5f;
      const float ec = std::cos(transform->rotation), es = std::sin(transform->rotation);
      // Stored as x, y pairs, which is why the loop below steps by two.
      const std::array<float, 8> corners{r.min_x, r.min_y, r.max_x, r.min_y, r.max_x, r.max_y, r.min_x, r.max_y};
      for (int k = 0; k < 8; k += 2) {
        const float dx = corners[k] - cx, dy = corners[k + 1] - cy;
        // Turns the corner about the box centre by the element's own rotation. An offset of (-10,
        // -5) at 0.4 radians becomes about (-7.26, -8.50).
        const float px = cx + ec * dx - es * dy, py = cy + es * dx + ec * dy;
        // Projects onto the frame's axes, which is a turn by minus the frame angle. As both angles
        // are 0.4, the offset (-10, -5) comes back and only the centre's projection differs
        // between elements.
        const float x = c * px + s * py, y = -s * px + c * py;
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
      }
    }
    // All four limits are consumed; otherwise the compiler could drop the work behind an unused
    // one.
    benchmark::DoNotOptimize(min_x);
    benchmark::DoNotOptimize(max_y);
    benchmark::DoNotOptimize(min_y);
    benchmark::DoNotOptimize(max_x);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareRotatedUnionLoop)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
