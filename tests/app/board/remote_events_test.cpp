/*
 * Feeds batches of realtime events to apply_remote_events and checks what they leave in the world,
 * the id range, the operation clock, the reload queue and the redraw flag. Small helpers build the
 * commands and operations as JSON, and the fixture applies them to a real host on a null graphics
 * device. Results are read back by wire id, since the host maps those to entities of its own. The
 * host and the slots live for a whole test, so a second batch acts on what the first one created.
 * A test that checks the redraw flag must clear it before applying its batch.
 */
#include "kavelo/app/board/remote_events.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/log_capture.hpp"
#include "support/host_test_access.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using quillmere::client::RealtimeEvent;
using quillmere::core::CrdtOp;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

// Counts messages, not occurrences: a message that holds the text twice still adds one.
std::size_t count_containing(const kavelo::testing::LogCapture& logs, std::string_view text) {
  std::size_t count = 0;
  for (const auto& message : logs.messages()) count += message.find(text) != std::string::npos ? 1 : 0;
  return count;
}

// Puts 1 in the high 32 bits and the index in the low ones, so wire(5) is 4294967301. Callers
// dereference Entity::from_bits() on it unchecked.
constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }

json transform_json(float x, float y, float rotation = 0.0f) {
  return json{{"type", "transform"}, {"position", {x, y}}, {"rotation", rotation}, {"scale", {1.0f, 1.0f}}};
}

// Gives the entity a kind, a transform and 10 by 10 bounds. The kind matters to some tests, as a
// line and a shape may keep their transform in different places.
WorldCommand spawn_element(std::string kind, std::uint64_t id, float x, float y) {
  return WorldCommand::Spawn{*Entity::from_bits(id),
                             {json{{"type", "entity_type"}, {"entity_type", std::move(kind)}}, transform_json(x, y),
                              json{{"type", "bounds"}, {"size", {10.0f, 10.0f}}}}};
}

WorldCommand spawn_shape(std::uint64_t id, float x, float y) { return spawn_element("shape", id, x, y); }

RealtimeEvent commands_event(std::vector<WorldCommand> commands) {
  return RealtimeEvent{RealtimeEvent::Commands{std::move(commands)}};
}

// The operation is built as a typed value and then serialised, so its JSON has the form the real
// serialiser writes. The second part of the stamp is 77 throughout, which leaves hlc as the only
// part that differs.
json set_field(std::uint64_t entity, std::string component, std::string field, json value, std::uint64_t hlc) {
  return quillmere::core::crdt_op_to_json(
      CrdtOp{CrdtOp::SetField{entity, std::move(component), std::move(field), std::move(value), {hlc, 77}}});
}

RealtimeEvent ops_event(std::vector<json> ops) { return RealtimeEvent{RealtimeEvent::Ops{std::move(ops)}}; }

// Builds an empty board for each test, driven by a manual clock, so no result depends on the time
// of the run.
class RemoteBatch : public ::testing::Test {
 protected:
  RemoteBatch() {
    std::vector<WorldCommand> commands;
    BoardEngineOptions options;
    options.device = std::make_shared<quillmere::gpu::null::NullDevice>();
    options.clock = &clock_;
    engine_ = build_board_engine(commands, "dots", "#ffffff", std::nullopt, std::move(options));
  }

  quillmere::renderer::Host& host() { return *engine_.host; }

  // Each call is one batch, however many events it holds. The id "board-1" is what a resync puts
  // in the reload queue.
  void apply(std::vector<RealtimeEvent> events) {
    apply_remote_events(slots_, host(), "board-1", *engine_.registry, std::move(events));
  }

  std::optional<Entity> local(std::uint64_t id) const { return engine_.host->world.entity_for_wire_id(id); }
  // Needs both the mapping and the entity itself, so a mapping that outlived its entity does not
  // count as alive.
  bool alive(std::uint64_t id) const {
    const auto entity = local(id);
    return entity && engine_.host->world.world.contains(*entity);
  }
  // Empty both for an unknown id and for an entity without a transform. The result is a copy, so a
  // later batch does not change it.
  std::optional<quillmere::core::Transform> transform_of(std::uint64_t id) const {
    const auto entity = local(id);
    if (!entity) return std::nullopt;
    const auto transform = engine_.host->world.get<quillmere::core::Transform>(*entity);
    if (!transform) return std::nullopt;
    return *transform;
  }

  // The engine is given a pointer to this clock. Being declared before engine_, it is also
  // destroyed after it.
  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  UiThreadSlots slots_;
  BoardEngine engine_;
};

