// The hover buttons of a selected table, run by the board engine host as a world system: when they show,
// where each stands and what its click raises, when they are rebuilt, and their hover colour. The host's
// camera sits at (640, 360) with zoom 1, so screen and world points coincide until a test zooms or pans.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/table/table_plugin.hpp"
#include "quillmere/plugins/text/text_plugin.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "support/host_harness.hpp"
#include "system/table_hover_buttons.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// Drives the table hover button system and reads back the entities it leaves in the world. The
// fixture tests build a grid, select a cell and move the pointer to a world point; select and
// point_at both end in a host frame, so an assertion after them sees the buttons of that frame.
// Results are read two ways: from the world, as entities with a click action, and from the
// system's own button list and table. The last two tests call run on a bare world, where the
// recorded changes come from that call alone.
constexpr utils::Color resting_fill{0.84f, 0.84f, 0.87f, 0.72f};
constexpr utils::Color hovered_fill{0.72f, 0.72f, 0.77f, 0.92f};

// One button as read back from the world: at is its centre and size its extent, both in world
// units, so a zoom changes the size while the size on screen stays the same.
struct Button {
  Entity entity;
  std::string event;
  json payload;
  Vec2 at;
  Vec2 size;
  friend bool operator<(const Button& a, const Button& b) { return a.entity.to_bits() < b.entity.to_bits(); }
};

// Hands out a raw pointer to the system through the reference while the options take ownership.
// Moving the unique_ptr does not move the object, so the pointer stays good as long as the new
// owner keeps the system.
kavelo::test::TestHostOptions hover_host_options(TableHoverButtons*& system) {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<shape::ShapePlugin>());
  options.plugins.push_back(std::make_unique<text::TextPlugin>());
  options.plugins.push_back(std::make_unique<TablePlugin>());
  options.extra_tools.push_back(std::make_unique<renderer::SelectTool>());
  auto buttons = std::make_unique<TableHoverButtons>();
  system = buttons.get();
  options.systems.push_back(std::move(buttons));
  return options;
}

class HoverButtons : public ::testing::Test {
 protected:
  HoverButtons() : driver(*host) {
    look(640, 360, 1.0f);
    host->activate_tool("select", json::object());
  }

  // Four columns of 220 and three rows of 120 from (100, 100).
  void make_table(std::vector<float> widths = {220, 220, 220, 220}, std::vector<float> heights = {120, 120, 120}) {
    // Cells are one 1.5 stroke larger than their tracks, so borders run through the middle of the
    // stroke: with 220 wide columns from 100 they lie at 100.75, 320.75, 540.75 and so on. The
    // expected positions below carry this 0.75.
    grid = test::make_grid_table(host->world, widths, heights, 100, 100);
  }
  void select(std::vector<Entity> entities) {
    host->select_entities(entities);
    host.frame();
  }
  void look(float x, float y, float zoom) {
    host->place_view(x, y, zoom);
  }
  // The pointer to the world point through the host's routing, then a frame.
  void point_at(Vec2 world) {
    // Converts with the camera as it stands, so a test that changes the view has to call look
    // first; the same world point then stays under the pointer at any zoom.
    const auto screen = host->camera().world_to_screen(world.x, world.y);
    driver.move_to(screen.x, screen.y);
    host.frame();
  }

