// The layout system on a world: which frames do a pass, what a pass writes, drags, nesting, self-sizing
// members and the memberships it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/frame/frame_plugin.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "system/layout_system.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

// Elements of the kind "keeps-aspect" keep their proportions; every other box scales freely.
class LayoutTestAspectBehavior final : public core::ElementBehavior {
 public:
  bool keeps_aspect_ratio(const core::WorldContext&, core::Entity) const override { return true; }
};
class LayoutTestBoxBehavior final : public core::ElementBehavior {};

// Holds a world, its registry and one layout system, so a test can build containers and members
// and step the system by hand. The system lives as long as the test, which lets passes() be
// compared across frames.
class LayoutSystemWorld : public ::testing::Test {
 protected:
  LayoutSystemWorld() {
    frames.register_components(registry);
    layouts.register_components(registry);
    core::ElementBehaviors behaviors;
    frames.register_behaviors(behaviors);
    // The "keeps-aspect" entry must stay ahead of the catch-all below, whose predicate also
    // accepts those boxes. A box that matches both is expected to answer as the aspect kind.
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) {
          const auto type = w.get<core::EntityType>(e);
          return type && type->name == "keeps-aspect";
        },
        std::make_shared<LayoutTestAspectBehavior>());
    behaviors.push_back([](const core::WorldContext& w, core::Entity e) { return w.world.has<core::BoundingBox>(e); },
                        std::make_shared<LayoutTestBoxBehavior>());
    // The list is moved into the world, so every behavior has to be pushed before this line.
    world.insert_resource(std::move(behaviors));
  }

  // The bounds are centred on the local origin, which makes the transform's position the centre of
  // the box: a size of {100, 100} gives bounds from -50 to 50 on both axes.
  core::Entity box(core::Vec2 centre, core::Vec2 size) {
    const core::Entity entity = world.spawn();
    core::Transform transform;
    transform.position = centre;
    (void)world.insert_component(entity, transform);
    (void)world.insert_component(entity, core::BoundingBox{{-size.x / 2, -size.y / 2}, {size.x / 2, size.y / 2}});
    return entity;
  }

  // A container of w × h with its top-left corner at the origin and the given settings (no padding, no gap
  // unless they say otherwise).
  core::Entity container(float w, float h, json settings = json::object()) {
    // Putting the centre at half the size brings the top-left corner to the origin: 300 × 100 is
    // centred on (150, 50). Slot positions in the tests can then be read straight from the cell
    // sizes.
    const core::Entity entity = box({w / 2, h / 2}, {w, h});
    settings["type"] = "layout";
    // Defaults are filled in only where the caller gave no value, while "type" above is always
    // overwritten.
    if (!settings.contains("mode")) settings["mode"] = "grid";
    if (!settings.contains("paddingAll")) settings["paddingAll"] = 0;
    if (!settings.contains("gap")) settings["gap"] = 0;
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns an entity.
    EXPECT_TRUE(registry.create_component(world, entity, settings));
    return entity;
  }

  // The default spot lies far outside the containers, so a member still at (-500, -500) after a
  // frame was not placed by the system.
  core::Entity member(core::Entity of, core::Vec2 size, std::int32_t order = 0, core::Vec2 at = {-500, -500}) {
    const core::Entity entity = box(at, size);
    join(entity, of, order);
    return entity;
  }

  // Works on any entity, including one that is already a container, which is how the nesting and
  // cycle tests are built.
  void join(core::Entity entity, core::Entity of, std::int32_t order = 0) {
    (void)world.insert_component(entity, LayoutItem{of, order, {}, {}});
  }

  // One frame: the system runs, then the frame's changes are forgotten as the render runtime does.
  void frame() {
    // The run has to come before the clear: the system reads the world's changes to decide on a
    // pass, and clearing them afterwards is what makes the next frame idle.
    system.run(world, &interaction);
    world.changes.clear();
  }

  core::Vec2 position(core::Entity entity) const { return world.get<core::Transform>(entity)->position; }
  core::Vec2 scale(core::Entity entity) const { return world.get<core::Transform>(entity)->scale; }
  // Only meaningful between a run and the next clear, so it says nothing after frame(), which ends
  // with a clear.
  bool transform_written() const { return !world.changes.changed_entities_of<core::Transform>().empty(); }

  // A pass forced without any change, to see what a pass writes by itself.
  bool forced_pass_writes() {
    // The flag alone is enough to ask for a pass. The system is run directly here because frame()
    // would drop the record of writes before it could be read.
    world.changes.structure_changed = true;
    system.run(world, &interaction);
    const bool written = transform_written();
    world.changes.clear();
    return written;
  }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  // Carries the drag state and transform overrides, which sit outside the world and so leave no
  // trace in its changes.
  core::InteractionState interaction;
  frame::FramePlugin frames;
  LayoutPlugin layouts;
  LayoutSystem system;
};

