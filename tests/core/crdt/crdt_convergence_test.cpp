// Two worlds kept in step through CRDT operations: world A carries out local commands and derives their
// operations, which reach world B only as JSON text and are applied there as received operations.
//
// Operations take effect in delivery order and stamps are never compared, so convergence depends on the
// order. B ends in A's state when it receives A's commits whole, with the commits that touch one entity in
// A's order: commits on different entities may be interleaved freely, and a commit may arrive several
// times as long as every repeat comes before the next commit on its entities. Other orders need not
// converge; the DeliveryOrder tests pin down how: swapped writes, a repeat after a later write, a write
// before its entity's Create, a Create repeated after the Delete, later commits merged into the batch of a
// Create, and one commit's fields split across batches.
#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "support/table_kind_traits.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/crdt/stamp.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }
constexpr std::uint64_t text_id = wire(10);
constexpr std::uint64_t card_id = wire(11);
constexpr std::uint64_t child_id = wire(12);
constexpr std::uint64_t scratch_id = wire(13);

Entity convergence_entity(std::uint64_t bits) { return *Entity::from_bits(bits); }

ComponentRegistry registry_with_text() {
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<quillmere::plugins::text::TextBoxContentFactory>());
  return registry;
}

// Everything the registry can say about every live entity, by wire id: serialize_entity and, beside it,
// every factory's snapshot (serialize_entity of a text element lists its text alone). Entity references are
// given in wire form, so two worlds with different local entities compare equal.
json world_state(const WorldContext& world, const ComponentRegistry& registry) {
  const auto to_wire = [&](json component) {
    if (component.is_object() && component.contains("type") && component["type"].is_string()) {
      for (const std::string_view path : registry.entity_ref_fields(component["type"].get<std::string>())) {
        remap_entity_ref_to_wire(component, path, world);
      }
    }
    return component;
  };
  json state = json::object();
  for (const Entity entity : world.world.entities()) {
    if (world.placeholders.contains(entity)) continue;
    json serialized = json::array();
    for (auto& component : registry.serialize_entity(world, entity)) serialized.push_back(to_wire(std::move(component)));
    json every = json::object();
    for (const auto& factory : registry.factories()) {
      if (auto snapshot = registry.snapshot_component(world, entity, factory->name())) {
        every[std::string(factory->name())] = to_wire(std::move(*snapshot));
      }
    }
    state[std::to_string(world.wire_id(entity))] = json{{"serialize_entity", std::move(serialized)}, {"snapshots", std::move(every)}};
  }
  return state;
}

// World A as a board engine host runs it: local commands are applied under their own identifiers (so
// every entity's value is its wire id) and turned into operations in the order the host derives them.
struct Origin {
  Origin() { quillmere::core::test::install_table_kind_traits(world); }
  WorldContext world;
  ComponentRegistry registry = registry_with_text();
  utils::ManualClock wall{1'700'000'000'000};
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 77};

  Stamp stamp() { return next_stamp(clock); }

  std::vector<CrdtOp> commit(const std::vector<WorldCommand>& commands) {
    spawn_missing_command_entities(world, commands);
    std::vector<CrdtOp> ops;
    for (const WorldCommand& command : commands) {
      EXPECT_TRUE(apply_world_command(world, registry, command).has_value()) << world_command_to_json(command);
      registry.notify_command_applied(world, command);
      append_crdt_ops(ops, derive(command));
    }
    return ops;
  }

  // An edit made on the entity itself, sent as the difference of its components before and after.
  template <typename Edit>
  std::vector<CrdtOp> edit(std::uint64_t id, Edit&& change) {
    const ComponentMap before = components(id);
    change(convergence_entity(id));
    return diff_component_ops(id, before, components(id), [this] { return stamp(); }, WholeSyncedKeys::of(registry));
  }

  ComponentMap components(std::uint64_t id) const {
    ComponentMap map;
    for (const auto& factory : registry.factories()) {
      if (auto snapshot = registry.snapshot_component(world, convergence_entity(id), factory->name())) {
        map.emplace(std::string(factory->name()), std::move(*snapshot));
      }
    }
    return map;
  }

 private:
  std::vector<CrdtOp> derive(const WorldCommand& command) {
    const std::uint64_t id = command.entity().to_bits();
    const auto write = [&](const json& component) {
      const bool opaque = component.contains("type") && component["type"].is_string() &&
                          is_opaque_component(WholeSyncedKeys::of(registry), component["type"].get<std::string>());
      return component_to_crdt_ops(id, component, opaque, stamp());
    };
    std::vector<CrdtOp> ops;
    std::visit(
        [&](const auto& kind) {
          using K = std::remove_cvref_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
            ops.push_back(CrdtOp::Create{id, stamp()});
            for (const json& component : kind.components) append_crdt_ops(ops, write(component));
          } else if constexpr (std::is_same_v<K, WorldCommand::Despawn>) {
            ops.push_back(CrdtOp::Delete{id, stamp()});
          } else if constexpr (std::is_same_v<K, WorldCommand::RemoveComponent>) {
            ops.push_back(CrdtOp::RemoveComponent{id, kind.component_type, stamp()});
          } else {
            append_crdt_ops(ops, write(kind.component));
          }
        },
        command.kind);
    return ops;
  }
};

