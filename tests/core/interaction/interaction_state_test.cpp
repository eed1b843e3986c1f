/*
 * Exercises the transient interaction state at three levels: the plain state object and its redraw
 * flag, the world_transform lookup that lays the state's overrides over stored components, and the
 * shared handle that hands out read and write borrows. The flag stays up once a call has raised
 * it, so the tests lower it by hand just before the step they examine. The transform tests build
 * small parent chains in a fresh WorldContext and compare the composed result with hand-computed
 * numbers.
 */
#include "quillmere/core/interaction/interaction_state.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using namespace quillmere::core;

// The defaults are unit scale and no rotation, so a chain of transforms given by position alone
// composes by plain addition.
Transform transform_at(float x, float y, float sx = 1, float sy = 1, float rotation = 0) {
  Transform t;
  t.position = {x, y};
  t.scale = {sx, sy};
  t.rotation = rotation;
  return t;
}

TEST(InteractionState, StartsEmptyWithTheDefaultCursor) {
  const InteractionState state;
  EXPECT_TRUE(state.preview_items.empty());
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.cursor.css_name(), "default");
  EXPECT_FALSE(state.needs_redraw);
  EXPECT_FALSE(state.dragging);
}

// Both cursors have the CSS name "pointer", so only is_custom tells them apart. Changing the
// cursor leaves the redraw flag down.
TEST(InteractionState, CustomCursorReplacesTheNamedKindOfTheSameName) {
  InteractionState state;
  state.set_cursor(CursorKind::Named::Pointer);
  state.set_cursor(CursorKind::custom("pointer"));
  EXPECT_TRUE(state.cursor.is_custom());
  EXPECT_EQ(state.cursor.css_name(), "pointer");
  EXPECT_FALSE(state.needs_redraw);
}

TEST(InteractionState, RedrawFlagFollowsWhatChangesTheOverlay) {
  InteractionState state;
  // Removing a key that was never stored still raises the flag, so a caller cannot read the flag
  // as proof that something was removed.
  state.remove_tool_state("never.stored");
  EXPECT_TRUE(state.needs_redraw);

  state.needs_redraw = false;
  state.push_preview_item(preview::Marquee{0, 0, 1, 1});
  EXPECT_TRUE(state.needs_redraw);

  // Draining empties the list without asking for a redraw, whereas clear_preview_items below asks
  // for one.
  state.needs_redraw = false;
  state.drain_preview_items();
  EXPECT_TRUE(state.preview_items.empty());
  EXPECT_FALSE(state.needs_redraw);

  state.push_preview_item(preview::Marquee{});
  // The push has just raised the flag, so it is lowered here to make sure the clear alone accounts
  // for the final value.
  state.needs_redraw = false;
  state.clear_preview_items();
  EXPECT_TRUE(state.preview_items.empty());
  EXPECT_TRUE(state.needs_redraw);

  const Entity e = Entity::from_parts(1, 1);
  state.needs_redraw = false;
  state.raise_entity(e);
  EXPECT_TRUE(state.needs_redraw);
  state.needs_redraw = false;
  // The entity is already raised, so a second call changes nothing and requests no redraw.
  state.raise_entity(e);
  EXPECT_FALSE(state.needs_redraw);
}

TEST(InteractionState, EditingListHasNoRepeatsAndPopsTheLatest) {
  InteractionState state;
  const Entity a = Entity::from_parts(1, 1);
  const Entity b = Entity::from_parts(2, 1);
  state.push_editing_entity(a);
  state.push_editing_entity(b);
  state.needs_redraw = false;
  // Pushing an entity that is already in the list does not move it to the end: the order stays a,
  // b and the next pop still gives b.
  state.push_editing_entity(a);
  EXPECT_EQ(state.editing_entities, (std::vector<Entity>{a, b}));
  EXPECT_FALSE(state.needs_redraw);

  EXPECT_EQ(state.pop_editing_entity(), b);
  EXPECT_EQ(state.editing_entities, (std::vector<Entity>{a}));
  EXPECT_TRUE(state.needs_redraw);
  EXPECT_EQ(state.pop_editing_entity(), a);
  state.needs_redraw = false;
  // Popping an empty list gives no entity and leaves the flag down.
  EXPECT_FALSE(state.pop_editing_entity());
  EXPECT_FALSE(state.needs_redraw);
}

TEST(InteractionState, ToolStatesAreReadOnlyAsTheStoredType) {
  InteractionState state;
  state.set_tool_state("select.drag_texture_ready", true);
  ASSERT_NE(state.tool_state<bool>("select.drag_texture_ready"), nullptr);
  EXPECT_TRUE(*state.tool_state<bool>("select.drag_texture_ready"));
  // A read must name the exact stored type; bool is not converted to int, and the mismatch gives
  // null just as an unknown key does.
  EXPECT_EQ(state.tool_state<int>("select.drag_texture_ready"), nullptr);
  EXPECT_EQ(state.tool_state<bool>("line.snap"), nullptr);
  // Storing under an existing key may change the type as well as the value.
  state.set_tool_state("select.drag_texture_ready", std::string("replaced"));
  EXPECT_EQ(*state.tool_state<std::string>("select.drag_texture_ready"), "replaced");
}

