/*
 * Exercises EntityStore as a table of index and generation pairs with a storage for each component
 * type. The tests follow identifiers through spawning, reservation, placement and reuse, then
 * cover component changes, guarded reads, queries and room reserved for batches. Many checks name
 * the exact identifier expected, so the order in which indices are handed out is part of the
 * contract here. Label::alive counts Labels in existence; as it is shared, each test that reads it
 * zeroes it first.
 */
#include "quillmere/core/ecs/entity_store.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ecs/test_components.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::EntityStore;
using quillmere::core::TypeId;
using world_test::Label;
using world_test::Marker;
using world_test::Position;
using world_test::Velocity;

Entity e(std::uint32_t index, std::uint32_t generation) { return Entity::from_parts(index, generation); }

TEST(EntityStore, NewIndicesAscendFromZeroUnderGenerationOne) {
  EntityStore store;
  EXPECT_EQ(store.spawn(), e(0, 1));
  EXPECT_EQ(store.spawn(), e(1, 1));
  EXPECT_EQ(store.spawn(), e(2, 1));
  EXPECT_EQ(store.size(), 3u);
}

TEST(EntityStore, DespawnedIndexIsReusedWithTheNextGeneration) {
  EntityStore store;
  for (int i = 0; i < 6; ++i) store.spawn();
  ASSERT_TRUE(store.despawn(e(5, 1)));
  EXPECT_FALSE(store.contains(e(5, 1)));
  // A new index would have been 6. Getting 5 back under generation 2 is what lets the store tell
  // the old identifier from the new one in the two checks below.
  EXPECT_EQ(store.spawn(), e(5, 2));
  EXPECT_FALSE(store.contains(e(5, 1)));
  EXPECT_TRUE(store.contains(e(5, 2)));
}

TEST(EntityStore, GenerationWrapsFromMaximumToOne) {
  EntityStore store;
  // Placing the entity sets the generation directly, which saves some four billion respawns. After
  // 2^32 - 1 comes 1 and not 0, so reuse of an index does not hand out generation 0.
  store.spawn_at(e(0, 0xFFFFFFFFu));
  ASSERT_TRUE(store.despawn(e(0, 0xFFFFFFFFu)));
  EXPECT_EQ(store.spawn(), e(0, 1));
}

TEST(EntityStore, DespawnOfAnEntityThatIsNotAliveChangesNothing) {
  EntityStore store;
  const Entity alive = store.spawn();
  // An index beyond the table, then the live index under a later generation and under 0: a despawn
  // must match both parts of the identifier.
  const Entity cases[] = {e(7, 1), e(alive.index, 2), e(alive.index, 0)};
  for (const Entity entity : cases) EXPECT_FALSE(store.despawn(entity)) << quillmere::core::to_string(entity);
  EXPECT_TRUE(store.contains(alive));
  ASSERT_TRUE(store.despawn(alive));
  EXPECT_FALSE(store.despawn(alive));
}

TEST(EntityStore, SpawnAtTakesAFreeIndexOffTheFreeList) {
  EntityStore store;
  for (int i = 0; i < 3; ++i) store.spawn();
  ASSERT_TRUE(store.despawn(e(1, 1)));
  // The generation is taken as given: 7, where the store's own reuse of index 1 would give 2.
  store.spawn_at(e(1, 7));
  EXPECT_TRUE(store.contains(e(1, 7)));
  // Index 1 is no longer free, so the store's own allocation moves on to a new index.
  EXPECT_EQ(store.spawn(), e(3, 1));
}

TEST(EntityStore, SpawnAtBeyondTheTableFreesTheSkippedIndicesInAscendingOrder) {
  EntityStore store;
  // Placing index 4 in an empty table brings indices 0 to 3 into being as free ones; the size
  // counts live entities and so stays at 1.
  store.spawn_at(e(4, 3));
  EXPECT_TRUE(store.contains(e(4, 3)));
  EXPECT_EQ(store.size(), 1u);
  std::vector<Entity> spawned;
  for (int i = 0; i < 5; ++i) spawned.push_back(store.spawn());
  // The four skipped indices never held an entity, so they start under generation 1. Index 4 is
  // taken, which makes the fifth spawn open index 5.
  EXPECT_EQ(spawned, (std::vector<Entity>{e(0, 1), e(1, 1), e(2, 1), e(3, 1), e(5, 1)}));
}