// World B: receives operations only as JSON text.
struct Replica {
  Replica() { quillmere::core::test::install_table_kind_traits(world); }
  WorldContext world;
  ComponentRegistry registry = registry_with_text();

  void receive(const std::vector<CrdtOp>& ops) {
    const std::string text = crdt_ops_to_json(ops).dump();
    auto decoded = crdt_ops_from_json(json::parse(text));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    apply_remote_commands(world, registry, crdt_ops_to_commands(world, registry, *decoded));
  }
};

json parse(const char* text) { return json::parse(text); }

// The scripted session, one operation list per commit: spawn a text element (an opaque "text.content" and
// field components) and two lines, one the child of the other (a reference that B holds under its own
// local entities); set fields; edit a line directly (a changed field, components added and one removed);
// add and remove components; rewrite the text; spawn and despawn a short-lived entity.
std::vector<std::vector<CrdtOp>> scripted_session(Origin& a) {
  std::vector<std::vector<CrdtOp>> commits;
  commits.push_back(a.commit({WorldCommand::Spawn{
      convergence_entity(text_id),
      {parse(R"({"type":"text.content","text":"hello","x":5,"y":6,"width":120,"fontSize":20})"),
       parse(R"({"type":"transform","position":[5,6],"rotation":0,"scale":[1,1]})"),
       parse(R"({"type":"bounds","min":[0,0],"max":[120,40]})"), parse(R"({"type":"locked"})")}}}));
  commits.push_back(a.commit({
      WorldCommand::Spawn{convergence_entity(card_id),
                          {parse(R"({"type":"entity_type","entity_type":"line"})"),
                           parse(R"({"type":"transform","position":[100,200],"rotation":0.25,"scale":[1,1]})"),
                           parse(R"({"type":"bounds","min":[-10,-10],"max":[10,10]})"),
                           parse(R"({"type":"fixed_screen_size"})")}},
      WorldCommand::Spawn{convergence_entity(child_id),
                          {parse(R"({"type":"entity_type","entity_type":"line"})"),
                           json{{"type", "parent"}, {"entity", card_id}},
                           parse(R"({"type":"transform","position":[1,1],"rotation":0,"scale":[1,1]})")}},
  }));
  commits.push_back(a.commit({WorldCommand::SetComponent{
      convergence_entity(text_id), parse(R"({"type":"transform","position":[50,60],"rotation":0.5,"scale":[2,2]})")}}));
  commits.push_back(a.edit(card_id, [&](Entity card) {
    a.world.get_mut<BoundingBox>(card)->max = Vec2{30.0f, 15.0f};
    ASSERT_TRUE(a.world.insert_component(card, Locked{}).has_value());
    ASSERT_TRUE(a.world.insert_component(card, DisableShapeText{}).has_value());
    ASSERT_TRUE(a.world.remove_component<FixedScreenSize>(card).has_value());
  }));
  commits.push_back(a.commit({WorldCommand::AddComponent{convergence_entity(card_id), parse(R"({"type":"layer.overlay"})")},
                              WorldCommand::RemoveComponent{convergence_entity(card_id), "locked"},
                              WorldCommand::SetComponent{convergence_entity(child_id),
                                                         parse(R"({"type":"bounds","min":[0,0],"max":[4,4]})")}}));
  commits.push_back(a.commit({WorldCommand::SetComponent{
      convergence_entity(text_id), parse(R"({"type":"text.content","text":"hello\nworld","x":50,"y":60,"width":150})")}}));
  commits.push_back(a.commit({WorldCommand::Spawn{convergence_entity(scratch_id), {parse(R"({"type":"locked"})")}}}));
  commits.push_back(a.commit({WorldCommand::Despawn{convergence_entity(scratch_id)}}));
  return commits;
}

