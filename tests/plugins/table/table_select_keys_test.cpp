// The select tool's keys on table cells: typing starts editing a selected cell, an arrow that would leave
// the edited text selects the neighbouring cell, and arrows on a selected cell move the selection from cell
// to cell instead of nudging it; Tab goes on to the next cell in reading order and Shift+Tab back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/plugins/table/table_plugin.hpp"
#include "table_behavior.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;

// Drives the select tool without a host: press() sends one key through it, and the tests read the
// outcome from the interaction state and the world. The grid has two rows of three cells,
// addressed as (row, column).
class CellKeys : public ::testing::Test {
 protected:
  CellKeys() {
    text::register_text_box_behavior(behaviors);
    // Each push_front goes ahead of the entries before it, so a lookup tries the cell, then the
    // table, then the text box. The order matters because a cell has a text box too, and the text
    // box's entry could otherwise claim it first.
    behaviors.push_front(is_table, std::make_shared<const TableBehavior>(TableBehavior::Variant::Table));
    behaviors.push_front(is_table_cell, std::make_shared<const TableBehavior>(TableBehavior::Variant::Cell));
    plugins.insert(std::make_unique<TablePlugin>());
    // Taken after the plug-in is inserted, so that the table's kinds can be among the traits.
    world.insert_resource(plugins.kind_traits());
    grid = test::make_grid_table(world, {220, 220, 220}, {120, 120});
  }

  // Made anew for each key from the fixture's own members, so what the tool changes in one press
  // is there for the next.
  core::ToolCallContext context() {
    return core::ToolCallContext{world, input, behaviors, interaction, &components, &plugins};
  }

  core::ToolResponse press(std::string key, bool shift = false) {
    core::tool_event::KeyDown down;
    down.key = key;
    // A one-character key must be a lower-case letter: 'a' - 'a' + 'A' gives the code KeyA. Longer
    // names such as Tab or ArrowLeft serve as their own code.
    down.code = key.size() == 1 ? "Key" + std::string(1, static_cast<char>(key[0] - 'a' + 'A')) : key;
    down.modifiers.shift = shift;
    auto c = context();
    return tool.handle_event(down, c);
  }

  // Selected and edited with the caret after `text`, as a click and typing leave it.
  void edit(Entity cell, std::string text) {
    interaction.selection = {cell};
    ASSERT_TRUE(core::behavior_edit_with_text(behaviors, world, cell, std::move(text)));
    // Adds to the list and does not replace it, so a test that calls edit() repeatedly clears the
    // list first. A failed assert above returns from this helper only, not from the test.
    interaction.push_editing_entity(cell);
  }

  // Looks the component up on each call, so a check after a press sees the present state. The cell
  // must have a text box.
  const core::text::TextBoxContent& box(Entity cell) { return *world.get<core::text::TextBoxContent>(cell); }
  std::uint64_t caret(Entity cell) { return box(cell).focus.offset; }
  std::string text_of(Entity cell) { return core::text::blocks_to_plain_text(box(cell).blocks); }

  // Gives the reasons of the selection events in the order they were sent. A payload without a
  // reason yields an empty string, so the event still counts in the comparison.
  static std::vector<std::string> selection_reasons(const core::ToolResponse& response) {
    std::vector<std::string> out;
    for (const core::UiEvent& event : response.events) {
      if (event.name == "selection" && event.payload) out.push_back(event.payload->value("reason", std::string{}));
    }
    return out;
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ComponentRegistry components = core::ComponentRegistry::with_core_factories();
  core::ElementPluginMap plugins;
  // Declared before the tool, which takes it in its initializer: members are built in the order of
  // their declaration.
  utils::ManualClock clock{1'765'000'000'000};
  renderer::SelectTool tool{clock};
  test::GridTable grid;
};

TEST_F(CellKeys, TypingOnASelectedCellStartsEditingItWithTheTypedText) {
  const Entity cell = grid.at(0, 1);
  interaction.selection = {cell};
  // One key does two things: it opens the cell for editing and is itself the first letter of the
  // text.
  const core::ToolResponse response = press("a");
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{cell});
  EXPECT_TRUE(box(cell).is_editing);
  EXPECT_EQ(text_of(cell), "a");
}

TEST_F(CellKeys, ArrowRightAtTheEndOfTheTextSelectsTheNextCell) {
  const Entity cell = grid.at(0, 0);
  edit(cell, "ab");
  // The caret stands at 2, the end of the text, so the arrow leaves the cell. Unlike Tab, it
  // selects the neighbour without opening it for editing.
  const core::ToolResponse response = press("ArrowRight");
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(interaction.selection, std::vector<Entity>{grid.at(0, 1)});
  EXPECT_TRUE(interaction.editing_entities.empty());
  EXPECT_FALSE(box(cell).is_editing) << "the left cell's editing ended";
  EXPECT_EQ(text_of(cell), "ab");
  EXPECT_EQ(selection_reasons(response), std::vector<std::string>{"toolbar_show"});
  const renderer::SelectState* state = renderer::select_state(interaction);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->last_clicked_entity, grid.at(0, 1)) << "a shift-press spans from the new cell";
}

