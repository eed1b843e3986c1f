/*
 * Checks that delete_empty_labels takes a connector's label away once the edit of its text has
 * ended and the text is blank. The fixture lets spawn_line_label make the label, and a test then
 * types, possibly commits the creation, reports an ended edit and runs the cleanup. Whether the
 * creation was committed decides the outcome: an uncommitted label vanishes without trace, while a
 * committed one leaves an action with an inverse for undo. The last tests cover labels that point
 * at entities which the cleanup must not delete.
 */
#include "quillmere/plugins/line/system/label_cleanup.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/line/line_fixture.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/system/label_spawn.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {
namespace {

using core::text::TextBoxContent;
using nlohmann::json;

// A straight connector labelled by a double click, as the pending-labels phase leaves it: the text is open
// for editing and its creation commands wait, uncommitted, under the text entity.
class LabelCleanup : public test::ConnectorWorld {
 protected:
  // The order matters: the double click marker has to be on the connector before spawn_line_label
  // runs, and the label can be read only afterwards. The factory goes into the registry that
  // apply() later uses to bring the text back.
  LabelCleanup() {
    registry.register_factory(std::make_unique<quillmere::plugins::text::TextBoxContentFactory>());
    line = world.spawn();
    core::LineGeometry geometry;
    geometry.start = {0, 0};
    geometry.end = {200, 0};
    (void)world.insert_component(line, geometry);
    (void)world.insert_component(line, line_element::LineDoubleClickMarker{100, 0});
    spawn_line_label(world);
    text = world.get<LineLabel>(line)->text_entity;
    // A child of the text, as a caret is.
    caret = world.spawn();
    (void)world.insert_component(caret, core::Parent{text});
  }

  // Replaces the blocks in place and marks nothing as changed, so the cleanup has to judge the
  // text by its content.
  void type(const std::string& typed) {
    world.get_mut<TextBoxContent>(text)->blocks = core::text::blocks_from_plain_text(typed);
  }
  // What the host does when it commits the label's first change.
  void commit_creation() { world.resource_mut<core::PendingHistoryCommands>()->by_entity.erase(text); }
  // The first ended edit creates the resource; later ones are appended, so that entities already
  // waiting in it are kept.
  void end_edit_of(core::Entity entity) {
    if (auto* edited = world.resource_mut<core::EditedEntities>()) {
      edited->entities.push_back(entity);
    } else {
      world.insert_resource(core::EditedEntities{{entity}});
    }
  }

  std::vector<json> actions() const {
    const auto* pending = world.resource<core::PendingCommitActions>();
    return pending ? pending->actions : std::vector<json>{};
  }
  // Needs both the label and its gap, so it turns false as soon as either one is gone.
  bool labelled() const { return world.world.has<LineLabel>(line) && world.world.has<line_element::LineGap>(line); }
  bool waiting_creation() const {
    const auto* pending = world.resource<core::PendingHistoryCommands>();
    return pending && pending->by_entity.contains(text);
  }

  // Commands are applied in order, which the inverse relies on: the text must be spawned before
  // the label naming it is added. A failed assertion ends this helper, not the calling test.
  void apply(const json& commands) {
    for (const json& command : commands) {
      auto decoded = core::world_command_from_json(command);
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      const auto applied = core::apply_world_command(world, registry, *decoded);
      ASSERT_TRUE(applied.has_value()) << command.dump();
    }
  }

  core::Entity line;
  core::Entity text;
  core::Entity caret;
};

// Three spaces count as empty. The history has not been told of this label, so the waiting
// creation commands are dropped and no action is queued. The text's child goes with it, and the
// list of ended edits is used up.
TEST_F(LabelCleanup, ALabelNeverCommittedGoesWithoutAnAction) {
  type("   ");
  end_edit_of(text);
  world.changes.clear();
  delete_empty_labels(world);

  EXPECT_FALSE(labelled());
  EXPECT_FALSE(world.world.contains(text));
  EXPECT_FALSE(world.world.contains(caret));
  EXPECT_FALSE(waiting_creation());
  EXPECT_TRUE(actions().empty());
  EXPECT_TRUE(world.resource<core::EditedEntities>()->entities.empty());
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));
  // The connector has no polyline, yet the change is recorded under both geometry types, so a
  // reader of either one notices the closed gap.
  EXPECT_TRUE(world.changes.changed_entities_of<core::PolylineGeometry>().contains(line));
}

