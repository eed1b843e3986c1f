#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/reference_factories.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/utils/log.hpp"
#include "support/log_capture.hpp"

namespace {

using apply_test::wire;
using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;
using quillmere::core::WorldContext;
namespace core = quillmere::core;

Entity e(std::uint64_t bits) { return *Entity::from_bits(bits); }

struct ApplyCommand : ::testing::Test {
  core::ComponentRegistry registry = apply_test::registry_with_reference_factories();
  WorldContext world;

  core::RemoteApplyReport receive(std::vector<WorldCommand> commands) {
    return core::apply_remote_commands(world, registry, commands);
  }
  Entity local(std::uint64_t wire_id) { return *world.entity_for_wire_id(wire_id); }
};

TEST_F(ApplyCommand, ReceivedAddBeforeItsSpawnIsApplied) {
  const auto report = receive({WorldCommand::AddComponent{e(wire(1)), {{"type", "locked"}}},
                               WorldCommand::Spawn{e(wire(1)), {{{"type", "entity_type"}, {"entity_type", "shape"}}}}});
  EXPECT_EQ(report.applied, 2u);
  EXPECT_EQ(report.skipped, 0u);
  const Entity entity = local(wire(1));
  EXPECT_TRUE(world.world.has<core::Locked>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "shape");
}

TEST_F(ApplyCommand, PlaceholderOfAReferenceIsClaimedByTheLaterSpawn) {
  receive({WorldCommand::Spawn{e(wire(2)), {{{"type", "parent"}, {"entity", wire(3)}}}}});
  const Entity placeholder = local(wire(3));
  EXPECT_TRUE(world.placeholders.contains(placeholder));
  EXPECT_EQ(world.get<core::Parent>(local(wire(2)))->entity, placeholder);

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
  const std::vector<WorldCommand> commands = {
      WorldCommand::Spawn{e(wire(1)), {{{"type", "parent"}, {"entity", wire(2)}}, {{"type", "locked"}}}},
      WorldCommand::AddComponent{e(wire(1)), {{"type", "line.binding"}, {"start", {{"target", wire(2)}}}}},
      WorldCommand::SetComponent{e(wire(1)), {{"type", "layout-item"}, {"container", wire(3)}, {"x", 1}}},
      WorldCommand::SetComponent{e(wire(1)), {{"type", "bounds"}, {"min", {0, 0}}, {"max", {1, 1}}}},
      WorldCommand::RemoveComponent{e(wire(1)), "locked"},
      WorldCommand::Despawn{e(wire(1))},
      WorldCommand::SetComponent{e(wire(9)), {{"type", "locked"}}},
  };
  WorldContext copied;
  WorldContext consumed;
  for (const auto& command : commands) {
    SCOPED_TRACE(core::world_command_to_json(command).dump());
    const auto expected = core::remap_command_entities(copied, registry, command);
    WorldCommand given_up = command;
    EXPECT_EQ(core::remap_command_entities(consumed, registry, std::move(given_up)), expected);
  }
  EXPECT_EQ(consumed.entity_by_wire_id, copied.entity_by_wire_id);
  EXPECT_EQ(consumed.placeholders, copied.placeholders);
}

TEST_F(ApplyCommand, ReferencesWithinOneBatchMakeNoPlaceholder) {
  receive({WorldCommand::Spawn{e(wire(4)), {{{"type", "parent"}, {"entity", wire(5)}}}},
           WorldCommand::Spawn{e(wire(5)), {}}});
  EXPECT_TRUE(world.placeholders.empty());
  EXPECT_EQ(world.get<core::Parent>(local(wire(4)))->entity, local(wire(5)));
}

// A batch applied in two pieces after one reservation: a reference in the first to an element the second
// spawns finds its entity, and orphans wait for the caller's sweep.
TEST_F(ApplyCommand, ReservedPartsShareTheirSpawnsAndLeaveOrphansToTheCaller) {
  receive({WorldCommand::Spawn{e(wire(30)), {}}, WorldCommand::Spawn{e(wire(31)), {{{"type", "parent"}, {"entity", wire(40)}}}},
           WorldCommand::Spawn{e(wire(40)), {}}});
  // The parent goes without its tree, as a despawn outside the batch would leave it.
  (void)world.despawn(local(wire(40)));
  const Entity orphan = local(wire(31));
  const std::vector<WorldCommand> first = {WorldCommand::Spawn{e(wire(32)), {{{"type", "parent"}, {"entity", wire(33)}}}},
                                           WorldCommand::Despawn{e(wire(30))}};
  const std::vector<WorldCommand> second = {WorldCommand::Spawn{e(wire(33)), {}}};
  core::reserve_spawn_entities(world, first);
  core::reserve_spawn_entities(world, second);
  const auto report = core::apply_reserved_remote_commands(world, registry, std::vector<WorldCommand>(first));
  (void)core::apply_reserved_remote_commands(world, registry, std::vector<WorldCommand>(second));
  EXPECT_TRUE(report.despawned);
  EXPECT_TRUE(world.placeholders.empty());
  EXPECT_EQ(world.get<core::Parent>(local(wire(32)))->entity, local(wire(33)));
  EXPECT_TRUE(world.world.contains(orphan));
  core::despawn_orphans(world);
  EXPECT_FALSE(world.world.contains(orphan));
}

TEST_F(ApplyCommand, CommandsOnUnknownWireIdsAreDroppedWithoutCreatingEntities) {
  const auto report = receive({WorldCommand::SetComponent{e(wire(6)), {{"type", "locked"}}},
                               WorldCommand::Despawn{e(wire(7))},
                               WorldCommand::RemoveComponent{e(wire(8)), "locked"}});
  EXPECT_EQ(report.skipped, 3u);
  EXPECT_TRUE(world.world.empty());
  EXPECT_TRUE(world.entity_by_wire_id.empty());
}

TEST_F(ApplyCommand, FailuresAreReportedAsComponentErrors) {
  const Entity entity = world.spawn();
  world.insert_component(entity, core::Locked{});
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
  EXPECT_TRUE(world.world.has<core::Locked>(entity));
}

TEST_F(ApplyCommand, DespawnOfAMissingEntitySucceeds) {
  const Entity gone = world.spawn();
  world.despawn(gone);
  EXPECT_TRUE(core::apply_world_command(world, registry, WorldCommand::Despawn{gone}));
}

TEST_F(ApplyCommand, DespawnedWireIdNoLongerResolvesButTheEntityKeepsItsId) {
  receive({WorldCommand::Spawn{e(wire(9)), {}}});
  const Entity entity = local(wire(9));
  receive({WorldCommand::Despawn{e(wire(9))}});
  EXPECT_FALSE(world.entity_for_wire_id(wire(9)));
  EXPECT_EQ(world.wire_id(entity), wire(9));
}

TEST_F(ApplyCommand, RemoteFailureIsLoggedAndTheNextCommandApplied) {
  kavelo::testing::LogCapture log;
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
  const Entity far = Entity::from_parts(0xFFFFFFFFu, 1);
  const WorldCommand spawn = WorldCommand::Spawn{far, {{{"type", "locked"}}}};
  {
    kavelo::testing::LogCapture log;
    core::spawn_missing_command_entities(world, std::span(&spawn, 1));
    EXPECT_FALSE(log.lines().empty());
  }
  const auto result = core::apply_world_command(world, registry, spawn);
  ASSERT_FALSE(result);
  EXPECT_EQ(core::to_string(result.error()), R"x(Component(ParseError("entity index out of range: Entity(4294967295v1)")))x");
  EXPECT_TRUE(world.world.empty());
  EXPECT_LT(world.world.slot_count(), 16u);
}

// Forty spawns in the local form, each just under the step limit past the last, would grow the table to
// forty million slots for forty entities: the table grows only as far as its live entities justify.
TEST_F(ApplyCommand, SpawnsEachJustUnderTheStepLimitDoNotAddUp) {
  const auto kept = world.spawn();
  ASSERT_TRUE(world.insert_component(kept, core::Locked{}));
  std::vector<WorldCommand> batch;
  std::uint64_t index = 0;
  for (int i = 0; i < 40; ++i) {
    index += WorldContext::spawn_at_growth_limit - 1;
    batch.push_back(WorldCommand::Spawn{Entity::from_parts(static_cast<std::uint32_t>(index), 1),
                                        {{{"type", "locked"}}}});
  }
  {
    kavelo::testing::LogCapture log;
    core::spawn_missing_command_entities(world, batch);
  }
  std::size_t refused = 0;
  for (const auto& spawn : batch) {
    const auto applied = core::apply_world_command(world, registry, spawn);
    if (applied) continue;
    ++refused;
    EXPECT_TRUE(core::to_string(applied.error()).find("entity index out of range") != std::string::npos);
  }
  EXPECT_EQ(refused, 39u);
  EXPECT_LE(world.world.slot_count(), 2u * WorldContext::spawn_at_growth_limit);
  EXPECT_TRUE(world.world.contains(kept));
  EXPECT_TRUE(world.world.has<core::Locked>(kept));
  EXPECT_EQ(world.world.size(), 2u);

  // Identifiers handed out one after another still extend the table, however large it already is.
  const std::uint64_t end = world.world.slot_count();
  EXPECT_TRUE(world.can_spawn_at(Entity::from_parts(static_cast<std::uint32_t>(end), 1)));
  EXPECT_FALSE(world.can_spawn_at(Entity::from_parts(static_cast<std::uint32_t>(end + 1'000), 1)));
}

// A received batch of 20,000 elements, each the child of an element the batch then deletes: gathering who
// names whom once per deletion made this take the square of the batch (about a minute); it must be quick,
// and delete every tree whole.
TEST_F(ApplyCommand, ARunOfDeletionsInALargeBatchIsLinear) {
  constexpr std::uint64_t count = 20'000;
  std::vector<WorldCommand> batch;
  batch.reserve(2 * count + 1);
  for (std::uint64_t i = 0; i < count; ++i) {
    batch.push_back(WorldCommand::Spawn{e(wire(100 + i)), {{{"type", "entity_type"}, {"entity_type", "shape"}},
                                                           {{"type", "parent"}, {"entity", wire(100 + count + i)}}}});
  }
  batch.push_back(WorldCommand::Spawn{e(wire(10)), {{{"type", "locked"}}}});
  for (std::uint64_t i = 0; i < count; ++i) batch.push_back(WorldCommand::Despawn{e(wire(100 + count + i))});
  const auto started = std::chrono::steady_clock::now();
  const auto report = receive(std::move(batch));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(report.applied, 2 * count + 1);
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(world.world.size(), 1u);
  EXPECT_TRUE(world.world.has<core::Locked>(local(wire(10))));
  EXPECT_LT(took, std::chrono::seconds(10));
}

// Deletions in one run, the second naming an entity the first one's tree already took: skipped as before.
TEST_F(ApplyCommand, ADeletionOfAnEntityAnEarlierDeletionTookIsSkipped) {
  receive({WorldCommand::Spawn{e(wire(20)), {{{"type", "locked"}}}},
           WorldCommand::Spawn{e(wire(21)), {{{"type", "parent"}, {"entity", wire(20)}}}}});
  const auto report = receive({WorldCommand::Despawn{e(wire(20))}, WorldCommand::Despawn{e(wire(21))}});
  EXPECT_EQ(report.applied, 1u);
  EXPECT_EQ(report.skipped, 1u);
  EXPECT_TRUE(world.world.empty());
}

TEST_F(ApplyCommand, SpawnsOfALocalBatchTakeTheirExactIdentifiers) {
  const Entity reserved = core::reserve_entity(world);
  const Entity chosen = Entity::from_parts(20, 3);
  const std::vector<WorldCommand> batch = {WorldCommand::Spawn{reserved, {}}, WorldCommand::Spawn{chosen, {}},
                                           WorldCommand::Despawn{Entity::from_parts(30, 1)}};
  core::spawn_missing_command_entities(world, batch);
  EXPECT_TRUE(world.world.contains(reserved));
  EXPECT_TRUE(world.world.contains(chosen));
  EXPECT_EQ(world.world.size(), 2u);
  EXPECT_TRUE(world.changes.spawned.contains(chosen));
}

TEST_F(ApplyCommand, ReceivedParentCycleAppliesAndDeletesWithoutHanging) {
  const auto report = receive({WorldCommand::Spawn{e(wire(11)), {{{"type", "parent"}, {"entity", wire(12)}}}},
                               WorldCommand::Spawn{e(wire(12)), {{{"type", "parent"}, {"entity", wire(11)}},
                                                                 {{"type", "group.members"}, {"members", {wire(12), wire(11)}}}}}});
  EXPECT_EQ(report.applied, 2u);
  const Entity a = local(wire(11));
  const Entity b = local(wire(12));
  EXPECT_EQ(core::collect_entity_tree(world, registry, a), (std::vector<Entity>{b, a}));
  receive({WorldCommand::Despawn{e(wire(11))}});
  EXPECT_TRUE(world.world.empty());
}

TEST_F(ApplyCommand, DespawnRecursiveStopsAtCycles) {
  receive({WorldCommand::Spawn{e(wire(13)), {{{"type", "parent"}, {"entity", wire(14)}},
                                             {{"type", "group.members"}, {"members", {wire(13), wire(14)}}}}},
           WorldCommand::Spawn{e(wire(14)), {{{"type", "parent"}, {"entity", wire(13)}}}}});
  const Entity a = local(wire(13));
  EXPECT_TRUE(core::despawn_recursive(world, a));
  EXPECT_TRUE(world.world.empty());
}

// Writes every create and after-command hook it runs into a shared journal, with the component JSON as it
// arrives (its "target" being an entity reference); `refuse` makes create fail.
class JournalFactory final : public core::ComponentFactory {
 public:
  JournalFactory(std::string_view key, std::vector<std::string>* journal, bool refuse = false)
      : key_(key), journal_(journal), refuse_(refuse) {}

  std::string_view name() const override { return key_; }
  core::ComponentResult create(WorldContext&, Entity entity, const json& component) const override {
    journal_->push_back(fmt::format("create {} on {}: {}", key_, entity, component.dump()));
    if (refuse_) return std::unexpected(core::ComponentError::parse_error("refused"));
    return {};
  }
  core::ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  core::ComponentResult replace(WorldContext&, Entity, const json&) const override { return {}; }
  void after_command(WorldContext&, Entity entity) const override {
    journal_->push_back(fmt::format("after {} on {}", key_, entity));
  }
  std::span<const std::string_view> entity_ref_fields() const override { return fields_; }

 private:
  static constexpr std::string_view fields_[] = {"target"};
  std::string_view key_;
  std::vector<std::string>* journal_;
  bool refuse_;
};

// What one way of applying a received batch left behind.
struct BatchOutcome {
  std::vector<std::string> journal;
  std::vector<std::string> log;
  core::RemoteApplyReport report;
  std::unordered_map<std::uint64_t, Entity> entity_by_wire_id;
  std::unordered_set<Entity> placeholders;
  std::vector<std::vector<json>> components;  // every live entity's components, by ascending index
};

template <typename Apply>
BatchOutcome apply_batch(Apply apply) {
  BatchOutcome outcome;
  auto registry = apply_test::registry_with_reference_factories();
  registry.register_factory(std::make_unique<JournalFactory>("noted", &outcome.journal));
  registry.register_factory(std::make_unique<JournalFactory>("refusing", &outcome.journal, true));
  WorldContext world;
  kavelo::testing::LogCapture log;
  outcome.report = apply(world, registry);
  outcome.log = log.messages();
  outcome.entity_by_wire_id = world.entity_by_wire_id;
  outcome.placeholders = world.placeholders;
  for (const Entity entity : world.world.entities()) outcome.components.push_back(registry.serialize_entity(world, entity));
  return outcome;
}

// Received spawns take a shorter road than other commands (each component's factory found once); the batch
// must come out exactly as remapping, applying and notifying each command one by one does, whether the
// caller keeps the batch or gives it up: the same hooks with the same JSON in the same order, the same
// log lines, report, wire ids, placeholders and components.
TEST(ApplyRemoteCommands, SpawnsComeOutAsCommandByCommandApplication) {
  const std::vector<WorldCommand> batch = {
      WorldCommand::Spawn{e(wire(1)),
                          {{{"type", "entity_type"}, {"entity_type", "shape"}},
                           {{"type", "noted"}, {"target", wire(2)}},
                           {{"type", "noted"}, {"target", wire(40)}},
                           {{"type", "parent"}, {"entity", wire(2)}}}},
      WorldCommand::Spawn{e(wire(2)), {{{"type", "noted"}, {"target", wire(1)}}, {{"type", "bounds"}, {"size", {4, 2}}}}},
      // Creation stops at the refused component; the hooks still run for every component.
      WorldCommand::Spawn{e(wire(3)),
                          {{{"type", "noted"}}, {{"type", "refusing"}}, {{"type", "locked"}}, {{"type", "noted"}}}},
      // No text type, an unknown type: nothing is created, nothing notified for them.
      WorldCommand::Spawn{e(wire(4)), {{{"type", 7}}, {{"type", "noted"}}}},
      WorldCommand::Spawn{e(wire(5)), {{{"type", "nope"}}, {{"type", "noted"}}}},
      WorldCommand::AddComponent{e(wire(2)), {{"type", "noted"}, {"target", wire(3)}}},
      // The child of wire 2 spawned again: the hooks of its alive parent run after its components.
      WorldCommand::Spawn{e(wire(1)), {{{"type", "noted"}, {"target", wire(41)}}}},
      WorldCommand::Despawn{e(wire(3))},
      WorldCommand::Spawn{e(wire(6)), {}},
      WorldCommand::SetComponent{e(wire(99)), {{"type", "noted"}}},
  };

  const BatchOutcome one_by_one = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    core::RemoteApplyReport report;
    bool despawned = false;
    core::reserve_spawn_entities(world, batch);
    for (const WorldCommand& command : batch) {
      const auto local = core::remap_command_entities(world, registry, command);
      if (!local) {
        ++report.skipped;
        continue;
      }
      if (const auto* despawn = std::get_if<WorldCommand::Despawn>(&local->kind)) {
        core::delete_entity_tree(world, registry, despawn->entity);
        despawned = true;
        ++report.applied;
      } else if (auto applied = core::apply_world_command(world, registry, *local); applied) {
        ++report.applied;
      } else {
        ++report.failed;
        quillmere::utils::logger("kavelo::board").warn("remote apply_command failed: {}", applied.error());
      }
      registry.notify_command_applied(world, *local);
    }
    if (despawned) core::despawn_orphans(world);
    return report;
  });
  const BatchOutcome kept = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    return core::apply_remote_commands(world, registry, std::span<const WorldCommand>(batch));
  });
  const BatchOutcome given_up = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    return core::apply_remote_commands(world, registry, std::vector<WorldCommand>(batch));
  });

  // Counts given by the reader of a text size the storages only: right, wrong or naming no factory, the
  // batch comes out the same.
  const std::vector<core::ComponentTypeCount> right_counts = {
      {"entity_type", 1}, {"noted", 7}, {"parent", 1}, {"bounds", 1}, {"refusing", 1}, {"locked", 1}, {"nope", 1}};
  const std::vector<core::ComponentTypeCount> wrong_counts = {{"noted", 1}, {"parent", 100'000}, {"nope", 3}, {"", 2}};
  const BatchOutcome counted = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    return core::apply_remote_commands(world, registry, std::vector<WorldCommand>(batch), right_counts);
  });
  const BatchOutcome miscounted = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    return core::apply_remote_commands(world, registry, std::vector<WorldCommand>(batch), wrong_counts);
  });

  ASSERT_EQ(one_by_one.report.failed, 3u);  // the refused, the untyped and the unknown component
  ASSERT_EQ(one_by_one.report.skipped, 1u);
  for (const BatchOutcome* outcome : {&kept, &given_up, &counted, &miscounted}) {
    SCOPED_TRACE(outcome == &kept       ? "kept"
                 : outcome == &given_up ? "given up"
                 : outcome == &counted  ? "counted"
                                        : "miscounted");
    EXPECT_EQ(outcome->journal, one_by_one.journal);
    EXPECT_EQ(outcome->log, one_by_one.log);
    EXPECT_EQ(outcome->report.applied, one_by_one.report.applied);
    EXPECT_EQ(outcome->report.skipped, one_by_one.report.skipped);
    EXPECT_EQ(outcome->report.failed, one_by_one.report.failed);
    EXPECT_EQ(outcome->entity_by_wire_id, one_by_one.entity_by_wire_id);
    EXPECT_EQ(outcome->placeholders, one_by_one.placeholders);
    EXPECT_EQ(outcome->components, one_by_one.components);
  }
}

