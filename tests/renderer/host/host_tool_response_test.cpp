// Carrying out tool responses: commands, new elements under fresh ids with their references rewritten,
// groups, the new selection, the commit and the zoom rectangle.

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "support/log_capture.hpp"

namespace quillmere::renderer::history_test {
namespace {

using core::SpawnRequest;
using core::ToolResponse;

// The helpers wrap one round trip: request builds a spawn request, notes_after finds the elements
// a response created, and actions reads the last commit. Tests fill a ToolResponse, pass it to
// apply_tool_response, then compare the world, the selection, the commit or the view's flight with
// worked-out values.
class ToolResponses : public HistoryTest {
 protected:
  // The source is the id by which other requests of the same response refer to this element.
  // Without one, ids inside the components are read as ids of this board.
  static SpawnRequest request(std::optional<std::uint64_t> source, std::vector<json> extra = {}, bool select = false,
                              bool begin_editing = false) {
    // The note carries no zIndex, so one found on it later was set while the response was applied.
    // Extras always follow these three components, which matters to the tests that compare the
    // order of a sent list.
    std::vector<json> components{json{{"type", "note"}, {"text", "new"}},
                                 core::transform_to_json(core::Transform{}),
                                 core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}})};
    for (json& component : extra) components.push_back(std::move(component));
    return SpawnRequest{source, std::move(components), select, begin_editing};
  }

  // The entities the response created, in creation order: the notes that were not there before.
  std::vector<core::Entity> notes_after(const std::vector<core::Entity>& before) {
    std::vector<core::Entity> out;
    for (auto [entity, stored] : world().query<const JsonComponents>()) {
      // Group entities hold no note, so they are never counted among the created elements, and
      // callers can index the result by request.
      if (stored.by_key.contains("note") && std::find(before.begin(), before.end(), entity) == before.end()) {
        out.push_back(entity);
      }
    }
    // The query promises no creation order. Sorting by wire id restores it, which relies on fresh
    // ids rising as elements are created.
    std::sort(out.begin(), out.end(), [&](core::Entity a, core::Entity b) { return world().wire_id(a) < world().wire_id(b); });
    return out;
  }

  // Commits reach the recorder only on a flush, hence the flush first. The result covers the
  // latest commit alone and is empty when there was none, so a size check on it also proves that
  // something was sent.
  std::vector<json> actions() {
    host->flush_events();
    const auto sent = commits();
    return sent.empty() ? std::vector<json>{} : sent.back()["actions"].get<std::vector<json>>();
  }
};

