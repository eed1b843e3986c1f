// Other users' edits through the host's one door for them: a batch of remote events into the world.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "support/log_capture.hpp"

namespace quillmere::renderer::history_test {
namespace {

// Another client's id range: what a collaborator's new elements are named in.
constexpr std::uint64_t peer_wire(std::uint32_t index) { return (std::uint64_t{9} << 32) + index; }

// A note's component as a peer would send it; the text is the only part that differs between
// tests.
json peer_note(std::string text) { return json{{"type", "note"}, {"text", std::move(text)}}; }

// Builds a peer's spawn with the three components a note needs: its content, a transform at (x, y)
// and a box of 100 by 50. from_bits gives an optional that is dereferenced unchecked, so the id
// must be a valid entity value.
core::WorldCommand spawn_note(std::uint64_t id, std::string text, float x, float y) {
  return core::WorldCommand::Spawn{
      *core::Entity::from_bits(id),
      {peer_note(std::move(text)), core::transform_to_json(core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}),
       core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {100.0f, 50.0f}})}};
}

RemoteEvent commands_event(std::vector<core::WorldCommand> commands) {
  return RemoteEvent{RemoteEvent::Commands{std::move(commands)}};
}

// One field's new value as JSON, stamped with the given hlc. Setting a single field leaves the
// rest of the component alone, unlike a SetComponent command.
json set_field(std::uint64_t entity, std::string component, std::string field, json value, std::uint64_t hlc) {
  return core::crdt_op_to_json(
      core::CrdtOp{core::CrdtOp::SetField{entity, std::move(component), std::move(field), std::move(value), {hlc, 77}}});
}

// The entities in a batch are named by wire id, so the helpers look them up by that id and not by
// the local entity, which can differ.
class RemoteBatchThroughHost : public HistoryTest {
 protected:
  RemoteBatchReport apply(std::vector<RemoteEvent> events) { return host->apply_remote_batch(events); }

  std::optional<core::Entity> local(std::uint64_t id) { return world().entity_for_wire_id(id); }
  std::optional<core::Transform> transform_of(std::uint64_t id) {
    const auto entity = local(id);
    // Gives nothing if the id is unknown, the entity is no longer alive or it has no transform, so
    // a test can tell a missing element from one in the wrong place.
    if (!entity || !world().world.contains(*entity)) return std::nullopt;
    const auto transform = world().get<core::Transform>(*entity);
    return transform ? std::optional<core::Transform>(*transform) : std::nullopt;
  }
};

TEST_F(RemoteBatchThroughHost, ASpawnAFieldSetAndARemovalAllLand) {
  const core::Entity mine = note("mine", 5, 5);
  // The id is read while the note still exists, since the batch has to name it by wire id to
  // remove it.
  const std::uint64_t mine_id = world().wire_id(mine);
  std::vector<RemoteEvent> events;
  // The order counts: the field set in the next event names an element that exists only once this
  // spawn has been applied.
  events.push_back(commands_event({spawn_note(peer_wire(1), "theirs", 10, 20)}));
  events.push_back(RemoteEvent{RemoteEvent::Ops{{set_field(peer_wire(1), "transform", "position",
                                                           json::array({70.0, 80.0}), 40)}}});
  events.push_back(commands_event({core::WorldCommand::Despawn{*core::Entity::from_bits(mine_id)}}));

  const RemoteBatchReport report = apply(std::move(events));

  EXPECT_FALSE(report.resynced);
  // One spawn, one field set and one removal make three, so commands and operations share the same
  // count.
  EXPECT_EQ(report.applied, 3u);
  EXPECT_EQ(report.failed, 0u);
  EXPECT_TRUE(report.despawned);
  const auto moved = transform_of(peer_wire(1));
  ASSERT_TRUE(moved);
  // The spawn put the note at (10, 20). Finding it at (70, 80) proves that the operation ran after
  // the spawn.
  EXPECT_EQ(moved->position, (core::Vec2{70.0f, 80.0f}));
  EXPECT_EQ(note_of(*local(peer_wire(1))).value("text", ""), "theirs");
  EXPECT_FALSE(world().world.contains(mine));
  // Stamps of the batch's operations raise the clock: the next local stamp is later than any of them.
  EXPECT_GT(host->next_stamp().hlc, 40u);
}

