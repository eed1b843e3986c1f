/*
 * Checks a store that keeps one record per entity in consecutive slots, beside a list of entities
 * in the same order. The tests insert, replace and erase records, then read the slots directly and
 * through entity lookups, which must agree after a record has moved.
 */
#include "quillmere/renderer/runtime/entity_slot_store.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::renderer {
namespace {

using core::Entity;

// Reads slots 0 up to the size, so a gap left by an erase would show up in the result.
std::vector<std::string> in_slot_order(const EntitySlotStore<std::string>& store) {
  std::vector<std::string> records;
  for (std::size_t slot = 0; slot < store.size(); ++slot) records.push_back(store.at(slot));
  return records;
}

TEST(EntitySlotStore, ErasingMovesTheLastRecordIntoTheFreedSlotAndKeepsLookupsRight) {
  EntitySlotStore<std::string> store;
  const Entity a{3, 1};
  const Entity b{0, 1};
  const Entity c{7, 2};
  store.insert_or_assign(a, "a");
  store.insert_or_assign(b, "b");
  store.insert_or_assign(c, "c");
  store.erase(a);
  EXPECT_EQ((std::vector<std::string>{"c", "b"}), in_slot_order(store));
  // The entity list has to move in step with the records, or slot 0 would still name a while
  // holding c's record.
  EXPECT_EQ((std::vector<Entity>{c, b}), (std::vector<Entity>(store.entities().begin(), store.entities().end())));
  EXPECT_EQ(nullptr, store.find(a));
  ASSERT_NE(nullptr, store.find(c));
  EXPECT_EQ("c", *store.find(c));
  EXPECT_EQ("b", *store.find(b));
  store.erase(a);  // already gone: nothing moves
  EXPECT_EQ(2u, store.size());
}

TEST(EntitySlotStore, AnotherGenerationOfTheSameIndexIsNotTheRecordsEntity) {
  EntitySlotStore<std::string> store;
  store.insert_or_assign(Entity{4, 1}, "old");
  EXPECT_FALSE(store.contains(Entity{4, 2}));
  // Index 4 matches but generation 2 does not, so this erase must leave the record of generation 1
  // alone.
  store.erase(Entity{4, 2});
  EXPECT_TRUE(store.contains(Entity{4, 1}));
  EXPECT_FALSE(store.contains(Entity{400, 1}));  // beyond the table
}

TEST(EntitySlotStore, AssigningAgainReplacesTheRecordInItsSlot) {
  EntitySlotStore<std::string> store;
  store.insert_or_assign(Entity{1, 1}, "first");
  store.insert_or_assign(Entity{2, 1}, "other");
  // The returned reference is to the stored record, already holding the new value.
  std::string& replaced = store.insert_or_assign(Entity{1, 1}, "second");
  EXPECT_EQ("second", replaced);
  EXPECT_EQ((std::vector<std::string>{"second", "other"}), in_slot_order(store));
}

TEST(EntitySlotStore, EraseIfVisitsEveryRecordEvenAsOthersMoveAndClearEmptiesAll) {
  EntitySlotStore<std::string> store;
  for (std::uint32_t i = 0; i < 6; ++i) store.insert_or_assign(Entity{i, 1}, std::to_string(i));
  // In a front-to-back walk, erasing 2 from slot 2 brings 4 there; stepping past it would leave
  // four records instead of three.
  store.erase_if([](Entity entity) { return entity.index % 2 == 0; });
  EXPECT_EQ(3u, store.size());
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(i % 2 == 1, store.contains(Entity{i, 1})) << i;
  store.clear();
  EXPECT_TRUE(store.empty());
  EXPECT_FALSE(store.contains(Entity{1, 1}));
}

}  // namespace
}  // namespace quillmere::renderer