TEST(EntityStore, SpawnAtEvictsALiveEntityOfAnyGenerationWithItsComponents) {
  // With 1 the placed identifier equals the live one, with 9 it differs. The components go both
  // times, but old stays contained only in the first case.
  for (const std::uint32_t generation : {1u, 9u}) {
    Label::alive = 0;
    EntityStore store;
    const Entity old = store.spawn();
    ASSERT_TRUE(store.insert(old, Position{1, 2}));
    ASSERT_TRUE(store.insert(old, Label("old")));
    store.spawn_at(e(old.index, generation));
    EXPECT_TRUE(store.contains(e(old.index, generation))) << generation;
    EXPECT_EQ(store.contains(old), generation == 1) << generation;
    EXPECT_TRUE(store.component_types(e(old.index, generation)).empty()) << generation;
    EXPECT_EQ(Label::alive, 0) << generation;
    EXPECT_EQ(store.size(), 1u);
  }
}

// Holders of entity keys skip looking after each key while the count stands, so it must move whenever a
// key stops being contained, and only then.
TEST(EntityStore, EndedCountMovesExactlyWhenAnEntityStopsBeingLive) {
  EntityStore store;
  const Entity a = store.spawn();
  const Entity b = store.spawn();
  EXPECT_EQ(store.ended_count(), 0u);
  ASSERT_TRUE(store.despawn(a));
  EXPECT_EQ(store.ended_count(), 1u);
  EXPECT_FALSE(store.despawn(a));
  store.spawn_at(e(b.index, b.generation));  // the same entity stays contained
  EXPECT_EQ(store.ended_count(), 1u);
  store.spawn_at(e(b.index, b.generation + 1));  // b is replaced
  EXPECT_FALSE(store.contains(b));
  EXPECT_EQ(store.ended_count(), 2u);
  // Index 9 was never in use, so placing there ends no entity, and the spawn after it takes a free
  // index.
  store.spawn_at(e(9, 1));
  (void)store.spawn();
  EXPECT_EQ(store.ended_count(), 2u);
}

TEST(EntityStore, ReservedIdIsPlacedOnTheNextStructuralChangeButNotOnARead) {
  EntityStore store;
  const Entity reserved = store.reserve_entity();
  EXPECT_EQ(reserved, e(0, 1));
  // Reads place nothing.
  EXPECT_FALSE(store.contains(reserved));
  EXPECT_FALSE(store.get<Position>(reserved));
  EXPECT_TRUE(store.entities().empty());
  EXPECT_EQ(store.size(), 0u);
  // A structural change places it first, and hands out a different identifier.
  const Entity spawned = store.spawn();
  // If the spawn did not place the reservation first, it could choose index 0 as well, and two
  // holders would share one identifier.
  EXPECT_NE(spawned, reserved);
  EXPECT_TRUE(store.contains(reserved));
  EXPECT_TRUE(store.component_types(reserved).empty());
  EXPECT_EQ(store.size(), 2u);
}

TEST(EntityStore, EveryStructuralChangePlacesReservedIds) {
  struct Case {
    const char* name;
    void (*change)(EntityStore&, Entity other);
  };
  // In the remove and remove_by_type rows other carries no Marker, so the change itself fails; the
  // reservation must be placed all the same.
  const Case cases[] = {
      {"spawn", [](EntityStore& s, Entity) { s.spawn(); }},
      {"spawn_at", [](EntityStore& s, Entity) { s.spawn_at(e(40, 1)); }},
      {"despawn", [](EntityStore& s, Entity other) { s.despawn(other); }},
      {"insert", [](EntityStore& s, Entity other) { s.insert(other, Marker{}); }},
      {"remove", [](EntityStore& s, Entity other) { s.remove<Marker>(other); }},
      {"remove_by_type", [](EntityStore& s, Entity other) { s.remove_by_type(other, TypeId::of<Marker>()); }},
  };
  for (const auto& c : cases) {
    EntityStore store;
    const Entity other = store.spawn();
    // Reserved after other is spawned, because that spawn would already have placed an earlier
    // reservation and the row would prove nothing.
    const Entity reserved = store.reserve_entity();
    c.change(store, other);
    EXPECT_TRUE(store.contains(reserved)) << c.name;
  }
}

TEST(EntityStore, ReservationTakesAFreedIndexUnderItsNextGeneration) {
  EntityStore store;
  const Entity first = store.spawn();
  store.spawn();
  ASSERT_TRUE(store.despawn(first));
  // Indices 0 and 1 have been used and 0 is free again, so the reservation takes 0 before a new
  // index 2 is opened.
  const Entity reserved = store.reserve_entity();
  EXPECT_EQ(reserved, e(0, 2));
  // The reserved index is not handed out again by the placing spawn.
  EXPECT_EQ(store.spawn(), e(2, 1));
}

