#include "quillmere/core/crdt/crdt_apply.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

constexpr std::uint64_t wire_e = (std::uint64_t{1} << 32) + 900;

Entity entity_of(std::uint64_t bits) { return *Entity::from_bits(bits); }

// A factory that answers only where a received spawn creates its component: a stand-in for a plug-in's
// factory (the shape plug-in's answers 4, which the built-in plug-ins' tests check on the real one).
class ReceivedRankFactory final : public ComponentFactory {
 public:
  ReceivedRankFactory(std::string_view name, int rank) : name_(name), rank_(rank) {}
  std::string_view name() const override { return name_; }
  ComponentResult create(WorldContext&, Entity, const json&) const override { return {}; }
  ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  ComponentResult replace(WorldContext&, Entity, const json&) const override { return {}; }
  LoadRank load_rank() const override { return {.received = rank_}; }

 private:
  std::string_view name_;
  int rank_;
};

struct CrdtApply : ::testing::Test {
  WorldContext world;
  ComponentRegistry registry = ComponentRegistry::with_core_factories();

  std::vector<WorldCommand> convert(const std::vector<CrdtOp>& ops) { return crdt_ops_to_commands(world, registry, ops); }
};

TEST_F(CrdtApply, EmptyBatchGivesNothing) {
  EXPECT_TRUE(convert({}).empty());
  EXPECT_EQ(max_op_hlc({}), 0U);
}

// Components of a created entity come in apply-priority order (kind and transform first), names breaking
// ties: so "transform" precedes "shape" here, where a plain name order would put "shape" first.
TEST_F(CrdtApply, CreatedEntityBecomesOneSpawnWithPriorityOrderedComponents) {
  registry.register_factory(std::make_unique<ReceivedRankFactory>("shape", 4));
  const auto commands = convert({
      CrdtOp::Create{wire_e, {1, 1}},
      CrdtOp::SetField{wire_e, "shape", "fill", "#000000", {2, 1}},
      CrdtOp::SetField{wire_e, "zeta", "a", 1, {2, 1}},
      CrdtOp::SetField{wire_e, "transform", "rotation", 1, {3, 1}},
      CrdtOp::SetField{wire_e, "bounds", "size", json::array({1, 2}), {3, 1}},
  });
  ASSERT_EQ(commands.size(), 1U);
  const auto& spawn = std::get<WorldCommand::Spawn>(commands[0].kind);
  EXPECT_EQ(spawn.entity.to_bits(), wire_e);
  EXPECT_EQ(json(spawn.components).dump(),
            R"([{"rotation":1,"type":"transform"},{"fill":"#000000","type":"shape"},)"
            R"({"size":[1,2],"type":"bounds"},{"a":1,"type":"zeta"}])");
}

TEST_F(CrdtApply, FieldWritesOnAnExistingEntityBuildOnItsSnapshot) {
  const Entity e = world.spawn();
  ASSERT_TRUE(registry.create_component(world, e, json::parse(R"({"type":"bounds","min":[0,0],"max":[1,1]})")));
  const std::uint64_t id = e.to_bits();
  const auto commands = convert({
      CrdtOp::SetField{id, "bounds", "max", json::parse("[2,2]"), {1, 1}},
      CrdtOp::SetField{id, "bounds", "min", json::parse("[-1,-1]"), {2, 1}},
  });
  ASSERT_EQ(commands.size(), 2U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[0].kind).component.dump(),
            R"({"max":[2,2],"min":[0.0,0.0],"type":"bounds"})");
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[1].kind).component.dump(),
            R"({"max":[2,2],"min":[-1,-1],"type":"bounds"})");
}

// The whole JSON of the commands, counted node by node.
std::size_t json_nodes(const json& value) {
  std::size_t count = 1;
  if (value.is_structured()) {
    for (const auto& child : value) count += json_nodes(child);
  }
  return count;
}

std::size_t command_nodes(const std::vector<WorldCommand>& commands) {
  std::size_t count = 0;
  for (const auto& command : commands) {
    if (const auto* set = std::get_if<WorldCommand::SetComponent>(&command.kind)) count += json_nodes(set->component);
  }
  return count;
}

