// The select tool's input entry on a large board: one hover move over 10,000 elements with one selected
// (through handle_event, the index the host hands the tool and the preview included), and the collaboration
// preview of 1,000 transform overrides against a bare JSON build of the same numbers.

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/renderer/tools/select_preview.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;
using json = nlohmann::json;

constexpr int hover_elements = 10'000;
constexpr int override_count = 1'000;
constexpr float board_size = 10'000.0f;

class BoxBehavior final : public core::ElementBehavior {};

struct Board {
  // Builds a board of count elements with a fixed seed, so two boards of the same size hold the
  // same transforms and boxes. The hover benchmark and the override benchmarks share this
  // constructor with different counts.
  explicit Board(int count) {
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0.0f, board_size);
    std::uniform_real_distribution<float> extent(20.0f, 120.0f);
    for (int i = 0; i < count; ++i) {
      const core::Entity e = world.spawn();
      (void)world.insert_component(e, core::Transform{{place(random), place(random)}, {1.0f, 1.0f}, 0.0f, 0.0f});
      (void)world.insert_component(e, core::BoundingBox{{0.0f, 0.0f}, {extent(random), extent(random)}});
      entities.push_back(e);
    }
    std::vector<std::pair<core::Entity, core::Rect>> rects;
    for (const core::Entity e : entities) {
      // An element without world bounds yields no rectangle and is left out of the index.
      if (const auto rect = renderer::entity_world_bounds(world, e)) rects.emplace_back(e, *rect);
    }
    index.assign(rects);
    // Spawning and inserting may leave entries in the change record. The index was just built from
    // the finished elements, so the record is emptied to start the benchmarks with nothing
    // pending.
    world.changes.clear();
    input.viewport_size = core::Vec2{1280, 720};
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
  std::vector<core::Entity> entities;
};

void BM_HoverMoveOneSelected(benchmark::State& state) {
  // The board is local because this benchmark changes its selection and input. Board and clock are
  // declared before the tool, so they are destroyed after it and the pointer to the index stays
  // valid for the tool's whole life.
  Board board(hover_elements);
  quillmere::utils::ManualClock clock;
  renderer::SelectTool tool(clock);
  tool.set_snap_index(&board.index);
  {
    // The inner block ends this setup context before the loop, where each iteration builds its
    // own.
    auto context = board.context();
    const core::Entity selected[] = {board.entities.front()};
    (void)renderer::set_selection(context, selected);
    // Cleared a second time so that changes recorded while selecting are not charged to the first
    // timed move.
    board.world.changes.clear();
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(0.0f, board_size);
  std::vector<core::Vec2> points;
  // The points are drawn ahead of the loop to keep random number generation out of the timing; the
  // modulo below reuses them after 256 moves.
  for (int i = 0; i < 256; ++i) points.push_back(core::Vec2{place(random), place(random)});
  std::size_t i = 0;
  for (auto _ : state) {
    const core::Vec2 at = points[i++ % points.size()];
    board.input.world_position = at;
    // World and screen positions are set to the same value, as in a view with no pan at zoom 1.
    board.input.screen_position = at;
    // Advancing a manual clock by 16 ms per move, about 60 moves a second, makes the time between
    // events independent of how fast the machine runs the loop.
    clock.advance(std::chrono::milliseconds(16));
    core::tool_event::PointerMove move;
    move.x = at.x;
    move.y = at.y;
    auto context = board.context();
    benchmark::DoNotOptimize(tool.handle_event(move, context));
  }
}
BENCHMARK(BM_HoverMoveOneSelected)->Unit(benchmark::kMicrosecond);

// State as in the middle of a move drag: each of the 1,000 elements has a shifted transform
// override and a drag start record. Both preview benchmarks build it from the same seeds and so
// work on the same numbers.
struct Overrides {
  Overrides() : board(override_count) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> shift(-50.0f, 50.0f);
    for (const core::Entity e : board.entities) {
      // This is a copy, so the shift goes into the override alone and the transform in the world
      // keeps its original position.
      core::Transform t = *board.world.get<core::Transform>(e);
      t.position = t.position + core::Vec2{shift(random), shift(random)};
      board.interaction.set_transform_override(e, t);
      renderer::DragStartRecord record;
      record.entity = e;
      select.drag_start_records.push_back(record);
    }
    // Matches the "move" string that the bare JSON benchmark writes as its mode.
    select.drag_mode = renderer::drag_mode::Move{};
  }
  Board board;
  renderer::SelectState select;
};

void BM_PreviewOfOverrides(benchmark::State& state) {
  Overrides o;
  for (auto _ : state) {
    // The context is built inside the loop, so its cost is part of the measured time.
    auto context = o.board.context();
    benchmark::DoNotOptimize(renderer::collaboration_preview_payload(context, o.select));
  }
}
BENCHMARK(BM_PreviewOfOverrides)->Unit(benchmark::kMicrosecond);

// The same keys and numbers written straight into JSON, without the tool's reading of the world and state.
void BM_BareJsonOfOverrides(benchmark::State& state) {
  Overrides o;
  for (auto _ : state) {
    // Starting from an explicit array keeps the value an array even with no entries, where a
    // default-constructed json would be null.
    json transforms = json::array();
    json primary = json::array();
    for (const auto& [entity, t] : o.board.interaction.transform_overrides) {
      transforms.push_back(json{{"entity", entity.to_bits()},
                                {"position", json::array({t.position.x, t.position.y})},
                                {"rotation", t.rotation},
                                {"scale", json::array({t.scale.x, t.scale.y})}});
    }
    // The primary list comes from the drag start records, not from the overrides; here both name
    // the same 1,000 elements.
    for (const renderer::DragStartRecord& record : o.select.drag_start_records) primary.push_back(record.entity.to_bits());
    json payload = json{{"cursor", json{{"x", 0.0}, {"y", 0.0}}}, {"mode", "move"}};
    // Moving the finished arrays into the payload avoids a deep copy of 1,000 entries, which would
    // otherwise be added to the baseline.
    payload["transforms"] = std::move(transforms);
    payload["primary"] = std::move(primary);
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_BareJsonOfOverrides)->Unit(benchmark::kMicrosecond);

}  // namespace