TEST(CrdtConvergence, ScriptedSessionReachesTheOtherWorldThroughJsonText) {
  Origin a;
  const auto commits = scripted_session(a);
  Replica b;
  for (const auto& ops : commits) b.receive(ops);

  const json expected = world_state(a.world, a.registry);
  // The script leaves three entities, each with several components; the comparison means little otherwise.
  ASSERT_EQ(expected.size(), 3U) << expected.dump(1);
  EXPECT_EQ(expected[std::to_string(text_id)]["snapshots"].size(), 4U) << expected.dump(1);
  EXPECT_EQ(expected[std::to_string(card_id)]["snapshots"].size(), 4U) << expected.dump(1);
  EXPECT_EQ(expected[std::to_string(child_id)]["snapshots"].size(), 4U) << expected.dump(1);
  EXPECT_EQ(world_state(b.world, b.registry), expected);
  // Layer markers are never written out, so look at the one the script added directly.
  EXPECT_TRUE(b.world.get<OverlayLayer>(*b.world.entity_for_wire_id(card_id)));
}

// Each commit whole, the commits of each entity in A's order but interleaved at random with those of other
// entities, each one repeated one to three times in place.
std::vector<std::vector<CrdtOp>> shuffled_delivery(const std::vector<std::vector<CrdtOp>>& commits, unsigned seed) {
  std::mt19937 random(seed);
  // Chains of commits that share an entity; the scripted commits touch one chain each.
  std::map<std::uint64_t, std::vector<std::size_t>> chains;
  std::map<std::uint64_t, std::uint64_t> chain_of{{child_id, card_id}};
  for (std::size_t at = 0; at < commits.size(); ++at) {
    const std::uint64_t id = commits[at].front().entity();
    chains[chain_of.contains(id) ? chain_of[id] : id].push_back(at);
  }
  std::vector<std::vector<CrdtOp>> delivery;
  std::map<std::uint64_t, std::size_t> next;
  for (;;) {
    std::vector<std::uint64_t> open;
    for (const auto& [id, chain] : chains) {
      if (next[id] < chain.size()) open.push_back(id);
    }
    if (open.empty()) break;
    const std::uint64_t id = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random)];
    const auto& commit = commits[chains[id][next[id]++]];
    const int copies = std::uniform_int_distribution<int>(1, 3)(random);
    for (int copy = 0; copy < copies; ++copy) delivery.push_back(commit);
  }
  return delivery;
}

TEST(CrdtConvergence, CommitsInterleavedAcrossEntitiesAndRepeatedInPlaceConverge) {
  Origin a;
  const auto commits = scripted_session(a);
  for (const auto& ops : commits) {
    for (const CrdtOp& op : ops) {
      // The chains of shuffled_delivery hold as long as no commit mixes the text, the lines and the scratch.
      const std::uint64_t first = ops.front().entity();
      ASSERT_TRUE(op.entity() == first || (first == card_id && op.entity() == child_id));
    }
  }
  const json expected = world_state(a.world, a.registry);
  bool reordered = false;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const auto delivery = shuffled_delivery(commits, seed);
    auto distinct = delivery;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    reordered = reordered || distinct != commits;
    Replica b;
    for (const auto& batch : delivery) b.receive(batch);
    const json state = world_state(b.world, b.registry);
    EXPECT_TRUE(state == expected) << "changes from A to B: " << json::diff(expected, state);
  }
  EXPECT_TRUE(reordered);
}

// ---- Orders that do not converge: the later delivery wins, whatever the stamps say ----

struct DeliveryOrder : ::testing::Test {
  Origin a;
  Replica b;

  void SetUp() override {
    b.receive(a.commit({WorldCommand::Spawn{
        convergence_entity(card_id), {parse(R"({"type":"entity_type","entity_type":"line"})"),
                             parse(R"({"type":"transform","position":[0,0],"rotation":0,"scale":[1,1]})")}}}));
  }
  std::vector<CrdtOp> move_card(const char* position) {
    return a.commit({WorldCommand::SetComponent{
        convergence_entity(card_id), json{{"type", "transform"}, {"position", parse(position)}, {"rotation", 0}, {"scale", {1, 1}}}}});
  }
  json position_in_b() const { return world_state(b.world, b.registry)[std::to_string(card_id)]["snapshots"]["transform"]["position"]; }
};

