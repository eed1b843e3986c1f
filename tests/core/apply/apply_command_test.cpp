/*
 * Checks how world commands change an ECS world, both when they are received from outside and when
 * they are applied directly. Received commands carry wire ids, which are first mapped to local
 * entities. A reference to an id not yet spawned creates a placeholder that a later spawn takes
 * over. Direct application through apply_world_command uses local entities and returns an error
 * instead of logging it. The remaining tests cover spawning with exact identifiers, and despawning
 * trees whose parent and member links form cycles.
 */
#include <gtest/gtest.h>

#include "core/apply/reference_factories.hpp"
#include "quillmere/core/apply_command.hpp"
#include "quillmere/core/core_components.hpp"
#include "quillmere/core/entity_hierarchy.hpp"
#include "support/log_capture.hpp"

namespace {

using apply_test::wire;
using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;
using quillmere::core::WorldContext;
namespace core = quillmere::core;

// Dereferences the optional without a check, so the bits must form a valid entity. The tests pass
// only values made by wire.
Entity e(std::uint64_t bits) { return *Entity::from_bits(bits); }

struct ApplyCommand : ::testing::Test {
  core::ComponentRegistry registry = apply_test::registry_with_reference_factories();
  WorldContext world;

  // Takes the remote path, so entities inside the commands are wire ids and not entities of this
  // world. The report counts applied, skipped and failed commands.
  core::RemoteApplyReport receive(std::vector<WorldCommand> commands) {
    return core::apply_remote_commands(world, registry, commands);
  }
  // Requires that the wire id is known. A test that expects an unknown id asks entity_for_wire_id
  // itself and checks the empty result.
  Entity local(std::uint64_t wire_id) { return *world.entity_for_wire_id(wire_id); }
};

TEST_F(ApplyCommand, ReceivedAddBeforeItsSpawnIsApplied) {
  // The add stands first, yet nothing is skipped: an entity spawned anywhere in the batch already
  // counts as known when the add is handled.
  const auto report = receive({WorldCommand::AddComponent{e(wire(1)), {{"type", "locked"}}},
                               WorldCommand::Spawn{e(wire(1)), {{{"type", "entity_type"}, {"entity_type", "shape"}}}}});
  EXPECT_EQ(report.applied, 2u);
  EXPECT_EQ(report.skipped, 0u);
  const Entity entity = local(wire(1));
  EXPECT_TRUE(world.world.has<core::Locked>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "shape");
}

TEST_F(ApplyCommand, PlaceholderOfAReferenceIsClaimedByTheLaterSpawn) {
  // Parent must hold a local entity, but wire id 3 has not been spawned, so an empty entity is
  // created to stand for it.
  receive({WorldCommand::Spawn{e(wire(2)), {{{"type", "parent"}, {"entity", wire(3)}}}}});
  const Entity placeholder = local(wire(3));
  EXPECT_TRUE(world.placeholders.contains(placeholder));
  EXPECT_EQ(world.get<core::Parent>(local(wire(2)))->entity, placeholder);

  // Taken before the second spawn to show that the placeholder is reused. A new entity would raise
  // the size and leave the child's Parent pointing at the wrong one.
  const auto size = world.world.size();
  receive({WorldCommand::Spawn{e(wire(3)), {{{"type", "entity_type"}, {"entity_type", "frame"}}}}});
  EXPECT_EQ(local(wire(3)), placeholder);
  EXPECT_FALSE(world.placeholders.contains(placeholder));
  EXPECT_EQ(world.world.size(), size);
  EXPECT_EQ(world.get<core::EntityType>(placeholder)->name, "frame");
}

// A command given up to remap_command_entities is remapped in place into exactly what the copying form
// gives, for every kind, with references and without, and also when its entity is unknown.
TEST(RemapCommandEntities, ConsumedCommandMatchesTheCopiedOne) {
  const auto registry = apply_test::registry_with_reference_factories();
  // Together the rows cover the spawn, add, set, remove and despawn kinds. Wire id 9 is never
  // spawned, so its row takes the path for an unknown entity.
  const std::vector<WorldCommand> commands = {
      WorldCommand::Spawn{e(wire(1)), {{{"type", "parent"}, {"entity", wire(2)}}, {{"type", "locked"}}}},
      WorldCommand::AddComponent{e(wire(1)), {{"type", "line.binding"}, {"start", {{"target", wire(2)}}}}},
      WorldCommand::SetComponent{e(wire(1)), {{"type", "layout-item"}, {"container", wire(3)}, {"x", 1}}},
      WorldCommand::SetComponent{e(wire(1)), {{"type", "bounds"}, {"min", {0, 0}}, {"max", {1, 1}}}},
      WorldCommand::RemoveComponent{e(wire(1)), "locked"},
      WorldCommand::Despawn{e(wire(1))},
      WorldCommand::SetComponent{e(wire(9)), {{"type", "locked"}}},
  };
  // Each form gets its own world and sees the same commands in the same order, so both hand out
  // the same local entities and the results can be compared directly.
  WorldContext copied;
  WorldContext consumed;
  for (const auto& command : commands) {
    SCOPED_TRACE(core::world_command_to_json(command).dump());
    const auto expected = core::remap_command_entities(copied, registry, command);
    // The list is const and shared, so a copy is made to be moved from.
    WorldCommand given_up = command;
    EXPECT_EQ(core::remap_command_entities(consumed, registry, std::move(given_up)), expected);
  }
  // Remapping also records ids and placeholders in the world, so those side effects have to agree
  // as well as the returned commands.
  EXPECT_EQ(consumed.entity_by_wire_id, copied.entity_by_wire_id);
  EXPECT_EQ(consumed.placeholders, copied.placeholders);
}

TEST_F(ApplyCommand, ReferencesWithinOneBatchMakeNoPlaceholder) {
  // The child names wire id 5 before the spawn of 5 appears. Because the whole batch is looked at
  // first, the reference resolves to the real entity at once.
  receive({WorldCommand::Spawn{e(wire(4)), {{{"type", "parent"}, {"entity", wire(5)}}}},
           WorldCommand::Spawn{e(wire(5)), {}}});
  EXPECT_TRUE(world.placeholders.empty());
  EXPECT_EQ(world.get<core::Parent>(local(wire(4)))->entity, local(wire(5)));
}

TEST_F(ApplyCommand, CommandsOnUnknownWireIdsAreDroppedWithoutCreatingEntities) {
  const auto report = receive({WorldCommand::SetComponent{e(wire(6)), {{"type", "locked"}}},
                               WorldCommand::Despawn{e(wire(7))},
                               WorldCommand::RemoveComponent{e(wire(8)), "locked"}});
  // An unknown target counts as skipped and not as failed, and looking it up must not leave an
  // entity or a table entry behind.
  EXPECT_EQ(report.skipped, 3u);
  EXPECT_TRUE(world.world.empty());
  EXPECT_TRUE(world.entity_by_wire_id.empty());
}

TEST_F(ApplyCommand, FailuresAreReportedAsComponentErrors) {
  const Entity entity = world.spawn();
  world.insert_component(entity, core::Locked{});
  // These commands are applied directly, so they use the local entity. An unknown type and a
  // malformed field give different errors, and the expected text also fixes how the errors are
  // nested when printed.
  const struct {
    const char* name;
    WorldCommand command;
    std::string text;
  } cases[] = {
      {"set without text type", WorldCommand::SetComponent{entity, {{"type", 7}}},
       R"(Component(ParseError("Missing 'type' field")))"},
      {"set of unknown type", WorldCommand::SetComponent{entity, {{"type", "nope"}}}, R"(Component(UnknownType("nope")))"},
      {"remove of unknown type", WorldCommand::RemoveComponent{entity, "nope"}, R"(Component(UnknownType("nope")))"},
      {"add of bad parent", WorldCommand::AddComponent{entity, {{"type", "parent"}}},
       R"(Component(ParseError("Missing 'entity' field")))"},
  };
  for (const auto& c : cases) {
    const auto result = core::apply_world_command(world, registry, c.command);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(core::to_string(result.error()), c.text) << c.name;
  }
  // None of the failed commands may disturb a component that was already there.
  EXPECT_TRUE(world.world.has<core::Locked>(entity));
}

TEST_F(ApplyCommand, DespawnOfAMissingEntitySucceeds) {
  const Entity gone = world.spawn();
  world.despawn(gone);
  // Despawning twice is a success, so a repeated or late despawn does not stop the caller.
  EXPECT_TRUE(core::apply_world_command(world, registry, WorldCommand::Despawn{gone}));
}

TEST_F(ApplyCommand, DespawnedWireIdNoLongerResolvesButTheEntityKeepsItsId) {
  receive({WorldCommand::Spawn{e(wire(9)), {}}});
  const Entity entity = local(wire(9));
  receive({WorldCommand::Despawn{e(wire(9))}});
  // Only the way from wire id to entity is closed. The way back still answers, so the id of a
  // removed entity can be looked up afterwards.
  EXPECT_FALSE(world.entity_for_wire_id(wire(9)));
  EXPECT_EQ(world.wire_id(entity), wire(9));
}

TEST_F(ApplyCommand, RemoteFailureIsLoggedAndTheNextCommandApplied) {
  kavelo::testing::LogCapture log;
  // The spawn fails on its component, but the entity itself exists by then, so the following add
  // finds its target and is applied.
  const auto report = receive({WorldCommand::Spawn{e(wire(10)), {{{"type", "nope"}}}},
                               WorldCommand::AddComponent{e(wire(10)), {{"type", "locked"}}}});
  EXPECT_EQ(report.failed, 1u);
  EXPECT_EQ(report.applied, 1u);
  EXPECT_TRUE(world.world.has<core::Locked>(local(wire(10))));
  const auto messages = log.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), R"(remote apply_command failed: Component(UnknownType("nope")))");
}