// The board's highest stacking value is 4, so the three new notes get 5, 6 and 7 in request order.
TEST_F(ToolResponses, NewElementsStackAboveEverythingInOrder) {
  const core::Entity old = note("old", 0, 0, {});
  (void)registry().replace_component(world(), old, json{{"type", "note"}, {"text", "old"}, {"zIndex", 4}});
  // This fixes the starting value before the response runs; the expected values below count up
  // from it.
  ASSERT_EQ(next_z_index(world()), 5);
  ToolResponse response;
  for (int i = 0; i < 3; ++i) response.spawn_requests.push_back(request(std::nullopt));
  host->apply_tool_response(std::move(response));
  const auto created = notes_after({old});
  ASSERT_EQ(created.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(note_of(created[i])["zIndex"], 5 + i);
  // Fresh ids from this client's range, one spawn action each.
  for (const core::Entity entity : created) EXPECT_EQ(world().wire_id(entity) >> 16, (std::uint64_t{1} << 16) + 4);
  EXPECT_EQ(actions().size(), 3u);
}

// At the top of the stacking range new elements stay at the top, spawn commands and requests alike.
TEST_F(ToolResponses, NewElementsAtTheLargestStackingValueStayThere) {
  constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
  const core::Entity old = note("old", 0, 0, {});
  (void)registry().replace_component(world(), old, json{{"type", "note"}, {"text", "old"}, {"zIndex", largest}});
  // One more than the largest 32-bit value would overflow, so the next value stays at the limit
  // and new elements tie with the old one.
  ASSERT_EQ(next_z_index(world()), largest);
  ToolResponse response;
  // A spawn command names its own entity, unlike a request, whose entity is made during the apply.
  // These two can therefore be looked up directly.
  const core::Entity first{5000, 1};
  const core::Entity second{5001, 1};
  response.commands.emplace_back(core::WorldCommand::Spawn{first, {json{{"type", "note"}, {"text", "a"}}}});
  response.commands.emplace_back(core::WorldCommand::Spawn{second, {json{{"type", "note"}, {"text", "b"}}}});
  for (int i = 0; i < 2; ++i) response.spawn_requests.push_back(request(std::nullopt));
  host->apply_tool_response(std::move(response));
  EXPECT_EQ(note_of(first)["zIndex"], largest);
  EXPECT_EQ(note_of(second)["zIndex"], largest);
  // The command-made notes are listed as known, which leaves just the two that came from requests.
  const auto created = notes_after({old, first, second});
  ASSERT_EQ(created.size(), 2u);
  for (const core::Entity entity : created) EXPECT_EQ(note_of(entity)["zIndex"], largest);
}

// On an empty board stacking starts at 0. The command names a local entity, so a wire id has to be
// mapped for it before its spawn can be committed.
TEST_F(ToolResponses, SpawnCommandsAreStampedToo) {
  ToolResponse response;
  const core::Entity fresh{5000, 1};
  response.commands.emplace_back(core::WorldCommand::Spawn{fresh, {json{{"type", "note"}, {"text", "c"}}}});
  host->apply_tool_response(std::move(response));
  EXPECT_EQ(note_of(fresh)["zIndex"], 0);
  EXPECT_TRUE(world().mapped_wire_id(fresh).has_value());
  EXPECT_EQ(actions().size(), 1u);
}

// Requests with a source live in the id space of the response: 10 to 13 are keys into it, not
// entities here. References found among those keys become the new entities, and the rest are
// removed, even if the number happens to match an element of this board.
TEST_F(ToolResponses, ReferencesFollowTheIdMapAndOthersAreDropped) {
  const core::Entity stranger = note("stranger");
  const std::uint64_t unrelated = stranger.to_bits();  // an id that names an element of this board
  ToolResponse response;
  response.spawn_requests.push_back(request(10));
  // This request points back to 10 and ahead to 12, so the outcome must not depend on the target
  // being listed earlier.
  response.spawn_requests.push_back(request(
      11, {json{{"type", "parent"}, {"entity", 10}},
           json{{"type", "line.binding"}, {"start", {{"target", 10}}}, {"end", {{"target", unrelated}, {"x", 5}}}},
           json{{"type", "line.label"}, {"textEntity", 12}},
           json{{"type", "ref"}, {"targets", {10, unrelated}}, {"nested", {{"one", 12}}}}}));
  response.spawn_requests.push_back(request(12));
  // A label whose only reference cannot be resolved loses the whole component. A line end in the
  // same position loses just its target, and a list loses just the entry.
  response.spawn_requests.push_back(request(13, {json{{"type", "line.label"}, {"textEntity", unrelated}}}));
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({stranger});
  ASSERT_EQ(created.size(), 4u);
  const json connector = components(created[1]);
  // The world stores local entity bits, so these checks compare with to_bits; wire ids appear only
  // in what is sent.
  EXPECT_EQ(connector["parent"]["entity"], created[0].to_bits());
  EXPECT_EQ(connector["line.binding"]["start"]["target"], created[0].to_bits());
  EXPECT_EQ(connector["line.binding"]["end"], (json{{"x", 5}}));  // free at its stored point
  EXPECT_EQ(connector["line.label"]["textEntity"], created[2].to_bits());
  // Of the two targets 10 and unrelated, the first is rewritten and the second vanishes, leaving a
  // list of one and no gap.
  EXPECT_EQ(connector["ref"]["targets"], json::array({created[0].to_bits()}));
  EXPECT_EQ(connector["ref"]["nested"]["one"], created[2].to_bits());
  EXPECT_FALSE(components(created[3]).contains("line.label"));
}

// A tool's new element (no source) was written on this board: a connector bound to two of its elements keeps
// both ends instead of losing them to a response map that holds nothing.
TEST_F(ToolResponses, ARequestWithoutASourceKeepsItsReferencesToThisBoard) {
  const core::Entity left = note("left");
  const core::Entity right = note("right");
  ToolResponse response;
  // With a source given, both ends would be looked up in the response and lose their targets, as
  // the unrelated one does in the test before.
  response.spawn_requests.push_back(request(
      std::nullopt, {json{{"type", "line.binding"}, {"start", {{"target", left.to_bits()}}},
                          {"end", {{"target", right.to_bits()}}}}}));
  host->apply_tool_response(std::move(response));
  const auto created = notes_after({left, right});
  ASSERT_EQ(created.size(), 1u);
  const json connector = components(created[0]);
  EXPECT_EQ(connector["line.binding"]["start"]["target"], left.to_bits());
  EXPECT_EQ(connector["line.binding"]["end"]["target"], right.to_bits());
}

// One request's list as it is created and sent: stamped (the first component that counts, and a later one
// that already has a stacking value), the paste marker and a label naming no element of the response taken
// out, the others in their order with their references rewritten.
TEST_F(ToolResponses, ARequestListIsStampedStrippedAndRewrittenInOrder) {
  ToolResponse response;
  response.spawn_requests.push_back(request(1));
  // Only source 1 exists besides this request, so 99 resolves to nothing. That removes the label
  // entirely but shortens the ref's targets to one.
  response.spawn_requests.push_back(request(
      2, {json{{"type", "line.label"}, {"textEntity", 99}}, json{{"type", "grid"}, {"cells", 2}, {"zIndex", 1}},
          json{{"type", "__paste.follower"}, {"leaderSource", 1}}, json{{"type", "ref"}, {"targets", {1, 99}}}}));
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 2u);
  // The marker is consumed rather than stored: it turns into a Follower whose leader is the entity
  // made for source 1.
  ASSERT_TRUE(world().world.has<core::Follower>(created[1]));
  EXPECT_EQ(world().get<core::Follower>(created[1])->leader, created[0]);
  const auto sent = actions();
  ASSERT_EQ(sent.size(), 2u);
  // The first request took 0, so this one is stamped 1. The transform and the bounding box get no
  // stacking value, and the ref holds a wire id because this is the sent form, not the stored one.
  const json expected = json::array({json{{"type", "note"}, {"text", "new"}, {"zIndex", 1}},
                                     core::transform_to_json(core::Transform{}),
                                     core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}}),
                                     json{{"type", "grid"}, {"cells", 2}, {"zIndex", 1}},
                                     json{{"type", "ref"}, {"targets", {wire(created[0])}}}});
  EXPECT_EQ(sent[1]["forward"][0]["components"], expected);
  EXPECT_EQ(sent[0]["forward"][0]["components"][0]["zIndex"], 0);
}

