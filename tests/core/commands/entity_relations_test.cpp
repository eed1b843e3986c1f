/*
 * Covers the queries that follow references between entities: children by `Parent`, group members
 * and table cells by `GroupMember`, and ids read from a JSON array. A reference is a stored handle
 * of index and generation that outlives the entity it names. That is why a dead parent can still
 * be asked for its children, and why the orphan queries have something to report. Which kinds
 * count as cells comes from the `KindTraits` that the fixture installs in the world.
 */
#include "quillmere/core/commands/entity_relations.hpp"
#include "support/table_kind_traits.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/core_components.hpp"

namespace quillmere::core {
namespace {

// Where a query returns several entities, both sides are sorted so that the test does not depend
// on the order of the result.
std::vector<Entity> sorted(std::vector<Entity> entities) {
  std::sort(entities.begin(), entities.end());
  return entities;
}

struct Relations : ::testing::Test {
  Relations() { quillmere::core::test::install_table_kind_traits(world); }
  WorldContext world;

  Entity child_of(Entity parent) {
    const Entity child = world.spawn();
    // `EXPECT_TRUE` and not `ASSERT_TRUE`, since gtest's fatal macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(world.insert_component(child, Parent{parent}));
    return child;
  }
  Entity cell_of(Entity group, const char* kind) {
    const Entity cell = world.spawn();
    EXPECT_TRUE(world.insert_component(cell, GroupMember{group}));
    EXPECT_TRUE(world.insert_component(cell, EntityType{kind}));
    return cell;
  }
};

TEST_F(Relations, ChildrenMatchGenerationAndIndex) {
  const Entity parent = world.spawn();
  const Entity first = child_of(parent);
  const Entity second = child_of(parent);
  // This generation was not spawned; `Parent` just stores the handle. Equal indices with different
  // generations must keep the two lists of children apart.
  const Entity other_generation = child_of(Entity::from_parts(parent.index, parent.generation + 1));
  child_of(world.spawn());
  EXPECT_EQ(sorted(children_of(world, parent)), sorted({first, second}));
  EXPECT_EQ(children_of(world, Entity::from_parts(parent.index, parent.generation + 1)), (std::vector{other_generation}));
  EXPECT_TRUE(children_of(world, Entity::from_parts(999, 1)).empty());
}

TEST_F(Relations, DespawnedParentStillHasChildrenWhoAreNowOrphans) {
  const Entity parent = world.spawn();
  const Entity child = child_of(parent);
  const Entity grandchild = child_of(child);
  EXPECT_TRUE(orphaned_children(world).empty());

  ASSERT_TRUE(world.despawn(parent));
  EXPECT_EQ(children_of(world, parent), (std::vector{child}));
  EXPECT_EQ(orphaned_children(world), (std::vector{child})) << "a child of an orphan is no orphan yet";

  // Once `child` is gone it is no longer listed itself, and its own child takes its place.
  ASSERT_TRUE(world.despawn(child));
  EXPECT_EQ(orphaned_children(world), (std::vector{grandchild}));

  // The index reused under a newer generation is another entity: the reference stays broken.
  const Entity reused = world.spawn();
  // The index freed last is handed out again, so `reused` sits in the slot of `child`. Without
  // this the next check would prove nothing.
  ASSERT_EQ(reused.index, child.index);
  EXPECT_EQ(orphaned_children(world), (std::vector{grandchild}));
}

TEST_F(Relations, MembersOfGroup) {
  const Entity group = world.spawn();
  const Entity a = world.spawn();
  const Entity b = world.spawn();
  ASSERT_TRUE(world.insert_component(a, GroupMember{group}));
  ASSERT_TRUE(world.insert_component(b, GroupMember{group}));
  // Membership is not followed through levels: a member of `a` is not reported as a member of
  // `group`.
  ASSERT_TRUE(world.insert_component(world.spawn(), GroupMember{a}));
  EXPECT_EQ(sorted(members_of_group(world, group)), sorted({a, b}));
}

TEST_F(Relations, OrphanedTableCells) {
  const Entity table = world.spawn();
  const Entity gone = world.spawn();
  cell_of(table, "table-cell");
  // This one meets all the conditions: the exact kind, a group reference and a group that is gone.
  // `loose` has no reference, and the first cell's group is still alive.
  const Entity orphan = cell_of(gone, "table-cell");
  cell_of(gone, "table");
  cell_of(gone, "shape");
  cell_of(gone, "Table-cell");
  const Entity loose = world.spawn();
  ASSERT_TRUE(world.insert_component(loose, EntityType{"table-cell"}));
  ASSERT_TRUE(world.despawn(gone));
  EXPECT_EQ(orphaned_table_cells(world), (std::vector{orphan}));
}

TEST_F(Relations, TableCellKindIsTheExactNameOnly) {
  const KindTraits& traits = *kind_traits(world);
  EXPECT_TRUE(traits.is_cell_kind("table-cell"));
  for (const char* other : {"Table-cell", "table-cell ", "table-cells", "table", ""}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(traits.is_cell_kind(other));
  }
}

// Uses `TEST` and not the fixture, so no traits are installed. The cell is otherwise orphaned just
// as in the fixture's test, where it is reported.
TEST(TableCellKind, AWorldWithoutKindTraitsSweepsNoCells) {
  WorldContext world;
  const Entity gone = world.spawn();
  const Entity cell = world.spawn();
  ASSERT_TRUE(world.insert_component(cell, EntityType{"table-cell"}));
  ASSERT_TRUE(world.insert_component(cell, GroupMember{gone}));
  ASSERT_TRUE(world.despawn(gone));
  EXPECT_TRUE(orphaned_table_cells(world).empty());
}

TEST(MemberIds, UsableIdsInOrderWithRepeats) {
  const auto values =
      nlohmann::json::parse(R"([4294967297, 1, -5, 3.0, "7", null, 8589934593, 4294967297, [4294967297], {}])");
  // 4294967297 is 2^32 + 1, index 1 of generation 1, and 8589934593 is 2 * 2^32 + 1, index 1 of
  // generation 2. The plain 1 has generation 0 and is dropped, as are the negative, the float, the
  // text and the nested values.
  EXPECT_EQ(member_ids_from_json(values),
            (std::vector{Entity::from_parts(1, 1), Entity::from_parts(1, 2), Entity::from_parts(1, 1)}));
  EXPECT_TRUE(member_ids_from_json(nlohmann::json::array()).empty());
  // 4294967295 is 2^32 - 1, the largest value whose generation is still 0.
  EXPECT_TRUE(member_ids_from_json(nlohmann::json::parse("[0, 4294967295, true]")).empty());
}

}  // namespace
}  // namespace quillmere::core
