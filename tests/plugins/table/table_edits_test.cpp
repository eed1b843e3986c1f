// Structural edits of tables: inserting a row or column as commands, picking a row or column, filtering a
// member list, and on the board engine host one undo step that brings the table back whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/table/table_plugin.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/plugins/text/text_plugin.hpp"
#include "support/host_harness.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using core::WorldCommand;
using nlohmann::json;

// Component sets are labelled by the component's type, so an order of commands can be compared as
// plain strings; the other kinds use their kind name, spawns a short fixed one.
std::string command_label(const WorldCommand& command) {
  if (std::holds_alternative<WorldCommand::Spawn>(command.kind)) return "spawn";
  if (const auto* set = std::get_if<WorldCommand::SetComponent>(&command.kind)) return set->component.value("type", "?");
  return std::string(command.kind_name());
}

std::vector<std::string> labels(const std::vector<WorldCommand>& commands) {
  std::vector<std::string> out;
  for (const WorldCommand& command : commands) out.push_back(command_label(command));
  return out;
}

// The components the commands set on the entity under that key, in order.
std::vector<json> sets(const std::vector<WorldCommand>& commands, Entity entity, std::string_view key) {
  std::vector<json> out;
  for (const WorldCommand& command : commands) {
    const auto* set = std::get_if<WorldCommand::SetComponent>(&command.kind);
    if (set && set->entity == entity && set->component.value("type", "") == key) out.push_back(set->component);
  }
  return out;
}

// The pointers lead into the given list, so it has to outlive them and stay unchanged.
std::vector<const WorldCommand::Spawn*> spawns(const std::vector<WorldCommand>& commands) {
  std::vector<const WorldCommand::Spawn*> out;
  for (const WorldCommand& command : commands) {
    if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) out.push_back(spawn);
  }
  return out;
}

// A spawn without that component gives null JSON, which equals none of the expected values.
json component_of(const WorldCommand::Spawn& spawn, std::string_view key) {
  for (const json& component : spawn.components) {
    if (component.value("type", "") == key) return component;
  }
  return json();
}

// Has no span fields, so comparing against it for equality also proves that a renumbered cell
// carries no spans in its slot.
json slot(std::uint64_t row, std::uint64_t col) { return json{{"type", cell_key}, {"row", row}, {"col", col}}; }

float position_x(const json& component) { return component.at("position").at(0).get<float>(); }

TEST(TableInsertion, AColumnAtTheStartRenumbersMovesRightAndKeepsTheLeftEdge) {
  core::WorldContext world;
  const auto t = test::make_grid_table(world, {220, 220}, {120, 120});
  // The commands are only computed here; the world keeps the old layout, which is why the old
  // positions can be read from it below.
  const auto commands = table_change_commands(world, t.table, TableAxis::column, 0);

  EXPECT_EQ(labels(commands), (std::vector<std::string>{cell_key.data(), cell_key.data(), cell_key.data(), cell_key.data(),
                                                        "transform", "transform", "transform", "transform", "spawn",
                                                        "spawn", "table.meta", "group.members", "transform", "bounds"}))
      << "first pass, second pass, the new cells, then the table";
  for (std::uint64_t r = 0; r < 2; ++r) {
    for (std::uint64_t c = 0; c < 2; ++c) {
      const Entity cell = t.at(r, c);
      // Each cell in or after the new column moves one slot on, and with a new track of 220, the
      // average of the old ones, its centre moves by 220.
      EXPECT_EQ(sets(commands, cell, cell_key), std::vector<json>{slot(r, c + 1)});
      const auto moved = sets(commands, cell, "transform");
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_FLOAT_EQ(position_x(moved[0]), world.get<core::Transform>(cell)->position.x + 220.0f);
      EXPECT_FALSE(moved[0].contains("scale")) << "the reader makes scale and rotation their defaults";
    }
  }
  const auto created = spawns(commands);
  ASSERT_EQ(created.size(), 2u);
  for (std::uint64_t r = 0; r < 2; ++r) {
    const json shape = component_of(*created[r], "shape");
    EXPECT_EQ(component_of(*created[r], cell_key), slot(r, 0));
    EXPECT_EQ(component_of(*created[r], "group.member")["group"], t.table.to_bits());
    // The new cells take the freed column 0: 221.5 / 2 = 110.75 across, and 60.75 and 120 + 60.75
    // = 180.75 down.
    EXPECT_EQ(shape["position"], json::array({110.75, r == 0 ? 60.75 : 180.75}));
    EXPECT_EQ(shape["size"], json::array({221.5, 121.5}));
    EXPECT_EQ(shape["strokeWidth"], 1.5);
    EXPECT_FALSE(world.world.contains(created[r]->entity)) << "the new cells exist only once the commands apply";
  }
  EXPECT_EQ(sets(commands, t.table, meta_key), std::vector<json>{json({{"type", "table.meta"}, {"rows", 2}, {"cols", 3}})});
  const auto members = sets(commands, t.table, "group.members");
  ASSERT_EQ(members.size(), 1u);
  ASSERT_EQ(members[0]["members"].size(), 6u);
  EXPECT_EQ(members[0]["members"][4], created[0]->entity.to_bits()) << "the old members, then the new cells";
  const json table_transform = sets(commands, t.table, "transform").at(0);
  const json bounds = sets(commands, t.table, "bounds").at(0);
  EXPECT_EQ(bounds["size"], json::array({661.5, 241.5}));
  // Three columns make 661.5 with the stroke and the centre lands at 330.75, so the growth goes to
  // the right only.
  EXPECT_FLOAT_EQ(position_x(table_transform) - bounds["size"][0].get<float>() / 2.0f, 0.0f) << "the left edge stays";
}