TEST_F(ToolResponses, APastedFollowerFollowsItsPastedLeader) {
  ToolResponse response;
  response.spawn_requests.push_back(request(20));
  response.spawn_requests.push_back(request(21, {json{{"type", "__paste.follower"}, {"leaderSource", 20}}}));
  // Leader 99 is not part of the response, so this note is still created but follows nothing.
  response.spawn_requests.push_back(request(22, {json{{"type", "__paste.follower"}, {"leaderSource", 99}}}));
  host->apply_tool_response(std::move(response));
  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 3u);
  {
    const auto follower = world().get<core::Follower>(created[1]);
    ASSERT_TRUE(follower);
    EXPECT_EQ(follower->leader, created[0]);
  }
  EXPECT_FALSE(world().world.has<core::Follower>(created[2]));
  EXPECT_FALSE(components(created[1]).contains("__paste.follower"));
  // Searching the dumped text finds the marker at any depth, in the forward and the inverse
  // commands alike.
  for (const json& action : actions()) EXPECT_EQ(action.dump().find("__paste"), std::string::npos);
}

// Stamping, the marker, the references and the dropped label are all done in one walk over a list: what
// stays keeps its order, and each component is created and recorded as it was left.
TEST_F(ToolResponses, OneListIsStampedRepointedAndPrunedTogether) {
  ToolResponse response;
  response.spawn_requests.push_back(request(30));
  // The list is written by hand because request() puts its extras last. Here the entries to be
  // removed sit between the ones that stay, so removal must not skip or reorder a neighbour.
  std::vector<json> list{json{{"type", "note"}, {"text", "mixed"}},
                         json{{"type", "ref"}, {"targets", {30, 77}}, {"zIndex", 9}},
                         json{{"type", "__paste.follower"}, {"leaderSource", 30}},
                         core::transform_to_json(core::Transform{}),
                         json{{"type", "line.label"}, {"textEntity", 77}},
                         core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {4.0f, 4.0f}})};
  response.spawn_requests.push_back(SpawnRequest{31, std::move(list), false, false});
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 2u);
  const json stored = components(created[1]);
  EXPECT_EQ(stored["note"]["zIndex"], 1);
  // The ref came with 9 and ends with 1, the same value as the note: a stacking value already
  // present is overwritten by the element's stamp, not kept.
  EXPECT_EQ(stored["ref"]["zIndex"], 1);
  EXPECT_EQ(stored["ref"]["targets"], json::array({created[0].to_bits()}));
  EXPECT_FALSE(stored.contains("line.label"));
  EXPECT_FALSE(stored.contains("__paste.follower"));
  const auto follower = world().get<core::Follower>(created[1]);
  ASSERT_TRUE(follower);
  EXPECT_EQ(follower->leader, created[0]);

  const auto sent = actions();
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::string> types;
  for (const json& component : sent[1]["forward"][0]["components"]) types.push_back(component["type"]);
  // Six components went in; the marker and the label came out, and the other four keep their
  // relative order. The Follower made from the marker is not in the spawn's list.
  EXPECT_EQ(types, (std::vector<std::string>{"note", "ref", "transform", "bounds"}));
  // The spawn and its despawn as commands.
  const std::uint64_t wire = world().wire_id(created[1]);
  json spawn = sent[1]["forward"][0];
  // The components were checked above, so they are taken out and the rest of the command can be
  // compared exactly.
  spawn.erase("components");
  EXPECT_EQ(spawn, (json{{"entity", wire}, {"type", "spawn"}}));
  EXPECT_EQ(sent[1]["inverse"], json::array({json{{"entity", wire}, {"type", "despawn"}}}));
}

