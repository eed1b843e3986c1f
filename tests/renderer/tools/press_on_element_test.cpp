// A primary press on an element, scripted through the select tool: what it selects with each modifier, the
// table cells' toggle and range, the locks of other users and locked elements, and the move it arms.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::KeyModifiers;
using core::Vec2;

// A table cell with text: records entering its editing.
class CellBehavior final : public core::ElementBehavior {
 public:
  // The list is shared with the fixture, so a test can still read it after the behaviour has been
  // handed to the registry, and the const methods can append to it.
  explicit CellBehavior(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  bool has_text(const core::WorldContext&, Entity) const override { return true; }
  void begin_editing(core::WorldContext&, Entity, std::optional<Vec2>) const override { log_->push_back("begin"); }
  void select_word_at(core::WorldContext&, Entity, Vec2) const override { log_->push_back("word"); }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

// Calls press_on_element directly instead of sending a pointer event, so each test sees the effect
// of the press decision alone, without hit testing or the event handling around it.
struct PressFixture {
  // The member initialisers have run before this body, so log already points to the list that the
  // behaviour is to share, although it is declared below f.
  PressFixture() {
    f.behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "table-cell"); },
                           std::make_shared<CellBehavior>(log));
  }

  // The state is a local value, loaded or default. What the press changes in it outlives this call
  // only if the tool writes it back to the interaction, which is what stored() lets a test check.
  core::ToolResponse press(Entity element, KeyModifiers modifiers = {}, Vec2 world = {5, 5}) {
    f.input.world_position = world;
    auto context = f.context();
    SelectState state = SelectState::load_or_default(f.interaction);
    return tool.press_on_element(context, state, modifiers, world, element);
  }

  // A 3 x 3 table of 20-unit cells from the origin, row by row; the table itself has no box.
  void make_table() {
    // The table is spawned first because each cell's GroupMember names it; its GroupMembers can be
    // set only after the loops have filled the list. Both directions of the link are needed for a
    // complete group.
    table = f.world.spawn();
    (void)f.world.insert_component(table, core::EntityType{"table"});
    (void)f.world.insert_component(table, core::Group{});
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        const Entity cell = f.typed_box("table-cell", column * 20.0f, row * 20.0f, 20, 20);
        (void)f.world.insert_component(cell, core::GroupMember{table});
        cells.push_back(cell);
      }
    }
    (void)f.world.insert_component(table, core::GroupMembers{cells});
  }
  // Row-major index: cell(2, 1) is entry 1 * 3 + 2 = 5, the box from (40, 20) to (60, 40). Column
  // comes first, and both must lie in 0 to 2, as nothing checks them.
  Entity cell(int column, int row) const { return cells[static_cast<std::size_t>(row * 3 + column)]; }

  // Null as long as no state has been written to the interaction, which differs from a stored
  // default state.
  const SelectState* stored() const { return select_state(f.interaction); }

  test::ToolFixture f;
  SelectTool tool;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  // Gets its real value in make_table; a test that builds no table must not use it.
  Entity table{0, 1};
  std::vector<Entity> cells;
};

constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers meta{.meta = true};
constexpr KeyModifiers shift{.shift = true};

// A lock held by another user refuses the press whether it lies on the element or on its group:
// member has no entry of its own, but its group has. The press still counts as handled and the
// state is stored.
TEST(PressOnElement, HeldByAnotherUserKeepsTheSelection) {
  PressFixture p;
  const Entity held = p.f.box(0, 0, 10, 10);
  const Entity member = p.f.box(20, 0, 10, 10);
  const Entity group = p.f.group_of({member});
  const Entity other = p.f.box(40, 0, 10, 10);
  p.f.world.insert_resource(RemoteLocks{{{held, "user-2"}, {group, "user-3"}}});
  p.f.interaction.selection = {other};

  for (const Entity pressed : {held, member}) {
    const core::ToolResponse response = p.press(pressed);
    EXPECT_TRUE(response.is_handled);
    EXPECT_TRUE(response.events.empty());
    EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{other});
    EXPECT_EQ(p.f.interaction.cursor.css_name(), "not-allowed");
    EXPECT_NE(p.stored(), nullptr);
  }
}

