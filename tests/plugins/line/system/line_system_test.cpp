#include "quillmere/plugins/line/system/line_system.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using line_element::LineBinding;

// A clock that stands still but for one step taken when it is read for the n-th time, so that the phase
// around that reading lasts exactly as long as the test wants.
class SteppingClock final : public utils::Clock {
 public:
  std::uint64_t now_unix_ms() const override { return manual_.now_unix_ms(); }
  SteadyTime steady_now() const override {
    if (++reads_ == step_at_) manual_.advance(step_);
    return manual_.steady_now();
  }

  // The step is taken by the n-th reading from now on (1 for the next one).
  void step_on_read(int n, std::chrono::nanoseconds step) {
    step_at_ = reads_ + n;
    step_ = step;
  }

 private:
  mutable utils::ManualClock manual_;
  mutable int reads_ = 0;
  int step_at_ = -1;
  std::chrono::nanoseconds step_{0};
};

BindingEndpoint auto_end(core::Entity target, BindingSide side) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = BindingAnchor::AutoCenter;
  end.side = side;
  return end;
}

// A board with a connectable 100 × 100 box at (300, 0), stacked at 7, and a straight connector from (0, 0)
// to the middle of its left side, bound there; the system has run once, so the end's snapshot is taken,
// and the change record is clean.
class LineSystemRun : public ::testing::Test {
 protected:
  LineSystemRun() {
    world.insert_resource(core::WorldClock{&clock});
    box = test::connectable_box(world, 300, 0, 100, 100);
    (void)world.insert_component(box, core::ZIndex{7, core::ZIndex::normal_layer});
    connector = world.spawn();
    core::LineGeometry line;
    line.start = {0, 0};
    line.end = {250, 0};
    (void)world.insert_component(connector, line);
    (void)world.insert_component(connector, core::Transform{});
    (void)world.insert_component(connector, core::BoundingBox{{0, -1}, {250, 1}});
    LineBinding binding;
    binding.end = auto_end(box, BindingSide::Left);
    (void)world.insert_component(connector, binding);
    run();
    world.changes.clear();
  }

  void run(core::InteractionState* state = nullptr) { system.run(world, state); }
  core::LineGeometry line() const { return *world.get<core::LineGeometry>(connector); }

  SteppingClock clock;
  core::WorldContext world;
  LineSystem system;
  core::Entity box;
  core::Entity connector;
};

TEST_F(LineSystemRun, OneRunReattachesTheMovedEndAndStacksTheConnectorAboveItsTarget) {
  core::Transform moved = *world.get<core::Transform>(box);
  moved.position = {400, 40};
  (void)world.insert_component(box, moved);
  run();
  EXPECT_TRUE(system.last_times().geometric_phases);
  EXPECT_FLOAT_EQ(line().end.x, 350.0f);
  EXPECT_FLOAT_EQ(line().end.y, 40.0f);
  EXPECT_EQ(*world.get<core::ZIndex>(connector), (core::ZIndex{8, core::ZIndex::normal_layer}));
}

TEST_F(LineSystemRun, ARotatedBoundConnectorIsBakedBeforeItsEndIsReattached) {
  // A quarter turn about its box centre (125, 0) takes the ends to (125, -125) and (125, 125); the bound
  // end then goes back onto the box (x 250 to 350, y -50 to 50).
  core::Transform turned;
  turned.rotation = std::numbers::pi_v<float> / 2;
  (void)world.insert_component(connector, turned);
  run();
  EXPECT_EQ(*world.get<core::Transform>(connector), core::Transform{});
  EXPECT_NEAR(line().start.x, 125.0f, 1e-3f);
  EXPECT_NEAR(line().start.y, -125.0f, 1e-3f);
  const Vec2 end = line().end;
  const bool on_left = std::abs(end.x - 250.0f) < 1e-3f && std::abs(end.y) <= 50.0f;
  const bool on_bottom = std::abs(end.y + 50.0f) < 1e-3f && end.x >= 250.0f && end.x <= 350.0f;
  EXPECT_TRUE(on_left || on_bottom) << end.x << ", " << end.y;
}