// A request that fails midway must not leave a half-built entity, and it must not stop the
// requests beside it.
TEST_F(ToolResponses, AFailingRequestLeavesNothingAndItsGroupOfOneIsNone) {
  kavelo::testing::LogCapture log("error");
  const std::size_t entities_before = world().world.size();
  ToolResponse response;
  response.spawn_requests.push_back(request(1, {}, true));
  response.spawn_requests.push_back(request(2, {json{{"type", "broken"}}}, true));
  // Groups list positions in spawn_requests. Position 1 fails and 7 lies past the two requests, so
  // one member remains, too few for a group.
  response.groups.push_back({0, 1, 7});
  host->apply_tool_response(std::move(response));

  // One message, for the failed spawn; the position past the end is passed over without an error.
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("Failed to spawn entity: "));
  // Exactly one entity more than before: the note that worked. This rules out both a leftover of
  // the failed request and an empty group entity.
  EXPECT_EQ(world().world.size(), entities_before + 1);
  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_FALSE(world().world.has<core::GroupMember>(created[0]));
  // With no group made, the surviving element is selected by itself.
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{created[0]});
  EXPECT_EQ(actions().size(), 1u);
}

TEST_F(ToolResponses, GroupsAreSelectedAfterTheElementsLeftOnTheirOwn) {
  ToolResponse response;
  for (std::uint64_t i = 1; i <= 5; ++i) response.spawn_requests.push_back(request(i, {}, true));
  // These are positions, not source ids: 0 and 1 are the requests with sources 1 and 2, and 3 and
  // 4 those with sources 4 and 5.
  response.groups.push_back({0, 1});
  response.groups.push_back({3, 4});
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 5u);
  const auto group_of = [&](core::Entity member) {
    const auto membership = world().get<core::GroupMember>(member);
    return membership ? std::optional<core::Entity>(membership->group) : std::nullopt;
  };
  const auto first = group_of(created[0]);
  const auto second = group_of(created[3]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(group_of(created[1]), first);
  EXPECT_EQ(group_of(created[4]), second);
  EXPECT_FALSE(group_of(created[2]));
  // The third element leads although the first group's members were created before it: single
  // elements come first, then the groups in the order they were listed. Grouped members are
  // represented by their group.
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{created[2], *first, *second}));
}

