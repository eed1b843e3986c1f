/*
 * Checks how table cells are read from stored components: a cell's slot and span, the cells of a
 * row or column, whether a selection can be merged, and the rectangle a slot covers. A small
 * factory keeps each table component as raw JSON under its key, and the readers get it back
 * through the registry, so no table codec takes part. The fixture registers one factory per key
 * before it builds a table of 2 × 3 cells, since that JSON goes in through the registry. Group
 * membership and entity types are ordinary components, inserted into the world directly.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using nlohmann::json;

// The table components kept as their JSON, so the readers are tested on exactly what a codec would give.
struct KeptTableJson {
  static constexpr std::string_view type_path = "quillmere_plugin_table_tests::KeptTableJson";
  std::map<std::string, json> by_key;
};

class KeptTableFactory final : public core::ComponentFactory {
 public:
  explicit KeptTableFactory(std::string_view key) : key_(key) {}
  std::string_view name() const override { return key_; }
  core::ComponentResult create(core::WorldContext& world, Entity entity, const json& component) const override {
    KeptTableJson kept;
    // Starts from the JSON already kept, because insert_component puts a whole new value in place
    // and the other keys share it; a cell given its span would otherwise lose its slot.
    if (auto current = world.get<KeptTableJson>(entity)) kept = *current;
    kept.by_key[key_] = component;
    if (!world.insert_component(entity, std::move(kept))) return std::unexpected(core::ComponentError::parse_error("not alive"));
    return {};
  }
  core::ComponentResult remove(core::WorldContext& world, Entity entity) const override {
    if (auto current = world.get_mut<KeptTableJson>(entity)) current->by_key.erase(key_);
    return {};
  }
  core::ComponentResult replace(core::WorldContext& world, Entity entity, const json& component) const override {
    return create(world, entity, component);
  }
  std::optional<json> serialize(const core::WorldContext& world, Entity entity) const override {
    // A missing component and a missing key both read as no value, so the table, which has only
    // its grid size, yields nothing for the cell key.
    const auto current = world.get<KeptTableJson>(entity);
    if (!current) return std::nullopt;
    const auto found = current->by_key.find(key_);
    if (found == current->by_key.end()) return std::nullopt;
    return found->second;
  }
  std::optional<json> snapshot(const core::WorldContext& world, Entity entity) const override {
    return serialize(world, entity);
  }

 private:
  std::string key_;
};

// A table of 2 rows × 3 columns whose cells carry their slots.
class TableCells : public ::testing::Test {
 protected:
  TableCells() {
    for (const std::string_view key : {meta_key, cell_key, cell_span_key}) {
      registry.register_factory(std::make_unique<KeptTableFactory>(key));
    }
    table = world.spawn();
    (void)world.insert_component(table, core::EntityType{std::string(table_kind)});
    put(table, {{"type", meta_key}, {"rows", 2}, {"cols", 3}});
    for (unsigned row = 0; row < 2; ++row) {
      for (unsigned col = 0; col < 3; ++col) {
        const Entity cell = world.spawn();
        (void)world.insert_component(cell, core::EntityType{std::string(cell_kind)});
        (void)world.insert_component(cell, core::GroupMember{table});
        put(cell, {{"type", cell_key}, {"row", row}, {"col", col}});
        cells[row][col] = cell;
      }
    }
  }
  // A void helper, as ASSERT may not be used in the constructor that calls it.
  void put(Entity entity, const json& component) { ASSERT_TRUE(registry.replace_component(world, entity, component)); }
  std::vector<Entity> pick(std::vector<std::pair<int, int>> places) const {
    std::vector<Entity> chosen;
    for (auto [row, col] : places) chosen.push_back(cells[row][col]);
    return chosen;
  }

  core::WorldContext world;
  core::ComponentRegistry registry;
  Entity table;
  Entity cells[2][3];
};

TEST_F(TableCells, ASpanRecordedByAMergeWinsOverTheOneACellWasMadeWith) {
  // The expected places read row, column, row span, column span. A span record replaces the cell's
  // own spans as a pair: in the merged case the cell's rowSpan of 2 gives way to 1 instead of
  // combining to 2 × 2.
  const struct {
    const char* name;
    json cell;
    std::optional<json> span;
    std::optional<CellPlace> expected;
  } cases[] = {
      {"slot only", {{"type", cell_key}, {"row", 1}, {"col", 2}}, std::nullopt, CellPlace{1, 2, 1, 1}},
      {"spans made with", {{"type", cell_key}, {"row", 0}, {"col", 0}, {"rowSpan", 2}, {"colSpan", 3}}, std::nullopt,
       CellPlace{0, 0, 2, 3}},
      {"merged span", {{"type", cell_key}, {"row", 0}, {"col", 0}, {"rowSpan", 2}},
       json{{"type", cell_span_key}, {"rowSpan", 1}, {"colSpan", 2}}, CellPlace{0, 0, 1, 2}},
      {"span of 0 counts as 1", {{"type", cell_key}, {"row", 0}, {"col", 0}, {"colSpan", 0}}, std::nullopt,
       CellPlace{0, 0, 1, 1}},
      {"negative and text slots read as 0", {{"type", cell_key}, {"row", -4}, {"col", "2"}}, std::nullopt,
       CellPlace{0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const Entity entity = world.spawn();
    put(entity, c.cell);
    if (c.span) put(entity, *c.span);
    EXPECT_EQ(cell_place(registry, world, entity), c.expected) << c.name;
  }
  EXPECT_EQ(cell_place(registry, world, table), std::nullopt) << "the table itself is no cell";
}

TEST_F(TableCells, ARowOrColumnIsItsCellsInGridOrder) {
  // The flag selects a row when true and a column when false.
  EXPECT_EQ(row_or_column_cells(registry, world, table, false, 1), pick({{0, 1}, {1, 1}}));
  EXPECT_EQ(row_or_column_cells(registry, world, table, true, 1), pick({{1, 0}, {1, 1}, {1, 2}}));
  EXPECT_TRUE(row_or_column_cells(registry, world, table, true, 5).empty());
  EXPECT_TRUE(row_or_column_cells(registry, world, cells[0][0], true, 0).empty()) << "a cell has no cells";
}

TEST_F(TableCells, CellsMergeOnlyWhenTheyFillTheirRectangle) {
  // The cells must cover the whole rectangle around them, and there must be more than one. The L
  // shape has three cells for a 2 × 2 rectangle and the gap two cells for a 1 × 3 one, so both
  // fail.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> cells;
    bool fill;
  } cases[] = {
      {"2x2 block", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, true},
      {"column pair", {{0, 2}, {1, 2}}, true},
      {"L shape", {{0, 0}, {0, 1}, {1, 0}}, false},
      {"gap in a row", {{0, 0}, {0, 2}}, false},
      {"single cell", {{1, 1}}, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(cells_fill_rectangle(registry, world, pick(c.cells)), c.fill) << c.name;
  const Entity orphan = world.spawn();
  // The orphan claims slot (1, 2), which with (0, 2) is the column pair accepted above; only the
  // missing group membership makes it fail.
  put(orphan, {{"type", cell_key}, {"row", 1}, {"col", 2}});
  EXPECT_FALSE(cells_fill_rectangle(registry, world, std::vector<Entity>{orphan, cells[0][2]}))
      << "the first cell must belong to a table";
}

TEST_F(TableCells, OneCellOrOtherMemberOfATableIsACellSelection) {
  // One entity that is a group member of a table is enough: the loose one has neither a cell type
  // nor a slot and still counts, so a caller cannot take the result as proof of a slot.
  EXPECT_TRUE(is_cell_selection(world, pick({{1, 1}})));
  EXPECT_FALSE(is_cell_selection(world, pick({{1, 1}, {1, 2}})));
  EXPECT_FALSE(is_cell_selection(world, std::vector<Entity>{table}));
  const Entity loose = world.spawn();
  (void)world.insert_component(loose, core::GroupMember{table});
  EXPECT_TRUE(is_cell_selection(world, std::vector<Entity>{loose}));
}

TEST(TableCellRect, CoversItsTracksPlusTheStroke) {
  const TableGrid grid{{220, 220, 220}, {120, 120}, 0, 0};
  // A centre is the tracks before the slot plus half the size: 220 + 221.5 / 2 = 330.75, and over
  // two columns 220 + 441.5 / 2 = 440.75. The stroke of 1.5 is added once per cell, not once per
  // track.
  EXPECT_EQ(table_cell_rect(grid, 1, 0, 1, 1), (CellRect{330.75f, 60.75f, 221.5f, 121.5f}));
  EXPECT_EQ(table_cell_rect(grid, 1, 0, 2, 1), (CellRect{440.75f, 60.75f, 441.5f, 121.5f}));
  EXPECT_EQ(table_cell_rect(grid, 2, 0, 5, 1).width, 221.5f) << "cut at the last column";
}

}  // namespace
}  // namespace quillmere::plugins::table