TEST_F(LabelCleanup, ACommittedLabelLeavesOneActionWhoseInverseBringsItBack) {
  type("Да");
  commit_creation();
  const json label_before = *codec("line.label").serialize(world, line);
  type(" \t ");
  // The text is serialized after the blanks were typed, so the undo brings back the text as it
  // stood at the deletion, not the earlier word.
  const json text_before = *codec("text.content").serialize(world, text);
  end_edit_of(text);
  delete_empty_labels(world);

  EXPECT_FALSE(labelled());
  EXPECT_FALSE(world.world.contains(text));
  const auto queued = actions();
  ASSERT_EQ(queued.size(), 1u);
  const json& action = queued[0];
  // The label goes first and its text second, and the inverse runs the other way round. The spawn
  // reuses the entity's old number, so the restored label finds its text again.
  EXPECT_EQ(action["forward"],
            (json{{{"type", "remove_component"}, {"entity", line.to_bits()}, {"component_type", "line.label"}},
                  {{"type", "despawn"}, {"entity", text.to_bits()}}}));
  ASSERT_EQ(action["inverse"].size(), 2u);
  EXPECT_EQ(action["inverse"][0]["type"], "spawn");
  EXPECT_EQ(action["inverse"][0]["entity"], text.to_bits());
  EXPECT_EQ(action["inverse"][0]["components"],
            (json{text_before, {{"type", "parent"}, {"entity", line.to_bits()}}}));
  EXPECT_EQ(action["inverse"][1],
            (json{{"type", "add_component"}, {"entity", line.to_bits()}, {"component", label_before}}));

  // Undo, as the history would apply it.
  apply(action["inverse"]);
  ASSERT_TRUE(world.get<LineLabel>(line));
  EXPECT_EQ(world.get<LineLabel>(line)->text_entity, text);
  EXPECT_EQ(world.get<core::Parent>(text)->entity, line);
  EXPECT_TRUE(world.get<TextBoxContent>(text));
}

// Blanks around a word do not make the text empty. The ended edit is still used up, and the
// creation goes on waiting for its commit.
TEST_F(LabelCleanup, ALabelWithTextStays) {
  type("  Да ");
  end_edit_of(text);
  delete_empty_labels(world);
  EXPECT_TRUE(labelled());
  EXPECT_TRUE(world.world.contains(text));
  EXPECT_TRUE(waiting_creation());
  EXPECT_TRUE(world.resource<core::EditedEntities>()->entities.empty());
}

// Nothing is typed here, so the text is as the label spawn left it, and that already counts as
// empty.
TEST_F(LabelCleanup, TheEndedEditOfTheConnectorItselfCountsForItsLabel) {
  commit_creation();
  end_edit_of(line);
  delete_empty_labels(world);
  EXPECT_FALSE(labelled());
  EXPECT_EQ(actions().size(), 1u);
}

// The other text is empty as well, but no label names it, so neither it nor the connector's own
// empty label may be touched.
TEST_F(LabelCleanup, EndingTheEditOfAnotherTextChangesNothing) {
  const core::Entity other = world.spawn();
  (void)world.insert_component(other, TextBoxContent(120.0f));
  end_edit_of(other);
  world.changes.clear();
  delete_empty_labels(world);
  EXPECT_TRUE(world.world.contains(other));
  EXPECT_TRUE(labelled());
  EXPECT_TRUE(waiting_creation());
  EXPECT_TRUE(actions().empty());
  EXPECT_TRUE(world.changes.is_clean());
}

// With no text box there is no content to serialize, so the inverse holds no spawn, just the
// command that puts the label back.
TEST_F(LabelCleanup, ATextWithoutItsTextBoxCountsAsEmptyAndOnlyItsLabelIsRestored) {
  commit_creation();
  (void)world.remove_component<TextBoxContent>(text);
  end_edit_of(text);
  delete_empty_labels(world);
  EXPECT_FALSE(labelled());
  EXPECT_FALSE(world.world.contains(text));
  const auto queued = actions();
  ASSERT_EQ(queued.size(), 1u);
  ASSERT_EQ(queued[0]["inverse"].size(), 1u);
  EXPECT_EQ(queued[0]["inverse"][0]["type"], "add_component");
}

// The parent decides ownership: this text hangs under the shape, not under the connector, so the
// cleanup leaves both the text and the label naming it.
TEST_F(LabelCleanup, ALabelNamingAnotherElementsChildNeverDeletesThatChild) {
  // A label read from outside whose text belongs to another element.
  const core::Entity shape = world.spawn();
  const core::Entity shape_text = world.spawn();
  (void)world.insert_component(shape_text, TextBoxContent(100.0f));
  (void)world.insert_component(shape_text, core::Parent{shape});
  world.get_mut<LineLabel>(line)->text_entity = shape_text;
  end_edit_of(line);
  delete_empty_labels(world);
  EXPECT_TRUE(world.world.contains(shape_text));
  EXPECT_TRUE(world.world.has<LineLabel>(line));
  EXPECT_TRUE(actions().empty());
}

// Deleting the label's text would here delete the connector itself, along with its geometry.
TEST_F(LabelCleanup, ALabelNamingItsOwnConnectorNeverDeletesTheConnector) {
  world.get_mut<LineLabel>(line)->text_entity = line;
  end_edit_of(line);
  delete_empty_labels(world);
  EXPECT_TRUE(world.world.contains(line));
  EXPECT_TRUE(world.world.has<core::LineGeometry>(line));
  EXPECT_TRUE(actions().empty());
}

// The text is blank, but no edit was reported as ended, and the resource for it does not even
// exist. Blankness alone must not remove a label that may still be in use.
TEST_F(LabelCleanup, WithoutEndedEditsNothingHappens) {
  type("");
  world.changes.clear();
  delete_empty_labels(world);
  EXPECT_TRUE(labelled());
  EXPECT_TRUE(world.changes.is_clean());
}

}  // namespace
}  // namespace quillmere::plugins::line
