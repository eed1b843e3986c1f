// Command application with inverses, direct edits, panel property changes, undo and redo, and the
// coalesced-edit commit of the per-frame update.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/crdt/derived_ops.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "support/log_capture.hpp"
#include "support/host_test_access.hpp"

namespace quillmere::renderer::history_test {
namespace {

using core::WorldCommand;
using std::chrono::milliseconds;

json command_json(const WorldCommand& command) { return core::world_command_to_json(command); }

// Compares only the start of each message, so a warning matches by its fixed opening words while
// whatever follows the colon may vary.
bool any_message_starts(const kavelo::testing::LogCapture& log, std::string_view prefix) {
  for (const std::string& message : log.messages()) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

// ---- History action of one command ----

class CommandHistoryAction : public HistoryTest {};

// Nothing in the table is applied to the world, so every case is judged against the same state: a
// note, and a group with two members. The expected inverses can therefore be worked out up front
// from what the world holds now.
TEST_F(CommandHistoryAction, InversesComeFromTheWorld) {
  const core::Entity a = note("A");
  const core::Entity member_1 = note("m1");
  const core::Entity member_2 = note("m2");
  const core::Entity group = world().spawn();
  (void)world().insert_component(group, core::Group{});
  (void)world().insert_component(group, core::GroupMembers{{member_1, member_2}});
  (void)world().insert_component(member_1, core::GroupMember{group});
  (void)world().insert_component(member_2, core::GroupMember{group});
  // An id this test does not spawn. The spawn cases carry it because the expected inverse, a
  // despawn, has to name the same id as the forward command.
  const core::Entity fresh{4000, 1};
  // A spawn that includes this component is expected to give no history action at all, even though
  // a note stands beside it in the same command.
  const json grid{{"type", "grid"}};
  const json set_text{{"type", "note"}, {"text", "B"}};
  const json old_note = note_of(a);
  const json spawn_note = command_json(WorldCommand::Spawn{fresh, {json{{"type", "note"}}}});
  // Serializes the live entity while the table is being built. The inverse of a despawn has to
  // carry the full component list, since after the despawn there is nothing left to read it from.
  const auto components_of = [&](core::Entity entity) {
    return json(registry().serialize_entity(world(), entity));
  };

  struct Case {
    const char* name;
    WorldCommand command;
    // An empty optional means the command yields no action. That differs from removing a missing
    // component, which still yields an action with its forward command and an empty inverse list.
    std::optional<json> expected;
  };
  // For one component the inverse depends on what the entity holds. Setting "frame" on the note,
  // which has none, is undone by removing it, while setting "note" is undone by setting the old
  // value again. A set whose JSON names no type yields no action.
  const std::vector<Case> cases{
      {"spawn with a grid", WorldCommand::Spawn{fresh, {json{{"type", "note"}}, grid}}, std::nullopt},
      {"spawn", WorldCommand::Spawn{fresh, {json{{"type", "note"}}}},
       json{{"forward", {spawn_note}}, {"inverse", {command_json(WorldCommand::Despawn{fresh})}}}},
      // The tree is the members first, the group last; undo respawns it the other way round.
      {"despawn of a group",
       WorldCommand::Despawn{group},
       json{{"forward",
             {command_json(WorldCommand::Despawn{member_1}), command_json(WorldCommand::Despawn{member_2}),
              command_json(WorldCommand::Despawn{group})}},
            {"inverse",
             {json{{"type", "spawn"}, {"entity", group.to_bits()}, {"components", components_of(group)}},
              json{{"type", "spawn"}, {"entity", member_2.to_bits()}, {"components", components_of(member_2)}},
              json{{"type", "spawn"}, {"entity", member_1.to_bits()}, {"components", components_of(member_1)}}}}}},
      {"set on a missing component", WorldCommand::SetComponent{a, json{{"type", "frame"}}},
       json{{"forward", {command_json(WorldCommand::SetComponent{a, json{{"type", "frame"}}})}},
            {"inverse", {command_json(WorldCommand::RemoveComponent{a, "frame"})}}}},
      {"set on a present component", WorldCommand::SetComponent{a, set_text},
       json{{"forward", {command_json(WorldCommand::SetComponent{a, set_text})}},
            {"inverse", {command_json(WorldCommand::SetComponent{a, old_note})}}}},
      {"set without a type", WorldCommand::SetComponent{a, json{{"text", "x"}}}, std::nullopt},
      {"add", WorldCommand::AddComponent{a, json{{"type", "frame"}}},
       json{{"forward", {command_json(WorldCommand::AddComponent{a, json{{"type", "frame"}}})}},
            {"inverse", {command_json(WorldCommand::RemoveComponent{a, "frame"})}}}},
      {"remove of a present component", WorldCommand::RemoveComponent{a, "note"},
       json{{"forward", {command_json(WorldCommand::RemoveComponent{a, "note"})}},
            {"inverse", {command_json(WorldCommand::AddComponent{a, old_note})}}}},
      {"remove of a missing component", WorldCommand::RemoveComponent{a, "frame"},
       json{{"forward", {command_json(WorldCommand::RemoveComponent{a, "frame"})}}, {"inverse", json::array()}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_history_action(c.command, world(), registry()), c.expected) << c.name;
  }
}

// A null pointer stands for an absent component, and a value without a "type" counts as absent
// too. So null to a1 is an add, a1 to null a remove, a1 to a2 a set, and equal values give
// nothing.
TEST(PushComponentChange, AppendsWhatChangesOneComponent) {
  const core::Entity e{7, 1};
  const json a1{{"type", "a"}, {"v", 1}};
  const json a2{{"type", "a"}, {"v", 2}};
  const json b{{"type", "b"}};
  const json untyped{{"v", 1}};
  struct Case {
    const json* old_value;
    const json* new_value;
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
  };
  // A change of type becomes two commands on each side. From a1 to b, forward removes "a" and adds
  // b, while the inverse adds a1 and removes "b". The inverse follows the same old-then-new order
  // and is not a reversed list, so a comparison by order must expect it that way.
  const std::vector<Case> cases{
      {nullptr, nullptr, {}, {}},
      {nullptr, &a1, {WorldCommand::AddComponent{e, a1}}, {WorldCommand::RemoveComponent{e, "a"}}},
      {nullptr, &untyped, {}, {}},
      {&a1, nullptr, {WorldCommand::RemoveComponent{e, "a"}}, {WorldCommand::AddComponent{e, a1}}},
      {&a1, &a1, {}, {}},
      {&a1, &a2, {WorldCommand::SetComponent{e, a2}}, {WorldCommand::SetComponent{e, a1}}},
      {&a1, &b, {WorldCommand::RemoveComponent{e, "a"}, WorldCommand::AddComponent{e, b}},
       {WorldCommand::AddComponent{e, a1}, WorldCommand::RemoveComponent{e, "b"}}},
      {&untyped, &b, {WorldCommand::AddComponent{e, b}}, {WorldCommand::RemoveComponent{e, "b"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The function appends to both lists, so each case starts with empty ones; otherwise the
    // commands of earlier cases would be compared as well.
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
    push_component_change(forward, inverse, e, cases[i].old_value, cases[i].new_value);
    EXPECT_EQ(forward, cases[i].forward) << i;
    EXPECT_EQ(inverse, cases[i].inverse) << i;
  }
}

TEST(TransformComponentJson, WritesNonFiniteValuesAsNull) {
  // The NaN sits in the second position value and the infinity in the rotation. Each becomes null
  // in its own place, so the position keeps two entries. The last argument, 0.0f, has no
  // counterpart in the JSON.
  const json written = transform_component_json(core::Transform{{1.5f, NAN}, {2.0f, 1.0f}, INFINITY, 0.0f});
  // The check needs real nulls: nlohmann::json prints a stored NaN as null, but a stored NaN does
  // not compare equal to null. 1.5 and 2.0 are exact in float and double, so plain equality works
  // for them.
  EXPECT_EQ(written, (json{{"type", "transform"}, {"position", {1.5, nullptr}}, {"rotation", nullptr}, {"scale", {2.0, 1.0}}}));
}

// ---- Applying commands, undo and redo ----

class ApplyAndReplay : public HistoryTest {};

// Both actions carry "A" as their inverse, the text before the whole list, and not "A" for the
// first and "B" for the second. Replaying the inverses in either order therefore ends at "A".
TEST_F(ApplyAndReplay, TwoCommandsOnOneComponentUndoToTheStateBeforeTheList) {
  const core::Entity a = note("A");
  const json before = board();
  host->apply_commands({WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "B"}}},
                        WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "C"}}}});
  host->flush_events();
  const json after = board();
  EXPECT_EQ(note_of(a)["text"], "C");

  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0]["actions"].size(), 2u);
  for (const json& action : sent[0]["actions"]) {
    EXPECT_EQ(action["inverse"][0]["component"]["text"], "A");
    EXPECT_EQ(action["inverse"][0]["entity"], wire(a));  // wire ids on the way out
  }
  ASSERT_EQ(host->history().undo_list().size(), 1u);

  // Drops the first commit from the recorder, so that what is read next is the undo's commit
  // alone.
  host.recorder.clear();
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(board(), before);
  EXPECT_TRUE(host->history().undo_list().empty());
  ASSERT_EQ(host->history().redo_list().size(), 1u);
  // Without inverse operations, undo replays the inverse commands and sends them as the forward list.
  const auto undone = commits();
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_EQ(undone[0]["actions"][0]["forward"][0]["component"]["text"], "A");
  // The undo is sent as an edit of its own that leads from "C" back to "A", so its forward list
  // holds the old text and its inverse the text it replaced.
  EXPECT_EQ(undone[0]["actions"][0]["inverse"][0]["component"]["text"], "C");

  ASSERT_TRUE(host->redo());
  EXPECT_EQ(board(), after);
  // The redo moves the single step back, so undo holds one step again and redo none.
  EXPECT_EQ(host->history().undo_list().size(), 1u);
  EXPECT_TRUE(host->history().redo_list().empty());
}