// Identifiers from outside may name any index; growing the table to reach index 2^32 - 1 would take tens of
// gigabytes, so such a spawn is refused and the world stays as it was.
TEST_F(ApplyCommand, SpawnFarBeyondTheEntityTableIsRefused) {
  // 0xFFFFFFFF is 4294967295, the index that appears in the expected error text.
  const Entity far = Entity::from_parts(0xFFFFFFFFu, 1);
  const WorldCommand spawn = WorldCommand::Spawn{far, {{{"type", "locked"}}}};
  {
    kavelo::testing::LogCapture log;
    // This function returns no error, so a refusal can be seen only in the log. The direct
    // application below reports the same refusal as a result.
    core::spawn_missing_command_entities(world, std::span(&spawn, 1));
    EXPECT_FALSE(log.lines().empty());
  }
  const auto result = core::apply_world_command(world, registry, spawn);
  ASSERT_FALSE(result);
  EXPECT_EQ(core::to_string(result.error()), R"x(Component(ParseError("entity index out of range: Entity(4294967295v1)")))x");
  EXPECT_TRUE(world.world.empty());
  // An empty world alone would not prove the refusal, since the table might have grown without
  // holding an entity. The slot count rules that out.
  EXPECT_LT(world.world.slot_count(), 16u);
}