TEST(InteractionState, ToolStatesMayBeMoveOnly) {
  InteractionState state;
  // A unique_ptr cannot be copied, so the value has to be moved into the store. The read returns a
  // pointer to it, hence the double dereference.
  state.set_tool_state("layout.drag", std::make_unique<int>(7));
  EXPECT_EQ(**state.tool_state<std::unique_ptr<int>>("layout.drag"), 7);
}

TEST(WorldTransform, OverrideComposesUnderTheParent) {
  WorldContext world;
  const Entity parent = world.spawn();
  ASSERT_TRUE(world.insert_component(parent, transform_at(100, 0, 2, 2)));
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, transform_at(0, 0, 1.5f, 0.5f)));
  ASSERT_TRUE(world.insert_component(child, Parent{parent}));
  InteractionState state;
  // The override stands in for the child's local transform and the parent is applied on top: x is
  // 100 + 2 * 10 = 120, and the scale is 1.5 * 2 = 3 by 0.5 * 2 = 1.
  state.set_transform_override(child, transform_at(10, 0, 1.5f, 0.5f));
  const auto shown = world_transform(state, world, child);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->position, (Vec2{120, 0}));
  EXPECT_EQ(shown->scale, (Vec2{3, 1}));
  // The stored component is unchanged.
  EXPECT_EQ(world.get<Transform>(child)->position, (Vec2{0, 0}));
}

TEST(WorldTransform, OverridesApplyAtEveryLevel) {
  WorldContext world;
  const Entity parent = world.spawn();
  ASSERT_TRUE(world.insert_component(parent, transform_at(0, 0)));
  ASSERT_TRUE(world.insert_component(parent, BoundingBox{{0, 0}, {20, 20}}));
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, transform_at(10, 10)));
  ASSERT_TRUE(world.insert_component(child, Parent{parent}));
  InteractionState state;
  // Only the parent is overridden, yet the child moves with it: 50 + 10 = 60 and 60 + 10 = 70. The
  // stored parent position would have given 10, 10.
  state.set_transform_override(parent, transform_at(50, 60));
  EXPECT_EQ(world_transform(state, world, child)->position, (Vec2{60, 70}));
}

// The child has a transform of its own, but a parent that has none breaks the chain, so there is
// no result instead of a partly composed one.
TEST(WorldTransform, ParentWithoutTransformHidesTheChild) {
  WorldContext world;
  const Entity parent = world.spawn();
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, transform_at(1, 1)));
  ASSERT_TRUE(world.insert_component(child, Parent{parent}));
  const InteractionState state;
  EXPECT_FALSE(world_transform(state, world, child));
  EXPECT_FALSE(world_transform(state, world, parent));
}

TEST(WorldTransform, ParentCycleGivesAFiniteAnswer) {
  WorldContext world;
  const Entity a = world.spawn();
  const Entity b = world.spawn();
  ASSERT_TRUE(world.insert_component(a, transform_at(1, 0)));
  ASSERT_TRUE(world.insert_component(b, transform_at(10, 0)));
  ASSERT_TRUE(world.insert_component(a, Parent{b}));
  ASSERT_TRUE(world.insert_component(b, Parent{a}));
  const InteractionState state;
  // Starting from a, the walk counts b once and stops when it would return to a: 1 + 10 = 11.
  EXPECT_EQ(world_transform(state, world, a)->position, (Vec2{11, 0}));
}

TEST(SharedInteractionState, HandlesShareOneStateAndWritersAreExclusive) {
  SharedInteractionState first;
  // Copying a handle copies access to the state, not the state, so the write through first is
  // visible through second.
  const SharedInteractionState second = first;
  // The temporary write borrow ends with this statement, which is why the read on the next line is
  // allowed.
  first.borrow_mut()->selection.push_back(Entity::from_parts(4, 1));
  EXPECT_EQ(second.borrow()->selection.size(), 1u);
  EXPECT_FALSE(first.is_borrowed());
  {
    // Readers may overlap, even through different handles. The inner scope ends both borrows
    // before the last check.
    const auto reader = first.borrow();
    const auto another = second.borrow();
    EXPECT_TRUE(first.is_borrowed());
  }
  EXPECT_FALSE(first.is_borrowed());
}

TEST(SharedInteractionStateDeathTest, NestedWriteBorrowStopsTheProgram) {
  // The threadsafe style runs the death test in a freshly started process instead of continuing
  // from a fork, which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SharedInteractionState shared;
  EXPECT_DEATH(
      {
        auto writer = shared.borrow_mut();
        auto nested = shared.borrow_mut();
      },
      "already borrowed");
}

}  // namespace