TEST(PressOnElement, ModifiersToggleAndAdd) {
  PressFixture p;
  const Entity a = p.f.box(0, 0, 10, 10);
  const Entity b = p.f.box(20, 0, 10, 10);

  // Ctrl on a selected element takes it out, here emptying the selection, so the toolbar is
  // hidden. Meta and shift on unselected elements add them at the end, which gives the order b, a.
  p.f.interaction.selection = {a};
  core::ToolResponse response = p.press(a, ctrl);
  EXPECT_TRUE(p.f.interaction.selection.empty());
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_hide"});
  EXPECT_TRUE(p.stored()->click_armed);

  response = p.press(b, meta);
  EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{b});
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});

  response = p.press(a, shift);
  EXPECT_EQ(p.f.interaction.selection, (std::vector<Entity>{b, a}));
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
  EXPECT_TRUE(std::holds_alternative<drag_mode::None>(p.stored()->drag_mode)) << "adding arms no move";
}

// Shift does not take an already selected element out, as ctrl does. The selection and its order
// stay, and the whole of it becomes ready to move.
TEST(PressOnElement, ShiftOnTheSelectionArmsAMove) {
  PressFixture p;
  const Entity a = p.f.box(0, 0, 10, 10);
  const Entity b = p.f.box(20, 0, 10, 10);
  p.f.interaction.selection = {a, b};

  const core::ToolResponse response = p.press(b, shift);
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_hide"});
  EXPECT_EQ(p.f.interaction.selection, (std::vector<Entity>{a, b}));
  EXPECT_TRUE(std::holds_alternative<drag_mode::Move>(p.stored()->drag_mode));
  EXPECT_EQ(p.f.interaction.cursor.css_name(), "grabbing");
}

TEST(PressOnElement, PlainPressSelectsAloneAndArmsAMoveOfMovableElements) {
  PressFixture p;
  const Entity movable = p.f.box(0, 0, 10, 10);
  const Entity locked = p.f.box(20, 0, 10, 10);
  (void)p.f.world.insert_component(locked, core::Locked{});
  const Entity before = p.f.box(40, 0, 10, 10);

  p.f.interaction.selection = {before};
  core::ToolResponse response = p.press(movable);
  // The order of the two reasons is part of the check. toolbar_hide goes with arming the move; the
  // locked element below, which arms none, yields toolbar_show alone.
  EXPECT_EQ(test::selection_reasons(response), (std::vector<std::string>{"toolbar_hide", "toolbar_show"}));
  EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{movable});
  EXPECT_TRUE(std::holds_alternative<drag_mode::Move>(p.stored()->drag_mode));
  EXPECT_EQ(p.f.interaction.cursor.css_name(), "grabbing");

  // Drops the move armed by the first press. Otherwise the next press would load a state that
  // already holds a Move, and the check for None would start from a leftover.
  set_select_state(p.f.interaction, SelectState{});
  response = p.press(locked);
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
  EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{locked});
  EXPECT_TRUE(std::holds_alternative<drag_mode::None>(p.stored()->drag_mode));
  EXPECT_EQ(p.f.interaction.cursor.css_name(), "default");
}

// No state exists beforehand, so null afterwards means that the press wrote none. This differs
// from an element held by another user, where the state is stored and the cursor becomes
// "not-allowed".
TEST(PressOnElement, PressOnALockedSelectionLeavesTheStateUnstored) {
  PressFixture p;
  const Entity locked = p.f.box(0, 0, 10, 10);
  (void)p.f.world.insert_component(locked, core::Locked{});
  p.f.interaction.selection = {locked};

  const core::ToolResponse response = p.press(locked);
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_EQ(p.stored(), nullptr);
  EXPECT_EQ(p.f.interaction.cursor.css_name(), "default");
}