// Grouping is recorded as a third action after the two spawns, so the members exist before the
// group takes them in.
TEST_F(ToolResponses, AGroupIsOneActionUnderAWireIdOfThisClient) {
  ToolResponse response;
  response.spawn_requests.push_back(request(1, {}, true));
  response.spawn_requests.push_back(request(2, {}, true));
  response.groups.push_back({0, 1});
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 2u);
  core::Entity group;
  {
    const auto membership = world().get<core::GroupMember>(created[0]);
    ASSERT_TRUE(membership);
    group = membership->group;
  }
  // The group's list and the members' own GroupMember components describe the same relation from
  // both sides, and both have to be set.
  EXPECT_EQ(world().get<core::GroupMembers>(group)->members, created);
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{group});
  const auto group_wire = world().mapped_wire_id(group);
  ASSERT_TRUE(group_wire);
  EXPECT_EQ(*group_wire >> 32, 1u);
  EXPECT_EQ((*group_wire & 0xffffffffu) >> 16, 4u);  // ordinal 3: indices from 4 × 65536

  const auto sent = actions();
  ASSERT_EQ(sent.size(), 3u);
  const json& forward = sent[2]["forward"];
  const json& inverse = sent[2]["inverse"];
  ASSERT_EQ(forward.size(), 3u);
  // The group's spawn leads because the membership commands after it name the group by its wire
  // id.
  EXPECT_EQ(forward[0]["type"], "spawn");
  EXPECT_EQ(forward[0]["entity"], *group_wire);
  EXPECT_EQ(forward[1], (json{{"type", "add_component"}, {"entity", wire(created[0])},
                              {"component", {{"type", "group.member"}, {"group", *group_wire}}}}));
  EXPECT_EQ(forward[2]["entity"], wire(created[1]));
  ASSERT_EQ(inverse.size(), 3u);
  // The inverse runs backwards: the last member leaves first and the group is despawned at the
  // end, when nothing is left in it.
  EXPECT_EQ(inverse[0], (json{{"type", "remove_component"}, {"entity", wire(created[1])}, {"component_type", "group.member"}}));
  EXPECT_EQ(inverse[1]["entity"], wire(created[0]));
  EXPECT_EQ(inverse[2], (json{{"type", "despawn"}, {"entity", *group_wire}}));

  // One undo takes back the whole response, the group and its elements together, because
  // everything went into a single commit.
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(world().world.contains(group));
  EXPECT_FALSE(world().world.contains(created[0]));
}