TEST(EntityStore, InsertingOnAReservedIdSucceedsAndRemovingFromItFails) {
  EntityStore store;
  const Entity reserved = store.reserve_entity();
  EXPECT_TRUE(store.insert(reserved, Position{3, 4}));
  EXPECT_EQ(*store.get<Position>(reserved), (Position{3, 4}));

  // A second reservation is needed, as the insert above has already placed the first. The removal
  // places this one too, then fails because it has no Position.
  const Entity second = store.reserve_entity();
  EXPECT_FALSE(store.remove<Position>(second));
  EXPECT_TRUE(store.contains(second));
}

TEST(EntityStore, InsertReplacesInPlaceAndKeepsOtherComponents) {
  Label::alive = 0;
  EntityStore store;
  const Entity entity = store.spawn();
  ASSERT_TRUE(store.insert(entity, Position{1, 2}));
  ASSERT_TRUE(store.insert(entity, Label("first")));
  ASSERT_TRUE(store.insert(entity, Label("second")));
  // Two Labels went in and one is left: replacing destroys the earlier value and does not add a
  // second component of the type.
  EXPECT_EQ(Label::alive, 1);
  EXPECT_EQ(*store.get<Label>(entity)->text, "second");
  EXPECT_EQ(*store.get<Position>(entity), (Position{1, 2}));
}

TEST(EntityStore, InsertOnAnEntityThatIsNotAliveReleasesTheValue) {
  Label::alive = 0;
  EntityStore store;
  const Entity entity = store.spawn();
  ASSERT_TRUE(store.despawn(entity));
  // The Label made for this call must end with it; a count of 1 below would mean the failed insert
  // kept the value.
  EXPECT_FALSE(store.insert(entity, Label("lost")));
  EXPECT_EQ(Label::alive, 0);
}

TEST(EntityStore, RemoveHandsBackTheValueAndKeepsTheOthers) {
  Label::alive = 0;
  EntityStore store;
  std::vector<Entity> entities;
  for (int i = 0; i < 4; ++i) {
    const Entity entity = store.spawn();
    // Both values are derived from i, so a component that ends up with the wrong entity shows in
    // the checks below.
    store.insert(entity, Position{float(i), float(-i)});
    store.insert(entity, Label("label " + std::to_string(i)));
    entities.push_back(entity);
  }
  {
    // Three Labels stay in the store and the fourth belongs to removed, so the count is 4 inside
    // the block and 3 once it ends.
    auto removed = store.remove<Label>(entities[1]);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed->text, "label 1");
    EXPECT_EQ(Label::alive, 4);
  }
  EXPECT_EQ(Label::alive, 3);
  EXPECT_FALSE(store.has<Label>(entities[1]));
  EXPECT_EQ(*store.get<Position>(entities[1]), (Position{1, -1}));
  // The swap inside the storage leaves every other entity's value where it belongs.
  for (const int i : {0, 2, 3}) {
    EXPECT_EQ(*store.get<Label>(entities[i])->text, "label " + std::to_string(i));
    EXPECT_EQ(*store.get<Position>(entities[i]), (Position{float(i), float(-i)}));
  }
  EXPECT_FALSE(store.remove<Label>(entities[1]));
}

TEST(EntityStore, DespawnReleasesEveryComponentOnce) {
  Label::alive = 0;
  {
    // The block ends the store: a's Label goes with the despawn, b's with the store itself, and a
    // second release of either would upset the counts.
    EntityStore store;
    const Entity a = store.spawn();
    const Entity b = store.spawn();
    store.insert(a, Label("a"));
    store.insert(b, Label("b"));
    ASSERT_TRUE(store.despawn(a));
    EXPECT_EQ(Label::alive, 1);
    EXPECT_EQ(*store.get<Label>(b)->text, "b");
  }
  EXPECT_EQ(Label::alive, 0);
}

TEST(EntityStore, ReadsYieldNoneForEntitiesThatAreNotAliveOrLackTheType) {
  EntityStore store;
  const Entity with = store.spawn();
  const Entity without = store.spawn();
  const Entity gone = store.spawn();
  store.insert(with, Position{1, 1});
  store.insert(gone, Position{2, 2});
  store.despawn(gone);
  const Entity reused = store.spawn();  // index of `gone`, next generation, no Position
  EXPECT_TRUE(store.get<Position>(with));
  EXPECT_FALSE(store.get<Position>(without));
  EXPECT_FALSE(store.get<Position>(gone));
  // The index held a Position under its earlier generation; finding one here would mean the
  // despawn left it behind.
  EXPECT_FALSE(store.get<Position>(reused));
  EXPECT_FALSE(store.get_mut<Position>(gone));
  EXPECT_FALSE(store.get<Velocity>(with));  // a type the store never met
}