// A direct edit recorded through commit_entity_edit keeps inverse operations in its step, and undo
// prefers these to the inverse commands. The commit it sends then has an "ops" list.
TEST_F(ApplyAndReplay, InverseOperationsAreReplayedWithNewStampsAndSentAsOps) {
  const core::Entity a = note("A");
  const json before = board();
  // Taken before the component is replaced. The edit is already in the world when
  // commit_entity_edit runs, so this copy is the only record of the earlier state.
  json snapshot = components(a);
  (void)registry().replace_component(world(), a, json{{"type", "note"}, {"text", "typed"}});
  host->commit_entity_edit(a, snapshot);
  host->flush_events();
  ASSERT_EQ(host->history().undo_list().size(), 1u);
  const json recorded = host->history().undo_list().back();
  ASSERT_TRUE(recorded[0].contains("inverse_ops"));
  // The stamp as recorded with the edit; the replayed operation must come out with a greater one.
  const std::uint64_t old_hlc = recorded[0]["inverse_ops"][0]["stamp"]["hlc"].get<std::uint64_t>();

  // Moves the manual clock on, so that a stamp taken at undo time differs clearly from the one
  // taken when the edit was made.
  host.clock.advance(milliseconds(5000));
  host.recorder.clear();
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(board(), before);
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].contains("ops"));
  EXPECT_GT(sent[0]["ops"][0]["stamp"]["hlc"].get<std::uint64_t>(), old_hlc);
  EXPECT_EQ(sent[0]["ops"][0]["entity"], wire(a));
}