TEST(TableInsertion, AColumnAtTheEndOrWithoutAPositionOnlySpawns) {
  // A position at or beyond the two columns, or none at all, appends, so 7 does not leave a gap:
  // the new slot is column 2 in each case, centred at 440 + 110.75 = 550.75.
  const struct {
    const char* name;
    std::optional<std::uint64_t> position;
  } cases[] = {{"at the count", 2}, {"no position", std::nullopt}, {"past the count", 7}};
  for (const auto& c : cases) {
    core::WorldContext world;
    const auto t = test::make_grid_table(world, {220, 220}, {120, 120});
    const auto commands = table_change_commands(world, t.table, TableAxis::column, c.position);
    const auto created = spawns(commands);
    ASSERT_EQ(created.size(), 2u) << c.name;
    for (std::uint64_t r = 0; r < 2; ++r) {
      EXPECT_EQ(component_of(*created[r], cell_key), slot(r, 2)) << c.name;
      EXPECT_FLOAT_EQ(position_x(component_of(*created[r], "shape")), 550.75f) << c.name;
      // The old cells keep their slots but still get a transform, with the place they already had.
      for (std::uint64_t col = 0; col < 2; ++col) {
        EXPECT_TRUE(sets(commands, t.at(r, col), cell_key).empty()) << c.name;
        EXPECT_FLOAT_EQ(position_x(sets(commands, t.at(r, col), "transform").at(0)),
                        world.get<core::Transform>(t.at(r, col))->position.x)
            << c.name;
      }
    }
  }
}

// Two rows of three columns, the top row's columns 1 and 2 merged into one cell.
struct SpanningTable {
  // The world is declared first because t is built inside it.
  SpanningTable() : t(test::make_grid_table(world, {220, 220, 220}, {120, 120}, 0, 0, {test::MergedCell{0, 1, 1, 2}})) {}
  core::WorldContext world;
  test::GridTable t;
};

TEST(TableInsertion, ACellTheNewColumnFallsInsideWidensAndNoCellIsSpawnedUnderIt) {
  SpanningTable table;
  const Entity merged = table.t.at(0, 1);
  // The merged cell covers columns 1 and 2. Position 2 lies after its first column and before its
  // end at 3, so the cell widens to three columns instead of moving: 3 × 220 + 1.5 = 661.5 wide,
  // centred at 220 + 330.75 = 550.75. Row 0 is then fully covered, and only row 1 needs a new
  // cell.
  const auto commands = table_change_commands(table.world, table.t.table, TableAxis::column, 2);
  EXPECT_TRUE(sets(commands, merged, cell_key).empty()) << "its slot stays col 1";
  EXPECT_EQ(sets(commands, merged, cell_span_key),
            std::vector<json>{json({{"type", "table.cell.span"}, {"rowSpan", 1}, {"colSpan", 3}})});
  const auto shape = sets(commands, merged, "shape");
  ASSERT_EQ(shape.size(), 1u) << "a spanning cell is placed and sent as its shape";
  EXPECT_EQ(shape[0]["size"], json::array({661.5, 121.5}));
  EXPECT_EQ(shape[0]["position"], json::array({550.75, 60.75}));
  const auto created = spawns(commands);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(component_of(*created[0], cell_key), slot(1, 2)) << "only the bottom row gets a cell";
  EXPECT_EQ(sets(commands, table.t.at(1, 2), cell_key), std::vector<json>{slot(1, 3)});
  EXPECT_EQ(table.world.get<TableCellSpan>(merged)->col_span, 2u) << "the world keeps the span until the commands apply";
}