// The commit holds the commands as the command codec writes them, in wire ids: one spawn action per
// element, and per group its spawn, each member's membership in member order (a member listed twice gets
// two, a member of two groups the membership of each at its group's making) and the reverse to undo it.
TEST_F(ToolResponses, TheCommitIsWhatTheCommandCodecWrites) {
  ToolResponse response;
  for (std::uint64_t i = 1; i <= 4; ++i) response.spawn_requests.push_back(request(i, {}, true));
  response.groups.push_back({0, 1});
  // Position 1 is already in the first group and position 2 is listed twice. An element holds one
  // GroupMember, so the later group wins in the world, while the commit still records each join as
  // it happened.
  response.groups.push_back({2, 1, 2});
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({});
  ASSERT_EQ(created.size(), 4u);
  const auto group_of = [&](core::Entity member) { return world().get<core::GroupMember>(member)->group; };
  const core::Entity first = group_of(created[0]);
  const core::Entity second = group_of(created[2]);
  ASSERT_NE(first, second);
  EXPECT_EQ(group_of(created[1]), second);
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{created[3], first, second}));

  // The codec writes local entity bits, and only the command's own entity is translated here. Ids
  // inside a component have to be translated separately, as joins does for the group.
  const auto in_wire_ids = [&](core::WorldCommand command) {
    json written = core::world_command_to_json(std::move(command));
    written["entity"] = wire(*core::Entity::from_bits(written["entity"].get<std::uint64_t>()));
    return written;
  };
  const auto despawn = [&](core::Entity entity) { return in_wire_ids(core::WorldCommand::Despawn{entity}); };
  const auto joins = [&](core::Entity member, core::Entity group) {
    json membership = core::group_member_to_json(core::GroupMember{group});
    membership["group"] = wire(group);
    return in_wire_ids(core::WorldCommand::AddComponent{member, std::move(membership)});
  };
  const auto leaves = [&](core::Entity member) {
    return in_wire_ids(core::WorldCommand::RemoveComponent{member, "group.member"});
  };
  // The components are taken from the sent command itself, so this comparison covers the command's
  // form and entity; the component lists are checked on their own.
  const auto spawn_of = [&](core::Entity entity, const json& sent) {
    return in_wire_ids(core::WorldCommand::Spawn{entity, sent["components"].get<std::vector<json>>()});
  };

  const auto sent = actions();
  // Four spawns and two groups give six actions, with the groups after all the elements.
  ASSERT_EQ(sent.size(), 6u);
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(sent[k]["forward"].size(), 1u);
    EXPECT_EQ(sent[k], (json{{"forward", {spawn_of(created[k], sent[k]["forward"][0])}},
                             {"inverse", {despawn(created[k])}}}));
    // The note, the transform and the bounding box. Membership is absent because it is added by
    // the group's action, not by the member's spawn.
    EXPECT_EQ(sent[k]["forward"][0]["components"].size(), 3u);
  }
  // The second element is recorded as joining the first group, although by now it belongs to the
  // second. Reading memberships from the final world would give the wrong group here.
  EXPECT_EQ(sent[4], (json{{"forward", {spawn_of(first, sent[4]["forward"][0]), joins(created[0], first),
                                        joins(created[1], first)}},
                           {"inverse", {leaves(created[1]), leaves(created[0]), despawn(first)}}}));
  // Members 2, 1, 2 read the same in both directions, so it is the first group's action that shows
  // the inverse to be reversed.
  EXPECT_EQ(sent[5], (json{{"forward", {spawn_of(second, sent[5]["forward"][0]), joins(created[2], second),
                                        joins(created[1], second), joins(created[2], second)}},
                           {"inverse", {leaves(created[2]), leaves(created[1]), leaves(created[2]), despawn(second)}}}));
  // The groups' own lists are what the registry serialises of them, in wire ids.
  for (const auto& [group, action] : {std::pair{first, sent[4]}, std::pair{second, sent[5]}}) {
    json members = json::array();
    for (const core::Entity member : world().get<core::GroupMembers>(group)->members) members.push_back(wire(member));
    const json& list = action["forward"][0]["components"];
    const auto stored = std::find_if(list.begin(), list.end(), [](const json& c) { return c["type"] == "group.members"; });
    ASSERT_NE(stored, list.end());
    EXPECT_EQ((*stored)["members"], members);
    // Equal counts show that the sent spawn neither leaves out a serialised component of the group
    // nor adds one.
    EXPECT_EQ(list.size(), registry().serialize_entity(world(), group).size());
  }
}

