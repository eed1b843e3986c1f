// Events on their way to the application: the merged commit of a flush with its client event id and
// operations, entities in wire ids, the undo steps it records and the stamps of derived operations.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/crdt/derived_ops.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/host_harness.hpp"
#include "support/host_test_access.hpp"

namespace quillmere::renderer {
namespace {

using nlohmann::json;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;

// Given to the host before the fixture maps its element, so the range is already set when that
// element's wire id is taken.
constexpr std::uint64_t ordinal = 3;

// The component carries nothing but its type. With no fields to set one by one, the flush derives
// a single "set_opaque" operation from it.
json set_locked(std::uint64_t entity) {
  return json{{"type", "set_component"}, {"entity", entity}, {"component", {{"type", "locked"}}}};
}

// Holds three fields besides the type, so one such command yields three derived operations. The
// counts of 3 and 4 further down rest on this. Only x varies, which lets a test tell one step from
// another, and the entity may be any number, even one that was never spawned.
json set_transform(std::uint64_t entity, float x) {
  return json{{"type", "set_component"},
              {"entity", entity},
              {"component", {{"type", "transform"}, {"position", {x, 0.0f}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}}}};
}

// Wraps one command for each direction and sets no "ops", which leaves it to the flush to derive
// the operations.
json edit_action(json forward, json inverse) { return json{{"forward", json::array({std::move(forward)})}, {"inverse", json::array({std::move(inverse)})}}; }

// A recorded step as replay reads it: derived operations written out.
// None of the components these steps hold is synchronised whole.
json step_view(const HistoryStep& step) {
  // When the expansion gives no result, the stored actions are returned unchanged, so an action
  // without "ops" still shows up as one.
  return core::expand_derived_ops(step, core::WholeSyncedKeys{}).value_or(step.actions());
}

// The payload holds actions only. The client event id, and the operations where there are any, are
// added by the flush.
core::UiEvent commit(json actions) { return core::UiEvent{"world_commit", json{{"actions", std::move(actions)}}}; }

// A host whose "tool" event is already delivered, with this client's id range set and one element mapped
// into it.
struct FlushFixture {
  // The order matters: the id range is set first, then one entity is given a wire id while the
  // other is spawned and left without one. The closing flush and clear empty both queue and
  // recorder, so a test sees just the events it queues itself. No commit is among the flushed
  // events, so the first client event number is still unused.
  FlushFixture() {
    host->set_id_ordinal(ordinal);
    element = host->world.spawn();
    host->wire_id_for_entity(element);
    unmapped = host->world.spawn();
    host->flush_events();
    host.recorder.clear();
  }

  // The id commands carry before a flush. Tests build their input with it and also expect it in
  // the output wherever no translation may happen.
  std::uint64_t local(core::Entity entity) const { return entity.to_bits(); }
  // Gives 0 for an entity that has no wire id, so it is meaningful here for the mapped element but
  // not for the unmapped one.
  std::uint64_t wire(core::Entity entity) const { return host->world.mapped_wire_id(entity).value_or(0); }
  std::vector<core::UiEvent> commits() const { return host.recorder.named("world_commit"); }
  // A copy: the list commits() returns is a temporary.
  json commit_payload(std::size_t index = 0) const { return commits().at(index).payload.value_or(json()); }

