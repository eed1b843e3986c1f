/*
 * Checks the small functions a paste is built from, and the entity filters and lookups that go
 * with them. Part of the tests work on component JSON alone: stamping a new z index and rewriting
 * entity references through a map from copied to pasted entities. Which components are structure,
 * and which fields hold references, is asked of a component registry. The other tests need a live
 * world, which the fixture supplies with table traits already installed. Results are compared with
 * exact lists, so order matters as well as membership.
 */
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "support/table_kind_traits.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"

namespace {

using namespace quillmere::core;

// Built on the first call and shared by the tests that just read it. A test that registers another
// factory must build its own registry, or the addition would reach the others.
const ComponentRegistry& core_registry() {
  static const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  return registry;
}

// A toy kind's record of where its element sits, which its factory says is structure.
class ToyStructureFactory final : public ComponentFactory {
 public:
  std::string_view name() const override { return "toy.structure"; }
  // The empty result means success. These operations do nothing because the tests ask this factory
  // just for its name and whether it describes structure.
  ComponentResult create(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  ComponentResult replace(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  bool describes_structure() const override { return true; }
};
using nlohmann::json;

TEST(PasteComponentsWithZ, StampsTheFirstContentComponentAndThoseThatHadOne) {
  const std::vector<json> components = {
      {{"type", "transform"}, {"position", {0, 0}}},
      {{"type", "shape"}},
      {{"type", "text.content"}, {"zIndex", 2}},
      {{"type", "extra"}},
  };
  // The transform is structure and is passed over. The shape is the first content, so it gains the
  // index 7; the text had an index, so its 2 becomes 7. The last entry is neither, and stays
  // without one.
  const auto stamped = paste_components_with_z(core_registry(), components, 7);
  ASSERT_EQ(stamped.size(), 4u);
  EXPECT_FALSE(stamped[0].contains("zIndex"));
  EXPECT_EQ(stamped[1]["zIndex"], 7);
  EXPECT_EQ(stamped[2]["zIndex"], 7);
  EXPECT_FALSE(stamped[3].contains("zIndex"));
  // The input is untouched.
  EXPECT_FALSE(components[1].contains("zIndex"));
}

TEST(PasteComponentsWithZ, StructuralOnlyAndOddEntriesChangeNothing) {
  const std::vector<json> structural = {{{"type", "transform"}}, {{"type", "bounds"}}};
  EXPECT_EQ(paste_components_with_z(core_registry(), structural, 7), structural);
  // An array, an empty type, a numeric type and a missing type: none counts as the first content,
  // so no entry gains an index.
  const std::vector<json> odd = {json::array({1, 2}), {{"type", ""}}, {{"type", 5}}, {{"name", "x"}}};
  EXPECT_EQ(paste_components_with_z(core_registry(), odd, 7), odd);
}

TEST(PasteComponentsWithZ, NegativeZIsWrittenAsANegativeInteger) {
  const auto stamped = paste_components_with_z(core_registry(), std::vector<json>{{{"type", "shape"}}}, -3);
  EXPECT_TRUE(stamped[0]["zIndex"].is_number_integer());
  // is_number_integer also holds for unsigned values, so reading the value back is what shows that
  // the sign survived.
  EXPECT_EQ(stamped[0]["zIndex"].get<std::int64_t>(), -3);
}

TEST(StructuralTypes, TheFactoriesSay) {
  // A factory that says nothing is content, and so is a key without a factory.
  EXPECT_FALSE(is_structural_component_type(core_registry(), "Transform"));
  // The shared registry has no factory for this key, so it counts as content. The same key turns
  // structural below, once a registry holds the factory that says so.
  EXPECT_FALSE(is_structural_component_type(core_registry(), "toy.structure"));
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<ToyStructureFactory>());
  EXPECT_TRUE(is_structural_component_type(registry, "toy.structure"));
  // A toy kind's structural record is never stamped; its content after it is.
  const std::vector<json> components = {{{"type", "toy.structure"}}, {{"type", "toy.content"}}};
  const auto stamped = paste_components_with_z(registry, components, 4);
  EXPECT_FALSE(stamped[0].contains("zIndex"));
  EXPECT_EQ(stamped[1]["zIndex"], 4);
}

TEST(RemapPastedReferences, MappedReferencesMoveAndOthersAreDropped) {
  const Entity a_new = Entity::from_parts(50, 1);
  const Entity b_new = Entity::from_parts(51, 1);
  // Keys are the copied ids as raw bits, the form in which they stand in the JSON; values are the
  // entities created by the paste.
  const PasteMap map{{Entity::from_parts(3, 1).to_bits(), a_new}, {Entity::from_parts(4, 1).to_bits(), b_new}};
  const std::uint64_t a_old = Entity::from_parts(3, 1).to_bits();
  const std::uint64_t b_old = Entity::from_parts(4, 1).to_bits();
  // An element that was not copied, whose value names an entity of the target board.
  const std::uint64_t stranger = Entity::from_parts(9, 1).to_bits();

  // Of six entries five remain, in order: both mapped ids are replaced and the stranger is
  // removed, since keeping it would tie the pasted group to an unrelated element of the target
  // board. Text, negative numbers and fractions cannot be entity ids and stay as they are.
  json members = {{"type", "group.members"}, {"members", {a_old, "x", -1, stranger, b_old, 1.5}}};
  remap_pasted_references(members, "members", map);
  EXPECT_EQ(members["members"], json({a_new.to_bits(), "x", -1, b_new.to_bits(), 1.5}));

  // A single reference that has no mapping loses its whole field, not just its value, while the
  // rest of the component remains.
  json parent = {{"type", "parent"}, {"entity", stranger}};
  remap_pasted_references(parent, "entity", map);
  EXPECT_FALSE(parent.contains("entity"));

  json mapped_parent = {{"type", "parent"}, {"entity", a_old}};
  remap_pasted_references(mapped_parent, "entity", map);
  EXPECT_EQ(mapped_parent["entity"], a_new.to_bits());

  // A dotted path steps into nested objects. `end` is a number, so the second path leads nowhere;
  // the component must then stay unchanged, without an object being created in its place.
  json nested = {{"type", "line.binding"}, {"start", {{"target", b_old}}}, {"end", 5}};
  remap_pasted_references(nested, "start.target", map);
  remap_pasted_references(nested, "end.target", map);
  EXPECT_EQ(nested["start"]["target"], b_new.to_bits());
  EXPECT_EQ(nested["end"], 5);

  // A numeric string is not taken for an id, so it is neither mapped nor dropped.
  json text = {{"type", "parent"}, {"entity", "12"}};
  remap_pasted_references(text, "entity", map);
  EXPECT_EQ(text["entity"], "12");
}

TEST(RemapPastedReferences, ComponentPathsComeFromTheRegistry) {
  const auto registry = ComponentRegistry::with_core_factories();
  const PasteMap map{{Entity::from_parts(3, 1).to_bits(), Entity::from_parts(70, 1)}};
  json member = {{"type", "group.member"}, {"group", Entity::from_parts(3, 1).to_bits()}};
  remap_pasted_component(registry, member, map);
  EXPECT_EQ(member["group"], Entity::from_parts(70, 1).to_bits());
  // With no factory there are no known reference fields, so the value stays although the map has
  // no entry for it.
  json unknown = {{"type", "no-such"}, {"group", 1}};
  remap_pasted_component(registry, unknown, map);
  EXPECT_EQ(unknown["group"], 1);
}

TEST(CommandWalks, SpawnEntitiesAndIndexTables) {
  const Entity a = Entity::from_parts(1, 1);
  const Entity b = Entity::from_parts(2, 1);
  const std::vector<WorldCommand> commands = {WorldCommand::Spawn{a, {}}, WorldCommand::Despawn{b},
                                              WorldCommand::Spawn{b, {}}};
  // Spawns are listed in command order. The despawn of b adds nothing and does not cancel the
  // later spawn of b.
  EXPECT_EQ(spawn_entities(commands), (std::vector<Entity>{a, b}));

  const std::vector<std::optional<Entity>> table = {std::nullopt, a, b};
  // Index 2 finds b, 9 lies past the end of the table and 0 names an empty slot. The last two are
  // left out, so the result can be shorter than the index list and does not line up with it.
  const std::vector<std::size_t> indices = {2, 9, 0};
  EXPECT_EQ(entities_by_index(indices, table), (std::vector<Entity>{b}));
}

// Gives each test a fresh world. Members are built before the constructor's body runs, so the
// world exists when the traits are installed, although it is declared below.
struct TableWorld : ::testing::Test {
  TableWorld() { quillmere::core::test::install_table_kind_traits(world); }
  WorldContext world;
  Entity typed(const char* kind) {
    const Entity e = world.spawn();
    // EXPECT, because this function returns a value and a fatal check would not compile in it.
    EXPECT_TRUE(world.insert_component(e, EntityType{kind}));
    return e;
  }
};

TEST_F(TableWorld, CellsAndChildrenOfTables) {
  const Entity lone_cell = typed("table-cell");
  const Entity table = typed("table");
  const Entity child = typed("shape");
  // Belonging to a table is expressed as membership of a group whose entity is of the table kind;
  // no Parent is involved.
  ASSERT_TRUE(world.insert_component(child, GroupMember{table}));
  const Entity grouped_elsewhere = typed("shape");
  const Entity group = typed("group");
  ASSERT_TRUE(world.insert_component(grouped_elsewhere, GroupMember{group}));

  EXPECT_TRUE(is_table_cell_or_child(world, lone_cell));
  // A cell is recognised by its own kind, so it counts even when it belongs to no table and there
  // is no parent to return.
  EXPECT_FALSE(table_parent_of(world, lone_cell));
  EXPECT_TRUE(is_table_cell_or_child(world, child));
  EXPECT_EQ(table_parent_of(world, child), table);
  // Membership alone is not enough: this group is of the kind `group`, so its member is not a
  // table's child.
  EXPECT_FALSE(is_table_cell_or_child(world, grouped_elsewhere));
  EXPECT_FALSE(table_parent_of(world, grouped_elsewhere));

  const std::vector<Entity> all = {table, child, grouped_elsewhere, lone_cell};
  // table_children picks from the list it is given, while filtered_query below takes no list and
  // searches the world through the member pointer. Both must find the same child.
  EXPECT_EQ(table_children(world, all, table), (std::vector<Entity>{child}));
  EXPECT_EQ(filtered_query<GroupMember>(world, table, &GroupMember::group), (std::vector<Entity>{child}));
}

TEST_F(TableWorld, EntityListFilters) {
  const Entity grouped = world.spawn();
  const Entity group = world.spawn();
  ASSERT_TRUE(world.insert_component(grouped, GroupMember{group}));
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, Parent{group}));
  // Never spawned in this world, so it is not alive and has no components.
  const Entity dead = Entity::from_parts(99, 1);
  const std::vector<Entity> list = {grouped, child, dead};
  EXPECT_EQ(alive_entities(world, list), (std::vector<Entity>{grouped, child}));
  EXPECT_EQ(grouped_entities(world, list), (std::vector<Entity>{grouped}));
  EXPECT_EQ(alive_grouped_entities(world, list), (std::vector<Entity>{grouped}));
  // The test is for a missing Parent and nothing else: the dead entity passes, and so does the
  // grouped one, as group membership is not parenthood. Callers that need live entities must
  // filter for that separately.
  EXPECT_EQ(parentless_entities(world, list), (std::vector<Entity>{grouped, dead}));

