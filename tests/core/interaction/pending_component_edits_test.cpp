/*
 * Checks the path of a component edit from recording to commit. record_component_edit merges
 * changes by entity into a PendingComponentEdits resource of the world, and
 * take_due_component_edits removes and returns those that are due. Recording is given no time; the
 * take call notices a new count and stamps the entry itself, so it has to be called repeatedly for
 * the quiet window to start and to end. A predicate passed to it tells which entities are
 * selected, which can hold an edit back.
 */
#include "quillmere/core/interaction/pending_component_edits.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::PendingComponentEdits;
using quillmere::core::record_component_edit;
using quillmere::core::take_due_component_edits;
using quillmere::core::WorldContext;

// Answers no for every entity, so selection holds nothing back.
const auto nothing_selected = [](Entity) { return false; };

TEST(RecordComponentEdit, CoalescesEditsOfOneEntity) {
  WorldContext world;
  const Entity e = world.spawn();
  record_component_edit(world, e, json{{"text", "A"}}, json{{"text", "B"}});
  record_component_edit(world, e, json{{"text", "B"}}, json{{"text", "C"}});
  // The test never inserts this resource; the first recorded edit creates it, with a window of 800
  // ms.
  const auto* pending = world.resource<PendingComponentEdits>();
  ASSERT_NE(pending, nullptr);
  ASSERT_EQ(pending->edits.size(), 1u);
  const auto& edit = pending->edits.at(e);
  // The merged edit spans both changes: before stays at the first value, A, after takes the last,
  // C, and the B between them is dropped.
  EXPECT_EQ(edit.before, (json{{"text", "A"}}));
  EXPECT_EQ(edit.after, (json{{"text", "C"}}));
  EXPECT_EQ(edit.count, 2u);
  // No take has run yet, so neither of the two changes has been seen or stamped.
  EXPECT_EQ(edit.seen_count, 0u);
  EXPECT_EQ(edit.changed_at, 0.0);
  EXPECT_FALSE(edit.ready);
  EXPECT_EQ(pending->quiet_ms, 800.0);
}

TEST(RecordComponentEdit, KeepsEntitiesApartAndRepairsTheQuietWindow) {
  WorldContext world;
  const Entity a = world.spawn();
  const Entity b = world.spawn();
  record_component_edit(world, a, 1, 2);
  // A negative window is replaced by 800 at the next record call, and the entry already waiting
  // for a is kept.
  world.resource_mut<PendingComponentEdits>()->quiet_ms = -5.0;
  record_component_edit(world, b, 10, 20);
  const auto* pending = world.resource<PendingComponentEdits>();
  EXPECT_EQ(pending->quiet_ms, 800.0);
  EXPECT_EQ(pending->edits.at(a).after, 2);
  EXPECT_EQ(pending->edits.at(b).before, 10);
  EXPECT_EQ(pending->edits.at(b).count, 1u);
}

TEST(RecordComponentEdit, CountSaturates) {
  WorldContext world;
  const Entity e = world.spawn();
  record_component_edit(world, e, 1, 2);
  // One more would wrap the counter to 0, so it has to stay at the maximum.
  world.resource_mut<PendingComponentEdits>()->edits.at(e).count = std::numeric_limits<std::uint64_t>::max();
  record_component_edit(world, e, 2, 3);
  EXPECT_EQ(world.resource<PendingComponentEdits>()->edits.at(e).count, std::numeric_limits<std::uint64_t>::max());
}

TEST(TakeDueComponentEdits, WaitsForTheQuietWindowAfterTheLastChange) {
  WorldContext world;
  const Entity e = world.spawn();
  record_component_edit(world, e, 1, 2);
  auto& pending = *world.resource_mut<PendingComponentEdits>();

  EXPECT_TRUE(take_due_component_edits(pending, 1000.0, nothing_selected).empty());  // stamped at 1000
  EXPECT_EQ(pending.edits.at(e).changed_at, 1000.0);
  EXPECT_EQ(pending.edits.at(e).seen_count, 1u);
  // The count is now 2 while seen_count is 1; that difference makes the next take restart the
  // window.
  record_component_edit(world, e, 2, 3);
  EXPECT_TRUE(take_due_component_edits(pending, 1700.0, nothing_selected).empty());  // stamped again at 1700
  EXPECT_TRUE(take_due_component_edits(pending, 2499.0, nothing_selected).empty());

  // 2499 - 1700 = 799 was too short and 2500 - 1700 = 800 is enough, so the bound is inclusive.
  // The window runs from the second stamp, not from 1000.
  const auto due = take_due_component_edits(pending, 2500.0, nothing_selected);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].entity, e);
  EXPECT_EQ(due[0].before, 1);
  EXPECT_EQ(due[0].after, 3);
  EXPECT_TRUE(pending.edits.empty());
}

TEST(TakeDueComponentEdits, SelectedElementWaitsThenGoesAtOnceWhenLetGo) {
  WorldContext world;
  // The kinds name the components committed while selected: here a sticky-note stack's.
  quillmere::core::KindTraits traits;
  // This matches the "type" in the stack's edits. "text.content" is not listed, so the text edit
  // waits while its entity is selected.
  traits.commit_edits_while_selected = {"sticker-stack"};
  world.insert_resource(std::move(traits));
  const Entity text = world.spawn();
  const Entity stack = world.spawn();
  record_component_edit(world, text, json{{"type", "text.content"}}, json{{"type", "text.content"}, {"v", 1}});
  record_component_edit(world, stack, json{{"type", "sticker-stack"}}, json{{"type", "sticker-stack"}, {"v", 1}});
  auto& pending = *world.resource_mut<PendingComponentEdits>();
  const auto all_selected = [](Entity) { return true; };

  // A sticker stack does not wait for its selection; it still waits for the quiet window.
  EXPECT_TRUE(take_due_component_edits(pending, 0.0, all_selected).empty());
  // ready marks an edit held back by selection. It lets the edit go as soon as the selection ends,
  // without a new quiet window.
  EXPECT_TRUE(pending.edits.at(text).ready);
  EXPECT_FALSE(pending.edits.at(stack).ready);
  const auto stack_due = take_due_component_edits(pending, 5000.0, all_selected);
  ASSERT_EQ(stack_due.size(), 1u);
  EXPECT_EQ(stack_due[0].entity, stack);
  ASSERT_EQ(pending.edits.count(text), 1u);

  // The time is still 5000, the same as in the call before; only the selection has changed, and
  // that alone releases the text edit.
  const auto text_due = take_due_component_edits(pending, 5000.0, nothing_selected);
  ASSERT_EQ(text_due.size(), 1u);
  EXPECT_EQ(text_due[0].entity, text);
  EXPECT_TRUE(pending.edits.empty());
}

}  // namespace