// A spawn applied by apply_wire_spawn must leave what remap_command_entities followed by apply_world_command
// leaves: the same hooks with the same JSON in order, the same errors, wire ids, placeholders and components,
// and the spawn holding the remapped command's localised components.
TEST(ApplyWireSpawn, MatchesRemappingThenApplying) {
  const std::vector<WorldCommand> spawns = {
      WorldCommand::Spawn{e(wire(1)),
                          {{{"type", "entity_type"}, {"entity_type", "shape"}},
                           {{"type", "noted"}, {"target", wire(2)}},
                           {{"type", "noted"}, {"target", wire(40)}},
                           {{"type", "parent"}, {"entity", wire(2)}}}},
      WorldCommand::Spawn{e(wire(2)), {{{"type", "noted"}, {"target", wire(1)}}, {{"type", "bounds"}, {"size", {4, 2}}}}},
      WorldCommand::Spawn{e(wire(3)), {{{"type", "noted"}}, {{"type", "refusing"}}, {{"type", "locked"}}}},
      WorldCommand::Spawn{e(wire(4)), {{{"type", 7}}, {{"type", "noted"}}}},
      WorldCommand::Spawn{e(wire(5)), {{{"type", "nope"}}, {{"type", "noted"}}}},
      WorldCommand::Spawn{e(wire(6)), {{{"type", "parent"}}}},
      WorldCommand::Spawn{e(wire(1)), {{{"type", "noted"}, {"target", wire(41)}}}},
      WorldCommand::Spawn{e(wire(7)), {}},
  };
  std::vector<std::string> errors[2];
  std::vector<WorldCommand> localised[2];
  const BatchOutcome remapped = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    core::reserve_spawn_entities(world, spawns);
    for (const WorldCommand& command : spawns) {
      auto local = core::remap_command_entities(world, registry, command);
      const auto applied = core::apply_world_command(world, registry, *local);
      errors[0].push_back(applied ? "" : core::to_string(applied.error()));
      localised[0].push_back(std::move(*local));
    }
    return core::RemoteApplyReport{};
  });
  const BatchOutcome direct = apply_batch([&](WorldContext& world, const core::ComponentRegistry& registry) {
    core::reserve_spawn_entities(world, spawns);
    for (WorldCommand command : spawns) {
      const auto applied = core::apply_wire_spawn(world, registry, std::get<WorldCommand::Spawn>(command.kind));
      errors[1].push_back(applied ? "" : core::to_string(applied.error()));
      localised[1].push_back(std::move(command));
    }
    return core::RemoteApplyReport{};
  });
  EXPECT_EQ(errors[1], errors[0]);
  EXPECT_EQ(std::ranges::count(errors[0], std::string()), 4);  // wire 1 twice, wire 2 and the empty wire 7
  EXPECT_EQ(localised[1], localised[0]);
  EXPECT_EQ(direct.journal, remapped.journal);
  EXPECT_EQ(direct.entity_by_wire_id, remapped.entity_by_wire_id);
  EXPECT_EQ(direct.placeholders, remapped.placeholders);
  EXPECT_FALSE(remapped.placeholders.empty());  // wires 40 and 41 are referenced, never spawned
  EXPECT_EQ(direct.components, remapped.components);
}

}  // namespace