  struct Excluded : ElementBehavior {
    std::optional<bool> joins_selection_bounds(const WorldContext&, Entity) const override { return false; }
  };
  struct Undecided : ElementBehavior {
    std::optional<bool> joins_selection_bounds(const WorldContext&, Entity) const override { return std::nullopt; }
  };
  ElementBehaviors behaviors;
  behaviors.push_back([grouped](const WorldContext&, Entity e) { return e == grouped; }, std::make_shared<Excluded>());
  behaviors.push_back([child](const WorldContext&, Entity e) { return e == child; }, std::make_shared<Undecided>());
  // An entity is left out when its behavior answers false. The undecided answer keeps the child,
  // and the dead entity, matched by no behavior, is kept too.
  EXPECT_EQ(filter_entities_by_behavior(behaviors, world, list), (std::vector<Entity>{child, dead}));

  const std::unordered_set<Entity> first = {grouped, child};
  const std::unordered_set<Entity> second = {child, dead};
  EXPECT_EQ(set_intersection(first, second), (std::vector<Entity>{child}));
  // The difference is taken over the map's keys and ignores its values: {grouped, dead} less
  // {child, dead} leaves grouped. Each expected result has one element, so the unordered
  // containers' iteration order cannot upset the comparison.
  const std::unordered_map<Entity, int> keyed = {{grouped, 1}, {dead, 2}};
  EXPECT_EQ(set_difference(keyed, second), (std::vector<Entity>{grouped}));
}