TEST_F(LineSystemRun, TheGateOpensOnlyForChangesThatCouldMoveAConnector) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool geometric_phases;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, false},
      {"a colour or kind changed", [&] { (void)world.insert_component(box, core::EntityType{"shape"}); }, false},
      {"a text changed", [&] { world.changes.mark_changed<core::text::TextBoxContent>(box); }, false},
      {"a transform changed", [&] { world.changes.mark_changed<core::Transform>(box); }, true},
      {"a binding changed", [&] { world.changes.mark_changed<LineBinding>(connector); }, true},
      {"a stacking changed", [&] { world.changes.mark_changed<core::ZIndex>(box); }, true},
      {"an entity was despawned", [&] { (void)world.despawn(world.spawn()); }, true},
      {"an entity was created whole", [&] { world.changes.mark_created(connector); }, true},
      {"the structure changed", [&] { world.changes.structure_changed = true; }, true},
  };
  for (const Case& c : cases) {
    world.changes.clear();
    c.act();
    run();
    EXPECT_EQ(system.last_times().geometric_phases, c.geometric_phases) << c.name;
  }
}

TEST_F(LineSystemRun, ADragRunsEveryPhaseOnACleanWorld) {
  core::InteractionState state;
  state.dragging = true;
  run(&state);
  EXPECT_TRUE(system.last_times().geometric_phases);
}

TEST_F(LineSystemRun, TheFirstRunWithoutADragEmptiesTheDragCache) {
  core::InteractionState state;
  state.dragging = true;
  system.drag_cache.emplace(world.spawn(), DragRouteEntry{});
  run(&state);
  EXPECT_EQ(system.drag_cache.size(), 1u);
  state.dragging = false;
  run(&state);
  EXPECT_TRUE(system.drag_cache.empty());

  system.drag_cache.emplace(world.spawn(), DragRouteEntry{});
  run(nullptr);
  EXPECT_TRUE(system.drag_cache.empty());
}

TEST_F(LineSystemRun, LabelsAreMadeAndCleanedUpOnIdleRuns) {
  (void)world.insert_component(connector, line_element::LineDoubleClickMarker{100, 0});
  run();
  EXPECT_FALSE(system.last_times().geometric_phases);
  ASSERT_TRUE(world.get<LineLabel>(connector));
  const core::Entity text = world.get<LineLabel>(connector)->text_entity;
  EXPECT_TRUE(world.get<core::text::TextBoxContent>(text)->is_editing);

  world.changes.clear();
  world.insert_resource(core::EditedEntities{{text}});
  run();
  EXPECT_FALSE(world.get<LineLabel>(connector));
  EXPECT_FALSE(world.world.contains(text));
}

TEST_F(LineSystemRun, ASlowRunIsLoggedWithItsPhaseTimes) {
  kavelo::testing::LogCapture log("debug");
  // An idle run reads the clock at its start, around the two label phases and at its end: the third
  // reading ends the pending-labels phase.
  clock.step_on_read(3, std::chrono::milliseconds(4));
  run();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "debug quillmere_plugin_line::plugin: perf line.update took 4.00ms bindings=1 "
                             "drag_cache=0 bake=0.00 bindings=0.00 z=0.00 pending_labels=4.00 cleanup=0.00"}));
  EXPECT_DOUBLE_EQ(system.last_times().pending_labels, 4.0);
}

TEST_F(LineSystemRun, ABindingsPhaseOfFourMillisecondsShowsInItsPlace) {
  kavelo::testing::LogCapture log("debug");
  world.changes.mark_changed<core::Transform>(box);
  // start, bake start and end, bindings start, then the bindings phase's end.
  clock.step_on_read(5, std::chrono::microseconds(4250));
  run();
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0],
            "perf line.update took 4.25ms bindings=1 drag_cache=0 bake=0.00 bindings=4.25 z=0.00 "
            "pending_labels=0.00 cleanup=0.00");
}

TEST_F(LineSystemRun, AFastRunOrADebugLevelThatIsOffLogsNothing) {
  {
    kavelo::testing::LogCapture log("debug");
    clock.step_on_read(3, std::chrono::microseconds(3990));
    run();
    EXPECT_TRUE(log.lines().empty());
  }
  {
    kavelo::testing::LogCapture log("info");
    clock.step_on_read(3, std::chrono::milliseconds(10));
    run();
    EXPECT_TRUE(log.lines().empty());
  }
}

}  // namespace
}  // namespace quillmere::plugins::line

