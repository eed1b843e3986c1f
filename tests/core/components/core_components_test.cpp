/*
 * Pins down how the core components are read from JSON, stored in the world and written back. The
 * first group of tests calls the conversion functions directly; the second goes through the
 * registry and also checks what the world holds afterwards. Reading is lenient for transforms and
 * bounds, where an unusable value falls back to a default, and strict for references and kinds,
 * where a missing field is an error. Failures must leave earlier state as it was, and identifiers
 * travel as one 64-bit number that joins generation and index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "support/table_kind_traits.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

struct CoreComponents : ::testing::Test {
  CoreComponents() { test::install_table_kind_traits(world); }
  WorldContext world;
  ComponentRegistry registry = ComponentRegistry::with_core_factories();

  // Parses the text and hands it to the registry, which picks the factory by "type". Unlike
  // apply_components, this route does not spawn a missing entity, which the failure tests rely on.
  ComponentResult create(Entity entity, const char* component) {
    return registry.create_component(world, entity, json::parse(component));
  }
  // Gives success a text of its own, so a comparison with an expected error fails readably instead
  // of reading an error that is not there.
  std::string error_of(const ComponentResult& result) {
    return result ? std::string("<success>") : to_string(result.error());
  }
};

TEST(CoreComponentJson, TransformDefaultsAndPairs) {
  struct Case {
    const char* name;
    const char* input;
    Transform expected;
  };
  // A pair is taken whole or not at all: [1,"2"] and [1e39,5] both give the default, without
  // keeping the good half. Position and rotation default to zero, scale to one. The largest float
  // is about 3.4e38, so 1e39 does not fit.
  const Case cases[] = {
      {"only_rotation", R"({"type":"transform","rotation":1.5})", {{0, 0}, {1, 1}, 1.5f, 0}},
      {"scale_of_one_element", R"({"type":"transform","scale":[2]})", {{0, 0}, {1, 1}, 0, 0}},
      {"full", R"({"type":"transform","position":[3,-4],"rotation":0.25,"scale":[2,0.5]})", {{3, -4}, {2, 0.5f}, 0.25f, 0}},
      {"pair_with_string", R"({"type":"transform","position":[1,"2"]})", {{0, 0}, {1, 1}, 0, 0}},
      {"pair_of_three", R"({"type":"transform","position":[1,2,3]})", {{0, 0}, {1, 1}, 0, 0}},
      {"rotation_string", R"({"type":"transform","rotation":"1"})", {{0, 0}, {1, 1}, 0, 0}},
      // Numbers that overflow a float count as absent rather than reaching the world as infinities.
      {"rotation_overflows_float", R"({"type":"transform","rotation":1e39})", {{0, 0}, {1, 1}, 0, 0}},
      {"position_overflows_float", R"({"type":"transform","position":[1e39,5]})", {{0, 0}, {1, 1}, 0, 0}},
      {"scale_overflows_float", R"({"type":"transform","scale":[2,-1e39]})", {{0, 0}, {1, 1}, 0, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(transform_from_json(json::parse(row.input)), row.expected);
  }
}

TEST(CoreComponentJson, BoundsForms) {
  struct Case {
    const char* name;
    const char* input;
    BoundingBox expected;
  };
  // The corner form is chosen when both "min" and "max" are present, even if one is unreadable;
  // that corner then becomes zero and the other is kept. Otherwise "size" is centred on the
  // origin, so [10,4] gives (-5,-2) to (5,2) and a lone "min" is ignored. Corners are not
  // reordered, as the row with min (1,1) and max (0,0) shows.
  const Case cases[] = {
      {"min_and_max", R"({"type":"bounds","min":[-1,-2],"max":[3,4]})", {{-1, -2}, {3, 4}}},
      {"min_without_max_falls_to_size", R"({"type":"bounds","min":[0,0],"size":[10,4]})", {{-5, -2}, {5, 2}}},
      {"unreadable_max_is_zero", R"({"type":"bounds","min":[1,1],"max":"x"})", {{1, 1}, {0, 0}}},
      {"unreadable_size", R"({"type":"bounds","size":[10]})", {{0, 0}, {0, 0}}},
      {"nothing", R"({"type":"bounds"})", {{0, 0}, {0, 0}}},
      {"min_overflows_float", R"({"type":"bounds","min":[-1e39,0],"max":[3,4]})", {{0, 0}, {3, 4}}},
      {"size_overflows_float", R"({"type":"bounds","size":[1e39,4]})", {{0, 0}, {0, 0}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(bounding_box_from_json(json::parse(row.input)), row.expected);
  }
}

TEST(CoreComponentJson, FloatsAreWrittenWidenedAndNonFiniteAsNull) {
  // JSON has no infinity or NaN, so such a value becomes null by itself, while its finite
  // neighbour 0.1f is written with all the digits of its widened value.
  const Transform transform{{0.1f, std::numeric_limits<float>::infinity()}, {1, 1}, std::nanf(""), 0};
  EXPECT_EQ(transform_to_json(transform).dump(),
            R"({"position":[0.10000000149011612,null],"rotation":null,"scale":[1.0,1.0],"type":"transform"})");
}

TEST(CoreComponentJson, GroupMembersKeepOnlyUsableIds) {
  // Only the first entry survives: 4294967297 is 2^32 + 1, generation 1 and index 1. The value 5
  // would have generation 0, -1 is negative, and 8589934593.0 is refused for being a
  // floating-point number although it is whole.
  const auto members = group_members_from_json(json::parse(R"({"members":[4294967297,"x",5,-1,8589934593.0]})"));
  ASSERT_TRUE(members);
  EXPECT_EQ(members->members, (std::vector{Entity::from_parts(1, 1)}));
  // A missing or mistyped list is an error, but a list in which no entry is usable is a success
  // with no members.
  EXPECT_EQ(group_members_from_json(json::parse(R"({"members":3})")).error(), "Missing 'members' field");
  const auto none = group_members_from_json(json::parse(R"({"members":[0,"a"]})"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->members.empty());
}

TEST_F(CoreComponents, CreateFailureMessages) {
  // Never spawned in this fresh world, so creation cannot succeed whatever the JSON says.
  const Entity dead = Entity::from_parts(5, 1);
  const std::string not_found = "EntityNotFound(Entity(5v1))";
  struct Case {
    const char* component;
    std::string message;
  };
  // The first rows name a bad field although the entity is dead as well, which shows that the JSON
  // is read before the world is touched. The value 4294967296 is 2^32, generation 1 and index 0,
  // so it is a readable reference and the failure moves on to the insertion. Some factories pass
  // on the plain not-found text and others put their own words before it; both arrive as parse
  // errors.
  const Case cases[] = {
      {R"({"type":"entity_type"})", "Missing entity_type"},
      {R"({"type":"entity_type","entity_type":3})", "Missing entity_type"},
      {R"({"type":"parent"})", "Missing 'entity' field"},
      {R"({"type":"parent","entity":5})", "Missing 'entity' field"},
      {R"({"type":"group.member","group":4294967296.5})", "Missing 'group' field"},
      {R"({"type":"group.member","group":-4294967296})", "Missing 'group' field"},
      {R"({"type":"group.members"})", "Missing 'members' field"},
      {R"({"type":"transform"})", not_found},
      {R"({"type":"bounds"})", not_found},
      {R"({"type":"fixed_screen_size"})", not_found},
      {R"({"type":"layer.overlay"})", not_found},
      {R"({"type":"layer.back"})", not_found},
      {R"({"type":"parent","entity":4294967296})", "Failed to insert parent: " + not_found},
      {R"({"type":"group"})", "Failed to insert group: " + not_found},
      {R"({"type":"group.member","group":4294967296})", "Failed to insert group member: " + not_found},
      {R"({"type":"group.members","members":[]})", "Failed to insert group members: " + not_found},
      {R"({"type":"locked"})", "Failed to insert Locked: " + not_found},
      {R"({"type":"disable-shape-text"})", "Failed to insert DisableShapeText: " + not_found},
      // Reported instead of a success that left no component behind.
      {R"({"type":"entity_type","entity_type":"shape"})", "Failed to insert entity type: " + not_found},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.component);
    const auto result = create(dead, row.component);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ComponentError::parse_error(row.message));
  }
}

TEST_F(CoreComponents, EntityTypeOnDespawnedEntityLeavesNoComponent) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  // Succeeding here would tell the caller that a dead entity has a kind.
  EXPECT_FALSE(create(entity, R"({"type":"entity_type","entity_type":"shape"})"));
  EXPECT_FALSE(world.get<EntityType>(entity));
}

TEST_F(CoreComponents, EntityTypeCannotBeRemovedOrReplaced) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(create(entity, R"({"type":"entity_type","entity_type":"shape"})"));
  // A replacement is refused with the message for removal, since the kind of an entity is fixed
  // once set. The last check confirms that "shape" survived both attempts.
  const auto replaced = registry.replace_component(world, entity, json::parse(R"({"type":"entity_type","entity_type":"text"})"));
  EXPECT_EQ(error_of(replaced), R"(ParseError("remove not supported"))");
  EXPECT_EQ(error_of(registry.remove_component(world, entity, "entity_type")), R"(ParseError("remove not supported"))");
  EXPECT_EQ(world.get<EntityType>(entity)->name, "shape");
}

TEST_F(CoreComponents, RemovingAbsentComponentSucceeds) {
  const Entity entity = world.spawn();
  EXPECT_TRUE(registry.remove_component(world, entity, "locked"));
  // Removal aims at a state without the component, so it succeeds even for an entity that never
  // existed.
  EXPECT_TRUE(registry.remove_component(world, Entity::from_parts(77, 3), "parent"));
}

TEST_F(CoreComponents, ReplaceWithBadJsonKeepsTheExistingComponent) {
  const Entity group = world.spawn();
  const Entity entity = world.spawn();
  // References have to stand in the JSON as bare numbers; a quoted one is refused, as the first
  // bad case below shows.
  const std::string group_bits = std::to_string(group.to_bits());
  // The joined string is a temporary that lives until the end of the statement, long enough for
  // create to parse it.
  ASSERT_TRUE(create(entity, (R"({"type":"parent","entity":)" + group_bits + "}").c_str()));
  ASSERT_TRUE(create(entity, (R"({"type":"group.member","group":)" + group_bits + "}").c_str()));
  ASSERT_TRUE(create(entity, (R"({"type":"group.members","members":[)" + group_bits + "]}").c_str()));

  struct Case {
    const char* bad;
    const char* message;
  };
  const Case cases[] = {
      {R"({"type":"parent","entity":"x"})", "Missing 'entity' field"},
      {R"({"type":"group.member"})", "Missing 'group' field"},
      {R"({"type":"group.members","members":{}})", "Missing 'members' field"},
  };
  // Taken after the three creations, so only the refused replacements could move it. Removing the
  // old component before reading the new JSON would change the counter and lose the value.
  const auto counter_before = world.change_counter;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.bad);
    const auto result = registry.replace_component(world, entity, json::parse(row.bad));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ComponentError::parse_error(row.message));
  }
  EXPECT_EQ(world.change_counter, counter_before) << "a refused replacement must not touch the world";
  EXPECT_EQ(world.get<Parent>(entity)->entity, group);
  EXPECT_EQ(world.get<GroupMember>(entity)->group, group);
  EXPECT_EQ(world.get<GroupMembers>(entity)->members, (std::vector{group}));
}

TEST_F(CoreComponents, ReplaceSwapsTheValue) {
  const Entity entity = world.spawn();
  // This gives (-1,-1) to (1,1), which shares no corner with the replacement, so a leftover value
  // would show.
  ASSERT_TRUE(create(entity, R"({"type":"bounds","size":[2,2]})"));
  ASSERT_TRUE(registry.replace_component(world, entity, json::parse(R"({"type":"bounds","min":[0,0],"max":[8,9]})")));
  EXPECT_EQ(*world.get<BoundingBox>(entity), (BoundingBox{{0, 0}, {8, 9}}));
  // The entity must still count as changed after the swap, or followers of the change set would
  // miss the new value.
  EXPECT_TRUE(world.changes.changed_entities_of<BoundingBox>().contains(entity));
}

TEST_F(CoreComponents, TransformIsWrittenOnlyForKindsThatKeepIt) {
  const Entity shape = world.spawn();
  const Entity cell = world.spawn();
  const Entity untyped = world.spawn();
  // The transform is created before the kind is known, so whether it is written must be decided
  // from the kind at the time of writing. All three entities keep the component in the world.
  for (const Entity entity : {shape, cell, untyped}) {
    ASSERT_TRUE(create(entity, R"({"type":"transform","position":[0.1,2],"rotation":0.5,"scale":[1,3]})"));
  }
  ASSERT_TRUE(create(shape, R"({"type":"entity_type","entity_type":"shape"})"));
  ASSERT_TRUE(create(cell, R"({"type":"entity_type","entity_type":"table-cell"})"));

  EXPECT_FALSE(registry.serialize_component(world, shape, "transform"));
  EXPECT_FALSE(registry.serialize_component(world, untyped, "transform"));
  const auto written = registry.serialize_component(world, cell, "transform");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->dump(),
            R"({"position":[0.10000000149011612,2.0],"rotation":0.5,"scale":[1.0,3.0],"type":"transform"})");
}

TEST_F(CoreComponents, LayerMarkersAreNeverWritten) {
  // One entity can carry both markers. They can be created from JSON and read from the world, but
  // neither serialize nor snapshot gives them back.
  const Entity entity = world.spawn();
  ASSERT_TRUE(create(entity, R"({"type":"layer.overlay"})"));
  ASSERT_TRUE(create(entity, R"({"type":"layer.back"})"));
  EXPECT_TRUE(world.get<OverlayLayer>(entity));
  EXPECT_TRUE(world.get<BackLayer>(entity));
  EXPECT_FALSE(registry.serialize_component(world, entity, "layer.overlay"));
  EXPECT_FALSE(registry.snapshot_component(world, entity, "layer.back"));
}

TEST_F(CoreComponents, EntityValuesAreWrittenInTheirSixtyFourBitForm) {
  const Entity entity = world.spawn();
  // The number is the generation times 2^32 plus the index: (7,1) gives 4294967303, (1,2) gives
  // 8589934593 and (3,4) gives 17179869187. The identifiers are made up without spawning anything,
  // so writing does not ask whether the target exists.
  ASSERT_TRUE(world.insert_component(entity, GroupMembers{{Entity::from_parts(7, 1), Entity::from_parts(1, 2)}}));
  ASSERT_TRUE(world.insert_component(entity, Parent{Entity::from_parts(3, 4)}));
  EXPECT_EQ(registry.serialize_component(world, entity, "group.members")->dump(),
            R"({"members":[4294967303,8589934593],"type":"group.members"})");
  EXPECT_EQ(registry.serialize_component(world, entity, "parent")->dump(), R"({"entity":17179869187,"type":"parent"})");
}

}  // namespace
}  // namespace quillmere::core