TEST_F(DeliveryOrder, TwoWritesOfOneFieldSwappedLeaveTheOlderValue) {
  const auto first = move_card("[1,1]");
  const auto second = move_card("[2,2]");
  b.receive(second);
  b.receive(first);
  EXPECT_EQ(position_in_b(), parse("[1.0,1.0]"));
  EXPECT_NE(world_state(b.world, b.registry), world_state(a.world, a.registry));
}

TEST_F(DeliveryOrder, RepeatOfAnEarlierWriteAfterALaterOneRevertsIt) {
  const auto first = move_card("[1,1]");
  const auto second = move_card("[2,2]");
  b.receive(first);
  b.receive(second);
  b.receive(first);
  EXPECT_EQ(position_in_b(), parse("[1.0,1.0]"));
}

TEST_F(DeliveryOrder, WriteOnAnEntityBeforeItsCreateIsLost) {
  const auto spawn = a.commit({WorldCommand::Spawn{convergence_entity(child_id), {parse(R"({"type":"locked"})")}}});
  const auto write = a.commit({WorldCommand::AddComponent{convergence_entity(child_id), parse(R"({"type":"layer.back"})")}});
  b.receive(write);
  b.receive(spawn);
  const json child = world_state(b.world, b.registry)[std::to_string(child_id)]["snapshots"];
  EXPECT_TRUE(child.contains("locked"));
  EXPECT_FALSE(child.contains("layer.back"));
}

TEST_F(DeliveryOrder, CreateRepeatedAfterTheDeleteBringsBackAnEmptyEntity) {
  const auto spawn = a.commit({WorldCommand::Spawn{convergence_entity(child_id), {parse(R"({"type":"locked"})")}}});
  const auto despawn = a.commit({WorldCommand::Despawn{convergence_entity(child_id)}});
  b.receive(spawn);
  b.receive(despawn);
  b.receive({spawn.front()});
  const json state = world_state(b.world, b.registry);
  ASSERT_TRUE(state.contains(std::to_string(child_id)));
  EXPECT_TRUE(state[std::to_string(child_id)]["snapshots"].empty());
  EXPECT_FALSE(world_state(a.world, a.registry).contains(std::to_string(child_id)));
}

// Writes that share a batch with their entity's Create become components of its Spawn, which creates them
// rather than replacing them: the text rewritten in a later commit does not re-place the text element's
// bounds around the new text as it did in A.
TEST_F(DeliveryOrder, LaterCommitsMergedIntoTheBatchOfACreateAreCreatedNotReplaced) {
  Origin origin;
  std::vector<CrdtOp> all;
  for (auto& ops : scripted_session(origin)) append_crdt_ops(all, std::move(ops));
  Replica replica;
  replica.receive(all);
  const json changes = json::diff(world_state(origin.world, origin.registry), world_state(replica.world, replica.registry));
  EXPECT_EQ(changes, json::parse(R"([{"op":"replace","path":"/4294967306/snapshots/bounds/max/0","value":120.0},
                                     {"op":"replace","path":"/4294967306/snapshots/bounds/max/1","value":40.0}])"));
}

// A field write on an existing entity builds on the receiver's snapshot of the component. A text element's
// transform is not written out, so when the fields of one transform arrive in batches of their own each
// starts again from defaults and only the last field survives.
TEST_F(DeliveryOrder, FieldsOfOneComponentSplitAcrossBatchesNeedTheComponentInTheSnapshot) {
  b.receive(a.commit({WorldCommand::Spawn{convergence_entity(text_id), {parse(R"({"type":"text.content","text":"x"})")}}}));
  const auto move = a.commit({WorldCommand::SetComponent{
      convergence_entity(text_id), parse(R"({"type":"transform","position":[7,8],"rotation":0.5,"scale":[2,2]})")}});
  ASSERT_EQ(move.size(), 3U);
  for (const CrdtOp& op : move) b.receive({op});
  const Transform moved = *b.world.get<Transform>(*b.world.entity_for_wire_id(text_id));
  EXPECT_EQ(moved.scale, (Vec2{2.0f, 2.0f}));
  EXPECT_EQ(moved.position, (Vec2{0.0f, 0.0f}));
  EXPECT_EQ(moved.rotation, 0.0f);
  EXPECT_EQ(a.world.get<Transform>(convergence_entity(text_id))->position, (Vec2{7.0f, 8.0f}));
}

}  // namespace
}  // namespace quillmere::core