TEST(EntityStore, SharedReadsCoexistAndExclusiveReadsChangeInPlace) {
  EntityStore store;
  const Entity entity = store.spawn();
  store.insert(entity, Position{1, 2});
  {
    // Both shared guards are held together. The block releases them before the exclusive borrow
    // that follows, which would otherwise stop the program.
    auto first = store.get<Position>(entity);
    auto second = store.get<Position>(entity);
    EXPECT_EQ(first->x, second->x);
  }
  {
    // Again scoped, so that the exclusive guard is gone before the shared read that checks the new
    // value.
    auto position = store.get_mut<Position>(entity);
    position->x = 10;
  }
  EXPECT_EQ(store.get<Position>(entity)->x, 10);
}

using EntityStoreDeathTest = ::testing::Test;

TEST_F(EntityStoreDeathTest, ConflictingBorrowsStopTheProgram) {
  // This style starts the test program anew for each death check instead of running on in a bare
  // fork, which keeps the check dependable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EntityStore store;
  const Entity entity = store.spawn();
  store.insert(entity, Position{1, 2});
  store.insert(entity, Label("x"));
  EXPECT_DEATH(
      {
        auto exclusive = store.get_mut<Position>(entity);
        auto shared = store.get<Position>(entity);
      },
      "world_test::Position already borrowed uniquely");
  // The pattern is searched for within the error output, so its closing newline is needed: without
  // it, the message ending in "borrowed uniquely" would match as well.
  EXPECT_DEATH(
      {
        auto shared = store.get<Position>(entity);
        auto exclusive = store.get_mut<Position>(entity);
      },
      "world_test::Position already borrowed\n");
  // A query holds its borrow for as long as it exists, even when nobody iterates it, so a removal
  // that would rearrange the Label storage is stopped.
  EXPECT_DEATH(
      {
        auto query = store.query<const Label>();
        store.remove<Label>(entity);
      },
      "world_test::Label already borrowed\n");
  // Despawning has to take the entity out of its component storages, so one shared guard on its
  // Label is enough to block it.
  EXPECT_DEATH(
      {
        auto shared = store.get<Label>(entity);
        store.despawn(entity);
      },
      "world_test::Label already borrowed\n");
  // The query conflicts with itself: it borrows Position exclusively and then shared. It sits in a
  // lambda because the comma between the template arguments would otherwise split the macro's
  // arguments.
  const auto conflicting_query = [&] { auto query = store.query<Position, const Position>(); };
  EXPECT_DEATH(conflicting_query(),
               "world_test::Position already borrowed uniquely");
}

TEST(EntityStore, AGuardOfOneTypeDoesNotBlockAnother) {
  EntityStore store;
  const Entity entity = store.spawn();
  store.insert(entity, Position{1, 2});
  // Borrows are kept per component type. This guard stays held while the insert below makes the
  // first Label storage and the same entity's Label is then borrowed exclusively.
  auto position = store.get_mut<Position>(entity);
  EXPECT_TRUE(store.insert(entity, Label("ok")));
  EXPECT_TRUE(store.get_mut<Label>(entity));
}

TEST(EntityStore, QueryYieldsExactlyTheEntitiesCarryingEveryType) {
  EntityStore store;
  std::vector<Entity> both;
  for (int i = 0; i < 10; ++i) {
    const Entity entity = store.spawn();
    if (i % 2 == 0) store.insert(entity, Position{float(i), 0});
    if (i % 3 == 0) store.insert(entity, Marker{});
    // Even indices get a Position and multiples of three a Marker, so of 0 to 9 only 0 and 6 carry
    // both.
    if (i % 6 == 0) both.push_back(entity);
  }
  std::vector<Entity> seen;
  for (auto [entity, position, marker] : store.query<const Position, const Marker>()) {
    EXPECT_EQ(position.x, float(entity.index));
    seen.push_back(entity);
  }
  // The test relies on no particular query order, so the result is sorted to match both, which was
  // filled in spawn order.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, both);
  EXPECT_EQ(store.query<const Position>().count(), 5u);
  EXPECT_EQ(store.query<const Velocity>().count(), 0u);
  // The store has never met Velocity; a single unknown type empties the whole query although five
  // entities have a Position.
  EXPECT_EQ((store.query<const Position, const Velocity>().count()), 0u);
}

TEST(EntityStore, ExclusiveQueryChangesValuesInPlace) {
  EntityStore store;
  for (int i = 0; i < 5; ++i) store.insert(store.spawn(), Position{float(i), 0});
  // The query is a temporary, so its exclusive borrow ends with this statement and the shared
  // query on the next line can start.
  store.query<Position>().for_each([](Entity, Position& position) { position.y = position.x * 2; });
  for (auto [entity, position] : store.query<const Position>()) EXPECT_EQ(position.y, position.x * 2);
}

