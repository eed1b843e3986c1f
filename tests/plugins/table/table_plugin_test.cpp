// The table plug-in: which entities it owns and tags, what the panels read of a cell, the order of its
// behaviours in the program's plug-in table, and a placed table on the board engine host.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/table/table_plugin.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/plugins/text/text_plugin.hpp"
#include "support/host_harness.hpp"
#include "table_behavior.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using nlohmann::json;

// Shared by the tests: its calls are const and take the world as an argument, so each test can
// bring its own.
const TablePlugin table_plugin;

TEST(TablePluginTags, CellsAreTablesShapesAndTextTheTableIsATableOthersNothing) {
  core::WorldContext world;
  const auto table = test::make_grid_table(world, {220}, {120});
  const Entity other = world.spawn();
  (void)world.insert_component(other, core::EntityType{"shape"});
  EXPECT_EQ(table_plugin.type_tags(world, table.at(0, 0)), (std::vector<std::string>{"table", "shape", "text"}));
  EXPECT_EQ(table_plugin.type_tags(world, table.table), std::vector<std::string>{"table"});
  EXPECT_TRUE(table_plugin.type_tags(world, other).empty());
  EXPECT_FALSE(table_plugin.owns(world, other));
  EXPECT_FALSE(table_plugin.properties(world, table.table)) << "a table has no properties of its own";
}

TEST(TablePluginCells, AShapeInATablesGroupCountsAsACell) {
  core::WorldContext world;
  const auto table = test::make_grid_table(world, {220}, {120});
  const Entity cell = table.at(0, 0);
  (void)world.insert_component(cell, core::EntityType{"shape"});
  // Membership in the table's group is what makes this a cell, whatever its type says. The lone
  // shape of the test above has the same type but no group, and is not owned.
  EXPECT_TRUE(table_plugin.owns(world, cell));
  EXPECT_EQ(table_plugin.type_tags(world, cell), (std::vector<std::string>{"table", "shape", "text"}));
  EXPECT_TRUE(table_plugin.properties(world, cell));
}

TEST(TablePluginProperties, TheTextBoxIsMeasuredAtTheCellsScale) {
  core::WorldContext world;
  const auto table = test::make_grid_table(world, {220}, {120});
  const Entity cell = table.at(0, 0);
  {
    auto content = world.get_mut<core::text::TextBoxContent>(cell);
    content->width = 100;
    content->height.reset();
    content->origin = {0, 0};
  }
  (void)world.insert_component(cell, core::Transform{{10, 0}, {-2, 1}, 0.0f, 0.0f});
  // The scale is (-2, 1) and the position (10, 0). The width is 100 × |-2| = 200, so mirroring
  // gives no negative box. Centred on x = 10, it runs from 10 - 100 = -90 to 110, and the height
  // of 100 around y = 0 starts at -50.
  const auto properties = table_plugin.properties(world, cell);
  ASSERT_TRUE(properties);
  const json& text = properties->at("text");
  EXPECT_EQ(text["boxWidth"], 200.0);
  EXPECT_EQ(text["effectiveBoxWidth"], 200.0);
  EXPECT_EQ(text["boxHeight"], 100.0) << "no fixed height: the width at |sy|";
  EXPECT_EQ(text["textWorldBounds"]["min"]["x"], -90.0);
  EXPECT_EQ(text["textWorldBounds"]["max"]["x"], 110.0);
  EXPECT_EQ(text["textWorldBounds"]["min"]["y"], -50.0);
  EXPECT_EQ(properties->at("tableCellMeta"), json::parse(R"({"row": 0, "col": 0, "rowSpan": 1, "colSpan": 1})"));
  EXPECT_EQ(properties->at("groupId"), table.table.to_bits());
}

TEST(TablePluginProperties, SlotsSpansAndTheTextBoxDecideWhatIsReported) {
  core::WorldContext world;
  const auto table = test::make_grid_table(world, {220, 220}, {120, 120}, 0, 0, {test::MergedCell{0, 0, 2, 1}});
  // The merged cell covers rows 0 and 1 of column 0, so its row span is reported as 2, where an
  // unmerged cell reports 1.
  const auto merged = table_plugin.properties(world, table.at(0, 0));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->at("tableCellMeta")["rowSpan"], 2);

  // Column 1 is outside the merge, so this is an ordinary cell. It loses its parts one at a time:
  // without its slot only that key is missing, without its text box there is no answer at all, and
  // ownership lasts through both.
  const Entity loose = table.at(0, 1);
  (void)world.remove_component<TableCellMeta>(loose);
  const auto without_slot = table_plugin.properties(world, loose);
  ASSERT_TRUE(without_slot);
  EXPECT_FALSE(without_slot->contains("tableCellMeta"));
  EXPECT_TRUE(without_slot->contains("groupId"));

  (void)world.remove_component<core::text::TextBoxContent>(loose);
  EXPECT_TRUE(table_plugin.owns(world, loose));
  EXPECT_FALSE(table_plugin.properties(world, loose)) << "no text box, no properties";
}

