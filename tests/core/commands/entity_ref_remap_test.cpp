/*
 * Checks how entity ids inside component JSON are rewritten between wire ids and the handles of
 * the local world. The registry tells which paths of a component type hold references.
 * `remap_component_entities` walks those paths and replaces each wire id by its local entity, with
 * a placeholder spawned when the id has none yet. The tests therefore look at the returned JSON
 * and also at the world's size and placeholders. The way back to wire ids, pasted references and
 * pending components are tested through their own free functions.
 */
#include <gtest/gtest.h>

#include "core/commands/reference_factories.hpp"
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/commands/entity_id_rewrite.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"

namespace {

using apply_test::wire;
using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldContext;
namespace core = quillmere::core;

// Each test gets a fresh registry and world, so entity counts and indices do not depend on other
// tests.
struct EntityRefRemap : ::testing::Test {
  core::ComponentRegistry registry = apply_test::registry_with_reference_factories();
  WorldContext world;

  json localise(const json& component) { return core::remap_component_entities(registry, component, world); }
  // Dereferences without a check, so the wire id must have been mapped before, by `localise` or by
  // `local_entity_for_wire_id`.
  Entity mapped(std::uint64_t wire_id) { return *world.entity_for_wire_id(wire_id); }
};

TEST_F(EntityRefRemap, MappedParentBecomesTheLocalEntityAndTheInputStays) {
  // Mapping the id first means the rewrite finds an entity and has no placeholder to make.
  const Entity local = world.local_entity_for_wire_id(wire(500));
  const json component = {{"type", "parent"}, {"entity", wire(500)}};
  const json copy = localise(component);
  EXPECT_EQ(copy["entity"], local.to_bits());
  EXPECT_TRUE(copy["entity"].is_number_unsigned());
  EXPECT_EQ(component["entity"], wire(500));
  EXPECT_TRUE(world.placeholders.empty());
}

TEST_F(EntityRefRemap, UnmappedReferenceMakesOnePlaceholderSharedByLaterReferences) {
  const auto before = world.world.size();
  const json first = localise({{"type", "parent"}, {"entity", wire(77)}});
  ASSERT_EQ(world.world.size(), before + 1);
  const Entity placeholder = mapped(wire(77));
  EXPECT_EQ(first["entity"], placeholder.to_bits());
  EXPECT_EQ(world.mapped_wire_id(placeholder), wire(77));
  EXPECT_TRUE(world.placeholders.contains(placeholder));

  // Another component type with another field name still reaches the same placeholder, because the
  // mapping depends on the wire id alone.
  const json second = localise({{"type", "layout-item"}, {"container", wire(77)}});
  EXPECT_EQ(second["container"], placeholder.to_bits());
  EXPECT_EQ(world.world.size(), before + 1);
}

TEST_F(EntityRefRemap, MemberArrayRewritesIdsInPlaceAndKeepsOtherElements) {
  const json copy = localise({{"type", "group.members"}, {"members", {wire(1), "x", 2.5, wire(2)}}});
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(copy["members"], (json{mapped(wire(1)).to_bits(), "x", 2.5, mapped(wire(2)).to_bits()}));
  // Placeholders come in element order.
  EXPECT_LT(mapped(wire(1)).index, mapped(wire(2)).index);
}

TEST_F(EntityRefRemap, DottedPathsFollowObjectsOnly) {
  // `end.target` is a declared path too, but a missing object is passed over and not created.
  const json start_only = localise({{"type", "line.binding"}, {"start", {{"target", wire(9)}, {"x", 3}}}});
  EXPECT_EQ(start_only["start"]["target"], mapped(wire(9)).to_bits());
  EXPECT_EQ(start_only["start"]["x"], 3);
  EXPECT_FALSE(start_only.contains("end"));

  // `start` is a number where the path needs an object, and `end.target` is text, not an integer.
  // Neither is touched, and wire(10) gets no placeholder.
  const json not_an_object = {{"type", "line.binding"}, {"start", wire(10)}, {"end", {{"target", "7"}}}};
  EXPECT_EQ(localise(not_an_object), not_an_object);
  EXPECT_FALSE(world.entity_for_wire_id(wire(10)));
}

TEST_F(EntityRefRemap, PathsAreWalkedInDeclaredOrderAndShareAPlaceholder) {
  const json node = localise({{"type", "mindmap.node"}, {"parent", wire(31)}, {"root", wire(30)}});
  // "root" is declared first, so its placeholder is spawned first.
  EXPECT_LT(mapped(wire(30)).index, mapped(wire(31)).index);
  EXPECT_EQ(node["root"], mapped(wire(30)).to_bits());

  const auto before = world.world.size();
  // The first path makes the placeholder for wire(40) and the second finds it, so the world grows
  // by one and not by two.
  const json same = localise({{"type", "mindmap.node"}, {"root", wire(40)}, {"parent", wire(40)}});
  EXPECT_EQ(world.world.size(), before + 1);
  EXPECT_EQ(same["root"], same["parent"]);
}

TEST_F(EntityRefRemap, SmallValuesAreWireIdsToLocalAndStayToWire) {
  // Zero counts as a wire id on the way in, so it gets a placeholder like a larger number would.
  const json zero = localise({{"type", "line.label"}, {"textEntity", 0}});
  const Entity placeholder = mapped(0);
  EXPECT_EQ(zero["textEntity"], placeholder.to_bits());

  // On the way out 12 is below 2^32, so its generation is 0. It names no entity and is left as it
  // is.
  json small = {{"type", "parent"}, {"entity", 12}};
  core::remap_entity_ref_to_wire(small, "entity", world);
  EXPECT_EQ(small["entity"], 12);
}

TEST_F(EntityRefRemap, NonReferencesAreNeverRewritten) {
  // The stored JSON type decides, not the look of the value: 4294967297.0 equals a usable id but
  // is a float, and the string has the right digits but is text.
  const struct {
    const char* name;
    json value;
  } cases[] = {{"negative", -5}, {"fraction", 4294967297.5}, {"whole float", 4294967297.0},
               {"null", nullptr}, {"digits", "4294967297"},    {"object", {{"id", 1}}},
               {"bool", true}};
  for (const auto& c : cases) {
    const json component = {{"type", "parent"}, {"entity", c.value}};
    EXPECT_EQ(localise(component), component) << c.name;
  }
  // An empty world shows that no placeholder was spawned for a refused value.
  EXPECT_TRUE(world.world.empty());
}

TEST_F(EntityRefRemap, ComponentsWithoutUsableTypeOrPathsComeBackUnchanged) {
  // In order: no type, a type that is not text, a type the registry does not know, a type for
  // which `entity` is no reference path, and an array in place of an object.
  const json cases[] = {
      {{"entity", wire(3)}},
      {{"type", 7}, {"entity", wire(3)}},
      {{"type", "unknown"}, {"entity", wire(3)}},
      {{"type", "transform"}, {"entity", wire(3)}},
      json::array({wire(3)}),
  };
  for (const auto& component : cases) EXPECT_EQ(localise(component), component) << component.dump();
  EXPECT_TRUE(world.world.empty());
}

TEST_F(EntityRefRemap, ToWireUsesRecordedIdsAndKeepsUnmappedEntities) {
  const Entity mapped_entity = world.local_entity_for_wire_id(wire(900, 3));
  // Spawned locally and without a wire id, so its own bits have to come out unchanged.
  const Entity plain = world.spawn();
  json component = {{"type", "group.members"}, {"members", {mapped_entity.to_bits(), plain.to_bits()}}};
  core::remap_entity_ref_to_wire(component, "members", world);
  EXPECT_EQ(component["members"], (json{wire(900, 3), plain.to_bits()}));
}

TEST(ComponentTypeNames, KeepsTextTypesInOrder) {
  // The second entry has no type and the third has a number there; both are skipped without
  // leaving a gap in the result.
  const std::vector<json> components = {{{"type", "transform"}}, {{"x", 1}}, {{"type", 3}}, {{"type", "bounds"}}};
  EXPECT_EQ(core::component_type_names(components), (std::vector<std::string>{"transform", "bounds"}));
}

TEST(TakePendingComponents, TakesOnlyTheNamedEntriesOfTheWireId) {
  constexpr std::uint64_t w = wire(5);
  core::PendingComponents pending;
  pending[{w, "a"}] = {{"type", "a"}};
  pending[{w, "c"}] = {{"type", "c"}};
  pending[{wire(6), "b"}] = {{"type", "b"}};
  // `a` and `c` are stored under this wire id, but `b` is stored under wire(6), so it is skipped
  // and stays. Taken entries leave the map, which shrinks from three to one.
  const auto taken = core::take_pending_components({"a", "b", "c"}, pending, w);
  EXPECT_EQ(taken, (std::vector<json>{{{"type", "a"}}, {{"type", "c"}}}));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(pending.contains({wire(6), "b"}));
}

TEST(RewriteJsonEntityIds, AppliesTheMappingAtThePath) {
  const auto plus_one = [](std::uint64_t value) { return value + 1; };
  // 10 and 20 are mapped to 11 and 21; the text and the negative number are not ids and keep their
  // places.
  json members = {{"type", "group.members"}, {"members", {10, "x", -1, 20}}};
  core::rewrite_json_entity_ids(members, "members", plus_one);
  EXPECT_EQ(members["members"], (json{11, "x", -1, 21}));

  json not_object = {{"a", 5}};
  // The path stops at `a`, which is a number and has no member `b`.
  core::rewrite_json_entity_ids(not_object, "a.b", plus_one);
  EXPECT_EQ(not_object, (json{{"a", 5}}));

  // The mapping reaches direct elements of the array: 1 becomes 2, while the 2 and 3 of the inner
  // array stay.
  json nested = {{"ids", {1, {2, 3}}}};
  core::rewrite_json_entity_ids(nested, "ids", plus_one);
  EXPECT_EQ(nested, (json{{"ids", {2, {2, 3}}}}));
}

TEST(RemapPastedReferences, BindsCopiedEntitiesAndDropsOthers) {
  const Entity fresh = Entity::from_parts(40, 1);
  // `fresh` packs to 2^32 + 40 = 4294967336, the value that `start.target` must hold afterwards.
  const core::PasteMap pasted = {{wire(3), fresh}};
  json parent = {{"type", "line.binding"}, {"start", {{"target", wire(3)}}}, {"end", {{"target", wire(4)}}}};
  core::remap_pasted_references(parent, "start.target", pasted);
  core::remap_pasted_references(parent, "end.target", pasted);
  EXPECT_EQ(parent["start"]["target"], fresh.to_bits());
  // wire(4) was not copied: it must not bind to whatever entity of this board has that value.
  EXPECT_FALSE(parent["end"].contains("target"));
}

}  // namespace