// An applied list's operations are derived, and the step keeps only their stamps; redo still replays them
// as operations, each with a new stamp, and sends them as the commit's "ops".
TEST_F(ApplyAndReplay, RedoReplaysDerivedOperationsWithNewStamps) {
  const core::Entity a = note("A");
  host->apply_commands({WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "B"}}}});
  host->flush_events();
  const auto first = commits();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(first[0].contains("ops"));
  // The operations of the first commit serve as the reference for the replayed ones further down.
  const json derived = first[0]["ops"];
  ASSERT_FALSE(derived.empty());

  ASSERT_TRUE(host->undo());
  host.clock.advance(milliseconds(5000));
  host.recorder.clear();
  ASSERT_TRUE(host->redo());
  EXPECT_EQ(note_of(a)["text"], "B");
  const auto redone = commits();
  ASSERT_EQ(redone.size(), 1u);
  ASSERT_TRUE(redone[0].contains("ops"));
  const json& replayed = redone[0]["ops"];
  ASSERT_EQ(replayed.size(), derived.size());
  // The replayed operations must match the first ones in number, order and content. The stamps are
  // compared first, each having to be greater than its original, and then erased, because they are
  // the one part that may differ.
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    SCOPED_TRACE(i);
    json unstamped = replayed[i];
    json original = derived[i];
    EXPECT_GT(unstamped["stamp"]["hlc"].get<std::uint64_t>(), original["stamp"]["hlc"].get<std::uint64_t>());
    unstamped.erase("stamp");
    original.erase("stamp");
    EXPECT_EQ(unstamped, original);
  }
  // The stamps a step keeps for its derived operations are for the local history only. Neither the
  // first commit nor the one sent by redo may show that key in its actions.
  for (const auto& payload : {first[0], redone[0]}) {
    for (const json& action : payload["actions"]) EXPECT_FALSE(action.contains(core::derived_stamps_key));
  }
}