// Each write carried the whole component again: 10,000 writes of new fields on one component became 50
// million nodes of commands. Only the run's first and last command remain, and the last holds every field.
TEST_F(CrdtApply, ARunOfWritesOnOneComponentKeepsItsFirstAndLastCommand) {
  const Entity e = world.spawn();
  ASSERT_TRUE(registry.create_component(world, e, json::parse(R"({"type":"bounds","min":[0,0],"max":[1,1]})")));
  const std::uint64_t id = e.to_bits();
  std::vector<CrdtOp> ops;
  for (int i = 0; i < 10'000; ++i) ops.push_back(CrdtOp::SetField{id, "bounds", "f" + std::to_string(i), i, {1, 1}});
  const auto commands = convert(ops);
  ASSERT_EQ(commands.size(), 2U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[0].kind).component.dump(),
            R"({"f0":0,"max":[1.0,1.0],"min":[0.0,0.0],"type":"bounds"})");
  const auto& last = std::get<WorldCommand::SetComponent>(commands[1].kind).component;
  EXPECT_EQ(last.size(), 10'003U);
  EXPECT_EQ(last["f9999"], 9999);
  EXPECT_LT(command_nodes(commands), 4 * ops.size());
}

// Writes of two components taking turns, and of a component with a removal in between: every run keeps its
// first and last command, in batch order, and what the batch leaves is what every command would leave.
TEST_F(CrdtApply, InterleavedRunsAndRemovalsKeepTheirOrderAndLastValues) {
  const Entity e = world.spawn();
  const std::uint64_t id = e.to_bits();
  std::vector<CrdtOp> ops;
  for (int i = 0; i < 4; ++i) {
    ops.push_back(CrdtOp::SetField{id, "a", "x", i, {1, 1}});
    ops.push_back(CrdtOp::SetField{id, "b", "y", i, {1, 1}});
  }
  ops.push_back(CrdtOp::RemoveComponent{id, "a", {1, 1}});
  ops.push_back(CrdtOp::SetField{id, "a", "z", 9, {1, 1}});
  std::vector<std::string> shown;
  for (const auto& command : convert(ops)) {
    if (const auto* set = std::get_if<WorldCommand::SetComponent>(&command.kind)) {
      shown.push_back(set->component.dump());
    } else {
      shown.push_back("remove");
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{R"({"type":"a","x":0})", R"({"type":"b","y":0})",
                                             R"({"type":"a","x":3})", R"({"type":"b","y":3})", "remove",
                                             R"({"type":"a","x":3,"z":9})"}));
}

// A removal in between does not send the next write back to the world's snapshot: it builds on what the
// batch wrote before, and every command keeps the value of its own moment.
TEST_F(CrdtApply, WritesAfterARemovalBuildOnTheBatchsValue) {
  const Entity e = world.spawn();
  ASSERT_TRUE(registry.create_component(world, e, json::parse(R"({"type":"bounds","min":[0,0],"max":[1,1]})")));
  const std::uint64_t id = e.to_bits();
  const auto commands = convert({
      CrdtOp::SetField{id, "bounds", "max", json::parse("[2,2]"), {1, 1}},
      CrdtOp::RemoveComponent{id, "bounds", {2, 1}},
      CrdtOp::SetField{id, "bounds", "min", json::parse("[-1,-1]"), {3, 1}},
      CrdtOp::SetField{id, "bounds", "max", json::parse("[3,3]"), {4, 1}},
  });
  ASSERT_EQ(commands.size(), 4U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[0].kind).component.dump(),
            R"({"max":[2,2],"min":[0.0,0.0],"type":"bounds"})");
  EXPECT_EQ(commands[1], WorldCommand(WorldCommand::RemoveComponent{e, "bounds"}));
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[2].kind).component.dump(),
            R"({"max":[2,2],"min":[-1,-1],"type":"bounds"})");
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[3].kind).component.dump(),
            R"({"max":[3,3],"min":[-1,-1],"type":"bounds"})");
}

TEST_F(CrdtApply, FieldOfAnUnknownComponentStartsFromItsTypeAlone) {
  const auto commands = convert({CrdtOp::SetField{wire_e, "nothing.here", "f", nullptr, {1, 1}}});
  ASSERT_EQ(commands.size(), 1U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[0].kind).component.dump(),
            R"({"f":null,"type":"nothing.here"})");
}

TEST_F(CrdtApply, FieldAfterOpaqueMergesIntoTheOpaqueValue) {
  const auto commands = convert({
      CrdtOp::SetOpaque{wire_e, "shape", json::parse(R"({"type":"shape","w":1})"), {1, 1}},
      CrdtOp::SetField{wire_e, "shape", "h", 2, {2, 1}},
      CrdtOp::SetOpaque{wire_e, "flat", 7, {3, 1}},
      CrdtOp::SetField{wire_e, "flat", "h", 2, {4, 1}},
  });
  ASSERT_EQ(commands.size(), 4U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[1].kind).component.dump(), R"({"h":2,"type":"shape","w":1})");
  // A pending value that is no object takes no field but still yields its command.
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[3].kind).component, json(7));
}

