/*
 * Drives a world context through spawns, despawns, wire id look-ups, components and resources,
 * then compares its change counter, change sets and id maps with the expected state. Entities get
 * into the wire id maps either through a placeholder look-up or through the local look-up, and
 * despawning undoes just one direction of that mapping. Tests about marking clear the tracker
 * after their setup, so that what remains comes from the call under test. The alive count and the
 * release list are static and outlive a test, so tests that read them reset them first.
 */
#include "quillmere/core/ecs/world_context.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ecs/test_components.hpp"

namespace {

using quillmere::core::ChangeTracker;
using quillmere::core::Entity;
using quillmere::core::EntitySet;
using quillmere::core::TypeId;
using quillmere::core::WorldContext;
using quillmere::core::WorldError;
using world_test::Label;
using world_test::Position;

Entity entity_at(std::uint32_t index, std::uint32_t generation) { return Entity::from_parts(index, generation); }

TEST(WorldError, TextForms) {
  EXPECT_EQ(to_string(WorldError::entity_not_found(entity_at(12, 1))), "EntityNotFound(Entity(12v1))");
  EXPECT_EQ(to_string(WorldError::component_not_found("a::B")), "ComponentNotFound(\"a::B\")");
  // The name holds a quote, a backslash and a newline, and each comes out as a two-character
  // escape inside the quoted text.
  EXPECT_EQ(to_string(WorldError::component_not_found("q\"\\\n")), "ComponentNotFound(\"q\\\"\\\\\\n\")");
  EXPECT_EQ(fmt::format("{}", WorldError::entity_not_found(entity_at(3, 7))), "EntityNotFound(Entity(3v7))");
}

TEST(WorldContext, NewContextIsEmpty) {
  const WorldContext context;
  EXPECT_TRUE(context.world.empty());
  EXPECT_TRUE(context.changes.is_clean());
  EXPECT_EQ(context.resources.size(), 0u);
  EXPECT_TRUE(context.entity_by_wire_id.empty());
  EXPECT_TRUE(context.wire_id_by_entity.empty());
  EXPECT_TRUE(context.placeholders.empty());
  EXPECT_EQ(context.change_counter, 0u);
  EXPECT_EQ(context.last_fresh_index, 0u);
}

TEST(WorldContext, SpawnRaisesTheCounterAndMarksSpawned) {
  WorldContext context;
  const Entity entity = context.spawn();
  EXPECT_EQ(context.change_counter, 1u);
  EXPECT_EQ(context.changes.spawned, (EntitySet{entity}));
  EXPECT_EQ(context.changes.changed, (EntitySet{entity}));
}

TEST(WorldContext, SpawnPlacesReservedIdsButMarksOnlyItsOwnEntity) {
  WorldContext context;
  const Entity first = context.world.reserve_entity();
  const Entity second = context.world.reserve_entity();
  // The spawn also places the two identifiers reserved above, which is why the world contains them
  // afterwards; they raise no counter and enter no change set, so the counter stops at 1.
  const Entity spawned = context.spawn();
  EXPECT_NE(spawned, first);
  EXPECT_NE(spawned, second);
  EXPECT_TRUE(context.world.contains(first));
  EXPECT_TRUE(context.world.contains(second));
  EXPECT_EQ(context.change_counter, 1u);
  EXPECT_EQ(context.changes.spawned, (EntitySet{spawned}));
}

TEST(WorldContext, DespawnedIndexIsReusedWithTheNextGeneration) {
  WorldContext context;
  // Six spawns take indices 0 to 5 at generation 1, so 5v1 is the last of them and its index is
  // the only free one after the despawn.
  for (int i = 0; i < 6; ++i) context.spawn();
  ASSERT_TRUE(context.despawn(entity_at(5, 1)));
  EXPECT_EQ(context.spawn(), entity_at(5, 2));
}

TEST(WorldContext, DespawnOfAnEntityThatIsNotAliveFailsAndLeavesTheTracker) {
  WorldContext context;
  const Entity entity = context.spawn();
  context.changes.clear();
  // The first target has an index that was never spawned; the second has the live index under
  // generation 2 while generation 1 is alive, so matching the index alone is not enough.
  const Entity missing[] = {entity_at(12, 1), entity_at(entity.index, 2)};
  for (const Entity target : missing) {
    const auto before = context.change_counter;
    const auto result = context.despawn(target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), WorldError::entity_not_found(target));
    // A failed despawn still raises the counter by one, although it marks nothing.
    EXPECT_EQ(context.change_counter, before + 1);
    EXPECT_TRUE(context.changes.is_clean());
  }
}