// After the undo there is one step to redo. Setting "C" takes the history another way, so the step
// that led to "B" is dropped and only the new step remains, on the undo side.
TEST_F(ApplyAndReplay, ANewEditAfterUndoEmptiesRedo) {
  const core::Entity a = note("A");
  host->apply_commands({WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "B"}}}});
  host->flush_events();
  ASSERT_TRUE(host->undo());
  ASSERT_EQ(host->history().redo_list().size(), 1u);
  host->apply_commands({WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "C"}}}});
  host->flush_events();
  EXPECT_TRUE(host->history().redo_list().empty());
  EXPECT_EQ(host->history().undo_list().size(), 1u);
}

// A step that cannot be read is used up: undo answers false, the step leaves the undo list, and it
// does not turn up on the redo list either. It therefore cannot block the steps below it.
TEST_F(ApplyAndReplay, UnreadableStepsAnswerFalseWithAWarning) {
  struct Case {
    json step;
    const char* warning;
  };
  const std::vector<Case> cases{
      {json::array({json{{"inverse", json::array({json{{"type", "explode"}}})}}}), "undo/redo: deserialize inverse failed: "},
      {json::array({json{{"inverse_ops", json::array({json{{"op", "explode"}}})}}}),
       "undo/redo: deserialize inverse_ops failed: "},
  };
  for (const Case& c : cases) {
    // Opened anew for each case, so a warning from the first step cannot satisfy the check for the
    // second.
    kavelo::testing::LogCapture log("warn");
    // Puts the step on the list directly, since no regular edit would record an unknown command or
    // operation.
    quillmere::renderer::HostTestAccess::undo_list(*host).push_back(c.step);
    EXPECT_FALSE(host->undo());
    EXPECT_TRUE(any_message_starts(log, c.warning)) << c.warning;
    EXPECT_TRUE(host->history().undo_list().empty());
    EXPECT_TRUE(host->history().redo_list().empty());
  }
  // A step is a JSON array of actions, so an object is refused outright.
  EXPECT_FALSE(host->apply_history(json::object(), true));
  EXPECT_FALSE(host->undo());  // nothing left
}

TEST_F(ApplyAndReplay, AFailingReplayedCommandIsNotSent) {
  const core::Entity a = note("A");
  // The entity is named by its wire id, as in the steps the host records. The command can be read
  // but not applied, which is what separates this case from the unreadable steps above.
  const json step = json::array(
      {json{{"forward", json::array()}, {"inverse", json::array({command_json(WorldCommand::AddComponent{
                                                           core::Entity::from_bits(wire(a).get<std::uint64_t>()).value(),
                                                           json{{"type", "broken"}}})})}}});
  kavelo::testing::LogCapture log("warn");
  // The true selects the inverse side: the forward list is empty here, so only the inverse can
  // cause the expected failure.
  EXPECT_FALSE(host->apply_history(step, true));
  EXPECT_TRUE(any_message_starts(log, "undo/redo apply failed: "));
  host->flush_events();
  EXPECT_TRUE(commits().empty());
}