// The resync stands between two spawns, and neither takes effect: its place in the batch does not
// matter. The id ordinal is still taken, because a reload of the board does not replace it.
TEST_F(RemoteBatch, ResyncDropsTheWholeBatchAndQueuesAReload) {
  std::vector<RealtimeEvent> events;
  events.push_back(commands_event({spawn_shape(wire(1), 0, 0)}));
  events.push_back(RealtimeEvent{RealtimeEvent::IdOrdinal{3}});
  events.push_back(RealtimeEvent{RealtimeEvent::Resync{}});
  events.push_back(commands_event({spawn_shape(wire(2), 0, 0)}));
  (void)host().take_redraw_request();
  apply(std::move(events));
  EXPECT_FALSE(alive(wire(1)));
  EXPECT_FALSE(alive(wire(2)));
  // Exactly one entry, for the board the batch was applied to.
  EXPECT_EQ(slots_.reload_queue, (std::vector<std::string>{"board-1"}));
  EXPECT_EQ(host().identity().id_range().id_ordinal, 3u);
  // The flag was cleared just before the batch, so this shows that a dropped batch asks for no
  // redraw.
  EXPECT_FALSE(host().redraw_requested());
}

TEST_F(RemoteBatch, LaterOrdinalWinsAndTheRangeRestarts) {
  // Pretends that ids were already handed out under the old ordinal. The index has to be empty
  // afterwards, or numbering would go on from 123 under the new one.
  quillmere::renderer::HostTestAccess::id_range(host()).next_index = 123;
  std::vector<RealtimeEvent> events;
  events.push_back(RealtimeEvent{RealtimeEvent::IdOrdinal{4}});
  events.push_back(RealtimeEvent{RealtimeEvent::IdOrdinal{9}});
  apply(std::move(events));
  EXPECT_EQ(host().identity().id_range().id_ordinal, 9u);
  EXPECT_FALSE(host().identity().id_range().next_index.has_value());
  EXPECT_TRUE(slots_.reload_queue.empty());
}

TEST_F(RemoteBatch, InvalidOpsAreLoggedOnceAndTheRestApplies) {
  kavelo::testing::LogCapture logs;
  std::vector<RealtimeEvent> events;
  events.push_back(commands_event({spawn_shape(wire(1), 0, 0)}));
  // A good operation and an unknown one share an event. The event is refused as a whole, so the
  // rotation of 1.0 must not arrive, while the events before and after it still apply.
  events.push_back(ops_event({set_field(wire(1), "transform", "rotation", 1.0, 5), json{{"op", "bogus"}}}));
  events.push_back(ops_event({set_field(wire(1), "transform", "position", json::array({7.0, 8.0}), 6)}));
  apply(std::move(events));
  ASSERT_TRUE(alive(wire(1)));
  const auto transform = transform_of(wire(1));
  ASSERT_TRUE(transform);
  EXPECT_FLOAT_EQ(transform->position.x, 7.0f);
  EXPECT_FLOAT_EQ(transform->rotation, 0.0f);  // the bad event applied nothing, its good operation neither
  // One line for the one bad event, even though it held two operations.
  EXPECT_EQ(count_containing(logs, "remote ops parse failed: "), 1u);
}

TEST_F(RemoteBatch, SpawnAndALaterSetInOneBatchBothApply) {
  std::vector<RealtimeEvent> events;
  events.push_back(commands_event({spawn_shape(wire(5), 1, 1)}));
  // The target exists only because of the spawn earlier in the same batch, so events have to be
  // applied in order. The position goes from (1, 1) to (40, 50).
  events.push_back(commands_event({WorldCommand::SetComponent{*Entity::from_bits(wire(5)), transform_json(40, 50)}}));
  apply(std::move(events));
  const auto transform = transform_of(wire(5));
  ASSERT_TRUE(transform);
  EXPECT_FLOAT_EQ(transform->position.x, 40.0f);
  EXPECT_FLOAT_EQ(transform->position.y, 50.0f);
}

// The clock ends at the highest value among the stamps and its own: 8 and 12 raise 10 to 12, while
// 5 and 6 leave it at 10. Spawn commands carry no stamp and do not move it.
TEST_F(RemoteBatch, OperationStampsRaiseTheClockOnly) {
  struct Case {
    const char* label;
    std::vector<std::uint64_t> hlcs;
    std::uint64_t before;
    std::uint64_t after;
  };
  const std::vector<Case> cases = {
      {"raised to the highest", {8, 12}, 10, 12},
      {"lower stamps leave it", {5, 6}, 10, 10},
      {"no operations leave it", {}, 10, 10},
  };
  for (const auto& c : cases) {
    // The host is shared by the cases, so the clock is set back for each. From the second case on
    // the spawn meets an entity that is already there, and only the clock is checked.
    quillmere::renderer::HostTestAccess::stamps(host()).last_hlc = c.before;
    std::vector<RealtimeEvent> events;
    events.push_back(commands_event({spawn_shape(wire(9), 0, 0)}));
    for (const std::uint64_t hlc : c.hlcs) events.push_back(ops_event({set_field(wire(9), "transform", "rotation", 0.5, hlc)}));
    apply(std::move(events));
    EXPECT_EQ(host().identity().stamps().last_hlc, c.after) << c.label;
  }
}