TEST_F(CellKeys, ArrowRightInsideTheTextOnlyMovesTheCaret) {
  const Entity cell = grid.at(0, 0);
  edit(cell, "ab");
  (void)press("ArrowLeft");
  // The caret has to be off the end first, at 1 of 2, or the next arrow would leave the cell.
  ASSERT_EQ(caret(cell), 1u);
  const core::ToolResponse response = press("ArrowRight");
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(caret(cell), 2u);
  EXPECT_EQ(interaction.selection, std::vector<Entity>{cell});
  EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{cell});
  EXPECT_TRUE(selection_reasons(response).empty());
}

TEST_F(CellKeys, ShiftArrowRightAtTheEndStaysWithTheTextBox) {
  const Entity cell = grid.at(0, 0);
  edit(cell, "ab");
  (void)press("ArrowRight", true);
  EXPECT_EQ(interaction.selection, std::vector<Entity>{cell});
  EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{cell});
  EXPECT_TRUE(box(cell).is_editing);
}

TEST_F(CellKeys, ArrowLeftFromTheFirstColumnKeepsEditing) {
  const Entity cell = grid.at(1, 0);
  // In an empty text the caret is at the start and the end at once, so the arrow would leave.
  // Column 0 has no left neighbour, and unlike Shift+Tab the arrow does not go to the end of the
  // row above.
  edit(cell, "");
  (void)press("ArrowLeft");
  EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{cell}) << "no cell to the left";
  EXPECT_TRUE(box(cell).is_editing);
}

TEST_F(CellKeys, WithoutEditingArrowsMoveTheSelectionFromCellToCell) {
  interaction.selection = {grid.at(0, 0)};
  const core::ToolResponse down = press("ArrowDown");
  EXPECT_TRUE(down.is_handled);
  EXPECT_EQ(interaction.selection, std::vector<Entity>{grid.at(1, 0)});
  EXPECT_EQ(selection_reasons(down), std::vector<std::string>{"toolbar_show"});

  const core::Transform before = *world.get<core::Transform>(grid.at(1, 0));
  // Row 1 is the last, so the selection has nowhere to go. The key still counts as handled, but
  // yields no event and no command.
  const core::ToolResponse again = press("ArrowDown");
  EXPECT_TRUE(again.is_handled) << "the last row takes the key";
  EXPECT_EQ(interaction.selection, std::vector<Entity>{grid.at(1, 0)});
  EXPECT_TRUE(again.events.empty());
  EXPECT_TRUE(again.commands.empty());
  EXPECT_EQ(*world.get<core::Transform>(grid.at(1, 0)), before) << "a cell is never nudged";
}

TEST_F(CellKeys, TypeTabTypeLeavesEachTextInItsCellAndShiftTabGoesBack) {
  interaction.selection = {grid.at(0, 0)};
  (void)press("a");
  // Tab ends the editing here and opens the next cell at once, so the b that follows lands in (0,
  // 1) without a click.
  const core::ToolResponse tab = press("Tab");
  EXPECT_TRUE(tab.is_handled);
  EXPECT_EQ(interaction.selection, std::vector<Entity>{grid.at(0, 1)});
  EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{grid.at(0, 1)}) << "typing goes on in the next cell";
  EXPECT_FALSE(box(grid.at(0, 0)).is_editing);
  EXPECT_EQ(selection_reasons(tab), std::vector<std::string>{"toolbar_show"});
  (void)press("b");
  EXPECT_EQ(text_of(grid.at(0, 0)), "a");
  EXPECT_EQ(text_of(grid.at(0, 1)), "b");

  (void)press("Tab", true);
  EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{grid.at(0, 0)});
  (void)press("c");
  EXPECT_EQ(text_of(grid.at(0, 0)), "ac") << "the caret comes back at the end of the text";
  EXPECT_EQ(text_of(grid.at(0, 1)), "b");
}

TEST_F(CellKeys, TabRunsRowByRowAndStopsAtTheLastCell) {
  struct Case {
    const char* name;
    std::pair<std::uint64_t, std::uint64_t> from;
    bool backwards;
    std::pair<std::uint64_t, std::uint64_t> to;
  };
  // The pairs are (row, column). With three columns, (0, 2) is followed by (1, 0), and back again
  // with Shift. At the two ends from and to are equal: Tab does not wrap round the table.
  const Case cases[] = {
      {"the end of a row goes to the next row's first cell", {0, 2}, false, {1, 0}},
      {"the start of a row goes back to the row above's last cell", {1, 0}, true, {0, 2}},
      {"the last cell keeps the editing", {1, 2}, false, {1, 2}},
      {"the first cell keeps the editing", {0, 0}, true, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, and the cell reached in the case before is still in the list.
    interaction.editing_entities.clear();
    edit(grid.at(c.from.first, c.from.second), "");
    const core::ToolResponse response = press("Tab", c.backwards);
    EXPECT_TRUE(response.is_handled) << "Tab stays on the board";
    const Entity expected = grid.at(c.to.first, c.to.second);
    EXPECT_EQ(interaction.selection, std::vector<Entity>{expected});
    EXPECT_EQ(interaction.editing_entities, std::vector<Entity>{expected});
  }
}

TEST_F(CellKeys, WithoutEditingTabMovesTheSelectionToTheNextCell) {
  interaction.selection = {grid.at(0, 1)};
  // Tab keeps the mode it found: from a cell that is only selected, the next one is only selected
  // too.
  const core::ToolResponse response = press("Tab");
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(interaction.selection, std::vector<Entity>{grid.at(0, 2)});
  EXPECT_TRUE(interaction.editing_entities.empty());
}

}  // namespace
}  // namespace quillmere::plugins::table