// One failing command does not undo or hold back the others. The text change is still sent, and
// the undo step has one action instead of two, so undo has nothing to reverse for the command that
// never took effect.
TEST_F(ApplyAndReplay, AFailingCommandIsLeftOutOfTheCommit) {
  const core::Entity a = note("A");
  kavelo::testing::LogCapture log("warn");
  host->apply_commands({WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "B"}}},
                        WorldCommand::AddComponent{a, json{{"type", "broken"}}}});
  host->flush_events();
  EXPECT_FALSE(log.messages().empty());
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0]["actions"].size(), 1u);
  EXPECT_EQ(sent[0]["actions"][0]["forward"][0]["type"], "set_component");
  EXPECT_EQ(host->history().undo_list().back().size(), 1u);
}

// The selection must not keep an entity that is gone, so {a, b} shrinks to {b}. The undo is
// checked on the board only and says nothing about whether a is selected again.
TEST_F(ApplyAndReplay, ADespawnPrunesTheSelectionAndUndoRestoresTheTree) {
  const core::Entity a = note("A");
  const core::Entity b = note("B");
  host->select_entities(std::vector<core::Entity>{a, b});
  const json before = board();
  host->apply_commands({WorldCommand::Despawn{a}});
  host->flush_events();
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{b});
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(board(), before);
}

// Before the service gives the session its range, new elements go out under their own ids; the undo step
// names them so and must still find them, whether a list of spawns or a tool's answer made them.
kavelo::test::TestHostOptions notes_without_range() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<NotePlugin>());
  return options;
}

TEST(UndoWithoutIdRange, ElementsMadeBeforeTheRangeArrivesAreUndoneAndRedone) {
  kavelo::test::TestHost host{notes_without_range()};
  host->flush_events();
  // Guards the premise of the test: no range has arrived yet, so the ids used below are the
  // entities' own.
  ASSERT_FALSE(host->identity().id_range().id_ordinal);
  // Reserves an id without spawning anything, so the wire id is settled before the spawn command
  // runs. It equals the entity's own bits.
  const core::Entity reserved = host->world.reserve_entity_id();
  host->wire_id_for_entity(reserved);
  EXPECT_EQ(host->world.mapped_wire_id(reserved), reserved.to_bits());
  host->apply_commands({WorldCommand::Spawn{reserved, {json{{"type", "note"}, {"text", "new"}}}}});
  host->flush_events();
  ASSERT_TRUE(host->world.world.contains(reserved));

  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.world.contains(reserved)) << "the undo step's despawn found the element";
  ASSERT_TRUE(host->redo());
  // Looked up by wire id and not by the reserved entity, since the undo step relies on the wire id
  // alone; the entity found may be a different local one.
  const auto again = host->resolve_entity_id(reserved.to_bits());
  ASSERT_TRUE(again);
  // If the note is missing, value_or gives a null JSON whose "text" is null as well, so the check
  // fails without throwing.
  EXPECT_EQ(host->component_registry->serialize_component(host->world, *again, "note").value_or(json())["text"], "new");
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->resolve_entity_id(reserved.to_bits()));
}

// An entity takes its own bits as wire id only while no other entity answers to them. Here the
// bits of the second already lead to the first, so that entry stays and the second is left without
// a mapping. Overwriting it would send commands meant for the first to the second.
TEST(UndoWithoutIdRange, AnIdAnotherEntityAnswersToStaysWithIt) {
  kavelo::test::TestHost host{notes_without_range()};
  const core::Entity first = host->world.spawn();
  const core::Entity second = host->world.spawn();
  // Both maps are filled by hand, one for each direction, because together they describe a single
  // pairing and have to agree.
  host->world.entity_by_wire_id.emplace(second.to_bits(), first);
  host->world.wire_id_by_entity.insert_or_assign(first, second.to_bits());
  host->wire_id_for_entity(second);
  EXPECT_EQ(host->world.entity_for_wire_id(second.to_bits()), first);
  EXPECT_FALSE(host->world.mapped_wire_id(second));
}