TEST(WorldContext, DespawnDropsTheWireIdEntryAndThePlaceholderButKeepsTheReverseEntry) {
  WorldContext context;
  const std::uint64_t wire = (std::uint64_t{1} << 32) | 77;
  const Entity placeholder = context.entity_for_wire_id_or_placeholder(wire);
  context.insert_component(placeholder, Position{1, 1});
  ASSERT_TRUE(context.despawn(placeholder));
  EXPECT_FALSE(context.entity_for_wire_id(wire));
  // Despawning removes the way from wire id to entity but keeps the way back, so the dead entity
  // can still be named by its wire id 2^32 + 77 instead of its own bits.
  EXPECT_EQ(context.mapped_wire_id(placeholder), wire);
  EXPECT_EQ(context.wire_id(placeholder), wire);
  EXPECT_FALSE(context.placeholders.contains(placeholder));
  EXPECT_EQ(context.changes.despawned, (EntitySet{placeholder}));
  // The look-up by at() throws when the type has no entry, so this needs the Position set to
  // remain in the map, emptied of the despawned entity.
  EXPECT_TRUE(context.changes.changed_by_type.at(TypeId::of<Position>()).empty());
  // Spawned again under its identifier, it answers with the same wire id.
  context.spawn_at(placeholder);
  EXPECT_EQ(context.wire_id(placeholder), wire);
}

TEST(WorldContext, TwoPlaceholderLookUpsOfOneWireIdSpawnOnce) {
  WorldContext context;
  const std::uint64_t wire = (std::uint64_t{3} << 32) | 9;
  const Entity first = context.entity_for_wire_id_or_placeholder(wire);
  const Entity second = context.entity_for_wire_id_or_placeholder(wire);
  EXPECT_EQ(first, second);
  // The counter shows that the second look-up found the first mapping: another spawn would have
  // raised it to 2.
  EXPECT_EQ(context.change_counter, 1u);
  EXPECT_EQ(context.placeholders.size(), 1u);
  EXPECT_EQ(context.entity_for_wire_id(wire), first);
  EXPECT_EQ(context.mapped_wire_id(first), wire);
  // The element's own spawn takes the placeholder over.
  EXPECT_EQ(context.local_entity_for_wire_id(wire), first);
  EXPECT_TRUE(context.placeholders.empty());
  EXPECT_EQ(context.entity_for_wire_id(wire), first);
  EXPECT_EQ(context.mapped_wire_id(first), wire);
  EXPECT_EQ(context.change_counter, 1u);
}

TEST(WorldContext, AnyWireIdGetsAPlaceholder) {
  // All three values have a zero upper half, which entity_from_bits_opt would refuse as an entity;
  // as wire ids they are plain keys and zero is no exception.
  for (const std::uint64_t wire : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{4294967295}}) {
    WorldContext context;
    const Entity entity = context.entity_for_wire_id_or_placeholder(wire);
    EXPECT_TRUE(context.world.contains(entity)) << wire;
    EXPECT_TRUE(context.placeholders.contains(entity)) << wire;
    EXPECT_EQ(context.mapped_wire_id(entity), wire) << wire;
  }
}

TEST(WorldContext, LocalEntityOfAnUnmappedWireIdIsMappedButNoPlaceholder) {
  WorldContext context;
  const std::uint64_t wire = (std::uint64_t{1} << 32) | 500;
  const Entity entity = context.local_entity_for_wire_id(wire);
  EXPECT_EQ(context.change_counter, 1u);
  EXPECT_EQ(context.changes.spawned, (EntitySet{entity}));
  EXPECT_EQ(context.entity_for_wire_id(wire), entity);
  EXPECT_EQ(context.wire_id(entity), wire);
  EXPECT_TRUE(context.placeholders.empty());
  // Asking again finds the mapping made above, so nothing is spawned and the counter stays at 1.
  EXPECT_EQ(context.local_entity_for_wire_id(wire), entity);
  EXPECT_EQ(context.change_counter, 1u);
}