TEST(EntityStore, ComponentTypesAndRemovalByTypeIdentity) {
  Label::alive = 0;
  EntityStore store;
  const Entity entity = store.spawn();
  store.insert(entity, Label("x"));
  store.insert(entity, Position{});
  store.insert(entity, Marker{});
  const std::vector<TypeId> all{TypeId::of<Label>(), TypeId::of<Position>(), TypeId::of<Marker>()};
  // Comparing vectors checks the order too, which here is the order in which the types were
  // inserted.
  EXPECT_EQ(store.component_types(entity), all);
  EXPECT_TRUE(store.remove_by_type(entity, TypeId::of<Label>()));
  EXPECT_EQ(Label::alive, 0);
  // Two kinds of failure: Label has a storage but this entity is no longer in it, while Velocity
  // has no storage at all.
  EXPECT_FALSE(store.remove_by_type(entity, TypeId::of<Label>()));
  EXPECT_FALSE(store.remove_by_type(entity, TypeId::of<Velocity>()));
  const std::vector<TypeId> rest{TypeId::of<Position>(), TypeId::of<Marker>()};
  EXPECT_EQ(store.component_types(entity), rest);
  EXPECT_TRUE(store.has(entity, TypeId::of<Marker>()));
}

TEST(TypeId, NamesComeFromTheDeclaredPathElseFromTheCompiler) {
  EXPECT_EQ(TypeId::of<Position>().name(), "world_test::Position");
  // Const and reference are dropped before the identity is taken, so both spellings mean the same
  // component type.
  EXPECT_EQ(TypeId::of<const Position&>(), TypeId::of<Position>());
  EXPECT_NE(TypeId::of<Position>(), TypeId::of<Label>());
  EXPECT_EQ(TypeId::of<Velocity>().name(), "world_test::Velocity");
}

}  // namespace

namespace {

// Room asked for before a batch: the batch's values stay where they were first stored, and storages still
// come in the order the store first meets their types (a request makes none).
TEST(EntityStoreReserve, BatchRelocatesNothingAndKeepsTheStorageOrder) {
  EntityStore store;
  // Room is asked for as Velocity, Position, Marker, but values arrive as Position, Marker,
  // Velocity. The differing orders let the storage checks below show that first insertion decides.
  store.reserve<Velocity>(200);
  store.reserve<Position>(200);
  store.reserve<Marker>(200);
  EXPECT_TRUE(store.storages().empty());

  std::vector<const Position*> first_places;
  for (std::uint32_t i = 0; i < 200; ++i) {
    const Entity entity = store.spawn();
    ASSERT_TRUE(store.insert(entity, Position{static_cast<float>(i), 0}));
    ASSERT_TRUE(store.insert(entity, Marker{}));
    if (i % 2 == 0) {
      ASSERT_TRUE(store.insert(entity, Velocity{}));
    }
    // The guard lasts only for this statement, so it does not block the next round's inserts. The
    // address outlives it but is later only compared, not read through.
    first_places.push_back(&*store.get<Position>(entity));
  }
  for (std::uint32_t i = 0; i < 200; ++i) {
    // The store was empty, so the entity of round i has index i and generation 1 and can be
    // rebuilt without keeping a list.
    const auto stored = store.get<Position>(e(i, 1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(&*stored, first_places[i]) << i;
    EXPECT_EQ(stored->x, static_cast<float>(i));
  }
  ASSERT_EQ(store.storages().size(), 3u);
  EXPECT_EQ(store.storages()[0]->type(), TypeId::of<Position>());
  EXPECT_EQ(store.storages()[1]->type(), TypeId::of<Marker>());
  EXPECT_EQ(store.storages()[2]->type(), TypeId::of<Velocity>());

  // On a storage that exists the room is made at once; a later batch past it still grows.
  store.reserve<Position>(50);
  // The 50 asked for come on top of the 200 values already stored, so the next 50 inserts must
  // leave the first value at this address.
  const Position* kept = &*store.get<Position>(e(0, 1));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.insert(store.spawn(), Position{}));
  EXPECT_EQ(&*store.get<Position>(e(0, 1)), kept);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(store.insert(store.spawn(), Position{1, 2}));
  // 200 from the first batch, 50 within the added room and 500 past it. Addresses are not compared
  // any more, since growth may move the values.
  EXPECT_EQ(store.storage<Position>()->size(), 750u);
}

}  // namespace