// ---- Property changes from panels ----

class PluginProperty : public HistoryTest {};

TEST_F(PluginProperty, NotesOfOneStackRecordOneActionEachForTheStack) {
  const core::Entity stack = world().spawn();
  ASSERT_TRUE(registry().apply_components(world(), stack, std::vector<json>{json{{"type", "sticker-stack"}}}));
  host->wire_id_for_entity(stack);
  // Inside the world the parent is named by its local bits, whereas the commands sent later name
  // the stack by its wire id.
  const json parent{{"type", "parent"}, {"entity", stack.to_bits()}};
  const core::Entity first = note("1", 0, 0, {parent});
  const core::Entity second = note("2", 0, 0, {parent});
  host->select_entities(std::vector<core::Entity>{first, second});
  host.recorder.clear();

  host->apply_plugin_property("note", std::vector<core::Entity>{first, second}, json{{"format", "color"}, {"value", "red"}});
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  const json& actions = sent[0]["actions"];
  ASSERT_EQ(actions.size(), 2u);
  // Each selected note contributes an action, but the change is made to the stack they share. Both
  // actions thus hold the same forward commands, addressed to the stack, and together form one
  // undo step.
  EXPECT_EQ(actions[0]["forward"], actions[1]["forward"]);
  for (const json& command : actions[0]["forward"]) EXPECT_EQ(command["entity"], wire(stack));
  EXPECT_EQ(host->history().undo_list().size(), 1u);
  EXPECT_EQ(host.recorder.named("selection").back().payload->value("reason", ""), "toolbar_show");
}

TEST_F(PluginProperty, PendingHistoryCommandsAreSplicedAroundTheEdit) {
  const core::Entity a = note("A");
  host->apply_plugin_property("note", std::vector<core::Entity>{a},
                              json{{"format", "color"}, {"value", "blue"}, {"label", true}});
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  const json& action = sent[0]["actions"][0];
  // The extra commands enclose the edit like a bracket. Forward runs the spawn first and the
  // property change last; the inverse mirrors this, taking back the property first and despawning
  // last.
  EXPECT_EQ(action["forward"].front()["type"], "spawn");
  EXPECT_EQ(action["forward"].back()["type"], "set_component");
  EXPECT_EQ(action["inverse"].front()["type"], "set_component");
  EXPECT_EQ(action["inverse"].back()["type"], "despawn");
  // The pending commands are used up by this action. Any left behind could be spliced into a later
  // edit of the same entity.
  EXPECT_TRUE(world().resource<core::PendingHistoryCommands>()->by_entity.empty());
}

// The kind passed in decides, not the entity: the same note refuses a "note" change in read-only
// mode but takes one under "pdf". That change stays local, with no commit and no undo step.
TEST_F(PluginProperty, ReadOnlyAppliesOnlyPdfAndRecordsNothing) {
  const core::Entity a = note("A");
  host->read_only = true;
  host->apply_plugin_property("note", std::vector<core::Entity>{a}, json{{"format", "color"}, {"value", "red"}});
  EXPECT_FALSE(note_of(a).contains("color"));
  host->apply_plugin_property("pdf", std::vector<core::Entity>{a}, json{{"format", "color"}, {"value", "red"}});
  EXPECT_EQ(note_of(a)["color"], "red");
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(host->history().undo_list().empty());
}

TEST_F(PluginProperty, AKindWithoutAPluginDoesNothing) {
  host->apply_plugin_property("nothing", {}, json{{"format", "color"}});
  host->flush_events();
  EXPECT_TRUE(host.recorder.events().empty());
}

// ---- Coalesced edits ----

class CoalescedEdits : public HistoryTest {
 protected:
  // Types into the note as a tool does: the world changes and the edit is recorded.
  void type(core::Entity entity, const std::string& text) {
    // The new value starts as a copy of the old one, so fields such as the color survive the
    // typing. The old value must be read before the world changes, as it becomes the inverse of
    // the edit.
    json before = note_of(entity);
    json after = before;
    after["text"] = text;
    (void)registry().replace_component(world(), entity, after);
    core::record_component_edit(world(), entity, std::move(before), std::move(after));
  }
};