TEST_F(LayoutSystemWorld, AnIdleFrameDoesNoPassAndASettledPassWritesNothing) {
  const core::Entity c = container(300, 100);
  const core::Entity a = member(c, {100, 100});
  frame();
  EXPECT_EQ(position(a), (core::Vec2{50, 50}));
  // Counted after the first frame, which had the new entities to lay out; the two frames that
  // follow have no changes and must not add to it.
  const auto passes = system.passes();
  frame();
  frame();
  EXPECT_EQ(system.passes(), passes);
  EXPECT_FALSE(forced_pass_writes());
}

TEST_F(LayoutSystemWorld, AMemberMovedByHandReturnsToItsSlot) {
  const core::Entity c = container(300, 100);
  const core::Entity a = member(c, {100, 100});
  const core::Entity b = member(c, {100, 100}, 1);
  frame();
  EXPECT_EQ(position(b), (core::Vec2{150, 50}));
  // The frame before cleared the changes, so this move of one member is all the system has to
  // notice. It must put the box back in the second slot, centred at 100 + 50 = 150.
  world.get_mut<core::Transform>(b)->position = {900, 900};
  world.changes.mark_changed<core::Transform>(b);
  frame();
  EXPECT_EQ(position(b), (core::Vec2{150, 50}));
  EXPECT_EQ(position(a), (core::Vec2{50, 50}));
}

TEST_F(LayoutSystemWorld, AManualContainerIsLeftAloneButPinnedUnderItsLayer) {
  const core::Entity c = container(300, 100, {{"mode", "manual"}});
  (void)world.insert_component(c, core::ZIndex{7, core::ZIndex::overlay_layer});
  const core::Entity a = member(c, {100, 100});
  frame();
  EXPECT_EQ(position(a), (core::Vec2{-500, -500}));
  // Both parts of the z-index are replaced, the 7 as well as the overlay layer, although manual
  // mode leaves the member where it was.
  EXPECT_EQ(*world.get<core::ZIndex>(c), (core::ZIndex{-1000000, core::ZIndex::normal_layer}));
}

TEST_F(LayoutSystemWorld, ConnectorsAndNonLayoutItemsAreNoMembers) {
  const core::Entity c = container(300, 100);
  // The orders -2 and -1 sort the line and the badge ahead of the real member. If either counted,
  // it would take the first slot and push that member away from (50, 50).
  const core::Entity line = member(c, {100, 100}, -2);
  (void)world.insert_component(line, core::EntityType{"line"});
  const core::Entity badge = member(c, {100, 100}, -1);
  (void)world.insert_component(badge, core::NonLayoutItem{});
  const core::Entity a = member(c, {100, 100});
  frame();
  EXPECT_EQ(position(line), (core::Vec2{-500, -500}));
  EXPECT_EQ(position(badge), (core::Vec2{-500, -500}));
  EXPECT_EQ(position(a), (core::Vec2{50, 50}));
}