TEST_F(RemoteBatch, GroupDespawnTakesItsTree) {
  std::vector<WorldCommand> group;
  // The two members are spawned before the group that lists them.
  group.push_back(spawn_shape(wire(21), 0, 0));
  group.push_back(spawn_shape(wire(22), 5, 5));
  group.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(20)),
                                      {json{{"type", "entity_type"}, {"entity_type", "group"}}, json{{"type", "group"}},
                                       json{{"type", "group.members"}, {"members", {wire(21), wire(22)}}}}});
  // Membership is recorded on both sides: the group lists its members and each member names its
  // group.
  group.push_back(WorldCommand::AddComponent{*Entity::from_bits(wire(21)), json{{"type", "group.member"}, {"group", wire(20)}}});
  group.push_back(WorldCommand::AddComponent{*Entity::from_bits(wire(22)), json{{"type", "group.member"}, {"group", wire(20)}}});
  group.push_back(spawn_shape(wire(23), 9, 9));
  // Shape 23 is not in the group. It hangs below member 22, which makes the tree two levels deep.
  group.push_back(WorldCommand::AddComponent{*Entity::from_bits(wire(23)), json{{"type", "parent"}, {"entity", wire(22)}}});
  std::vector<RealtimeEvent> first;
  first.push_back(commands_event(std::move(group)));
  apply(std::move(first));
  ASSERT_TRUE(alive(wire(20)) && alive(wire(21)) && alive(wire(22)) && alive(wire(23)));

  std::vector<RealtimeEvent> second;
  // Only the group is named. Shapes 21 and 22 must go as its members, and 23 because its parent 22
  // goes.
  second.push_back(commands_event({WorldCommand::Despawn{*Entity::from_bits(wire(20))}}));
  apply(std::move(second));
  EXPECT_FALSE(alive(wire(20)));
  EXPECT_FALSE(alive(wire(21)));
  EXPECT_FALSE(alive(wire(22)));
  EXPECT_FALSE(alive(wire(23)));
}

// Two commits in one batch that change different fields of one component both keep their field.
TEST_F(RemoteBatch, OpsOnDifferentFieldsOfOneComponentKeepBoth) {
  std::vector<RealtimeEvent> setup;
  // A line keeps its transform in its JSON, so operations on it read the stored fields.
  setup.push_back(commands_event({spawn_element("line", wire(30), 1, 2)}));
  apply(std::move(setup));

  std::vector<RealtimeEvent> events;
  // Each operation carries one field. If the second were worked out from the transform as it stood
  // before the batch, it would put the position back to (1, 2).
  events.push_back(ops_event({set_field(wire(30), "transform", "position", json::array({100.0, 200.0}), 20)}));
  events.push_back(ops_event({set_field(wire(30), "transform", "rotation", 1.5, 21)}));
  apply(std::move(events));
  const auto transform = transform_of(wire(30));
  ASSERT_TRUE(transform);
  EXPECT_FLOAT_EQ(transform->position.x, 100.0f);
  EXPECT_FLOAT_EQ(transform->position.y, 200.0f);
  EXPECT_FLOAT_EQ(transform->rotation, 1.5f);
}

TEST_F(RemoteBatch, UnknownTargetsAreSkippedSilently) {
  kavelo::testing::LogCapture logs;
  std::vector<RealtimeEvent> events;
  // Nothing has spawned wire(99), so the command has no target. It must neither create the entity
  // nor log a failure.
  events.push_back(commands_event({WorldCommand::SetComponent{*Entity::from_bits(wire(99)), transform_json(1, 1)}}));
  (void)host().take_redraw_request();
  apply(std::move(events));
  EXPECT_FALSE(local(wire(99)).has_value());
  EXPECT_EQ(count_containing(logs, "remote apply_command failed"), 0u);
  // The batch still asks for a redraw, although its only command changed nothing.
  EXPECT_TRUE(host().redraw_requested());
}

}  // namespace
}  // namespace kavelo::app
