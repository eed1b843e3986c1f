#include "quillmere/plugins/text_element/render/entity_map.hpp"

#include <random>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

namespace {

using quillmere::core::Entity;
using quillmere::plugins::text_element::EntityMap;

void expect_same(const EntityMap<int>& map, const std::unordered_map<Entity, int>& reference) {
  ASSERT_EQ(map.size(), reference.size());
  for (const auto& [entity, value] : reference) {
    ASSERT_TRUE(map.contains(entity)) << entity;
    EXPECT_EQ(map.at(entity), value) << entity;
  }
  std::size_t seen = 0;
  for (const auto& [entity, value] : map) {
    ASSERT_TRUE(reference.contains(entity)) << entity;
    EXPECT_EQ(reference.at(entity), value);
    ++seen;
  }
  EXPECT_EQ(seen, reference.size());
}

// Inserts, overwrites and erases at random over few indices and generations, so probe runs collide, wrap
// round the table's end and are cut by erasures; after every step the map holds what a standard map holds.
TEST(EntityMap, FollowsAStandardMapThroughRandomInsertsAndErasures) {
  std::mt19937 random(7);
  EntityMap<int> map;
  std::unordered_map<Entity, int> reference;
  for (int step = 0; step < 20000; ++step) {
    const Entity entity{static_cast<std::uint32_t>(random() % 200), static_cast<std::uint32_t>(random() % 3)};
    switch (random() % 4) {
      case 0:
      case 1:
        map[entity] = step;
        reference[entity] = step;
        break;
      case 2:
        EXPECT_EQ(map.erase(entity), reference.erase(entity));
        break;
      default:
        EXPECT_EQ(map.find(entity) != map.end(), reference.contains(entity));
        break;
    }
    if (step % 997 == 0) expect_same(map, reference);
    if (step == 10000) {
      map.clear();
      reference.clear();
    }
  }
  expect_same(map, reference);
}

TEST(EntityMap, ClearedSlotsComeBackEmptyAndErasesFollowTheirPredicate) {
  EntityMap<std::string> map;
  for (std::uint32_t i = 0; i < 40; ++i) map[Entity{i, 1}] = "font-" + std::to_string(i);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(Entity{3, 1}));
  EXPECT_EQ(map.find(Entity{3, 1}), map.end());
  EXPECT_EQ((map[Entity{3, 1}]), "");  // a new entry starts from an empty value, not the cleared one
  EXPECT_THROW((void)map.at(Entity{4, 1}), std::out_of_range);

  for (std::uint32_t i = 0; i < 40; ++i) map[Entity{i, 1}] = std::to_string(i);
  EXPECT_EQ(erase_if(map, [](const auto& entry) { return entry.first.index % 2 == 0; }), 20u);
  EXPECT_EQ(map.size(), 20u);
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(map.contains(Entity{i, 1}), i % 2 == 1) << i;
  EXPECT_EQ(map.at(Entity{39, 1}), "39");
}

// Clearing moves a stamp on instead of touching every slot; once the stamps wrap round, an entry from
// 65536 clears ago must not come back.
TEST(EntityMap, EntriesStayGoneWhenTheClearStampsWrapRound) {
  EntityMap<int> map;
  map[Entity{1, 1}] = 10;
  map[Entity{2, 1}] = 20;
  for (int round = 0; round < 70000; ++round) {
    map.clear();
    ASSERT_FALSE(map.contains(Entity{1, 1})) << round;
    ASSERT_FALSE(map.contains(Entity{2, 1})) << round;
    ASSERT_EQ(map.begin(), map.end()) << round;
    if (round % 9000 == 0) map[Entity{2, 1}] = round;  // refilled now and then, then cleared again
  }
  EXPECT_TRUE(map.empty());
  map[Entity{3, 1}] = 30;
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(Entity{3, 1}), 30);
}

TEST(EntityMap, OverwriteReusesTheSlotsValueAndIsOtherwiseAnInsert) {
  EntityMap<std::string> map;
  map[Entity{5, 1}] = "kept storage";
  map.clear();
  std::string& reused = map.overwrite(Entity{5, 1});
  EXPECT_EQ(reused, "kept storage");  // the caller sets every part of it
  reused = "new";
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(Entity{5, 1}), "new");
  EXPECT_EQ(&map.overwrite(Entity{5, 1}), &map.at(Entity{5, 1}));
  EXPECT_EQ(map.size(), 1u);
}

}  // namespace