TEST_F(CrdtApply, DeleteOfACreatedEntityFollowsAllSpawns) {
  const std::uint64_t other = wire_e + 1;
  const auto commands = convert({
      CrdtOp::Create{wire_e, {1, 1}},
      CrdtOp::Delete{wire_e, {2, 1}},
      CrdtOp::Create{other, {3, 1}},
      CrdtOp::Create{wire_e, {4, 1}},
      CrdtOp::RemoveComponent{other, "locked", {5, 1}},
  });
  ASSERT_EQ(commands.size(), 4U);
  EXPECT_EQ(commands[0], WorldCommand(WorldCommand::Spawn{entity_of(wire_e), {}}));
  EXPECT_EQ(commands[1], WorldCommand(WorldCommand::Spawn{entity_of(other), {}}));
  EXPECT_EQ(commands[2], WorldCommand(WorldCommand::Despawn{entity_of(wire_e)}));
  EXPECT_EQ(commands[3], WorldCommand(WorldCommand::RemoveComponent{entity_of(other), "locked"}));
}

TEST_F(CrdtApply, ValuesBelowTwoToThe32NameNoEntity) {
  EXPECT_TRUE(convert({CrdtOp::Create{5, {1, 1}}, CrdtOp::SetField{5, "shape", "w", 1, {1, 1}},
                       CrdtOp::Delete{5, {1, 1}}, CrdtOp::RemoveComponent{5, "shape", {1, 1}}})
                  .empty());
}

TEST_F(CrdtApply, LaterOperationsWinWhateverTheirStamps) {
  const auto commands = convert({
      CrdtOp::SetField{wire_e, "shape", "w", 1, {900, 1}},
      CrdtOp::SetField{wire_e, "shape", "w", 2, {5, 1}},
  });
  ASSERT_EQ(commands.size(), 2U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[1].kind).component.at("w"), 2);
}

TEST_F(CrdtApply, SnapshotReferencesAreSentInWireForm) {
  const Entity parent = world.local_entity_for_wire_id((std::uint64_t{1} << 32) + 77);
  const Entity child = world.spawn();
  ASSERT_TRUE(registry.create_component(world, child, json{{"type", "parent"}, {"entity", parent.to_bits()}}));
  const auto commands = convert({CrdtOp::SetField{child.to_bits(), "parent", "extra", true, {1, 1}}});
  ASSERT_EQ(commands.size(), 1U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[0].kind).component.at("entity"),
            (std::uint64_t{1} << 32) + 77);
}

// Commits arrive one by one and their conversions reuse one set of tables: each starts from the world alone,
// with nothing of the commit before it (its pending values, its created entities, its commands), also when
// the earlier batch's operations are gone.
TEST_F(CrdtApply, EachConversionStartsFromTheWorldAlone) {
  const Entity e = world.spawn();
  ASSERT_TRUE(registry.create_component(world, e, json::parse(R"({"type":"bounds","min":[0,0],"max":[1,1]})")));
  const std::uint64_t id = e.to_bits();
  {
    const std::vector<CrdtOp> first{CrdtOp::Create{wire_e, {1, 1}},
                                    CrdtOp::SetField{wire_e, "bounds", "max", json::parse("[5,5]"), {2, 1}},
                                    CrdtOp::SetField{id, "bounds", "max", json::parse("[2,2]"), {3, 1}},
                                    CrdtOp::SetField{id, "bounds", "extra", 1, {4, 1}}};
    ASSERT_EQ(convert(first).size(), 3U);
  }
  const auto commands = convert({CrdtOp::SetField{id, "bounds", "min", json::parse("[-1,-1]"), {5, 1}}});
  ASSERT_EQ(commands.size(), 1U);
  EXPECT_EQ(std::get<WorldCommand::SetComponent>(commands[0].kind).component.dump(),
            R"({"max":[1.0,1.0],"min":[-1,-1],"type":"bounds"})");
  EXPECT_TRUE(convert({}).empty());
}

TEST_F(CrdtApply, MaxHlcLooksAtEveryKind) {
  EXPECT_EQ(max_op_hlc(std::vector<CrdtOp>{CrdtOp::SetField{wire_e, "a", "b", 1, {5, 1}},
                                           CrdtOp::Create{wire_e, {9, 1}}}),
            9U);
  EXPECT_EQ(max_op_hlc(std::vector<CrdtOp>{CrdtOp::Delete{wire_e, {12, 1}}, CrdtOp::Create{wire_e, {9, 1}}}), 12U);
}

}  // namespace
}  // namespace quillmere::core