namespace quillmere::plugins::line {
namespace {

// Boards of boxes, a few rotated or grouped, with elbow connectors bound between them at every kind of
// anchor, stored slightly off from where their targets put their ends; the system runs until nothing
// changes. Then a box that no connector is bound to moves, far from every connector: no route is chosen
// again on that frame. Nor is any when the settled board is opened again.
// gcc 12 takes the empty optional of handles for an uninitialised vector when the geometry is copied into
// the world (a false positive of its optional copies).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(LineSystemSettling, ARoutedConnectorThatNothingMovedIsNotRoutedAgain) {
  std::mt19937 random(2026);
  std::uniform_real_distribution<float> coordinate(-400.0f, 1200.0f);
  std::uniform_real_distribution<float> size(40.0f, 160.0f);
  std::uniform_int_distribution<int> side(0, 3);
  std::uniform_int_distribution<int> anchor(0, 2);
  for (int board = 0; board < 30; ++board) {
    SCOPED_TRACE(board);
    core::WorldContext world;
    LineSystem system;
    core::InteractionState state;
    std::vector<core::Entity> boxes;
    for (int i = 0; i < 14; ++i) {
      const std::uint32_t kind = i % 3 == 0 ? core::Geometry::circle : core::Geometry::rect;
      boxes.push_back(test::connectable_box(world, coordinate(random), coordinate(random), size(random), size(random),
                                            i % 2 == 0 ? std::optional(kind) : std::nullopt));
    }
    const core::Entity far_box = test::connectable_box(world, 20'000, 20'000, 50, 50);
    for (int c = 0; c < 6; ++c) {
      const core::Entity a = boxes[static_cast<std::size_t>(2 * c)];
      const core::Entity b = boxes[static_cast<std::size_t>(2 * c + 1)];
      const Vec2 pa = world.get<core::Transform>(a)->position;
      const Vec2 pb = world.get<core::Transform>(b)->position;
      const core::Entity connector = world.spawn();
      core::PolylineGeometry polyline;
      polyline.orthogonal = true;
      polyline.points = {pa + Vec2{3, 2}, {pb.x, pa.y}, pb + Vec2{-2, 1}};
      (void)world.insert_component(connector, polyline);
      (void)world.insert_component(connector, core::Transform{});
      (void)world.insert_component(connector, core::BoundingBox{{pa.x, pa.y}, {pb.x, pb.y}});
      LineBinding binding;
      const auto end_at = [&](core::Entity target) {
        BindingEndpoint end = auto_end(target, static_cast<BindingSide>(side(random)));
        end.anchor = static_cast<BindingAnchor>(anchor(random));
        end.t = 0.3f;
        end.local_y = 5.0f;
        return end;
      };
      binding.start = end_at(a);
      binding.end = end_at(b);
      (void)world.insert_component(connector, binding);
    }
    int frames = 0;
    for (; frames < 20; ++frames) {
      system.run(world, &state);
      const bool quiet = !connectors_may_have_moved(world.changes);
      world.changes.clear();
      if (quiet) break;
    }
    EXPECT_LT(frames, 20) << "the connectors never settled";
    core::Transform moved = *world.get<core::Transform>(far_box);
    moved.position.x += 40;
    (void)world.insert_component(far_box, moved);
    system.run(world, &state);
    EXPECT_TRUE(system.last_times().geometric_phases);
    EXPECT_EQ(system.last_times().routes_chosen, 0u);

    // The settled board opened again: a fresh system, bindings without the snapshots a run keeps, and a
    // world that reads as newly built. The stored routes already run from their ends, so none is routed,
    // on the first frame or the next, and no connector's geometry is written.
    world.changes.clear();
    std::vector<core::Entity> connectors;
    for (auto [entity, binding] : world.query<const LineBinding>()) connectors.push_back(entity);
    for (const core::Entity connector : connectors) {
      auto binding = world.get_mut<LineBinding>(connector);
      if (binding->start) binding->start->target_snapshot.reset();
      if (binding->end) binding->end->target_snapshot.reset();
    }
    world.changes.structure_changed = true;
    LineSystem opened;
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame);
      opened.run(world, &state);
      EXPECT_TRUE(opened.last_times().geometric_phases);
      EXPECT_EQ(opened.last_times().routes_chosen, 0u);
      EXPECT_TRUE(world.changes.changed_entities_of<core::PolylineGeometry>().empty());
      world.changes.clear();
      world.changes.structure_changed = true;
    }
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace quillmere::plugins::line
