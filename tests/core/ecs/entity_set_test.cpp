#include "quillmere/core/ecs/entity_set.hpp"

#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

namespace {

using quillmere::core::Entity;
using quillmere::core::EntitySet;

// Random inserts and erases over a small key space (so probe runs collide and wrap), checked step by step
// against std::unordered_set.
TEST(EntitySet, AgreesWithAStandardSetUnderRandomInsertsAndErases) {
  std::mt19937_64 random(7);
  EntitySet set;
  std::unordered_set<Entity> expected;
  for (int step = 0; step < 20000; ++step) {
    const auto index = static_cast<std::uint32_t>(random() % 64);
    const auto generation = static_cast<std::uint32_t>(random() % 3);  // 0 as well: the all-zero identifier
    const Entity entity = Entity::from_parts(index, generation);
    if (random() % 3 == 0) {
      ASSERT_EQ(set.erase(entity), expected.erase(entity)) << step;
    } else {
      ASSERT_EQ(set.insert(entity).second, expected.insert(entity).second) << step;
    }
    ASSERT_EQ(set.size(), expected.size()) << step;
    if (step % 97 == 0) {
      std::unordered_set<Entity> iterated(set.begin(), set.end());
      ASSERT_EQ(iterated, expected) << step;
      for (const Entity member : expected) ASSERT_TRUE(set.contains(member)) << step;
    }
  }
}

TEST(EntitySet, ClearKeepsNothingButStaysUsable) {
  EntitySet set{Entity::from_parts(1, 1), Entity::from_parts(0, 0), Entity::from_parts(2, 1)};
  EXPECT_EQ(set.size(), 3u);
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.begin(), set.end());
  EXPECT_FALSE(set.contains(Entity::from_parts(0, 0)));
  set.insert(Entity::from_parts(1, 1));
  EXPECT_EQ(set, (EntitySet{Entity::from_parts(1, 1)}));
}

// A burst's table is given back on a later clear: what the set holds afterwards must be exactly what went
// in, through both ways a clear can go (a table kept and wiped, a large table replaced by a small one).
TEST(EntitySet, ClearAfterABurstKeepsOnlyWhatComesNext) {
  EntitySet set;
  for (std::uint32_t i = 0; i < 20'000; ++i) set.insert(Entity::from_parts(i, 1));
  set.clear();  // held 20,000: the table is kept
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.begin(), set.end());
  set.insert(Entity::from_parts(7, 2));
  set.clear();  // held 1 in a table for 20,000: a small table replaces it
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(Entity::from_parts(7, 2)));
  for (std::uint32_t i = 0; i < 100; ++i) set.insert(Entity::from_parts(i * 3, 1));
  std::unordered_set<Entity> iterated(set.begin(), set.end());
  EXPECT_EQ(iterated.size(), 100u);
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_TRUE(set.contains(Entity::from_parts(i * 3, 1))) << i;
  EXPECT_FALSE(set.contains(Entity::from_parts(1, 1)));
}

TEST(EntitySet, EqualityIgnoresOrder) {
  EXPECT_EQ((EntitySet{Entity::from_parts(1, 1), Entity::from_parts(2, 1)}),
            (EntitySet{Entity::from_parts(2, 1), Entity::from_parts(1, 1)}));
  EXPECT_NE((EntitySet{Entity::from_parts(1, 1)}), (EntitySet{Entity::from_parts(1, 2)}));
}

}  // namespace