// The range is the rectangle of cells between the anchor and the pressed cell, listed row by row
// and replacing the earlier selection.
TEST(PressOnElement, ShiftSelectsACellRangeFromAKeptAnchor) {
  PressFixture p;
  p.make_table();
  p.f.interaction.selection = {p.cell(0, 0)};

  core::ToolResponse response = p.press(p.cell(2, 1), shift, {50, 30});
  // From (0, 0) to (2, 1) the rectangle has 3 columns and 2 rows, so 6 cells.
  const std::vector<Entity> two_rows = {p.cell(0, 0), p.cell(1, 0), p.cell(2, 0),
                                        p.cell(0, 1), p.cell(1, 1), p.cell(2, 1)};
  EXPECT_EQ(p.f.interaction.selection, two_rows);
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});

  // The anchor is still the first selected cell, not the one pressed last.
  response = p.press(p.cell(1, 2), shift, {30, 50});
  // Two columns by three rows from (0, 0). Had the anchor moved to the cell pressed before, (2,
  // 1), the rectangle to (1, 2) would hold only four cells, in columns 1 and 2 of rows 1 and 2.
  const std::vector<Entity> square = {p.cell(0, 0), p.cell(1, 0), p.cell(0, 1),
                                      p.cell(1, 1), p.cell(0, 2), p.cell(1, 2)};
  EXPECT_EQ(p.f.interaction.selection, square);
}

TEST(PressOnElement, CtrlTogglesCellsAndTheLastOneSelectsTheTable) {
  PressFixture p;
  p.make_table();
  p.f.interaction.selection = {p.cell(0, 0)};

  p.press(p.cell(1, 1), ctrl);
  EXPECT_EQ(p.f.interaction.selection, (std::vector<Entity>{p.cell(0, 0), p.cell(1, 1)}));
  // Removes the cell that was selected first; the rest of the selection stays as it is.
  p.press(p.cell(0, 0), ctrl);
  EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{p.cell(1, 1)});
  // Taking out the last cell would leave nothing selected, so the selection falls back to the
  // table that holds it, and the toolbar stays shown.
  const core::ToolResponse response = p.press(p.cell(1, 1), ctrl);
  EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{p.table});
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
}

TEST(PressOnElement, PlainPressOnTheOnlySelectedCellEditsIt) {
  PressFixture p;
  p.make_table();
  p.f.interaction.selection = {p.cell(1, 1)};

  // The point (30, 30) lies in cell (1, 1), which spans 20 to 40 both ways. Since this cell is
  // already the sole selection, the press goes on to editing.
  const core::ToolResponse response = p.press(p.cell(1, 1), {}, {30, 30});
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(p.f.interaction.editing_entities, std::vector<Entity>{p.cell(1, 1)});
  // The order matters: editing begins first, and the word under the pointer is selected within it.
  EXPECT_EQ(*p.log, (std::vector<std::string>{"begin", "word"}));
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"interactive_changed"});
}

TEST(PressOnElement, PressOnAnUnselectedCellOfASelectedTableOnlyRecordsIt) {
  PressFixture p;
  p.make_table();
  p.f.interaction.selection = {p.table};

  // With the whole table selected, a press on a cell neither selects the cell nor arms a move. It
  // stores the cell, the point and the pressed flag, from which a later event can go on.
  const core::ToolResponse response = p.press(p.cell(2, 2), {}, {50, 50});
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_EQ(p.f.interaction.selection, std::vector<Entity>{p.table});
  const SelectState* state = p.stored();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->press_entity, p.cell(2, 2));
  EXPECT_TRUE(state->pressed);
  EXPECT_FALSE(state->click_armed);
  EXPECT_EQ(state->press_world, (Vec2{50, 50}));
  EXPECT_TRUE(std::holds_alternative<drag_mode::None>(state->drag_mode));
}

}  // namespace
}  // namespace quillmere::renderer