TEST_F(LayoutSystemWorld, ADragOpensAGapAndAnIndexChangeAloneGivesAPass) {
  const core::Entity c = container(400, 100);
  const core::Entity a = member(c, {100, 100}, 0);
  const core::Entity b = member(c, {100, 100}, 1);
  const core::Entity d = member(c, {100, 100}, 2);
  frame();
  LayoutDragState drag;
  // Before the drag the members sit at x = 50, 150 and 250. With b taken out and a gap of its 100
  // width at index 0, a moves to 150 and d stays at 250.
  drag.dragged = b;
  drag.source_container = c;
  drag.target_container = c;
  drag.target_index = 0;
  drag.dragged_size = {100, 100};
  // Nothing in the world changes here, so the pass in the next frame can come only from the new
  // drag state.
  set_layout_drag_state(interaction, drag);
  frame();
  EXPECT_EQ(position(a), (core::Vec2{150, 50})) << "the gap opens in front of the first member";
  EXPECT_EQ(position(d), (core::Vec2{250, 50}));
  const auto passes = system.passes();
  frame();
  EXPECT_EQ(system.passes(), passes) << "the same drag key gives no pass";
  drag.target_index = 99;
  set_layout_drag_state(interaction, drag);
  frame();
  // Exactly one more pass: the changed index gives a new drag key. The index of 99 is treated as
  // the end, so a and d close up to 50 and 150 and the gap follows them.
  EXPECT_EQ(system.passes(), passes + 1);
  EXPECT_EQ(position(a), (core::Vec2{50, 50})) << "an index past the end puts the gap last";
  EXPECT_EQ(position(d), (core::Vec2{150, 50}));
}

TEST_F(LayoutSystemWorld, AContainerWithoutMembersShowsNoGap) {
  const core::Entity empty = container(400, 100);
  const core::Entity other = container(400, 100);
  const core::Entity a = member(other, {100, 100});
  frame();
  LayoutDragState drag;
  drag.dragged = a;
  drag.source_container = other;
  // The target is a container with no members, so there is nothing in it to push aside, and the
  // dragged box itself is not moved by the pass.
  drag.target_container = empty;
  drag.dragged_size = {100, 100};
  set_layout_drag_state(interaction, drag);
  frame();
  // The dragged member left its source, which has no other member: nothing moves anywhere.
  EXPECT_EQ(position(a), (core::Vec2{50, 50}));
}

TEST_F(LayoutSystemWorld, ANestedContainerMovesButKeepsItsSize) {
  const core::Entity outer = container(400, 200, {{"gridColumns", 2}});
  const core::Entity first = member(outer, {100, 100}, 0);
  const core::Entity inner = container(100, 60);
  // Joined after its creation, the inner entity is a container and a member at once.
  join(inner, outer, 1);
  frame();
  EXPECT_EQ(position(first), (core::Vec2{50, 50}));
  // Two columns share the width of 400, so the second cell starts at x = 200. The inner container
  // sits at the cell's top-left corner: 200 + 100 / 2 = 250 and 60 / 2 = 30.
  EXPECT_EQ(position(inner), (core::Vec2{250, 30}));
  EXPECT_EQ(scale(inner), (core::Vec2{1, 1}));
}

TEST_F(LayoutSystemWorld, ScalesFollowProportionsAndSigns) {
  const core::Entity c = container(100, 100, {{"gridColumns", 1}});
  const core::Entity wide = member(c, {200, 100});
  (void)world.insert_component(wide, core::EntityType{"keeps-aspect"});
  frame();
  // The width must shrink from 200 to 100, a factor of 0.5, and the kept proportions apply it to
  // the height as well, giving 100 × 50. A freely scaling box would have no need to shrink its
  // height of 100.
  EXPECT_EQ(scale(wide), (core::Vec2{0.5f, 0.5f}));

  const core::Entity mirrored_holder = container(100, 100);
  const core::Entity mirrored = member(mirrored_holder, {50, 50});
  // A negative x scale mirrors the box. The pass must carry the sign through, or laying out a
  // mirrored element would flip it back.
  world.get_mut<core::Transform>(mirrored)->scale = {-1, 1};
  frame();
  EXPECT_EQ(scale(mirrored), (core::Vec2{-1, 1}));
}

