/*
 * Pins down what ChangeTracker remembers between two clears and which of it the changed-entity
 * queries report. Each test starts from a fresh tracker, marks the fixed entities a and b directly
 * with no world behind them, and reads the public sets back. The order of marks matters: a despawn
 * wipes the earlier marks of its entity, while a later spawn leaves the despawn mark standing.
 */
#include "quillmere/core/ecs/change_tracker.hpp"

#include <gtest/gtest.h>

#include "core/ecs/test_components.hpp"

namespace {

using quillmere::core::ChangeTracker;
using quillmere::core::Entity;
using quillmere::core::EntitySet;
using quillmere::core::TypeId;
using world_test::Label;
using world_test::Position;

const Entity a = Entity::from_parts(1, 1);
const Entity b = Entity::from_parts(2, 1);

TEST(ChangeTracker, NewTrackerIsClean) {
  const ChangeTracker tracker;
  EXPECT_TRUE(tracker.is_clean());
  EXPECT_TRUE(tracker.changed_entities({}).empty());
  EXPECT_TRUE(tracker.changed_entities_of<Position>().empty());
}

TEST(ChangeTracker, EachRecordMakesTheTrackerDirty) {
  // Captureless lambdas convert to plain function pointers, so each row holds one marking step,
  // and name tells which row failed.
  struct Case {
    const char* name;
    void (*record)(ChangeTracker&);
  };
  const Case cases[] = {
      {"spawned", [](ChangeTracker& t) { t.mark_spawned(a); }},
      {"created", [](ChangeTracker& t) { t.mark_created(a); }},
      {"touched", [](ChangeTracker& t) { t.mark_touched(a); }},
      {"changed", [](ChangeTracker& t) { t.mark_changed<Position>(a); }},
      {"despawned", [](ChangeTracker& t) { t.mark_despawned(a); }},
      {"structure_changed", [](ChangeTracker& t) { t.structure_changed = true; }},
  };
  for (const auto& c : cases) {
    ChangeTracker tracker;
    c.record(tracker);
    EXPECT_FALSE(tracker.is_clean()) << c.name;
    tracker.clear();
    EXPECT_TRUE(tracker.is_clean()) << c.name;
    // Clearing drops the per-type entries themselves, unlike a despawn, which leaves an empty set
    // under the type.
    EXPECT_TRUE(tracker.changed_by_type.empty()) << c.name;
    EXPECT_FALSE(tracker.structure_changed) << c.name;
  }
}

TEST(ChangeTracker, SpawnedOrTouchedEntitiesAreNotChangedEntitiesOfAnyType) {
  ChangeTracker tracker;
  tracker.mark_spawned(a);
  tracker.mark_touched(b);
  // Both entities are in changed, yet neither a bare spawn nor a touch names a component type, so
  // the queries have nothing to report.
  EXPECT_TRUE(tracker.changed_entities({}).empty());
  EXPECT_TRUE((tracker.changed_entities_of<Position, Label>().empty()));
  EXPECT_EQ(tracker.changed, (EntitySet{a, b}));
  EXPECT_EQ(tracker.spawned, (EntitySet{a}));
}

TEST(ChangeTracker, CreatedEntitiesCountForEveryTypeAndTheEmptyList) {
  ChangeTracker tracker;
  tracker.mark_created(a);
  // No per-type entry exists for a, so the queries must add created entities on their own,
  // whatever types are listed.
  EXPECT_EQ(tracker.changed_entities({}), (EntitySet{a}));
  EXPECT_EQ(tracker.changed_entities_of<Label>(), (EntitySet{a}));
  EXPECT_EQ(tracker.spawned, (EntitySet{a}));
  EXPECT_EQ(tracker.changed, (EntitySet{a}));
  EXPECT_TRUE(tracker.changed_by_type.empty());
}

TEST(ChangeTracker, ChangedEntitiesFollowTheListedTypesOnly) {
  ChangeTracker tracker;
  tracker.mark_changed<Position>(a);
  EXPECT_TRUE(tracker.changed_entities_of<Label>().empty());
  EXPECT_EQ((tracker.changed_entities_of<Position, Label>()), (EntitySet{a}));
  tracker.mark_changed<Label>(b);
  // The result is a union over the listed types: a comes from Position and b from Label.
  EXPECT_EQ((tracker.changed_entities_of<Position, Label>()), (EntitySet{a, b}));
}

TEST(ChangeTracker, MarkingTwiceRecordsOnce) {
  ChangeTracker tracker;
  tracker.mark_changed<Position>(a);
  tracker.mark_changed<Position>(a);
  ASSERT_EQ(tracker.changed_by_type.size(), 1u);
  EXPECT_EQ(tracker.changed_by_type.at(TypeId::of<Position>()), (EntitySet{a}));
  EXPECT_EQ(tracker.changed, (EntitySet{a}));
}

TEST(ChangeTracker, DespawnLeavesThePerTypeEntryWithAnEmptySet) {
  ChangeTracker tracker;
  tracker.mark_changed<Position>(a);
  tracker.mark_despawned(a);
  EXPECT_EQ(tracker.despawned, (EntitySet{a}));
  EXPECT_TRUE(tracker.changed.empty());
  // Asserted first so that at() below has an entry to read.
  ASSERT_TRUE(tracker.changed_by_type.contains(TypeId::of<Position>()));
  EXPECT_TRUE(tracker.changed_by_type.at(TypeId::of<Position>()).empty());
  EXPECT_TRUE(tracker.changed_entities_of<Position>().empty());
  EXPECT_FALSE(tracker.is_clean());
}

TEST(ChangeTracker, SpawnedThenDespawnedBeforeTheClearIsOnlyDespawned) {
  ChangeTracker tracker;
  tracker.mark_created(a);
  tracker.mark_despawned(a);
  EXPECT_EQ(tracker.despawned, (EntitySet{a}));
  EXPECT_TRUE(tracker.spawned.empty());
  EXPECT_TRUE(tracker.created.empty());
  EXPECT_TRUE(tracker.changed.empty());
}

// The reverse order of the test above: here nothing is wiped, so a reader sees that the old entity
// ended and that one was spawned since.
TEST(ChangeTracker, DespawnedThenSpawnedAgainIsInBoth) {
  ChangeTracker tracker;
  tracker.mark_despawned(a);
  tracker.mark_spawned(a);
  EXPECT_EQ(tracker.despawned, (EntitySet{a}));
  EXPECT_EQ(tracker.spawned, (EntitySet{a}));
}

}  // namespace