TEST(WorldContext, WireIdOfAnUnmappedEntityIsItsOwnBits) {
  WorldContext context;
  const Entity entity = context.spawn();
  EXPECT_FALSE(context.mapped_wire_id(entity));
  // The entity 5v2 was never spawned here, yet it gets an answer: without a mapping the result is
  // its own bits, 2 * 2^32 + 5.
  EXPECT_EQ(context.wire_id(entity_at(5, 2)), 8589934597ULL);
  EXPECT_EQ(context.wire_id(entity), entity.to_bits());
  // The fallback to own bits works in one direction only; those bits do not lead back to the
  // entity unless a mapping was recorded.
  EXPECT_FALSE(context.entity_for_wire_id(entity.to_bits()));
}

TEST(WorldContext, FreshEntityIdGoesAboveLiveIndicesMappedWireIdsAndTheLastResult) {
  WorldContext context;
  // With nothing live or mapped, the result is one above the last fresh index of 0. The generation
  // 2^20 is the same for every identifier expected in this test.
  EXPECT_EQ(context.fresh_entity_id(), entity_at(1, 1u << 20));
  EXPECT_EQ(context.last_fresh_index, 1u);
  for (int i = 0; i < 4; ++i) context.spawn();  // indices 0..3
  // The highest live index is 3 and the last result was 1, so the larger of the two decides and
  // gives 4.
  EXPECT_EQ(context.fresh_entity_id(), entity_at(4, 1u << 20));
  // The low half of this wire id is 40, which now exceeds the live indices and the last result;
  // the next two calls therefore give 41 and then 42.
  context.local_entity_for_wire_id((std::uint64_t{7} << 32) | 40);
  EXPECT_EQ(context.fresh_entity_id(), entity_at(41, 1u << 20));
  EXPECT_EQ(context.fresh_entity_id(), entity_at(42, 1u << 20));
  const auto counter = context.change_counter;
  const auto live = context.world.size();
  // Handing out an identifier neither spawns an entity nor counts as a change, so both values
  // noted above must hold.
  context.fresh_entity_id();
  EXPECT_EQ(context.change_counter, counter);
  EXPECT_EQ(context.world.size(), live);
}

TEST(WorldContext, FreshEntityIdNeverWrapsOntoALiveOrMappedIndex) {
  WorldContext context;
  for (int i = 0; i < 3; ++i) context.spawn();  // indices 0..2 live
  context.local_entity_for_wire_id((std::uint64_t{9} << 32) | 4);
  // One above this mapped index would wrap to 0, which is live, so going past the maximum cannot
  // work here and free indices have to be found lower down.
  context.local_entity_for_wire_id((std::uint64_t{9} << 32) | 0xFFFFFFFFu);  // a received top index
  std::vector<std::uint32_t> handed;
  for (int i = 0; i < 4; ++i) {
    const auto fresh = context.try_fresh_entity_id();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->generation, 1u << 20);
    handed.push_back(fresh->index);
  }
  // Index 3 is the spawned wire entity's local index; 4 and 2^32 - 1 are mapped.
  EXPECT_EQ(handed, (std::vector<std::uint32_t>{5, 6, 7, 8}));
  // The throwaway calls above ended at 8, and this second way of asking continues from the same
  // position.
  EXPECT_EQ(context.fresh_entity_id().index, 9u);
}

TEST(WorldContext, ResourcesReplaceAndReleaseThePreviousValue) {
  Label::alive = 0;
  WorldContext context;
  EXPECT_FALSE(context.has_resource<Label>());
  EXPECT_EQ(context.resource<Label>(), nullptr);
  context.insert_resource(Label("first"));
  // Replacing the resource must destroy the first label. The moved-from temporaries hold no text
  // and do not lower the count, so exactly one label is left.
  context.insert_resource(Label("second"));
  EXPECT_EQ(Label::alive, 1);
  ASSERT_TRUE(context.has_resource<Label>());
  EXPECT_EQ(*context.resource<Label>()->text, "second");
  *context.resource_mut<Label>()->text = "edited";
  EXPECT_EQ(*context.resource<Label>()->text, "edited");
  EXPECT_FALSE(context.has_resource<Position>());
  // Resources are outside change tracking: inserting, replacing and editing them leaves the
  // counter and the change sets as they were.
  EXPECT_EQ(context.change_counter, 0u);
  EXPECT_TRUE(context.changes.is_clean());
}