TEST(TableInsertion, ACellTheNewColumnPrecedesMovesOnWithItsSpanAndIsStillPlaced) {
  SpanningTable table;
  const Entity merged = table.t.at(0, 1);
  // Position 1 is the merged cell's own first column, so the new column goes in front of it: the
  // slot moves from 1 to 2, the span stays 2 and the width 441.5. Nothing covers the new column in
  // row 0, so both rows get a cell.
  const auto commands = table_change_commands(table.world, table.t.table, TableAxis::column, 1);
  EXPECT_EQ(sets(commands, merged, cell_key), std::vector<json>{slot(0, 2)});
  EXPECT_TRUE(sets(commands, merged, cell_span_key).empty());
  const auto shape = sets(commands, merged, "shape");
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_EQ(shape[0]["size"], json::array({441.5, 121.5}));
  EXPECT_EQ(spawns(commands).size(), 2u);
}

TEST(TableInsertion, TheNewTrackIsTheAverageAboveFortyElseTheDefault) {
  // The expected sizes include the stroke of 1.5: columns of 100 and 200 average 150 and give
  // 151.5, rows of 60 and 90 average 75 and give 76.5. When all tracks are 40, the smallest a drag
  // allows, the defaults of 220 and 120 take over.
  const struct {
    const char* name;
    std::vector<float> widths;
    std::vector<float> heights;
    TableAxis axis;
    double size;
  } cases[] = {
      {"columns of 100 and 200", {100, 200}, {120}, TableAxis::column, 151.5},
      {"columns all 40", {40, 40}, {120}, TableAxis::column, 221.5},
      {"rows all 40", {220}, {40, 40, 40}, TableAxis::row, 121.5},
      {"rows of 60 and 90", {220}, {60, 90}, TableAxis::row, 76.5},
  };
  for (const auto& c : cases) {
    core::WorldContext world;
    const auto t = test::make_grid_table(world, c.widths, c.heights);
    const auto commands = table_change_commands(world, t.table, c.axis, std::nullopt);
    const auto created = spawns(commands);
    ASSERT_FALSE(created.empty()) << c.name;
    const json size = component_of(*created[0], "shape")["size"];
    EXPECT_EQ(size[c.axis == TableAxis::column ? 0 : 1], c.size) << c.name;
  }
}

TEST(TableInsertion, NothingCanBeInsertedIntoWhatIsNoMeasurableTable) {
  core::WorldContext world;
  const auto t = test::make_grid_table(world, {220}, {120});
  EXPECT_TRUE(table_change_commands(world, t.at(0, 0), TableAxis::row, std::nullopt).empty()) << "a cell is no table";
  // A record of 2 × 2 with no cells behind it has nothing to measure.
  const Entity empty = world.spawn();
  (void)world.insert_component(empty, TableMeta{2, 2});
  EXPECT_TRUE(table_change_commands(world, empty, TableAxis::row, std::nullopt).empty()) << "no cells";
  (void)world.insert_component(t.table, TableMeta{2000, 1});
  EXPECT_TRUE(table_change_commands(world, t.table, TableAxis::row, std::nullopt).empty()) << "beyond the measured grids";
}

TEST(TableSelectionOfTracks, AMergedCellCountsOnlyForItsOwnColumn) {
  core::WorldContext world;
  const auto t = test::make_grid_table(world, {220, 220, 220}, {120, 120}, 0, 0, {test::MergedCell{0, 0, 1, 2}});
  // The merged cell covers columns 0 and 1 of the top row but is listed by its first column alone.
  // Asking for column 1 therefore leaves it out, and row 0 yields two cells for three columns.
  EXPECT_EQ(row_or_column_cells(world, t.table, false, 1), std::vector<Entity>{t.at(1, 1)});
  EXPECT_EQ(row_or_column_cells(world, t.table, false, 0), (std::vector<Entity>{t.at(0, 0), t.at(1, 0)}));
  EXPECT_EQ(row_or_column_cells(world, t.table, true, 0), (std::vector<Entity>{t.at(0, 0), t.at(0, 2)}));
}

TEST(TableMembers, EntitiesNotRemovedComeInTheirOrder) {
  const Entity a{1, 1};
  const Entity b{2, 1};
  const Entity c{3, 1};
  const Entity d{4, 1};
  // The list holds a twice and ends with it: both copies are dropped, and the last call has to run
  // past the trailing one before it reports the end.
  const std::vector<Entity> list{d, a, c, b, a};
  const std::vector<Entity> removed{c, a};
  std::vector<Entity> kept;
  // Carries the place from one call to the next, so a caller must keep it unchanged for as long as
  // it walks the same list.
  std::size_t cursor = 0;
  while (const auto entity = next_entity_not_in(list, cursor, removed)) kept.push_back(*entity);
  EXPECT_EQ(kept, (std::vector<Entity>{d, b}));
  EXPECT_EQ(cursor, list.size());
}