TEST_F(TableWorld, UnlockedBoundedEntitiesInWorldSpace) {
  const Entity placed = world.spawn();
  ASSERT_TRUE(world.insert_component(placed, BoundingBox{{0, 0}, {2, 2}}));
  Transform t;
  t.position = {10, 20};
  ASSERT_TRUE(world.insert_component(placed, t));
  const Entity local = world.spawn();
  ASSERT_TRUE(world.insert_component(local, BoundingBox{{1, 1}, {3, 3}}));
  const Entity locked = world.spawn();
  ASSERT_TRUE(world.insert_component(locked, BoundingBox{{0, 0}, {1, 1}}));
  ASSERT_TRUE(world.insert_component(locked, Locked{}));
  const Entity unbounded = world.spawn();
  const auto out = unlocked_bounded_entities(world, std::vector<Entity>{placed, local, locked, unbounded});
  ASSERT_EQ(out.size(), 2u);
  // The box (0,0)-(2,2) moved by (10,20) becomes (10,20)-(12,22). Without a transform, as in the
  // next entry, the box is taken as it stands. Locked and unbounded entities are dropped, and the
  // others keep the order of the input.
  EXPECT_EQ(out[0], (std::pair<Entity, Rect>{placed, Rect{10, 20, 12, 22}}));
  EXPECT_EQ(out[1], (std::pair<Entity, Rect>{local, Rect{1, 1, 3, 3}}));
}