// The second edit restarts the wait. The edits fall at 0 and 500 ms; at 1299 ms the first is long
// past 800 ms but the second is only 799 ms old, so nothing is sent. At 1300 ms both go out as one
// commit.
TEST_F(CoalescedEdits, EditsHalfASecondApartCommitOnceAfterTheQuietInterval) {
  const core::Entity a = note("A");
  type(a, "Ab");
  host.frame();
  host.clock.advance(milliseconds(500));
  type(a, "Abc");
  host.frame();
  // Changed after the last edit was recorded but before the commit: the commit carries the state it finds.
  (void)registry().replace_component(world(), a, json{{"type", "note"}, {"text", "Abcd"}});
  host.frame_after(milliseconds(799));
  EXPECT_TRUE(commits().empty());
  host.frame_after(milliseconds(1));
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0]["actions"].size(), 1u);
  EXPECT_EQ(sent[0]["actions"][0]["forward"][0]["component"]["text"], "Abcd");
  // The inverse goes back to the value before the first of the joined edits, so "Ab" and "Abc"
  // never become steps of their own.
  EXPECT_EQ(sent[0]["actions"][0]["inverse"][0]["component"]["text"], "A");
  // Waiting longer must not send the same edit again.
  host.frame_after(milliseconds(2000));
  EXPECT_EQ(commits().size(), 1u);
}

// A quiet interval of 0 does not mean an immediate commit; 300 ms apply instead. After 299 ms
// nothing has been sent, and one more millisecond brings the commit.
TEST_F(CoalescedEdits, ANonPositiveIntervalCountsAsShort) {
  const core::Entity a = note("A");
  type(a, "Ab");
  world().resource_mut<core::PendingComponentEdits>()->quiet_ms = 0.0;
  host.frame();
  host.frame_after(milliseconds(299));
  EXPECT_TRUE(commits().empty());
  host.frame_after(milliseconds(1));
  EXPECT_EQ(commits().size(), 1u);
}

// The title is a note whose parent is the frame. Typing into it is sent as a change of the frame's
// "title", with the inverse built from the frame's old value, so the child does not appear in the
// commit.
TEST_F(CoalescedEdits, AChildsEditIsRedirectedToItsOwner) {
  const core::Entity frame = world().spawn();
  ASSERT_TRUE(registry().apply_components(world(), frame, std::vector<json>{json{{"type", "frame"}, {"title", "Old"}}}));
  host->wire_id_for_entity(frame);
  const core::Entity title = note("Old", 0, 0, {json{{"type", "parent"}, {"entity", frame.to_bits()}}});
  type(title, "New");
  host.frame();
  host.frame_after(milliseconds(800));
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  const json& action = sent[0]["actions"][0];
  EXPECT_EQ(action["forward"][0]["entity"], wire(frame));
  EXPECT_EQ(action["forward"][0]["component"], (json{{"type", "frame"}, {"title", "New"}}));
  EXPECT_EQ(action["inverse"][0]["component"], (json{{"type", "frame"}, {"title", "Old"}}));
}

TEST_F(CoalescedEdits, TheOwnerTakesARedirectedEditAndOneThatChangesNothingIsDropped) {
  const core::Entity frame = world().spawn();
  ASSERT_TRUE(registry().apply_components(world(), frame, std::vector<json>{json{{"type", "frame"}, {"title", "Old"}}}));
  host->wire_id_for_entity(frame);
  const core::Entity title = note("Old", 0, 0, {json{{"type", "parent"}, {"entity", frame.to_bits()}}});
  type(title, "New");
  // By the end of the second wait a full 800 ms have passed since the first frame that could see
  // the edit.
  host.frame_after(milliseconds(800));
  host.frame_after(milliseconds(800));
  ASSERT_EQ(commits().size(), 1u);
  const json* stored_frame = stored(world(), frame, "frame");
  ASSERT_NE(stored_frame, nullptr);
  EXPECT_EQ((*stored_frame)["title"], "New") << "the local owner holds what was sent";

  // The two edits join into one that starts at "New", passes "Newer" and ends at "New". Start and
  // end are equal, so there is nothing to send.
  type(title, "Newer");
  type(title, "New");
  host.frame_after(milliseconds(800));
  host.frame_after(milliseconds(800));
  EXPECT_EQ(commits().size(), 1u) << "typing that ends where it began is no step";
}