  // The arrow reaches the host under test, while the dot reaches the harness around it, such as
  // its recorder and clock.
  TestHost host;
  core::Entity element;
  core::Entity unmapped;
};

// One row of the table. The first function queues events and flushes them; the second inspects the
// recorder, identity and history of the same fixture afterwards.
struct FlushCase {
  std::string name;
  std::function<void(FlushFixture&)> act;
  std::function<void(FlushFixture&)> check;
};

// The rows are a static local because they are already needed while the test suite is being
// registered, during static initialisation. Building them on the first call makes them ready then,
// whatever the order of other static objects. A row's position is its test parameter.
const std::vector<FlushCase>& flush_cases() {
  static const std::vector<FlushCase> cases = {
      {"OnlyTheLastPreviewGoesOutAfterTheCommit",
       [](FlushFixture& f) {
         // Queued as preview 1, selection, preview 2, commit, preview 3. The first two previews
         // are dropped, and what goes out is selection, commit, preview 3.
         f.host->queue_event({"preview", json{{"n", 1}}});
         f.host->queue_event({"selection_update", json{{"reason", "viewport_changed"}}});
         f.host->queue_event({"preview", json{{"n", 2}}});
         f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 5), set_transform(f.local(f.element), 0))})));
         f.host->queue_event({"preview", json{{"n", 3}}});
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         EXPECT_EQ(f.host.recorder.names(), (std::vector<std::string>{"selection_update", "world_commit", "preview"}));
         EXPECT_EQ(f.host.recorder.events().back().payload, (json{{"n", 3}}));
       }},
      {"FlushWithoutCommitUsesNoIdAndRecordsNothing",
       [](FlushFixture& f) {
         f.host->queue_event({"audio_play", std::nullopt});
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         EXPECT_EQ(f.host.recorder.names(), (std::vector<std::string>{"audio_play"}));
         // The counter holds the next number to hand out, so 1 means that none has been used.
         EXPECT_EQ(f.host->identity().event_counter(), 1u);
         EXPECT_TRUE(f.host->history().undo_list().empty());
       }},
      {"EachCommittingFlushTakesTheNextClientId",
       [](FlushFixture& f) {
         // Two separate flushes with one commit each take the numbers 1 and 2.
         for (int flush = 0; flush < 2; ++flush) {
           f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 1), set_transform(f.local(f.element), 0))})));
           f.host->flush_events();
         }
         // A flush without a commit in between must not use up a number, or the next commit would
         // carry 4 instead of 3.
         f.host->queue_event({"tool", json{{"tool", "laser"}}});
         f.host->flush_events();
         // Three commits queued before a single flush are merged into one event with three
         // actions, one number and one undo step.
         for (int edit = 0; edit < 3; ++edit) {
           f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 2), set_transform(f.local(f.element), 1))})));
         }
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const auto commits = f.commits();
         // Five commits were queued in three committing flushes, so three events arrive.
         ASSERT_EQ(commits.size(), 3u);
         const std::string prefix = f.host->identity().event_prefix() + ":";
         EXPECT_EQ((*commits[0].payload)["client_event_id"], prefix + "1");
         EXPECT_EQ((*commits[1].payload)["client_event_id"], prefix + "2");
         EXPECT_EQ((*commits[2].payload)["client_event_id"], prefix + "3");
         EXPECT_EQ((*commits[2].payload)["actions"].size(), 3u);
         EXPECT_EQ(f.host->history().undo_list().size(), 3u);
       }},
      {"ActionWithSpawnTravelsAsCommandsOnly",
       [](FlushFixture& f) {
         // The spawn action arrives with an operation list of its own, which shows that even given
         // operations are dropped from an action that spawns.
         json spawn{{"forward", json::array({json{{"type", "spawn"}, {"entity", f.local(f.element)}, {"components", json::array()}}})},
                    {"inverse", json::array({json{{"type", "despawn"}, {"entity", f.local(f.element)}}})},
                    {"ops", json::array({json{{"op", "create"}}})},
                    {"inverse_ops", json::array()}};
         f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 4), set_transform(f.local(f.element), 0)), spawn})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const auto commits = f.commits();
         ASSERT_EQ(commits.size(), 1u);
         const json& payload = *commits[0].payload;
         // The transform action beside the spawn could have had operations, but the event leaves
         // them out for the whole commit.
         EXPECT_FALSE(payload.contains("ops"));
         for (const json& action : payload["actions"]) {
           EXPECT_FALSE(action.contains("ops"));
           EXPECT_FALSE(action.contains("inverse_ops"));
         }
         ASSERT_EQ(f.host->history().undo_list().size(), 1u);
         const json step = step_view(f.host->history().undo_list().back());
         // The undo step is less strict than the event: it keeps operations for each action
         // separately, so the transform still has its three.
         EXPECT_EQ(step[0]["ops"].size(), 3u);  // position, rotation, scale
         EXPECT_FALSE(step[1].contains("ops"));
         // The history stores wire ids too, and the translation covers actions that have no
         // operations.
         EXPECT_EQ(step[1]["forward"][0]["entity"], f.wire(f.element));
       }},
      {"CommandWithoutOperationsLeavesItsActionWithoutOps",
       [](FlushFixture& f) {
         // The first command alone would give three operations. The second gives none, and that
         // removes them from the whole action instead of leaving a partial list.
         json forward = json::array({set_transform(f.local(f.element), 1),
                                     json{{"type", "remove_component"}, {"entity", f.local(f.element)}}});
         f.host->queue_event(commit(json::array({json{{"forward", forward}, {"inverse", json::array()}},
                                                 edit_action(json{{"type", "set_component"}, {"entity", f.local(f.element)}, {"component", {{"value", 1}}}}, json::object()),
                                                 edit_action(set_transform(f.local(f.element), 2), set_transform(f.local(f.element), 1))})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const json step = step_view(f.host->history().undo_list().back());
         EXPECT_FALSE(step[0].contains("ops")) << "a remove_component without component_type";
         EXPECT_FALSE(step[1].contains("ops")) << "a component without a type";
         EXPECT_EQ(step[2]["ops"].size(), 3u);
         // The third action has operations in the undo step, yet one action without them is enough
         // to keep "ops" out of the event.
         EXPECT_FALSE(f.commit_payload().contains("ops")) << "not every action had operations";
       }},
      {"MarkerComponentTravelsWhole",
       [](FlushFixture& f) {
         // Forward and inverse are the same command, yet one operation is expected: the event's
         // list covers the forward direction only.
         f.host->queue_event(commit(json::array({edit_action(set_locked(f.local(f.element)), set_locked(f.local(f.element)))})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const json ops = f.commit_payload()["ops"];
         ASSERT_EQ(ops.size(), 1u);
         EXPECT_EQ(ops[0]["op"], "set_opaque");
         EXPECT_EQ(ops[0]["value"], (json{{"type", "locked"}}));
       }},
      {"ActionThatCameWithOpsIsNotDerivedAgainButTranslated",
       [](FlushFixture& f) {
         // The given delete has nothing to do with the transform command. If the flush derived
         // operations again, three would appear in its place.
         json given = json::array({json{{"op", "delete"}, {"entity", f.local(f.element)}, {"stamp", {{"hlc", 1}, {"actor", 2}}}}});
         json action = edit_action(set_transform(f.local(f.element), 9), set_transform(f.local(f.element), 0));
         action["ops"] = given;
         action["inverse_ops"] = json::array();
         f.host->queue_event(commit(json::array({action})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const json ops = f.commit_payload()["ops"];
         ASSERT_EQ(ops.size(), 1u);
         EXPECT_EQ(ops[0]["op"], "delete");
         EXPECT_EQ(ops[0]["entity"], f.wire(f.element));
         // A derived operation would have needed a stamp from the host and moved this value away
         // from 0.
         EXPECT_EQ(f.host->identity().stamps().last_hlc, 0u) << "no stamp was taken";
       }},
      {"SmallAndUnmappedEntitiesStay",
       [](FlushFixture& f) {
         // Mixes an id that belongs to no spawned entity, an entity without a wire id and the
         // mapped element, on both sides of the actions. Only the mapped element may change.
         f.host->queue_event(commit(json::array({edit_action(set_transform(7, 1), set_transform(f.local(f.unmapped), 0)),
                                                 edit_action(set_transform(f.local(f.unmapped), 1), set_transform(f.local(f.element), 0))})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const json payload = f.commit_payload();
         EXPECT_EQ(payload["actions"][0]["forward"][0]["entity"], 7u);
         EXPECT_EQ(payload["actions"][0]["inverse"][0]["entity"], f.local(f.unmapped));
         EXPECT_EQ(payload["actions"][1]["forward"][0]["entity"], f.local(f.unmapped));
         EXPECT_EQ(payload["actions"][1]["inverse"][0]["entity"], f.wire(f.element));
         // The derived operation takes its entity from the command, so 7 stays 7 here as well.
         EXPECT_EQ(payload["ops"][0]["entity"], 7u);
       }},
      {"EntityReferencePathsTravelInWireIds",
       [](FlushFixture& f) {
         const std::uint64_t group = f.local(f.element);
         // The group field names another entity, so its value must be translated as well as the
         // command's own entity.
         json set_member{{"type", "set_component"}, {"entity", f.local(f.unmapped)}, {"component", {{"type", "group.member"}, {"group", group}}}};
         json field_op{{"op", "set_field"}, {"entity", f.local(f.unmapped)}, {"component", "group.member"}, {"field", "group"},
                       {"value", group}, {"stamp", {{"hlc", 1}, {"actor", 1}}}};
         // Puts the same number in a field that is not a reference. Translating by value alone,
         // without looking at component and field, would wrongly change it.
         json other_field{{"op", "set_field"}, {"entity", f.local(f.element)}, {"component", "transform"}, {"field", "rotation"},
                          {"value", group}, {"stamp", {{"hlc", 1}, {"actor", 1}}}};
         json action = edit_action(set_member, set_member);
         action["ops"] = json::array({field_op, other_field});
         // The first action has its operation derived and the second brings two, which makes three
         // in that order. Both routes must translate the reference.
         f.host->queue_event(commit(json::array({edit_action(set_member, set_member), action})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const json payload = f.commit_payload();
         EXPECT_EQ(payload["actions"][0]["forward"][0]["component"]["group"], f.wire(f.element));
         const json& ops = payload["ops"];
         ASSERT_EQ(ops.size(), 3u);
         EXPECT_EQ(ops[0]["field"], "group");
         EXPECT_EQ(ops[0]["value"], f.wire(f.element)) << "derived from the command";
         EXPECT_EQ(ops[1]["value"], f.wire(f.element)) << "a set_field on the reference path";
         EXPECT_EQ(ops[2]["value"], f.local(f.element)) << "not a reference field";
       }},
      {"ReferenceFieldsStayWithTheirTypeFromActionToAction",
       [](FlushFixture& f) {
         const std::uint64_t group = f.local(f.element);
         const json member{{"type", "set_component"}, {"entity", f.local(f.unmapped)}, {"component", {{"type", "group.member"}, {"group", group}}}};
         // The rotation holds the very number of the mapped element, so treating it as a reference
         // would show at once.
         const json plain{{"type", "set_component"}, {"entity", f.local(f.unmapped)}, {"component", {{"type", "transform"}, {"rotation", group}}}};
         // The four actions cover each pairing of the two component types across forward and
         // inverse. Reference fields remembered from one command and applied to the next would
         // translate a rotation or miss a group.
         f.host->queue_event(commit(json::array({edit_action(plain, member), edit_action(member, plain),
                                                 edit_action(plain, plain), edit_action(member, member)})));
         f.host->flush_events();
       },
       [](FlushFixture& f) {
         const json payload = f.commit_payload();
         const std::uint64_t local = f.local(f.element);
         const std::uint64_t wire = f.wire(f.element);
         const auto component = [&](std::size_t action, const char* side) {
           return payload["actions"][action][side][0]["component"];
         };
         EXPECT_EQ(component(0, "forward")["rotation"], local);
         EXPECT_EQ(component(0, "inverse")["group"], wire);
         EXPECT_EQ(component(1, "forward")["group"], wire);
         EXPECT_EQ(component(1, "inverse")["rotation"], local);
         EXPECT_EQ(component(2, "forward")["rotation"], local);
         EXPECT_EQ(component(2, "inverse")["rotation"], local);
         EXPECT_EQ(component(3, "forward")["group"], wire);
         EXPECT_EQ(component(3, "inverse")["group"], wire);
       }},
  };
  return cases;
}

// The parameter is an index into the rows, not a row itself.
class FlushTable : public ::testing::TestWithParam<std::size_t> {};

// Each row gets a new fixture, so event numbers, stamps and undo steps start from the same state
// and rows don't depend on their order.
TEST_P(FlushTable, Case) {
  const FlushCase& row = flush_cases()[GetParam()];
  // Adds the row's name to failures raised inside its functions.
  SCOPED_TRACE(row.name);
  FlushFixture fixture;
  row.act(fixture);
  row.check(fixture);
}

// The range excludes its end and takes its size from the table, so a new row is run without a
// change here. Row names become test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Host, FlushTable, ::testing::Range<std::size_t>(0, flush_cases().size()),
                         [](const auto& info) { return flush_cases()[info.param].name; });

TEST(HostHistory, KeepsTheNewest200StepsAndEveryStepEmptiesRedo) {
  FlushFixture f;
  for (int step = 0; step < 201; ++step) {
    // Refills the redo list before each commit, so the check below proves that every single step
    // empties it, not just the first.
    quillmere::renderer::HostTestAccess::redo_list(*f.host).push_back(json::array());
    f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), float(step)), set_transform(f.local(f.element), 0))})));
    f.host->flush_events();
    EXPECT_TRUE(f.host->history().redo_list().empty());
  }
  ASSERT_EQ(f.host->history().undo_list().size(), 200u);
  // The steps carry x from 0 to 200, which is 201 steps. The limit of 200 pushes out the oldest, x
  // = 0, leaving 1 at the front and 200 at the back.
  EXPECT_EQ(f.host->history().undo_list().front()[0]["forward"][0]["component"]["position"][0], 1.0f);
  EXPECT_EQ(f.host->history().undo_list().back()[0]["forward"][0]["component"]["position"][0], 200.0f);
}

