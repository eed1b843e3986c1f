/*
 * Checks what WorldContext's component operations do to three things at once: the stored values,
 * the change counter and the change tracker. The fixture prepares one entity, then clears the
 * tracker and saves the counter, so a test measures just its own calls. Two rules run through the
 * cases: an insert or remove moves the counter by one even when it fails, while the tracker
 * records only those that succeed. Label::alive counts the Labels in existence and so shows
 * whether a value was released once.
 */
#include <gtest/gtest.h>

#include "core/ecs/test_components.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::EntitySet;
using quillmere::core::TypeId;
using quillmere::core::WorldContext;
using quillmere::core::WorldError;
using world_test::Label;
using world_test::Marker;
using world_test::Position;

// A context with one entity carrying a Position and a Label, and a clean tracker.
struct ComponentOperations : ::testing::Test {
  void SetUp() override {
    // The count is static and outlives a test, so it is zeroed before the fixture makes its one
    // Label; from then on the baseline is 1.
    Label::alive = 0;
    entity = context.spawn();
    context.insert_component(entity, Position{1, 2});
    context.insert_component(entity, Label("kept"));
    // Comes after the inserts, which mark the tracker and move the counter themselves; the tests
    // compare against the state from here on.
    context.changes.clear();
    counter = context.change_counter;
  }

  // Uses at() because operator[] would make the missing entry and hide that the type was never
  // recorded.
  const EntitySet& changed_under(TypeId type) { return context.changes.changed_by_type.at(type); }

  WorldContext context;
  Entity entity;
  // Counter value before the calls under test; a test that prepares more entities takes it again.
  std::uint64_t counter = 0;
};

TEST_F(ComponentOperations, InsertingANewTypeKeepsTheOthersAndRecordsTheChange) {
  ASSERT_TRUE(context.insert_component(entity, Marker{}));
  EXPECT_EQ(context.change_counter, counter + 1);
  EXPECT_TRUE(context.world.has<Marker>(entity));
  EXPECT_EQ(*context.get<Position>(entity), (Position{1, 2}));
  EXPECT_EQ(*context.get<Label>(entity)->text, "kept");
  EXPECT_EQ(context.changes.changed, (EntitySet{entity}));
  EXPECT_EQ(changed_under(TypeId::of<Marker>()), (EntitySet{entity}));
  // Position and Label, already carried, gain no entry just because their entity changed.
  EXPECT_EQ(context.changes.changed_by_type.size(), 1u);
  EXPECT_TRUE(context.changes.spawned.empty());
  EXPECT_FALSE(context.changes.structure_changed);
}

TEST_F(ComponentOperations, ReplacingReleasesTheOldValueOnceAndRecordsAgain) {
  ASSERT_TRUE(context.insert_component(entity, Label("new")));
  // One old Label released and one new one held give 1; 2 would mean the old value leaked, 0 that
  // it was released twice.
  EXPECT_EQ(Label::alive, 1);
  EXPECT_EQ(*context.get<Label>(entity)->text, "new");
  EXPECT_EQ(*context.get<Position>(entity), (Position{1, 2}));
  EXPECT_EQ(changed_under(TypeId::of<Label>()), (EntitySet{entity}));
}

TEST_F(ComponentOperations, InsertingAMarkerAlreadyCarriedStillCounts) {
  context.insert_component(entity, Marker{});
  context.changes.clear();
  ASSERT_TRUE(context.insert_component(entity, Marker{}));
  // One insert before the clear and one after it: clearing the tracker does not reset the counter.
  EXPECT_EQ(context.change_counter, counter + 2);
  EXPECT_EQ(changed_under(TypeId::of<Marker>()), (EntitySet{entity}));
}

TEST_F(ComponentOperations, InsertingOnAnEntityThatIsNotAliveFailsAndReleasesTheValue) {
  const Entity gone = context.spawn();
  context.despawn(gone);
  context.changes.clear();
  const Entity older = Entity::from_parts(gone.index, gone.generation);
  const Entity reused = context.spawn();  // same index, next generation
  context.changes.clear();
  counter = context.change_counter;
  // Two ways of not being alive: an index that reused now holds under a newer generation, and
  // index 99, which was never handed out.
  for (const Entity target : {older, Entity::from_parts(99, 1)}) {
    const auto result = context.insert_component(target, Label("lost"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), WorldError::entity_not_found(target));
  }
  EXPECT_EQ(context.change_counter, counter + 2);
  // The fixture's own Label is the one left, so both failed calls released theirs.
  EXPECT_EQ(Label::alive, 1);
  EXPECT_TRUE(context.changes.is_clean());
  EXPECT_FALSE(context.world.has<Label>(reused));
}

TEST_F(ComponentOperations, InsertingOnAReservedIdSucceeds) {
  // A reserved id is not live yet; the insert places it before looking the entity up, which is why
  // it succeeds.
  const Entity reserved = context.world.reserve_entity();
  ASSERT_TRUE(context.insert_component(reserved, Position{5, 5}));
  EXPECT_EQ(*context.get<Position>(reserved), (Position{5, 5}));
  EXPECT_EQ(changed_under(TypeId::of<Position>()), (EntitySet{reserved}));
}