TEST_F(ToolResponses, TheLastFlaggedRequestIsEditedAndTheSelectionOutlined) {
  const core::Entity editing_before = note("before");
  // An element already being edited is put in place first, so the check below shows that it is
  // replaced and not merely joined.
  host->interaction.borrow_mut()->editing_entities = {editing_before};
  ToolResponse response;
  response.spawn_requests.push_back(request(1, {}, true));
  // This request asks for editing but not for selection, yet it ends up selected: starting an edit
  // selects the element as well.
  response.spawn_requests.push_back(request(2, {}, false, true));
  response.spawn_requests.push_back(request(3, {}, true, true));
  response.spawn_requests.push_back(request(4));
  host->apply_tool_response(std::move(response));

  const auto created = notes_after({editing_before});
  ASSERT_EQ(created.size(), 4u);
  EXPECT_EQ(host->selected_entities(), (std::vector<core::Entity>{created[0], created[1], created[2]}));
  const auto state = host->interaction.borrow();
  // Requests 2 and 3 both ask for editing. The later one wins, and just one element is edited.
  EXPECT_EQ(state->editing_entities, std::vector<core::Entity>{created[2]});
  // One frame outlines the three selected elements together.
  ASSERT_EQ(state->preview_items.size(), 1u);
  const auto* frame = std::get_if<core::preview::SelectionFrame>(&state->preview_items[0]);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->handle_mode, 0);
  EXPECT_TRUE(frame->rotate_handle);
  host->flush_events();
  const auto selections = host.recorder.named("selection");
  // Earlier selection events may have been recorded too, so only the last is examined.
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(selections.back().payload->value("reason", ""), "toolbar_show");
  EXPECT_EQ((*selections.back().payload)["selection"].size(), 3u);
}

// The broken component fails, but the command after it still runs, and the commit holds just the
// change that took effect.
TEST_F(ToolResponses, AFailingCommandIsLeftOutOfTheCommit) {
  const core::Entity a = note("A");
  ToolResponse response;
  response.commands.emplace_back(core::WorldCommand::AddComponent{a, json{{"type", "broken"}}});
  response.commands.emplace_back(core::WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "B"}}});
  host->apply_tool_response(std::move(response));
  const auto sent = actions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["forward"][0]["type"], "set_component");
}

TEST_F(ToolResponses, AZoomRectangleFramesItsTarget) {
  struct Case {
    core::Rect rect;
    float zoom;
  };
  // In a 1280 × 720 view, 82% of it is 1049.6 × 590.4.
  const std::vector<Case> cases{{{0, 0, 1000, 500}, 1.0496f}, {{100, 100, 100, 100}, 4.0f}, {{0, 0, 1e6f, 10}, 0.02f}};
  // All cases share one host, so each new rectangle also has to redirect the flight that the
  // previous one started.
  for (const Case& c : cases) {
    ToolResponse response;
    response.zoom_rect = c.rect;
    host->apply_tool_response(std::move(response));
    // No frame has run yet, so the flight's destination is checked and not the camera, which has
    // still to move.
    const auto& flight = host->view().animation().animation;
    EXPECT_TRUE(flight.running());
    EXPECT_NEAR(flight.to_zoom, c.zoom, 1e-4);
    EXPECT_FLOAT_EQ(flight.to_x, (c.rect.min_x + c.rect.max_x) / 2);
    EXPECT_FLOAT_EQ(flight.to_y, (c.rect.min_y + c.rect.max_y) / 2);
  }
}

}  // namespace
}  // namespace quillmere::renderer::history_test
