#include "quillmere/core/ecs/entity_wire_id_map.hpp"

#include <random>
#include <unordered_map>

#include <gtest/gtest.h>

namespace {

using quillmere::core::Entity;
using quillmere::core::EntityWireIdMap;

// Random insertions, reassignments and lookups, checked step by step against std::unordered_map; the key
// space mixes a dense run of indices under many generations (an index reused after every despawn) with
// the all-zero identifier, which the table keeps apart.
TEST(EntityWireIdMap, AgreesWithAStandardMap) {
  std::mt19937_64 random(11);
  EntityWireIdMap map;
  std::unordered_map<Entity, std::uint64_t> expected;
  for (int step = 0; step < 40000; ++step) {
    const auto index = static_cast<std::uint32_t>(random() % 300);
    const auto generation = static_cast<std::uint32_t>(random() % 200);
    const Entity entity = Entity::from_parts(index, generation);
    switch (random() % 3) {
      case 0: {
        const std::uint64_t wire = random();
        map.insert_or_assign(entity, wire);
        expected.insert_or_assign(entity, wire);
        break;
      }
      case 1:
        map[entity] += 1;
        expected[entity] += 1;
        break;
      default: {
        const std::uint64_t* found = map.find(entity);
        const auto want = expected.find(entity);
        ASSERT_EQ(found != nullptr, want != expected.end()) << step;
        if (found != nullptr) {
          ASSERT_EQ(*found, want->second) << step;
        }
      }
    }
    ASSERT_EQ(map.size(), expected.size()) << step;
  }
  for (const auto& [entity, wire] : expected) {
    ASSERT_TRUE(map.contains(entity));
    EXPECT_EQ(*map.find(entity), wire);
  }
}

TEST(EntityWireIdMap, TheAllZeroIdentifierIsAnOrdinaryKey) {
  EntityWireIdMap map;
  const Entity zero = Entity::from_parts(0, 0);
  EXPECT_EQ(map.find(zero), nullptr);
  EXPECT_TRUE(map.empty());
  map.insert_or_assign(zero, 9);
  map.insert_or_assign(Entity::from_parts(1, 0), 10);
  ASSERT_NE(map.find(zero), nullptr);
  EXPECT_EQ(*map.find(zero), 9u);
  EXPECT_EQ(map.size(), 2u);
  map.insert_or_assign(zero, 0);
  EXPECT_EQ(*map.find(zero), 0u);
  EXPECT_EQ(map.size(), 2u);
}

// Every generation of one index stays recorded, as a despawned entity keeps its wire id.
TEST(EntityWireIdMap, KeepsEveryGenerationOfAnIndexThroughGrowth) {
  EntityWireIdMap map;
  map.reserve(4);
  for (std::uint32_t generation = 1; generation <= 5000; ++generation) {
    map.insert_or_assign(Entity::from_parts(42, generation), std::uint64_t{generation} * 3);
  }
  EXPECT_EQ(map.size(), 5000u);
  for (std::uint32_t generation = 1; generation <= 5000; ++generation) {
    const std::uint64_t* found = map.find(Entity::from_parts(42, generation));
    ASSERT_NE(found, nullptr) << generation;
    EXPECT_EQ(*found, std::uint64_t{generation} * 3);
  }
  EXPECT_EQ(map.find(Entity::from_parts(42, 5001)), nullptr);
  EXPECT_EQ(map.find(Entity::from_parts(43, 1)), nullptr);
}

// An index far past the others is kept in the table until the array grows over it, and is still found
// there afterwards, as are generations of it recorded before and after; a reservation changes nothing.
TEST(EntityWireIdMap, AFarIndexIsFoundAfterTheArrayGrowsOverIt) {
  std::mt19937_64 random(5);
  EntityWireIdMap map;
  std::unordered_map<Entity, std::uint64_t> expected;
  const auto record = [&](Entity entity, std::uint64_t wire) {
    map.insert_or_assign(entity, wire);
    expected.insert_or_assign(entity, wire);
  };
  record(Entity::from_parts(50000, 3), 1);
  record(Entity::from_parts(900000, 1), 2);
  map.reserve(64);
  for (std::uint32_t index = 0; index < 60000; ++index) record(Entity::from_parts(index, 1 + index % 4), index);
  record(Entity::from_parts(50000, 7), 3);
  record(Entity::from_parts(50000, 3), 4);
  for (int step = 0; step < 20000; ++step) {
    const Entity entity = Entity::from_parts(static_cast<std::uint32_t>(random() % 70000), static_cast<std::uint32_t>(random() % 8));
    if (random() % 2 == 0) record(entity, random());
  }
  EXPECT_EQ(map.size(), expected.size());
  for (const auto& [entity, wire] : expected) {
    const std::uint64_t* found = map.find(entity);
    ASSERT_NE(found, nullptr) << to_string(entity);
    EXPECT_EQ(*found, wire);
  }
  EXPECT_EQ(map.find(Entity::from_parts(900000, 2)), nullptr);
  EXPECT_EQ(map.find(Entity::from_parts(69999, 9)), nullptr);
}

}  // namespace

namespace {

// Older generations are looked up between runs of new ones, so the look-ups find the index built over part
// of the list and must bring it up to date; a reassigned older generation keeps its one entry.
TEST(EntityWireIdMap, LookUpsBetweenNewGenerationsSeeEveryOlderOne) {
  EntityWireIdMap map;
  constexpr std::uint32_t generations = 9000;  // older entries over more than one block of the list
  const auto wire_of = [](std::uint32_t index, std::uint32_t generation) {
    return (std::uint64_t{generation} << 32) | (index * 7);
  };
  for (std::uint32_t generation = 1; generation <= generations; ++generation) {
    for (const std::uint32_t index : {3u, 4u}) map.insert_or_assign(Entity::from_parts(index, generation), wire_of(index, generation));
    if (generation % 997 != 0) continue;
    for (std::uint32_t older = 1; older <= generation; older += 131) {
      const std::uint64_t* found = map.find(Entity::from_parts(3, older));
      ASSERT_NE(found, nullptr) << generation << " " << older;
      EXPECT_EQ(*found, wire_of(3, older));
    }
    EXPECT_EQ(map.find(Entity::from_parts(3, generation + 1)), nullptr);
  }
  map.insert_or_assign(Entity::from_parts(4, 17), 5);
  map[Entity::from_parts(4, 18)] += 1;
  EXPECT_EQ(map.size(), std::size_t{2} * generations);
  EXPECT_EQ(*map.find(Entity::from_parts(4, 17)), 5u);
  EXPECT_EQ(*map.find(Entity::from_parts(4, 18)), wire_of(4, 18) + 1);
  EXPECT_EQ(*map.find(Entity::from_parts(4, generations)), wire_of(4, generations));
  for (std::uint32_t generation = 1; generation <= generations; ++generation) {
    if (generation == 17 || generation == 18) continue;
    const std::uint64_t* found = map.find(Entity::from_parts(4, generation));
    ASSERT_NE(found, nullptr) << generation;
    ASSERT_EQ(*found, wire_of(4, generation)) << generation;
  }
}

}  // namespace