TEST(HostHistory, FlushWhileReplayingSendsButRecordsNothing) {
  FlushFixture f;
  // The entry gives the redo list something to lose. An ordinary commit would empty it, but one
  // flushed during replay must leave it alone.
  quillmere::renderer::HostTestAccess::redo_list(*f.host).push_back(json::array({json::object()}));
  quillmere::renderer::HostTestAccess::replaying_history(*f.host) = true;
  f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 1), set_transform(f.local(f.element), 0))})));
  f.host->flush_events();
  ASSERT_EQ(f.commits().size(), 1u);
  // A replayed commit is still sent and still uses up a client event number.
  EXPECT_EQ(f.commit_payload()["client_event_id"], f.host->identity().event_prefix() + ":1");
  EXPECT_TRUE(f.host->history().undo_list().empty());
  EXPECT_EQ(f.host->history().redo_list().size(), 1u);
}

// Draws four stamps: at the start time, again at the same time, with the clock 10 seconds back,
// and with it 10 seconds ahead. Each must be later than the one before, so the clock alone can't
// decide the value.
TEST(HostStamps, GrowStrictlyWhileTheClockStandsOrGoesBack) {
  TestHost host;
  const std::uint64_t start = host.clock.now_unix_ms();
  const core::Stamp first = host->next_stamp();
  EXPECT_EQ(first.hlc, start);
  const core::Stamp standing = host->next_stamp();
  host.clock.set_unix_ms(start - 10'000);
  const core::Stamp back = host->next_stamp();
  host.clock.set_unix_ms(start + 10'000);
  const core::Stamp ahead = host->next_stamp();
  EXPECT_LT(first.hlc, standing.hlc);
  EXPECT_LT(standing.hlc, back.hlc);
  // Once the clock is past the last stamp, its reading is used exactly, with nothing left over
  // from the earlier increments.
  EXPECT_EQ(ahead.hlc, start + 10'000);
  EXPECT_EQ(first.actor, ahead.actor);
  // An actor below 2^52 is held exactly by a double, so it survives JSON readers that store
  // numbers that way.
  EXPECT_LT(first.actor, std::uint64_t{1} << 52);
}

// The transform gives three operations and the locked marker one, four in all. The first three
// share a stamp, and the fourth, from the second command, has a later one.
TEST(HostStamps, DerivedOperationsTakeOneStampPerCommand) {
  FlushFixture f;
  f.host->queue_event(commit(json::array({json{{"forward", json::array({set_transform(f.local(f.element), 1), set_locked(f.local(f.element))})},
                                               {"inverse", json::array()}}})));
  f.host->flush_events();
  const json ops = f.commit_payload()["ops"];
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0]["stamp"], ops[2]["stamp"]);
  EXPECT_LT(ops[2]["stamp"]["hlc"].get<std::uint64_t>(), ops[3]["stamp"]["hlc"].get<std::uint64_t>());
}

// The application takes merged commits as the record the undo history keeps: in the outgoing order, never
// also as a "world_commit" event, and with the payload the event would have carried.
TEST(HostCommitSink, TakesTheMergedCommitInItsPlaceAndSharesItWithTheUndoStep) {
  FlushFixture f;
  std::vector<std::string> order;
  std::vector<std::shared_ptr<const core::CommitRecord>> records;
  // Both sinks write to the same list, which makes the order between ordinary events and commits
  // visible.
  f.host->set_event_sink([&order](core::UiEvent event) { order.push_back(event.name); });
  f.host->set_commit_sink([&](std::shared_ptr<const core::CommitRecord> record) {
    order.push_back("commit");
    records.push_back(std::move(record));
  });
  f.host->queue_event({"preview", json{{"n", 1}}});
  f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 5), set_transform(f.local(f.element), 0))})));
  f.host->queue_event({"selection_update", json{{"reason", "viewport_changed"}}});
  f.host->flush_events();

  // The preview was queued first but goes out last, after the commit, just as it does when the
  // commit travels as an event.
  EXPECT_EQ(order, (std::vector<std::string>{"selection_update", "commit", "preview"}));
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(f.host->history().undo_list().size(), 1u);
  // Compares addresses: the record and the undo step point to the same action list.
  EXPECT_EQ(records[0]->actions.get(), &f.host->history().undo_list().back().actions()) << "one list, not a copy";
  EXPECT_FALSE(records[0]->actions->at(0).contains("ops")) << "derived operations are kept as their stamps";
  const json step = step_view(f.host->history().undo_list().back());
  const json payload = core::commit_payload_json(*records[0]);
  EXPECT_EQ(payload["client_event_id"], f.host->identity().event_prefix() + ":1");
  EXPECT_EQ(payload["ops"], step[0]["ops"]);
  // In the payload, an action has only its two command lists, while the operations sit beside the
  // actions at the top level.
  EXPECT_EQ(payload["actions"], json::array({json{{"forward", step[0]["forward"]}, {"inverse", step[0]["inverse"]}}}));
  EXPECT_EQ(payload["actions"][0]["forward"][0]["entity"], f.wire(f.element));

  // Clearing the commit sink and restoring the recorder sends the next commit by the ordinary
  // event route again.
  f.host->set_commit_sink(nullptr);
  f.host->set_event_sink(f.host.recorder.sink());
  f.host->queue_event(commit(json::array({edit_action(set_transform(f.local(f.element), 6), set_transform(f.local(f.element), 5))})));
  f.host->flush_events();
  EXPECT_EQ(records.size(), 1u) << "an emptied commit sink hands commits back to the event sink";
  // The recorder has just this second commit, because the first went to the commit sink.
  EXPECT_EQ(f.commits().size(), 1u);
}

TEST(HostEventSink, EventsFlushedWithoutASinkAreDiscardedButTheStepIsRecorded) {
  TestHostOptions options;
  options.install_sink = false;
  TestHost host(std::move(options));
  const core::Entity element = host->world.spawn();
  host->queue_event(commit(json::array({edit_action(set_transform(element.to_bits(), 3), set_transform(element.to_bits(), 0))})));
  host->flush_events();
  // The counter has moved from 1 to 2: the commit took its number and was recorded for undo
  // although nobody received it.
  EXPECT_EQ(host->identity().event_counter(), 2u);
  EXPECT_EQ(host->history().undo_list().size(), 1u);

  // The second flush finds an empty queue, since the first one removed its events even without a
  // sink to take them.
  host->set_event_sink(host.recorder.sink());
  host->flush_events();
  EXPECT_TRUE(host.recorder.names().empty()) << "nothing flushed before the sink reaches it later";

  // Shows that the late sink does work, so the empty recorder above means discarded events and not
  // a broken connection.
  host->queue_event({"audio_play", std::nullopt});
  host->flush_events();
  EXPECT_EQ(host.recorder.names(), (std::vector<std::string>{"audio_play"}));
}

}  // namespace
}  // namespace quillmere::renderer