  std::vector<Button> shown() {
    std::vector<Button> out;
    // The bars and dots of a button carry no click action, so they stay out of this list; parts_of
    // finds them by their parent.
    for (auto [entity, action, transform, geometry] :
         host->world.query<const core::ClickAction, const core::Transform, const core::Geometry>()) {
      // A click action without a payload reads as JSON null.
      out.push_back({entity, action.action, action.payload.value_or(json()), transform.position,
                     {geometry.values[0], geometry.values[1]}});
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<Button> shown(std::string_view event) {
    std::vector<Button> out = shown();
    std::erase_if(out, [&](const Button& b) { return b.event != event; });
    // Left to right, then top to bottom: index 0 is the left or upper plus of a pair and index 1
    // the right or lower one, whatever order they were spawned in.
    std::sort(out.begin(), out.end(), [](const Button& a, const Button& b) {
      return a.at.x != b.at.x ? a.at.x < b.at.x : a.at.y < b.at.y;
    });
    return out;
  }
  std::vector<json> payloads(std::string_view event) {
    std::vector<json> out;
    for (const Button& button : shown(event)) out.push_back(button.payload);
    return out;
  }
  std::vector<Entity> parts_of(Entity button) {
    std::vector<Entity> out;
    for (auto [entity, parent] : host->world.query<const core::Parent>()) {
      if (parent.entity == button) out.push_back(entity);
    }
    return out;
  }
  std::uint64_t table_id() const { return grid.table.to_bits(); }

  // Has to stay declared before host: members are initialised in declaration order, and building
  // the host's options writes this pointer. Declared after it, the nullptr here would overwrite
  // the address.
  TableHoverButtons* system = nullptr;
  kavelo::test::TestHost host{hover_host_options(system)};
  kavelo::test::InputDriver driver;
  test::GridTable grid;
};

TEST_F(HoverButtons, NothingShowsWithoutASelectedTableOrCell) {
  make_table();
  // A box far from the table, so the second half has a real selection with the pointer still over
  // the table.
  const Entity other = kavelo::test::spawn_box(host->world, 2000, 2000, 50, 50);
  point_at({430, 200});
  EXPECT_TRUE(shown().empty()) << "nothing selected";
  select({other});
  point_at({430, 200});
  EXPECT_TRUE(shown().empty()) << "a selection without a table";
  EXPECT_FALSE(system->table);
}

TEST_F(HoverButtons, ASelectedCellShowsItsTablesButtonsWithinTheMargin) {
  make_table();
  select({grid.at(2, 3)});
  point_at({430, 200});  // column 1, row 0
  // A position is the index the new track gets: the plus before column 1 carries 1 and the one
  // after it 2. Row 0 gives 0 and 1 in the same way.
  const auto position = [&](std::uint64_t p) -> json { return json{{"table_id", table_id()}, {"position", p}}; };
  EXPECT_EQ(payloads("table_add_column"), (std::vector<json>{position(1), position(2)}));
  EXPECT_EQ(payloads("table_add_row"), (std::vector<json>{position(0), position(1)}));
  EXPECT_EQ(payloads("table_select_column"), (std::vector<json>{{{"table_id", table_id()}, {"col", 1}}}));
  EXPECT_EQ(payloads("table_select_row"), (std::vector<json>{{{"table_id", table_id()}, {"row", 0}}}));
  // Two pluses and one grip for the column, and the same for the row.
  EXPECT_EQ(system->buttons.size(), 6u);
  EXPECT_EQ(system->table, grid.table);

  // The top line lies 16.5 above the table, the left line 16.5 left of it.
  const auto add_columns = shown("table_add_column");
  EXPECT_EQ(add_columns[0].at, (Vec2{320.75f, 83.5f}));
  EXPECT_EQ(add_columns[1].at, (Vec2{540.75f, 83.5f}));
  EXPECT_EQ(add_columns[0].size, (Vec2{17, 17}));
  EXPECT_EQ(shown("table_add_row")[1].at, (Vec2{83.5f, 220.75f}));
  EXPECT_EQ(shown("table_select_column")[0].at, (Vec2{430.75f, 83.5f}));
  EXPECT_EQ(shown("table_select_column")[0].size, (Vec2{26, 16}));
  EXPECT_EQ(shown("table_select_row")[0].at, (Vec2{83.5f, 160.75f}));
  EXPECT_EQ(shown("table_select_row")[0].size, (Vec2{13, 26}));

  // 46 pixels above the table it still shows them; a pixel further it does not.
  point_at({430, 100 - 46});
  EXPECT_FALSE(shown().empty());
  point_at({430, 100 - 47});
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(system->table, grid.table) << "still shown for the table, with no button near";
}

TEST_F(HoverButtons, ButtonsAreAuxiliaryShapesAboveTheTable) {
  make_table();
  select({grid.at(0, 0)});
  point_at({430, 200});
  const Button add = shown("table_add_column")[0];
  EXPECT_TRUE(host->world.world.has<core::NonSelectable>(add.entity));
  EXPECT_FALSE(host->world.world.has<core::ElementMarker>(add.entity));
  EXPECT_EQ(*host->world.get<core::ZIndex>(add.entity), (core::ZIndex{100, core::ZIndex::normal_layer}));
  EXPECT_EQ(host->world.get<core::Geometry>(add.entity)->kind, core::Geometry::rounded_rect);
  // Half of the 17 pixel side, which makes the rounded rect a full circle.
  EXPECT_EQ(host->world.get<core::Geometry>(add.entity)->values[2], 8.5f);
  EXPECT_EQ(host->world.get<core::Stroke>(add.entity)->width, 1.0f);
  const auto bars = parts_of(add.entity);
  ASSERT_EQ(bars.size(), 2u) << "the plus sign";
  const auto bar = host->world.get<core::Geometry>(bars[0]);
  // The two bars come in query order, so the first may be the lying or the standing one; the
  // longer side is 8 in both cases.
  EXPECT_EQ(std::max(bar->values[0], bar->values[1]), 8.0f);
  const Button grip = shown("table_select_column")[0];
  const auto dots = parts_of(grip.entity);
  ASSERT_EQ(dots.size(), 3u);
  for (const Entity dot : dots) {
    EXPECT_EQ(host->world.get<core::Geometry>(dot)->kind, core::Geometry::circle);
    EXPECT_TRUE(host->world.world.has<core::NonSelectable>(dot));
  }
}

TEST_F(HoverButtons, ADragHidesThemUntilItEnds) {
  make_table();
  select({grid.at(0, 0)});
  point_at({430, 200});
  ASSERT_FALSE(shown().empty());
  // A copy, since the system's own list changes once the drag hides the buttons and the parts are
  // looked up by the old handles afterwards.
  const std::vector<Entity> before = system->buttons;
  host->interaction.borrow_mut()->dragging = true;
  host.frame();
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(system->table);
  for (const Entity button : before) EXPECT_TRUE(parts_of(button).empty()) << "the bars and dots went too";
  host->interaction.borrow_mut()->dragging = false;
  // The pointer has not moved since the drag began, so the same six buttons come back without a
  // new move.
  host.frame();
  EXPECT_EQ(shown().size(), 6u);
}

TEST_F(HoverButtons, NarrowColumnsAndLowRowsGetNoPlusButtonsUntilTheZoomMakesThemWideEnough) {
  struct Case {
    const char* name;
    float zoom;
    std::size_t add_columns;
    std::size_t add_rows;
  };
  // Column 0 and row 0 measure 40: 44 pixels make a column wide, 34 a row tall.
  const Case cases[] = {
      {"zoom 1: 40 pixels each", 1.0f, 0, 2},
      {"zoom 1.1: a 44-pixel column", 1.1f, 2, 2},
      {"zoom 0.85: a 34-pixel row", 0.85f, 0, 2},
      {"zoom 0.8: a 32-pixel row", 0.8f, 0, 0},
  };
  make_table({40, 220}, {40, 120});
  select({grid.at(1, 1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The zoom goes first because look runs no frame; the one in point_at then sees the new zoom
    // and the pointer together. World (120, 120) lies in column 0 and row 0 in each case.
    look(640, 360, c.zoom);
    point_at({120, 120});
    EXPECT_EQ(shown("table_add_column").size(), c.add_columns);
    EXPECT_EQ(shown("table_add_row").size(), c.add_rows);
    EXPECT_EQ(payloads("table_select_column"), (std::vector<json>{{{"table_id", table_id()}, {"col", 0}}}))
        << "the grip of a hovered column shows at any width";
  }
}

TEST_F(HoverButtons, OutsideEveryTrackTheGripsGoToTheTracksNearestTheMiddle) {
  make_table();
  select({grid.at(0, 0)});
  // The middle is the table's, not the view's: it lies at x 540.75, and the centres of columns 1
  // and 2, 430.75 and 650.75, are both 110 away. The view's middle at 640 would have picked column
  // 2.
  point_at({90, 90});  // the top-left margin: no column, no row
  EXPECT_TRUE(shown("table_add_column").empty());
  EXPECT_TRUE(shown("table_add_row").empty());
  // Of four equal columns the two middle ones are equally near: the lower index wins. Of three rows, the middle.
  EXPECT_EQ(payloads("table_select_column"), (std::vector<json>{{{"table_id", table_id()}, {"col", 1}}}));
  EXPECT_EQ(payloads("table_select_row"), (std::vector<json>{{{"table_id", table_id()}, {"row", 1}}}));
}

TEST_F(HoverButtons, AZoomRebuildsTheButtonsAndAPanKeepsThem) {
  make_table();
  select({grid.at(0, 0)});
  point_at({430, 200});
  const std::vector<Entity> first = system->buttons;
  // The pointer returns to the same world point after the pan, so the hovered column and row stay
  // the same and only the view differs.
  look(700, 400, 1.0f);
  point_at({430, 200});
  EXPECT_EQ(system->buttons, first) << "the same buttons after a pan";
  look(700, 400, 1.25f);
  point_at({430, 200});
  ASSERT_EQ(system->buttons.size(), first.size());
  // The old entities must be gone from the world, not just dropped from the list, or they would
  // stay on the board beside the new ones.
  for (const Entity button : first) EXPECT_FALSE(host->world.world.contains(button));
  EXPECT_EQ(shown("table_add_column")[0].size, (Vec2{17 / 1.25f, 17 / 1.25f})) << "the same size on screen";
}

TEST_F(HoverButtons, TheButtonUnderThePointerDarkens) {
  make_table();
  select({grid.at(0, 0)});
  point_at({430, 200});
  const Button right_plus = shown("table_add_column")[1];
  EXPECT_EQ(host->world.get<core::Fill>(right_plus.entity)->start, resting_fill);
  // Inside the right plus, which spans x 532.25 to 549.25 and y 75 to 92. 540 is also still left
  // of the border at 540.75, so column 1 stays the hovered one.
  point_at({540, 84});
  // The four are the two column pluses, the column grip and a row grip, which goes to the row
  // nearest the middle when none is hovered.
  EXPECT_EQ(system->buttons.size(), 4u) << "above the table no row is hovered: no row buttons";
  // Looked up again, because leaving row 0 changed the set of buttons and the earlier handle may
  // no longer be in the world.
  const Button still = shown("table_add_column")[1];
  EXPECT_EQ(host->world.get<core::Fill>(still.entity)->start, hovered_fill);
  EXPECT_EQ(host->world.get<core::Fill>(shown("table_select_column")[0].entity)->start, resting_fill);
  // Still over column 1 and above the table, so the buttons stay and the handle holds; the point
  // lies between the grip, which ends at 443.75, and the plus.
  point_at({500, 84});
  EXPECT_EQ(host->world.get<core::Fill>(still.entity)->start, resting_fill);
}

TEST_F(HoverButtons, TheRightPlusOfColumnOneAddsAColumnAtTwo) {
  make_table();
  host->click_action_events.insert("table_add_column");
  select({grid.at(0, 0)});
  point_at({430, 200});
  // The first move brings up the buttons of column 1, the second goes onto its right plus.
  point_at({540, 84});
  host->flush_events();
  // Drops whatever selecting and moving raised, so the count below covers the click alone.
  host.recorder.clear();
  driver.press(540, 84);
  driver.release(540, 84);
  host.frame();
  host->flush_events();
  const auto raised = host.recorder.named("table_add_column");
  ASSERT_EQ(raised.size(), 1u);
  ASSERT_TRUE(raised[0].payload);
  EXPECT_EQ(raised[0].payload->at("table_id"), table_id());
  EXPECT_EQ(raised[0].payload->at("position"), 2);
  EXPECT_EQ(host->interaction.borrow()->selection, std::vector<Entity>{grid.at(0, 0)}) << "the click selects nothing";
}

TEST_F(HoverButtons, AMergedCellCountsOnlyForTheOrigin) {
  // The merged cell covers columns 0 and 1 of row 0 and is 600 wide; columns 0 and 1 keep their own 220
  // from row 1, and the merged cell still decides where the table begins.
  grid = test::make_grid_table(host->world, {220, 220}, {120, 120}, 100, 100, {test::MergedCell{0, 0, 1, 2}});
  (void)host->world.insert_component(grid.at(0, 0), core::Transform{{300, 160.75f}, {600.0f / 441.5f, 1}, 0.0f, 0.0f});
  // Scaled to 600 around x 300, the merged cell has its left edge at 0, so the table begins there
  // and no longer at 100.
  select({grid.at(1, 0)});
  point_at({430, 250});
  EXPECT_EQ(payloads("table_select_column"), (std::vector<json>{{{"table_id", table_id()}, {"col", 1}}}));
  // Half a stroke, two columns of 220 and the left edge at 0 give 440.75. Measured from the old
  // origin the border would be at 540.75, while the hovered column would be 1 either way, so this
  // line tells the two apart.
  EXPECT_EQ(shown("table_add_column")[1].at.x, 0.75f + 440.0f + 0.0f) << "borders from the merged cell's left edge";
}

TEST_F(HoverButtons, AGridTooLargeToMeasureShowsNoButtons) {
  make_table();
  select({grid.at(0, 0)});
  point_at({430, 200});
  ASSERT_FALSE(shown().empty());
  (void)host->world.insert_component(grid.table, TableMeta{3, 2000});
  // Selection and pointer are as before, so the 2000 columns now in the meta are what takes the
  // buttons away.
  host.frame();
  EXPECT_TRUE(shown().empty());
}

// ---- Counts, on the system alone ----

TEST(HoverButtonsFrames, AFrameWithAnUnchangedKeySpawnsNothingAndWritesNoFillUnlessTheHoverChanges) {
  core::WorldContext world;
  const auto grid = test::make_grid_table(world, {220, 220}, {120, 120}, 0, 0);
  core::InteractionState interaction;
  interaction.selection = {grid.at(0, 0)};
  world.insert_resource(core::ViewZoom{1.0f});
  // Left of row 0, below the top "+" of the row (at y 0.75, 17 high).
  world.insert_resource(renderer::HoverState{std::nullopt, {-16.5f, 10}, 1.0f});
  // Called without a host, so the test supplies the zoom and the pointer as resources itself.
  TableHoverButtons system;
  system.run(world, &interaction);
  ASSERT_EQ(system.buttons.size(), 4u) << "two row buttons and the two grips";
  // The list keeps spawn order and the upper row plus comes first. It spans y -7.75 to 9.25, so
  // the pointer at y 10 starts just below it.
  const Entity top_plus = system.buttons[0];
  // Forgets the changes made by building the buttons; the counter is kept as the mark that both
  // later runs are held against.
  world.changes.clear();
  const std::uint64_t counter = world.change_counter;

  world.resource_mut<renderer::HoverState>()->pointer = {-16.5f, 5};  // onto that button, the same key
  system.run(world, &interaction);
  EXPECT_EQ(world.change_counter, counter) << "nothing spawned or despawned";
  // The exact set: the other three buttons keep their colour and must not be written either.
  EXPECT_EQ(world.changes.changed_entities_of<core::Fill>(), (core::EntitySet{top_plus}));
  EXPECT_EQ(world.get<core::Fill>(top_plus)->start, hovered_fill);

  world.changes.clear();
  // Moves within the same button, so neither the key nor the hovered button changes.
  world.resource_mut<renderer::HoverState>()->pointer = {-16.5f, 6};
  system.run(world, &interaction);
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_TRUE(world.changes.is_clean()) << "no Fill written when its colour stays";
}

TEST(HoverButtonsFrames, WithoutAnInteractionStateNothingShows) {
  core::WorldContext world;
  const auto grid = test::make_grid_table(world, {220}, {120}, 0, 0);
  TableHoverButtons system;
  // A null interaction state is valid input: the run shows nothing but still adds the hover
  // resource, which this test did not insert.
  system.run(world, nullptr);
  EXPECT_TRUE(system.buttons.empty());
  EXPECT_TRUE(world.has_resource<renderer::HoverState>()) << "put there for the host to write the pointer into";
}

}  // namespace
}  // namespace quillmere::plugins::table