TEST(WorldContext, DroppingTheContextReleasesComponentsAndResources) {
  Label::alive = 0;
  {
    WorldContext context;
    context.insert_component(context.spawn(), Label("component"));
    context.insert_resource(Label("resource"));
    EXPECT_EQ(Label::alive, 2);
  }
  EXPECT_EQ(Label::alive, 0);
}

TEST(WorldContext, ReadsYieldNoneForDespawnedReservedAndBareEntities) {
  WorldContext context;
  const Entity gone = context.spawn();
  context.insert_component(gone, Position{});
  context.despawn(gone);
  const Entity reserved = context.world.reserve_entity();
  // This spawn also places the reserved identifier, so the reads below meet a despawned entity and
  // two placed ones without any component.
  const Entity bare = context.spawn();
  EXPECT_FALSE(context.get<Position>(gone));
  EXPECT_FALSE(context.get<Position>(reserved));
  EXPECT_FALSE(context.get<Position>(bare));
}

TEST(WorldContext, ChangesInPlaceLeaveTheCounterAlone) {
  WorldContext context;
  const Entity entity = context.spawn();
  context.insert_component(entity, Position{1, 2});
  // Spawning and inserting mark the entity, so the tracker is cleared and the counter noted only
  // after both.
  context.changes.clear();
  const auto counter = context.change_counter;
  {
    // Two shared reads of one component may be held at once; the block lets go of both before the
    // component is taken for writing.
    auto shared_one = context.get<Position>(entity);
    auto shared_two = context.get<Position>(entity);
    EXPECT_TRUE(shared_one && shared_two);
  }
  // Writing through the mutable access changes the value but does not mark the entity as changed.
  context.get_mut<Position>(entity)->x = 9;
  EXPECT_EQ(context.change_counter, counter);
  EXPECT_TRUE(context.changes.is_clean());
  EXPECT_EQ(context.get<Position>(entity)->x, 9);
}

TEST(WorldContext, SpawnAtMarksSpawnedAndRaisesTheCounter) {
  WorldContext context;
  // The chosen identifier has neither the index nor the generation a first spawn would give, so
  // its presence shows that it was taken as it stands.
  context.spawn_at(entity_at(3, 4));
  EXPECT_EQ(context.change_counter, 1u);
  EXPECT_TRUE(context.world.contains(entity_at(3, 4)));
  EXPECT_EQ(context.changes.spawned, (EntitySet{entity_at(3, 4)}));
}

}  // namespace

namespace {

// Writes its name into a shared list when released.
struct ReleaseProbe {
  static constexpr std::string_view type_path = "world_test::ReleaseProbe";
  static inline std::vector<std::string> released;
  explicit ReleaseProbe(std::string name) : name(std::move(name)) {}
  // Exchanging with an empty string guarantees that the source ends up nameless. A plain string
  // move leaves the source unspecified, and a leftover name would be recorded a second time by its
  // destructor.
  ReleaseProbe(ReleaseProbe&& other) noexcept : name(std::exchange(other.name, {})) {}
  ReleaseProbe& operator=(ReleaseProbe&& other) noexcept {
    name = std::exchange(other.name, {});
    return *this;
  }
  ~ReleaseProbe() {
    // A nameless probe has been moved from and owns nothing, so only the final holder of a name
    // records it.
    if (!name.empty()) released.push_back(name);
  }
  std::string name;
};

TEST(WorldContext, DroppingReleasesComponentsBeforeResources) {
  ReleaseProbe::released.clear();
  {
    WorldContext context;
    // The resource goes in first, so the expected order of release cannot be explained by the
    // order of insertion.
    context.insert_resource(ReleaseProbe("resource"));
    (void)context.insert_component(context.spawn(), ReleaseProbe("component"));
  }
  EXPECT_EQ(ReleaseProbe::released, (std::vector<std::string>{"component", "resource"}));
}

}  // namespace