TEST_F(TableWorld, KindNamesAndTypedComponents) {
  struct Owner : ElementPlugin {
    std::string_view kind() const override { return "sticker"; }
    // Claims every entity, so that once it is inserted an entity without an EntityType gets a kind
    // name from its plugin. Before that, the lookup for the same entity comes back empty.
    bool owns(const WorldContext&, Entity) const override { return true; }
  };
  ElementPluginMap plugins;
  const Entity typed_entity = typed("shape");
  const Entity untyped = world.spawn();
  EXPECT_EQ(kind_name_of(world, plugins, typed_entity), "shape");
  EXPECT_FALSE(kind_name_of(world, plugins, untyped));
  plugins.insert(std::make_unique<Owner>());
  EXPECT_EQ(kind_name_of(world, plugins, untyped), "sticker");

  // The entry without a type and the one whose type is a number are skipped, so two of the four
  // remain, each paired with its type and in the original order.
  const std::vector<json> list = {{{"type", "transform"}}, {{"x", 1}}, {{"type", 3}}, {{"type", "bounds"}}};
  const auto typed_list = typed_components(list);
  ASSERT_EQ(typed_list.size(), 2u);
  EXPECT_EQ(typed_list[0].first, "transform");
  EXPECT_EQ(typed_list[1].first, "bounds");
}

}  // namespace