// With commit_while_editing off, an entity in editing_entities keeps its edit back however long it
// rests, unless it is a sticker stack. Both are being edited here, and after 5000 ms only the
// stack's change has gone out.
TEST_F(CoalescedEdits, WithoutCommitWhileEditingOnlyStacksAreNotHeld) {
  host->commit_while_editing = false;
  const core::Entity text = note("A");
  const core::Entity stack = world().spawn();
  ASSERT_TRUE(registry().apply_components(world(), stack, std::vector<json>{json{{"type", "sticker-stack"}, {"n", 1}}}));
  host->wire_id_for_entity(stack);
  host->interaction.borrow_mut()->editing_entities = {text, stack};
  type(text, "Ab");
  // Only the record is made here. The stack was created with n at 1, so the world already holds
  // the value given as the new one.
  core::record_component_edit(world(), stack, json{{"type", "sticker-stack"}, {"n", 0}}, json{{"type", "sticker-stack"}, {"n", 1}});
  host.frame();
  host.frame_after(milliseconds(5000));
  auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["actions"][0]["forward"][0]["entity"], wire(stack));

  host->interaction.borrow_mut()->editing_entities.clear();
  host.frame_after(milliseconds(1));  // committed in the first frame after editing ends, without waiting
  sent = commits();
  // The recorder was not cleared, so the stack's commit is still the first entry and the text's is
  // the second.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["actions"][0]["forward"][0]["entity"], wire(text));
}

// The typing is only 100 ms old and not yet committed when undo is called. It must first become a
// step of its own, or undo would take back the red color instead and leave the typing in place.
TEST_F(CoalescedEdits, UndoRightAfterTypingUndoesTheTypingAndKeepsRedo) {
  const core::Entity a = note("A");
  host->apply_commands({WorldCommand::SetComponent{a, json{{"type", "note"}, {"text", "A"}, {"color", "red"}}}});
  host->flush_events();
  type(a, "Ab");
  host.frame_after(milliseconds(100));
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(note_of(a), (json{{"type", "note"}, {"text", "A"}, {"color", "red"}}));
  EXPECT_EQ(host->history().undo_list().size(), 1u);
  EXPECT_EQ(host->history().redo_list().size(), 1u);
  // A late commit of the typing would count as a new edit and empty the redo list, so the quiet
  // interval is allowed to pass before the list is checked again.
  host.frame_after(milliseconds(2000));
  EXPECT_EQ(host->history().redo_list().size(), 1u);
  ASSERT_TRUE(host->redo());
  EXPECT_EQ(note_of(a)["text"], "Ab");
}

// ---- Text for the element being edited ----

TEST_F(CoalescedEdits, ReplacingTheEditedTextIsOneStep) {
  // With no element being edited there is nowhere to put the text: the call answers false and
  // emits no event.
  EXPECT_FALSE(host->replace_editing_text("x"));
  host->flush_events();
  EXPECT_TRUE(host.recorder.events().empty());

  const core::Entity a = note("A");
  host->interaction.borrow_mut()->editing_entities = {a};
  // Empty text is refused even though an element is being edited, so it leaves no commit behind.
  EXPECT_FALSE(host->replace_editing_text(""));
  EXPECT_TRUE(host->replace_editing_text("bc"));
  EXPECT_EQ(note_of(a)["text"], "Abc");
  // Sent at once, without waiting for the quiet interval that typed edits go through, and undone
  // as a single step.
  EXPECT_EQ(commits().size(), 1u);
  ASSERT_EQ(host->history().undo_list().size(), 1u);
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(note_of(a)["text"], "A");
}

}  // namespace
}  // namespace quillmere::renderer::history_test