TEST_F(ComponentOperations, TwoTypesOnOneEntityLandInBothSetsAndOnceInChanged) {
  const Entity other = context.spawn();
  context.changes.clear();
  counter = context.change_counter;
  context.insert_component(other, Position{});
  context.insert_component(other, Marker{});
  EXPECT_EQ(context.change_counter, counter + 2);
  EXPECT_EQ(context.changes.changed, (EntitySet{other}));
  EXPECT_EQ(changed_under(TypeId::of<Position>()), (EntitySet{other}));
  EXPECT_EQ(changed_under(TypeId::of<Marker>()), (EntitySet{other}));
}

TEST_F(ComponentOperations, RemovingHandsBackTheValueAsStored) {
  const auto removed = context.remove_component<Position>(entity);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, (Position{1, 2}));
  EXPECT_FALSE(context.world.has<Position>(entity));
  EXPECT_EQ(*context.get<Label>(entity)->text, "kept");
  EXPECT_EQ(context.change_counter, counter + 1);
  EXPECT_EQ(context.changes.changed, (EntitySet{entity}));
  EXPECT_EQ(changed_under(TypeId::of<Position>()), (EntitySet{entity}));
  EXPECT_FALSE(context.changes.structure_changed);
  EXPECT_TRUE(context.changes.spawned.empty());
  EXPECT_TRUE(context.changes.despawned.empty());
}

TEST_F(ComponentOperations, RemovingAnOwnedValueHandsItsStorageToTheCaller) {
  {
    // The value moves out into removed, so the count stays at 1 until the block ends and destroys
    // it.
    auto removed = context.remove_component<Label>(entity);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed->text, "kept");
    EXPECT_EQ(Label::alive, 1);
  }
  EXPECT_EQ(Label::alive, 0);
}

TEST_F(ComponentOperations, RemovingAMarker) {
  context.insert_component(entity, Marker{});
  context.changes.clear();
  EXPECT_TRUE(context.remove_component<Marker>(entity));
  EXPECT_FALSE(context.world.has<Marker>(entity));
  EXPECT_EQ(changed_under(TypeId::of<Marker>()), (EntitySet{entity}));
}

TEST_F(ComponentOperations, RemovingWhatIsNotThereFailsWithTheEntity) {
  const Entity bare = context.spawn();
  const Entity gone = context.spawn();
  context.despawn(gone);
  context.changes.clear();
  counter = context.change_counter;
  // Four reasons for one and the same error: alive without a Position, despawned, a generation not
  // yet spawned, and an index never used. A caller cannot tell a missing component from a missing
  // entity by the error.
  const Entity targets[] = {bare, gone, Entity::from_parts(gone.index, gone.generation + 1), Entity::from_parts(77, 3)};
  for (const Entity target : targets) {
    const auto result = context.remove_component<Position>(target);
    ASSERT_FALSE(result) << to_string(target);
    EXPECT_EQ(result.error(), WorldError::entity_not_found(target));
  }
  EXPECT_EQ(context.change_counter, counter + 4);
  EXPECT_TRUE(context.changes.is_clean());
  EXPECT_EQ(*context.get<Position>(entity), (Position{1, 2}));
}

TEST_F(ComponentOperations, RemovingTwiceSucceedsOnceAndRecordsOnce) {
  EXPECT_TRUE(context.remove_component<Position>(entity));
  EXPECT_FALSE(context.remove_component<Position>(entity));
  EXPECT_EQ(context.change_counter, counter + 2);
  EXPECT_EQ(context.changes.changed, (EntitySet{entity}));
  EXPECT_EQ(changed_under(TypeId::of<Position>()), (EntitySet{entity}));
}

TEST_F(ComponentOperations, RemovingFromAReservedIdPlacesItAndFails) {
  // The removal places the reserved entity before it looks for the component, so the call fails
  // for want of a Position but still leaves the entity alive.
  const Entity reserved = context.world.reserve_entity();
  EXPECT_FALSE(context.remove_component<Position>(reserved));
  EXPECT_TRUE(context.world.contains(reserved));
}

TEST_F(ComponentOperations, RemovingByTypeIdentityRecordsLikeTypedRemoval) {
  ASSERT_TRUE(context.remove_component_by_type(entity, TypeId::of<Label>()));
  // Unlike typed removal, which hands the value over, this form destroys it inside the call, so
  // the count is 0 at once.
  EXPECT_EQ(Label::alive, 0);
  EXPECT_EQ(changed_under(TypeId::of<Label>()), (EntitySet{entity}));
  const auto again = context.remove_component_by_type(entity, TypeId::of<Label>());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), WorldError::entity_not_found(entity));
  EXPECT_EQ(context.change_counter, counter + 2);
}

}  // namespace