TEST_F(ApplyCommand, SpawnsOfALocalBatchTakeTheirExactIdentifiers) {
  // A reserved entity is promised but not yet spawned, and the batch has to turn it into a real
  // one under the same identifier.
  const Entity reserved = core::reserve_entity(world);
  const Entity chosen = Entity::from_parts(20, 3);
  // Index 20 with generation 3 is far from what a nearly empty world would hand out next, so only
  // an exact spawn can match it. The despawn of index 30 must create nothing, which leaves two
  // entities.
  const std::vector<WorldCommand> batch = {WorldCommand::Spawn{reserved, {}}, WorldCommand::Spawn{chosen, {}},
                                           WorldCommand::Despawn{Entity::from_parts(30, 1)}};
  core::spawn_missing_command_entities(world, batch);
  EXPECT_TRUE(world.world.contains(reserved));
  EXPECT_TRUE(world.world.contains(chosen));
  EXPECT_EQ(world.world.size(), 2u);
  // The spawn is also entered in the change record, so code that reads the changes learns about
  // it.
  EXPECT_TRUE(world.changes.spawned.contains(chosen));
}

TEST_F(ApplyCommand, ReceivedParentCycleAppliesAndDeletesWithoutHanging) {
  // The two entities are each other's parent, and the second also lists itself as a group member,
  // so following either kind of link without remembering visits would never end.
  const auto report = receive({WorldCommand::Spawn{e(wire(11)), {{{"type", "parent"}, {"entity", wire(12)}}}},
                               WorldCommand::Spawn{e(wire(12)), {{{"type", "parent"}, {"entity", wire(11)}},
                                                                 {{"type", "group.members"}, {"members", {wire(12), wire(11)}}}}}});
  EXPECT_EQ(report.applied, 2u);
  const Entity a = local(wire(11));
  const Entity b = local(wire(12));
  // Each entity appears once despite the cycle, and the root comes last, after what hangs below
  // it.
  EXPECT_EQ(core::collect_entity_tree(world, registry, a), (std::vector<Entity>{b, a}));
  // Despawning one end of the cycle takes the other with it, so nothing remains.
  receive({WorldCommand::Despawn{e(wire(11))}});
  EXPECT_TRUE(world.world.empty());
}

TEST_F(ApplyCommand, DespawnRecursiveStopsAtCycles) {
  // Here the self-membership sits on the entity that is deleted, and despawn_recursive is called
  // directly on the local entity without going through a command.
  receive({WorldCommand::Spawn{e(wire(13)), {{{"type", "parent"}, {"entity", wire(14)}},
                                             {{"type", "group.members"}, {"members", {wire(13), wire(14)}}}}},
           WorldCommand::Spawn{e(wire(14)), {{{"type", "parent"}, {"entity", wire(13)}}}}});
  const Entity a = local(wire(13));
  EXPECT_TRUE(core::despawn_recursive(world, a));
  EXPECT_TRUE(world.world.empty());
}

}  // namespace
