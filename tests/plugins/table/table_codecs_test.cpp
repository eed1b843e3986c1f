/*
 * Reads table JSON through the registered factories into the world's records and writes it back,
 * to fix what survives in each direction. A table has its grid size, a cell its slot and, as a
 * separate record, its span. The cell codec touches the span as well, since it can create one and
 * writes it along with the slot, while the span codec handles that record alone. A marker comes
 * and goes with the slot. register_table_factories has to run before anything is read.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_error.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using nlohmann::json;

class TableCodecs : public ::testing::Test {
 protected:
  TableCodecs() { register_table_factories(registry); }

  Entity read(const json& component) {
    const Entity entity = world.spawn();
    EXPECT_TRUE(registry.create_component(world, entity, component)) << component.dump();
    return entity;
  }
  std::optional<json> written(Entity entity, std::string_view key) const {
    return registry.serialize_component(world, entity, key);
  }
  bool has_marker(Entity entity) const { return world.world.has<core::SkipTextScaleBake>(entity); }

  core::WorldContext world;
  core::ComponentRegistry registry;
};

TEST_F(TableCodecs, GridSizeCountsOnlyNonNegativeIntegers) {
  const std::uint64_t huge = std::uint64_t{1} << 40;
  // A value counts only if it is stored as a non-negative integer; anything else becomes 1, so 3.0
  // gives 1 and not 3, while 0 is kept. Large counts pass unchanged, so whoever sizes memory by
  // them has to check the limit.
  const struct {
    const char* name;
    json component;
    TableMeta expected;
  } cases[] = {
      {"both absent", {{"type", "table.meta"}}, {1, 1}},
      {"zero rows kept", {{"type", "table.meta"}, {"rows", 0}, {"cols", 4}}, {0, 4}},
      {"integral float", {{"type", "table.meta"}, {"rows", 3.0}, {"cols", 2}}, {1, 2}},
      {"negative", {{"type", "table.meta"}, {"rows", -2}, {"cols", 2}}, {1, 2}},
      {"text", {{"type", "table.meta"}, {"rows", "3"}, {"cols", 2}}, {1, 2}},
      {"null and object", {{"type", "table.meta"}, {"rows", nullptr}, {"cols", json::object()}}, {1, 1}},
      {"huge claim kept as stored", {{"type", "table.meta"}, {"rows", huge}, {"cols", huge}}, {huge, huge}},
  };
  for (const auto& c : cases) {
    const Entity table = read(c.component);
    const auto meta = world_get_table_meta(world, table);
    ASSERT_TRUE(meta) << c.name;
    EXPECT_EQ(*meta, c.expected) << c.name;
  }
}

TEST_F(TableCodecs, GridSizeIsWrittenAsIntegers) {
  const Entity table = read({{"type", "table.meta"}, {"rows", 0}, {"cols", 4}});
  const auto out = written(table, meta_key);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (json{{"type", "table.meta"}, {"rows", 0}, {"cols", 4}}));
  // nlohmann::json holds 4 and 4.0 equal, so the comparison above would not notice a float, which
  // the reader would turn into 1 on the way back.
  EXPECT_TRUE(out->at("rows").is_number_integer());
  EXPECT_TRUE(out->at("cols").is_number_integer());
}

TEST_F(TableCodecs, ACellMadeWithASpanCarriesItAndTheScaleMarker) {
  const Entity cell = read({{"type", "table.cell"}, {"row", 2}, {"col", 1}, {"rowSpan", 2}});
  ASSERT_TRUE(world_get_table_cell_meta(world, cell));
  EXPECT_EQ(*world_get_table_cell_meta(world, cell), (TableCellMeta{2, 1}));
  ASSERT_TRUE(world_get_table_cell_span(world, cell));
  EXPECT_EQ(*world_get_table_cell_span(world, cell), (TableCellSpan{2, 1}));
  EXPECT_TRUE(has_marker(cell));
  EXPECT_EQ(written(cell, cell_key), (json{{"type", "table.cell"}, {"row", 2}, {"col", 1}, {"rowSpan", 2}}))
      << "a span of 1 is left out";
}

TEST_F(TableCodecs, APlainCellUpdateKeepsAMergedSpan) {
  // The span is there before any slot. Replacing twice covers both the first slot and an update
  // over an existing one; a cell whose JSON names no spans must not be read as a request for 1 ×
  // 1.
  const Entity cell = read({{"type", "table.cell.span"}, {"rowSpan", 2}, {"colSpan", 2}});
  ASSERT_TRUE(registry.replace_component(world, cell, {{"type", "table.cell"}, {"row", 0}, {"col", 0}}));
  ASSERT_TRUE(registry.replace_component(world, cell, {{"type", "table.cell"}, {"row", 0}, {"col", 0}}));
  EXPECT_EQ(*world_get_table_cell_span(world, cell), (TableCellSpan{2, 2}));
  EXPECT_TRUE(has_marker(cell)) << "the update sets the marker again";
  EXPECT_EQ(written(cell, cell_key),
            (json{{"type", "table.cell"}, {"row", 0}, {"col", 0}, {"rowSpan", 2}, {"colSpan", 2}}));
}

TEST_F(TableCodecs, AOneByOneSpanIsStoredAndWrittenOnlyByItsOwnCodec) {
  const Entity cell = read({{"type", "table.cell"}, {"row", 1}, {"col", 3}});
  EXPECT_FALSE(world_get_table_cell_span(world, cell)) << "no span record for a single slot";
  // Only an explicit table.cell.span creates a 1 × 1 record. It is written in full under its own
  // key, while the slot's JSON leaves spans of 1 out and looks the same with or without the
  // record.
  ASSERT_TRUE(registry.create_component(world, cell, {{"type", "table.cell.span"}, {"rowSpan", 1}, {"colSpan", 1}}));
  EXPECT_EQ(*world_get_table_cell_span(world, cell), (TableCellSpan{1, 1}));
  EXPECT_EQ(written(cell, cell_span_key), (json{{"type", "table.cell.span"}, {"rowSpan", 1}, {"colSpan", 1}}));
  EXPECT_EQ(written(cell, cell_key), (json{{"type", "table.cell"}, {"row", 1}, {"col", 3}}));
}

TEST_F(TableCodecs, RemovingTheSlotLeavesTheSpan) {
  const Entity cell = read({{"type", "table.cell"}, {"row", 0}, {"col", 0}, {"rowSpan", 3}, {"colSpan", 2}});
  // Slot and marker go together, and the span stays until its own key is removed. With no slot the
  // cell key writes nothing, though a span of 3 × 2 is still there.
  ASSERT_TRUE(registry.remove_component(world, cell, cell_key));
  EXPECT_FALSE(world_get_table_cell_meta(world, cell));
  EXPECT_FALSE(has_marker(cell));
  ASSERT_TRUE(world_get_table_cell_span(world, cell));
  EXPECT_EQ(*world_get_table_cell_span(world, cell), (TableCellSpan{3, 2}));
  EXPECT_EQ(written(cell, cell_key), std::nullopt);
  ASSERT_TRUE(registry.remove_component(world, cell, cell_span_key));
  EXPECT_FALSE(world_get_table_cell_span(world, cell));
}

TEST_F(TableCodecs, ADeadEntityFailsWithTheWorldsTextAndGainsNothing) {
  // The cell case asks for a slot and a span, and the error names TableCellMeta, so the failure of
  // the slot's insertion is the one that gets reported.
  const struct {
    json component;
    const char* prefix;
  } cases[] = {
      {{{"type", "table.meta"}, {"rows", 2}, {"cols", 2}}, "Failed to insert TableMeta: "},
      {{{"type", "table.cell"}, {"row", 1}, {"col", 1}, {"rowSpan", 2}}, "Failed to insert TableCellMeta: "},
      {{{"type", "table.cell.span"}, {"rowSpan", 2}, {"colSpan", 2}}, "Failed to insert TableCellSpan: "},
  };
  for (const auto& c : cases) {
    const Entity dead = world.spawn();
    ASSERT_TRUE(world.despawn(dead));
    for (const bool replace : {false, true}) {
      const auto result = replace ? registry.replace_component(world, dead, c.component)
                                  : registry.create_component(world, dead, c.component);
      ASSERT_FALSE(result) << c.prefix;
      EXPECT_EQ(result.error(),
                core::ComponentError::parse_error(c.prefix + core::to_string(core::WorldError::entity_not_found(dead))));
    }
    EXPECT_TRUE(registry.remove_component(world, dead, c.component.at("type").get<std::string>()))
        << "removing from a gone entity is no error";
  }
  // No failed call may bring an entity back to life, and the spawned ones are all despawned, so
  // the world ends empty.
  EXPECT_TRUE(world.world.empty());
}

TEST_F(TableCodecs, AnEntityWithoutTheRecordWritesNothing) {
  const Entity plain = world.spawn();
  // Having one table record must not make the entity answer for the cell keys.
  const Entity table = read({{"type", "table.meta"}});
  for (const std::string_view key : {meta_key, cell_key, cell_span_key}) {
    EXPECT_EQ(written(plain, key), std::nullopt) << key;
    EXPECT_EQ(registry.snapshot_component(world, plain, key), std::nullopt) << key;
  }
  EXPECT_EQ(written(table, cell_key), std::nullopt);
  EXPECT_EQ(written(table, cell_span_key), std::nullopt);
}

}  // namespace
}  // namespace quillmere::plugins::table