TEST_F(LayoutSystemWorld, AFrameMemberSizesItselfAndSettles) {
  const core::Entity c = container(300, 200, {{"gridColumns", 1}});
  const core::Entity f = world.spawn();
  ASSERT_TRUE(registry.create_component(world, f, json{{"type", "frame"}, {"x", 0}, {"y", 0}, {"width", 500}, {"height", 400}}));
  // Starts at twice its size so the reset is visible: a frame takes its new size in its bounds,
  // 300 × 200 here, and its scale returns to 1 instead of absorbing the difference.
  world.get_mut<core::Transform>(f)->scale = {2, 2};
  join(f, c);
  frame();
  const auto bounds = *world.get<core::BoundingBox>(f);
  EXPECT_FLOAT_EQ(bounds.max.x - bounds.min.x, 300.0f);
  EXPECT_FLOAT_EQ(bounds.max.y - bounds.min.y, 200.0f);
  EXPECT_EQ(scale(f), (core::Vec2{1, 1}));
  EXPECT_EQ(position(f), (core::Vec2{150, 100}));
  EXPECT_FALSE(forced_pass_writes());
  EXPECT_TRUE(world.changes.changed_entities_of<core::BoundingBox>().empty());
}

TEST_F(LayoutSystemWorld, MembershipCyclesStayStill) {
  const core::Entity self = container(100, 100);
  join(self, self);
  const core::Entity left = container(100, 100);
  const core::Entity right = container(100, 100);
  join(left, right);
  join(right, left);
  // Moves one half of the pair away, so that any attempt by either container to place the other
  // would show as a changed position.
  world.get_mut<core::Transform>(right)->position = {700, 700};
  const auto before = std::vector<core::Vec2>{position(self), position(left), position(right)};
  for (int i = 0; i < 10; ++i) {
    // Set anew each round because frame() clears it. Ten forced passes would expose a slow drift
    // as well as a single jump.
    world.changes.structure_changed = true;
    frame();
    EXPECT_EQ((std::vector<core::Vec2>{position(self), position(left), position(right)}), before) << "frame " << i;
  }
}

TEST_F(LayoutSystemWorld, AMemberWithANonFiniteScaleIsSkipped) {
  const core::Entity c = container(300, 100);
  const core::Entity broken = member(c, {100, 100}, 0);
  // The broken member has the lower order, so this also checks that it takes up no slot: the next
  // member gets the first one, at (50, 50).
  world.get_mut<core::Transform>(broken)->scale = {std::numeric_limits<float>::quiet_NaN(), 1};
  const core::Entity a = member(c, {100, 100}, 1);
  frame();
  EXPECT_EQ(position(a), (core::Vec2{50, 50}));
  EXPECT_EQ(position(broken), (core::Vec2{-500, -500}));
}

TEST_F(LayoutSystemWorld, WithoutAnInteractionStateContainersUseTheirOwnTransform) {
  const core::Entity c = container(300, 100);
  const core::Entity a = member(c, {100, 100});
  core::Transform dragged;
  // The override shows the container 1000 to the right of its own centre at (150, 50). Its left
  // edge is then at 1150 - 150 = 1000, and the first slot is centred at 1000 + 50 = 1050.
  dragged.position = {1150, 50};
  interaction.set_transform_override(c, dragged);
  system.run(world, nullptr);
  EXPECT_EQ(position(a), (core::Vec2{50, 50}));
  // With the world's changes gone, the second pass rests on the interaction state alone.
  world.changes.clear();
  frame();
  EXPECT_EQ(position(a), (core::Vec2{1050, 50})) << "with it, an overridden container is laid out where it is shown";
}

}  // namespace
}  // namespace quillmere::plugins::layout