TEST(TablePluginProperties, AChangeAddressedToTheTableChangesNothing) {
  core::WorldContext world;
  const auto table = test::make_grid_table(world, {220}, {120});
  const core::text::TextBoxContent before = *world.get<core::text::TextBoxContent>(table.at(0, 0));
  // Emptied first so that the last check sees only what apply_property records.
  world.changes.clear();
  // The cell is in the list as well, and still its text box is not written: a table among the
  // targets stops the change for the cell too, instead of just being skipped.
  const Entity both[] = {table.table, table.at(0, 0)};
  table_plugin.apply_property(world, both, json{{"format", "fontSize"}, {"value", 40}, {"fillColor", "#FF0000"}});
  EXPECT_EQ(world.get<core::text::TextBoxContent>(table.at(0, 0))->font_size, before.font_size);
  EXPECT_TRUE(world.changes.changed_entities_of<core::text::TextBoxContent>().empty());
}

TEST(TablePluginTable, TheProgramFindsTheCellBehaviourFirstThenTheTables) {
  auto plugins = builtin::load_plugins();
  ASSERT_TRUE(plugins) << plugins.error();
  ASSERT_NE(dynamic_cast<const TablePlugin*>(plugins->get("table")), nullptr);
  core::WorldContext world;
  const auto table = test::make_grid_table(world, {220}, {120});
  // Both lookups give the same class, so the cast alone cannot tell cell from table and the
  // variant is checked as well.
  const auto* cell = dynamic_cast<const TableBehavior*>(plugins->behaviors.find(world, table.at(0, 0)));
  ASSERT_NE(cell, nullptr) << "a cell is a labelled rect shape too: the table's behaviour must win";
  EXPECT_EQ(cell->variant(), TableBehavior::Variant::Cell);
  const auto* whole = dynamic_cast<const TableBehavior*>(plugins->behaviors.find(world, table.table));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->variant(), TableBehavior::Variant::Table);
  // Here the tags come in alphabetical order, unlike the plug-in's own list, which starts with
  // table.
  EXPECT_EQ(plugins->entity_tags(world, table.at(0, 0)), (std::vector<std::string>{"shape", "table", "text"}));
}

// Builds fresh options for each host, since the plug-ins and tools are held by unique_ptr and
// cannot be copied. The table tool is added on its own, beside the plug-in.
kavelo::test::TestHostOptions table_host_options() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<shape::ShapePlugin>());
  options.plugins.push_back(std::make_unique<text::TextPlugin>());
  options.plugins.push_back(std::make_unique<TablePlugin>());
  options.extra_tools.push_back(std::make_unique<TableTool>());
  return options;
}

TEST(TableOnHost, OneClickPlacesATableAsOneCommitThatOneUndoRemoves) {
  kavelo::test::TestHost host{table_host_options()};
  host.frame();
  // Events already waiting are delivered and dropped, so that the count below holds only what the
  // click causes.
  host->flush_events();
  host.recorder.clear();
  host->activate_tool("table", json{{"rows", 3}, {"cols", 3}, {"spawn", true}});
  kavelo::test::InputDriver driver(*host);
  // Press and release at the same point make a click and not a drag, and the table gets tracks of
  // 220 and 120.
  driver.press(400, 300);
  driver.release(400, 300);
  // The frame and the flush come before the checks so that the commit's event has reached the
  // recorder.
  host.frame();
  host->flush_events();
  EXPECT_EQ(host.recorder.named("world_commit").size(), 1u);
  EXPECT_EQ(host->tools.active(), "select");

  std::vector<Entity> tables;
  host->world.query<const core::EntityType>().for_each([&](Entity entity, const core::EntityType& type) {
    if (type.name == "table") tables.push_back(entity);
  });
  ASSERT_EQ(tables.size(), 1u);
  const auto grid = test::measure(host->world, tables[0]);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->column_widths, (std::vector<float>{220, 220, 220}));
  EXPECT_EQ(grid->row_heights, (std::vector<float>{120, 120, 120}));
  std::vector<Entity> cells;
  // The members are copied because they are still needed after the undo has removed the table.
  if (const auto members = host->world.get<core::GroupMembers>(tables[0])) cells = members->members;
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_TRUE(host->world.get<core::text::TextBoxContent>(cells[0])) << "the shape codec gave the cell its text box";

  // The one undo step takes every entity of the table away again.
  ASSERT_EQ(host->history().undo_list().size(), 1u);
  std::vector<std::uint64_t> despawned;
  // A step holds actions, each with a list of inverse commands. The defaults given to value() let
  // the loops pass over an action or command that lacks a key.
  for (const json& action : host->history().undo_list().back().actions()) {
    for (const json& command : action.value("inverse", json::array())) {
      if (command.value("type", "") == "despawn") despawned.push_back(command.value("entity", std::uint64_t{0}));
    }
  }
  std::vector<std::uint64_t> placed{tables[0].to_bits()};
  for (const Entity cell : cells) placed.push_back(cell.to_bits());
  // Both lists are sorted because the order of despawning does not matter here. Their equality
  // then shows that each of the ten entities is despawned once, and no other.
  std::sort(despawned.begin(), despawned.end());
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(despawned, placed);

  // This board has no id range from a service: the step still finds the ten entities it names.
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.world.contains(tables[0]));
  for (const Entity cell : cells) EXPECT_FALSE(host->world.world.contains(cell));
  std::size_t left = 0;
  // The placed ids are known to be gone; this scan would also find a table or cell living on under
  // another id.
  host->world.query<const core::EntityType>().for_each([&](Entity, const core::EntityType& type) {
    if (type.name == "table" || type.name == "table-cell") ++left;
  });
  EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace quillmere::plugins::table
