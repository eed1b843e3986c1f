/*
 * Checks an entity-keyed map that keeps its entries packed, so erasing one fills the hole with the
 * last entry instead of shifting the rest. The tests fill a map, then erase, clear or reuse an
 * index, and compare iteration order with lookups, because both views must agree once an entry has
 * moved. A lookup needs both numbers of an entity, index and generation, to match.
 */
#include "quillmere/renderer/runtime/entity_map.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::renderer {
namespace {

using core::Entity;

std::vector<std::string> map_values_in_order(const EntityMap<std::string>& map) {
  std::vector<std::string> values;
  for (const auto& [entity, value] : map) values.push_back(value);
  return values;
}

TEST(EntityMap, ErasingMovesTheLastEntryIntoTheHoleAndEveryLookupStaysRight) {
  EntityMap<std::string> map;
  const Entity a{3, 1};
  const Entity b{0, 1};
  const Entity c{70, 2};
  map[a] = "a";
  map[b] = "b";
  map[c] = "c";
  EXPECT_EQ(1u, map.erase(a));
  // The entries sat at positions 0, 1 and 2 as a, b, c. Erasing position 0 moves c there, giving
  // c, b rather than b, c.
  EXPECT_EQ((std::vector<std::string>{"c", "b"}), map_values_in_order(map));
  EXPECT_EQ(map.end(), map.find(a));
  ASSERT_NE(map.end(), map.find(c));
  EXPECT_EQ(c, map.find(c)->first);
  EXPECT_EQ("c", map.find(c)->second);
  EXPECT_EQ("b", map.find(b)->second);
  EXPECT_EQ(0u, map.erase(a));  // already gone: nothing moves
  EXPECT_EQ(2u, map.size());
  map[a] = "again";
  EXPECT_EQ("again", map.find(a)->second);
  EXPECT_EQ("c", map.find(c)->second);
}

TEST(EntityMap, ErasingThroughIteratorsVisitsEveryEntryOnce) {
  EntityMap<int> map;
  for (std::uint32_t i = 0; i < 8; ++i) map[Entity{i, 1}] = static_cast<int>(i);
  std::vector<int> visited;
  for (auto at = map.begin(); at != map.end();) {
    visited.push_back(at->second);
    // After an erase the returned iterator stands where the moved entry landed, so stepping on
    // would skip it: erasing 0 brings 7 to the front, and 7 is visited next.
    at = at->second % 3 == 0 ? map.erase(at) : at + 1;
  }
  // The moves make the visiting order 0, 7, 1, 2, 3, 6, 5, 4, hence the sort before comparing.
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), visited);
  EXPECT_EQ(5u, map.size());
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(i % 3 != 0, map.contains(Entity{i, 1})) << i;
}

TEST(EntityMap, AnotherGenerationIsNotFoundAndALaterOneTakesTheEntryOverFresh) {
  EntityMap<std::string> map;
  map[Entity{4, 1}] = "old";
  map[Entity{9, 1}] = "other";
  EXPECT_FALSE(map.contains(Entity{4, 2}));
  EXPECT_EQ(0u, map.erase(Entity{4, 2}));
  EXPECT_TRUE(map.contains(Entity{4, 1}));

  // Indexing with generation 2 already takes the entry over, so the size stays 2. The extra
  // parentheses stop the macro from splitting at the comma inside the braces.
  EXPECT_EQ("", (map[Entity{4, 2}]));  // the left-over value is not handed to the new entity
  map[Entity{4, 2}] = "new";
  EXPECT_EQ(2u, map.size());
  EXPECT_FALSE(map.contains(Entity{4, 1}));
  EXPECT_EQ("new", map.find(Entity{4, 2})->second);
  // Erasing the other entry moves the taken-over one, which must stay reachable.
  map.erase(Entity{9, 1});
  EXPECT_EQ("new", map.find(Entity{4, 2})->second);
  EXPECT_FALSE(map.contains(Entity{400, 1}));  // beyond the table
}

TEST(EntityMap, ClearForgetsEverythingAndTheMapFillsAgain) {
  EntityMap<int> map;
  map.reserve(100);
  for (std::uint32_t i = 0; i < 100; ++i) map[Entity{i * 7, 1}] = 1;
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_FALSE(map.contains(Entity{i * 7, 1}));
  // Indices 14 and 7 were both filled before the clear; refilling 14 must not bring 7 back.
  map[Entity{14, 1}] = 5;
  EXPECT_EQ(1u, map.size());
  EXPECT_EQ(5, map.find(Entity{14, 1})->second);
  EXPECT_FALSE(map.contains(Entity{7, 1}));
}

}  // namespace
}  // namespace quillmere::renderer
