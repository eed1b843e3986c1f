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

TEST(EntitySet, EqualityIgnoresOrder) {
  EXPECT_EQ((EntitySet{Entity::from_parts(1, 1), Entity::from_parts(2, 1)}),
            (EntitySet{Entity::from_parts(2, 1), Entity::from_parts(1, 1)}));
  EXPECT_NE((EntitySet{Entity::from_parts(1, 1)}), (EntitySet{Entity::from_parts(1, 2)}));
}

}  // namespace
