/*
 * Checks which entities belong to a tree and which of them the different removal calls take along.
 * Relations are stored as components: a child names its parent, a group lists its members, and a
 * member may name its group. Collecting a tree follows all of these plus the dependants reported
 * by registered factories, and puts the root last. The removal tests then show where each call
 * stops, and how links and orphans left behind are cleaned up.
 */
#include <gtest/gtest.h>

#include "core/commands/reference_factories.hpp"
#include "support/table_kind_traits.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/core_components.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::WorldContext;
namespace core = quillmere::core;

// Reports a fixed list of dependants of one entity, to see that the tree follows factories too.
class DependantsFactory final : public core::ComponentFactory {
 public:
  DependantsFactory(Entity owner, std::vector<Entity> dependants) : owner_(owner), dependants_(std::move(dependants)) {}
  std::string_view name() const override { return "test.dependants"; }
  core::ComponentResult create(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  core::ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  core::ComponentResult replace(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  // Answers for the owner alone, so walking on into a dependant adds nothing further. The list may
  // hold dead, repeated or self-referring entities, which the collector has to cope with.
  std::vector<Entity> dependent_entities(const WorldContext&, Entity entity) const override {
    return entity == owner_ ? dependants_ : std::vector<Entity>{};
  }

 private:
  Entity owner_;
  std::vector<Entity> dependants_;
};

struct EntityHierarchy : ::testing::Test {
  // The body runs after both members are initialised, so the world is ready although it is
  // declared further down.
  EntityHierarchy() { quillmere::core::test::install_table_kind_traits(world); }
  core::ComponentRegistry registry = apply_test::registry_with_reference_factories();
  WorldContext world;

  Entity child_of(Entity parent) {
    const Entity child = world.spawn();
    // The relation is written on the child only; the parent gets no component from this helper.
    world.insert_component(child, core::Parent{parent});
    return child;
  }
  Entity group_of(std::vector<Entity> members) {
    const Entity group = world.spawn();
    // Members are listed on the group but receive no GroupMember component, so tests that need the
    // reference back to the group insert it themselves.
    world.insert_component(group, core::GroupMembers{std::move(members)});
    return group;
  }
};

TEST_F(EntityHierarchy, TreeOfAGroupListsMembersTheirChildrenAndTheGroupLast) {
  const Entity a = world.spawn();
  const Entity b = world.spawn();
  const Entity c = child_of(a);
  const Entity g = group_of({a, b});
  // Dependants precede what they hang from: c is a child of a and comes before it, and the group
  // closes the list.
  EXPECT_EQ(core::collect_entity_tree(world, registry, g), (std::vector<Entity>{c, a, b, g}));
}

TEST_F(EntityHierarchy, EntityBothMemberAndChildIsListedOnce) {
  const Entity g = world.spawn();
  const Entity a = child_of(g);
  world.insert_component(g, core::GroupMembers{{a}});
  const Entity m = world.spawn();
  // Unlike a, m is missing from the group's own list and is found only through its reference back
  // to g.
  world.insert_component(m, core::GroupMember{g});
  EXPECT_EQ(core::collect_entity_tree(world, registry, g), (std::vector<Entity>{a, m, g}));
}

TEST_F(EntityHierarchy, TreeFollowsLiveFactoryDependantsSortedOnce) {
  const Entity owner = world.spawn();
  const Entity d1 = world.spawn();
  const Entity d2 = world.spawn();
  const Entity dead = world.spawn();
  world.despawn(dead);
  // Of the five entries only d1 and d2 survive: the dead entity is dropped, the second d2 is
  // ignored, and the owner appears just once, as the root at the end.
  registry.register_factory(std::make_unique<DependantsFactory>(owner, std::vector<Entity>{d2, dead, d1, owner, d2}));
  EXPECT_EQ(core::collect_entity_tree(world, registry, owner), (std::vector<Entity>{d1, d2, owner}));
}

TEST_F(EntityHierarchy, DeepChainIsCollectedWithoutRecursion) {
  Entity top = world.spawn();
  const Entity root = top;
  // Each round hangs a new child under the previous one, giving 100000 levels below the root. One
  // stack frame per level could overflow the stack at this depth.
  for (int i = 0; i < 100000; ++i) top = child_of(top);
  const auto tree = core::collect_entity_tree(world, registry, root);
  ASSERT_EQ(tree.size(), 100001u);
  EXPECT_EQ(tree.front(), top);
  EXPECT_EQ(tree.back(), root);
}

TEST_F(EntityHierarchy, DeletingALinkTargetStripsTheLinksOfSurvivingSources) {
  world.insert_resource(core::BoardLinkContext{"https://o", "B"});
  const Entity target = world.spawn();
  const Entity inside = child_of(target);
  const Entity survivor = world.spawn();
  // The path carries the same board id as the BoardLinkContext above, and the query holds the
  // target's entity bits, so syncing resolves the link to the target.
  const std::string url = "/board/B?entity_id=" + std::to_string(target.to_bits());
  for (const Entity source : {inside, survivor}) {
    world.insert_component(source, core::EntityLink{url, std::nullopt, false});
    core::sync_entity_link(world, source);
  }
  // Clears the changes recorded during setup, so that the entry for the survivor checked below can
  // only come from the deletion.
  world.changes.clear();
  core::delete_entity_tree(world, registry, target);

  EXPECT_FALSE(world.world.contains(target));
  EXPECT_FALSE(world.world.contains(inside));
  EXPECT_FALSE(world.world.has<core::EntityLink>(survivor));
  EXPECT_TRUE(world.changes.changed_by_type.at(core::TypeId::of<core::EntityLink>()).contains(survivor));
  const auto& index = *world.resource<core::EntityLinkIndex>();
  // Both directions of the index must be empty: one source died with the tree, and the other lost
  // its link while staying alive.
  EXPECT_TRUE(index.links.empty());
  EXPECT_TRUE(index.targets.empty());
}

TEST_F(EntityHierarchy, OrphansAreSweptPassAfterPass) {
  const Entity p = world.spawn();
  const Entity c = child_of(p);
  const Entity d = child_of(c);
  world.despawn(p);
  // Only c is listed at first, because the parent of d still exists. Removing c orphans d, so the
  // sweep has to repeat until nothing more turns up.
  EXPECT_EQ(core::orphaned_children(world), (std::vector<Entity>{c}));
  core::despawn_orphans(world);
  EXPECT_FALSE(world.world.contains(c));
  EXPECT_FALSE(world.world.contains(d));
}

TEST_F(EntityHierarchy, OrphanedTableCellsGoButOtherKindsStay) {
  const Entity table = world.spawn();
  const auto member_of = [&](const char* kind) {
    const Entity entity = world.spawn();
    world.insert_component(entity, core::EntityType{kind});
    world.insert_component(entity, core::GroupMember{table});
    return entity;
  };
  const Entity cell = member_of("table-cell");
  const Entity shape = member_of("shape");
  EXPECT_TRUE(core::table_cell_has_table(world, cell));
  // The shape names the same living table, yet the answer is false because its kind is not a table
  // cell.
  EXPECT_FALSE(core::table_cell_has_table(world, shape));
  world.despawn(table);
  EXPECT_FALSE(core::table_cell_has_table(world, cell));
  core::despawn_orphans(world);
  EXPECT_FALSE(world.world.contains(cell));
  EXPECT_TRUE(world.world.contains(shape));
}

TEST_F(EntityHierarchy, DespawnRecursiveTakesMembersAndChildrenButNotBackReferences) {
  const Entity a = world.spawn();
  const Entity a_child = child_of(a);
  const Entity g = group_of({a});
  const Entity g_child = child_of(g);
  const Entity named_only = world.spawn();
  // The reference back to g is not followed here, whereas collect_entity_tree would include such
  // an entity.
  world.insert_component(named_only, core::GroupMember{g});
  EXPECT_TRUE(core::despawn_recursive(world, g));
  for (const Entity gone : {a, a_child, g, g_child}) EXPECT_FALSE(world.world.contains(gone)) << gone;
  EXPECT_TRUE(world.world.contains(named_only));
  // The group is already gone, so the second call reports false.
  EXPECT_FALSE(core::despawn_recursive(world, g));
}

TEST_F(EntityHierarchy, DespawnChildrenLeavesGrandchildren) {
  const Entity p = world.spawn();
  const Entity c = child_of(p);
  const Entity d = child_of(c);
  core::despawn_children(world, p);
  EXPECT_TRUE(world.world.contains(p));
  EXPECT_FALSE(world.world.contains(c));
  // Still alive, but its Parent now names a dead entity, which makes it an orphan of the sort
  // despawn_orphans removes.
  EXPECT_TRUE(world.world.contains(d));
}

}  // namespace