// ---- On the board engine host ----

kavelo::test::TestHostOptions table_edit_host_options() {
  kavelo::test::TestHostOptions options;
  // Cells carry a shape and a text box, so the host gets the shape and text plugins beside the
  // table's own.
  options.plugins.push_back(std::make_unique<shape::ShapePlugin>());
  options.plugins.push_back(std::make_unique<text::TextPlugin>());
  options.plugins.push_back(std::make_unique<TablePlugin>());
  return options;
}

class TableEditsOnHost : public ::testing::Test {
 protected:
  TableEditsOnHost() {
    host->set_id_ordinal(3);
    // Runs one frame and flushes the events, so that a test does not begin with those of the
    // host's start-up.
    host.frame();
    host->flush_events();
  }

  // Spawns get wire ids of this client first, as the application gives them.
  void apply(std::vector<WorldCommand> commands) {
    for (const WorldCommand& command : commands) {
      if (std::holds_alternative<WorldCommand::Spawn>(command.kind)) host->wire_id_for_entity(command.entity());
    }
    host->apply_commands(std::move(commands));
    host->flush_events();
  }

  // Every entity's components, by wire id.
  json board() const {
    json all = json::object();
    for (const Entity entity : host->world.world.entities()) {
      // Parentheses matter: with braces nlohmann::json may take the value as a list of one and
      // wrap it in an array.
      json components(host->component_registry->serialize_entity(host->world, entity));
      // Entities without serialised components are left out, so a bare entity does not make two
      // boards differ. The keys are wire ids, so an undo must bring those back too.
      if (!components.empty()) all[std::to_string(host->world.wire_id(entity))] = std::move(components);
    }
    return all;
  }

  Entity table() const {
    // Expects exactly one table, as each test creates: with none there is nothing to return, and
    // with several the last one visited would win.
    std::optional<Entity> found;
    host->world.query<const core::EntityType>().for_each([&](Entity entity, const core::EntityType& type) {
      if (type.name == table_kind) found = entity;
    });
    return *found;
  }

  std::vector<Entity> members() const {
    const auto list = host->world.get<core::GroupMembers>(table());
    return list ? list->members : std::vector<Entity>{};
  }

  kavelo::test::TestHost host{table_edit_host_options()};
};

TEST_F(TableEditsOnHost, AColumnInsertedIntoAMergedCellIsOneCommitAndOneUndoBringsTheTableBack) {
  apply(create_table(2, 2, 0, 0, host->world));
  const std::vector<Entity> cells = members();
  ASSERT_EQ(cells.size(), 4u);
  // The top row merged into one cell spanning both columns.
  apply(table_merge_commands(host->world, *host->component_registry, std::vector<Entity>{cells[0], cells[1]}));
  ASSERT_EQ(host->world.get<TableCellSpan>(cells[0])->col_span, 2u);
  // Forgets the commits of creating and merging, so the count below is the insertion's alone.
  host.recorder.clear();

  const json before = board();
  // Position 1 falls inside the merged cell over columns 0 and 1, so its span grows to 3. The
  // merge left three members, the wide cell and the two below it, and the new cell in row 1 makes
  // four.
  auto commands = table_change_commands(host->world, table(), TableAxis::column, 1);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(board(), before) << "computing the edit leaves the world as it was";
  apply(std::move(commands));
  EXPECT_EQ(host.recorder.named("world_commit").size(), 1u);
  EXPECT_EQ(host->world.get<TableCellSpan>(cells[0])->col_span, 3u);
  EXPECT_EQ(members().size(), 4u) << "one new cell, under the merged one none";
  const auto grid = test::measure(host->world, table());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->column_widths, (std::vector<float>{220, 220, 220}));
  EXPECT_FLOAT_EQ(host->world.get<core::BoundingBox>(cells[0])->max.x * 2.0f, 661.5f);

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(board(), before) << "spans, sizes and texts come back with one undo";
  // The entity kept from before the insertion still names the same cell after the undo.
  EXPECT_EQ(host->world.get<TableCellSpan>(cells[0])->col_span, 2u);
}

TEST_F(TableEditsOnHost, ARowAppendedAndUndoneLeavesNoCellBehind) {
  apply(create_table(2, 3, 100, 50, host->world));
  const json before = board();
  apply(table_change_commands(host->world, table(), TableAxis::row, std::nullopt));
  EXPECT_EQ(members().size(), 9u);
  EXPECT_EQ(host->world.get<TableMeta>(table())->rows, 3u);
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(board(), before);
  // Redo has to bring back the three cells that the undo removed.
  ASSERT_TRUE(host->redo());
  EXPECT_EQ(members().size(), 9u);
}

}  // namespace
}  // namespace quillmere::plugins::table