TEST_F(RemoteBatchThroughHost, AFailingCommandIsReportedAndTheRestApplies) {
  kavelo::testing::LogCapture logs;
  std::vector<RemoteEvent> events;
  // The unknown component type fails between two good spawns, so the second spawn shows that a
  // failure does not end the event it is in.
  events.push_back(commands_event({spawn_note(peer_wire(2), "a", 0, 0),
                                   core::WorldCommand::AddComponent{*core::Entity::from_bits(peer_wire(2)),
                                                                    json{{"type", "nope"}}},
                                   spawn_note(peer_wire(3), "b", 0, 0)}));
  // An operation that cannot be parsed is counted as unreadable and not as failed, and the event
  // after it still runs.
  events.push_back(RemoteEvent{RemoteEvent::Ops{{json{{"op", "bogus"}}}}});
  events.push_back(commands_event({core::WorldCommand::SetComponent{
      *core::Entity::from_bits(peer_wire(3)),
      core::transform_to_json(core::Transform{{3.0f, 4.0f}, {1.0f, 1.0f}, 0.0f, 0.0f})}}));

  const RemoteBatchReport report = apply(std::move(events));

  EXPECT_EQ(report.failed, 1u);
  // The two spawns and the final SetComponent make three. The element with the bad component keeps
  // what its spawn gave it.
  EXPECT_EQ(report.applied, 3u);
  EXPECT_EQ(report.unreadable, 1u);
  EXPECT_TRUE(transform_of(peer_wire(2)));
  const auto b = transform_of(peer_wire(3));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->position, (core::Vec2{3.0f, 4.0f}));
  // The log must have one line for the one failed command; the unreadable operation must not add
  // another with this prefix.
  std::size_t failures = 0;
  for (const auto& message : logs.messages()) failures += message.starts_with("remote apply_command failed: ") ? 1 : 0;
  EXPECT_EQ(failures, 1u);
}

// A resync makes the rest of the batch void, even the spawn that came before it. Only the ordinal
// 5 is kept: it precedes the resync, while the 6 after it is ignored.
TEST_F(RemoteBatchThroughHost, AResyncAppliesNothingButTheOrdinalsBeforeIt) {
  std::vector<RemoteEvent> events;
  events.push_back(commands_event({spawn_note(peer_wire(4), "a", 0, 0)}));
  events.push_back(RemoteEvent{RemoteEvent::IdOrdinal{5}});
  events.push_back(RemoteEvent{RemoteEvent::Resync{}});
  events.push_back(RemoteEvent{RemoteEvent::IdOrdinal{6}});

  const RemoteBatchReport report = apply(std::move(events));

  EXPECT_TRUE(report.resynced);
  EXPECT_EQ(report.applied, 0u);
  // The spawn came first in the batch, so the host must notice the resync before it applies any
  // command.
  EXPECT_FALSE(local(peer_wire(4)));
  EXPECT_EQ(host->identity().id_range().id_ordinal, 5u);
}

// A collaborator's drag is a preview for the frames it lasts; the batch that ends it meets the stored world
// and its position stays once the preview has gone.
TEST_F(RemoteBatchThroughHost, ARemoteDragPreviewsAndItsCommitLands) {
  const core::Entity a = note("A", 1, 2);
  const std::uint64_t id = world().wire_id(a);
  const auto now = static_cast<double>(host.clock.now_unix_ms());
  // Mode "move" with a transform for the note is what makes it a drag; the position is given in
  // the same wire form as the later operation.
  host->store_presence("peer", PresenceEntry{
      "", json{{"mode", "move"}, {"transforms", {{{"entity", id}, {"position", {30, 40}}, {"scale", {1, 1}}}}}}, now});
  host.frame();
  // The preview lives in the override table, so the dragged place can be read there while the
  // stored transform still says (1, 2).
  EXPECT_EQ(host->remote_presence().overrides().at(a).position, (core::Vec2{30.0f, 40.0f}));
  EXPECT_EQ(transform_of(id)->position, (core::Vec2{1.0f, 2.0f}));  // the world keeps its own between frames

  std::vector<RemoteEvent> events;
  // The commit carries the position last previewed, (30, 40), so the element does not jump when
  // the preview ends.
  events.push_back(RemoteEvent{RemoteEvent::Ops{{set_field(id, "transform", "position", json::array({30.0, 40.0}), 50)}}});
  const RemoteBatchReport report = apply(std::move(events));
  EXPECT_EQ(report.applied, 1u);
  // Leaving mode "move" ends the preview. The position checked below can then only come from the
  // stored transform.
  host->store_presence("peer", PresenceEntry{"", json{{"mode", "select"}}, now});
  host.frame();

  EXPECT_TRUE(host->remote_presence().overrides().empty());
  EXPECT_EQ(transform_of(id)->position, (core::Vec2{30.0f, 40.0f}));
}

}  // namespace
}  // namespace quillmere::renderer::history_test
