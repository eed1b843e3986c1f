/*
 * Checks how elements get wire ids: an announced ordinal fixes the starting index, later draws
 * count up from it, and allocation or assignment ties the drawn id to an entity. The range tests
 * share a fixture whose range starts without an ordinal, so set_ordinal must come before an id can
 * be drawn. The remaining tests cover ids reserved without spawning anything and the translation
 * of local entity bits into wire ids.
 */
#include <gtest/gtest.h>

#include "core/commands/reference_factories.hpp"
#include "quillmere/core/commands/element_ids.hpp"
#include "support/log_capture.hpp"

namespace {

using apply_test::wire;
using quillmere::core::ElementIdRange;
using quillmere::core::Entity;
using quillmere::core::WorldContext;
namespace core = quillmere::core;

struct ElementIds : ::testing::Test {
  WorldContext world;
  ElementIdRange range;
};

TEST_F(ElementIds, FirstIdLiesAboveTheMappedIndicesThenCountsUp) {
  world.local_entity_for_wire_id(wire(5));
  world.local_entity_for_wire_id(wire(70000));
  range.set_ordinal(3);
  // The first index is (ordinal + 1) * 65536 plus the highest mapped index, here 4 * 65536 + 70000
  // = 332144.
  EXPECT_EQ(core::next_element_wire_id(range, world), (std::uint64_t{1} << 32) + 332144);
  EXPECT_EQ(core::next_element_wire_id(range, world), (std::uint64_t{1} << 32) + 332145);
}

TEST_F(ElementIds, OrdinalZeroOnAnEmptyWorldStartsAtTheRangeBase) {
  range.set_ordinal(0);
  EXPECT_EQ(core::next_element_wire_id(range, world), wire(65536));
}

TEST_F(ElementIds, NoOrdinalGivesNoIdAndAnUnmappedEntity) {
  EXPECT_EQ(core::next_element_wire_id(range, world), std::nullopt);
  // A refused draw leaves the counter unset. Allocation below still yields a live entity, just one
  // without a wire id.
  EXPECT_FALSE(range.next_index);
  const Entity entity = core::allocate_element_entity(range, world);
  EXPECT_TRUE(world.world.contains(entity));
  EXPECT_FALSE(world.mapped_wire_id(entity));
}

TEST_F(ElementIds, AnnouncingTheOrdinalAgainRestartsAboveTheNewHighestIndex) {
  range.set_ordinal(1);
  EXPECT_EQ(core::next_element_wire_id(range, world), wire(131072));
  world.local_entity_for_wire_id(wire(200000));
  // Setting even the same ordinal drops the running counter, which would otherwise give 131073
  // next. The start is worked out again as 2 * 65536 + 200000.
  range.set_ordinal(1);
  EXPECT_EQ(core::next_element_wire_id(range, world), wire(131072 + 200000));
}

TEST_F(ElementIds, AllocationMapsTheNewEntityToItsId) {
  range.set_ordinal(2);
  const Entity entity = core::allocate_element_entity(range, world);
  EXPECT_EQ(world.mapped_wire_id(entity), wire(196608));
  EXPECT_EQ(world.entity_for_wire_id(wire(196608)), entity);
  EXPECT_FALSE(world.placeholders.contains(entity));
}

// Ids never wrap into the low indices that other sessions' elements use.
TEST_F(ElementIds, ExhaustedRangeAllocatesWithoutAMappingAndLogs) {
  // Ordinal 65535 would start at 65536 * 65536 = 2^32, one past the largest 32-bit index. For 2^60
  // the product (2^60 + 1) * 65536 does not fit in 64 bits and would wrap to 65536, which looks
  // like a valid index.
  const struct {
    const char* name;
    std::uint64_t ordinal;
    std::optional<std::uint64_t> next_index;
  } cases[] = {
      {"index past 2^32 - 1", 7, std::uint64_t{0xFFFFFFFFu} + 1},
      {"ordinal past the index space", 65535, std::nullopt},
      {"multiplication overflows", std::uint64_t{1} << 60, std::nullopt},
  };
  for (const auto& c : cases) {
    range.set_ordinal(c.ordinal);
    // Must follow set_ordinal, which restarts the counter. An empty value makes the draw compute
    // its start from the ordinal.
    range.next_index = c.next_index;
    kavelo::testing::LogCapture log;
    EXPECT_EQ(core::next_element_wire_id(range, world), std::nullopt) << c.name;
    const Entity entity = core::allocate_element_entity(range, world);
    EXPECT_FALSE(world.mapped_wire_id(entity)) << c.name;
    ASSERT_FALSE(log.lines().empty()) << c.name;
    EXPECT_NE(log.lines().front().find("exhausted"), std::string::npos) << c.name;
  }
}

TEST_F(ElementIds, LastIndexOfTheSpaceIsStillHandedOut) {
  range.set_ordinal(7);
  range.next_index = 0xFFFFFFFFu;
  EXPECT_EQ(core::next_element_wire_id(range, world), wire(0xFFFFFFFFu));
  EXPECT_EQ(core::next_element_wire_id(range, world), std::nullopt);
}

TEST_F(ElementIds, AssigningAnIdClaimsAPlaceholderAndKeepsExistingIds) {
  const Entity placeholder = world.entity_for_wire_id_or_placeholder(wire(3));
  const Entity plain = world.spawn();
  range.set_ordinal(0);
  // The placeholder already stands for index 3, so it keeps that id and no new one is drawn.
  EXPECT_EQ(core::assign_element_wire_id(range, world, placeholder), wire(3));
  const std::uint64_t given = core::assign_element_wire_id(range, world, plain);
  EXPECT_EQ(given, wire(65536 + 3));
  EXPECT_EQ(world.entity_for_wire_id(given), plain);
  EXPECT_EQ(world.wire_id(plain), given);
}

TEST(ReservedEntityIds, CountUpFromOneOnAnEmptyWorld) {
  WorldContext world;
  EXPECT_EQ(world.reserve_entity_id(), Entity::from_parts(1, 1u << 20));
  EXPECT_EQ(world.reserve_entity_id(), Entity::from_parts(2, 1u << 20));
  EXPECT_TRUE(world.world.empty());
}

TEST(ReservedEntityIds, LieAboveLiveEntitiesAndMappedIds) {
  WorldContext world;
  world.spawn_at(Entity::from_parts(3, 1));
  world.spawn_at(Entity::from_parts(9, 1));
  world.entity_by_wire_id.emplace(wire(40, 2), Entity::from_parts(3, 1));
  EXPECT_EQ(world.max_mapped_wire_index(), 40u);
  const auto before = world.world.size();
  // The higher of the two maxima counts: live entities reach index 9 and mapped ids reach 40, so
  // the reserved index is 41.
  EXPECT_EQ(world.reserve_entity_id(), Entity::from_parts(41, 1u << 20));
  EXPECT_EQ(world.world.size(), before);
}

TEST(ToWireId, SmallAndUnmappedValuesStay) {
  WorldContext world;
  const Entity mapped = world.local_entity_for_wire_id(wire(8, 4));
  EXPECT_EQ(world.to_wire_id(7), 7u);
  // An id without a mapping passes through unchanged, while the bits of a mapped local entity
  // become its wire id, generation included.
  EXPECT_EQ(world.to_wire_id(wire(123)), wire(123));
  EXPECT_EQ(world.to_wire_id(mapped.to_bits()), wire(8, 4));
}

}  // namespace
