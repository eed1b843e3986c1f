// The table tool: its settings, the commands one release answers with and the events it leaves alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"

namespace quillmere::plugins::table {
namespace {

using nlohmann::json;
namespace te = core::tool_event;

// The components of one spawn, by their "type".
const json* component_of(const core::WorldCommand& command, std::string_view type) {
  // Any other kind of command gives null instead of an exception. The pointer returned below leads
  // into the command's own list, so the command has to outlive it.
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
  if (spawn == nullptr) return nullptr;
  for (const json& component : spawn->components) {
    // A component without a "type" reads as an empty string and is passed over; the first match
    // wins.
    if (component.value("type", "") == type) return &component;
  }
  return nullptr;
}

// Throws if the command is not a spawn, which fails the calling test.
core::Entity spawned(const core::WorldCommand& command) {
  return std::get<core::WorldCommand::Spawn>(command.kind).entity;
}

// One spawn for the table comes first, then nine for its cells, row by row.
TEST(CreateTable, TheDefaultTableAtTheOriginHasItsCellsOnThe220By120Grid) {
  core::WorldContext world;
  const auto commands = create_table(3, 3, 0.0f, 0.0f, world);
  ASSERT_EQ(commands.size(), 10u);
  const json* bounds = component_of(commands[0], "bounds");
  ASSERT_NE(bounds, nullptr);
  // Three tracks plus one stroke: 3 × 220 + 1.5 and 3 × 120 + 1.5.
  EXPECT_EQ((*bounds)["size"], json::parse("[661.5, 361.5]"));
  const json* meta = component_of(commands[0], "table.meta");
  ASSERT_NE(meta, nullptr);
  // The json library sorts object keys by default, so the dumped text is alphabetical whatever
  // order the keys were set in.
  EXPECT_EQ(meta->dump(), R"({"cols":3,"rows":3,"type":"table.meta"})");
  const json* transform = component_of(commands[0], "transform");
  EXPECT_EQ(transform->dump(), R"({"position":[0.0,0.0],"rotation":0.0,"scale":[1.0,1.0],"type":"transform"})");

  const json* first = component_of(commands[1], "shape");
  const json* last = component_of(commands[9], "shape");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  // The table is centred on the given point: its left edge is at −330, and half a column further
  // in gives −220. Rows work alike, −180 + 60 = −120.
  EXPECT_EQ((*first)["position"], json::parse("[-220.0, -120.0]"));
  EXPECT_EQ((*last)["position"], json::parse("[220.0, 120.0]"));
  for (std::size_t k = 1; k < commands.size(); ++k) {
    const json* shape = component_of(commands[k], "shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ((*shape)["size"], json::parse("[221.5, 121.5]"));
    // The link holds the table's id as bits, already known before any command is applied.
    EXPECT_EQ(component_of(commands[k], "group.member")->at("group"), spawned(commands[0]).to_bits());
    EXPECT_EQ(component_of(commands[k], "entity_type")->at("entity_type"), "table-cell");
  }
  // Numbers that carry a fraction are written with one, counts as integers.
  EXPECT_EQ(first->at("fillOpacity").dump(), "0.0");
  // Compared as dumped text because json equality treats 18 and 18.0 as equal and would miss a
  // lost fraction.
  EXPECT_EQ(first->at("strokeWidth").dump(), "1.5");
  EXPECT_EQ(first->at("padding").dump(), "12.0");
  EXPECT_EQ(first->at("fontSize").dump(), "18.0");
  EXPECT_EQ(component_of(commands[9], "table.cell")->dump(), R"({"col":2,"row":2,"type":"table.cell"})");
}

TEST(CreateTable, MembersAreListedRowByRowAndAOneByOneTableIsTwoEntities) {
  core::WorldContext world;
  const auto commands = create_table(2, 3, 50.0f, 10.0f, world);
  // One table and 2 × 3 cells.
  ASSERT_EQ(commands.size(), 7u);
  const json* members = component_of(commands[0], "group.members");
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->at("members").size(), 6u);
  const std::vector<std::pair<int, int>> slots = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  for (std::size_t k = 0; k < slots.size(); ++k) {
    SCOPED_TRACE(k);
    // Member k is spawned by command k + 1, since command 0 is the table itself.
    EXPECT_EQ(members->at("members")[k], spawned(commands[k + 1]).to_bits());
    const json* cell = component_of(commands[k + 1], "table.cell");
    EXPECT_EQ(cell->at("row"), slots[k].first);
    EXPECT_EQ(cell->at("col"), slots[k].second);
  }

  const auto single = create_table(1, 1, 7.0f, -3.0f, world);
  ASSERT_EQ(single.size(), 2u);
  EXPECT_EQ(component_of(single[0], "bounds")->at("size"), json::parse("[221.5, 121.5]"));
  // A lone cell shares its centre with the table, so it sits exactly at the requested point.
  EXPECT_EQ(component_of(single[1], "shape")->at("position"), json::parse("[7.0, -3.0]"));
  EXPECT_NE(spawned(single[0]), spawned(single[1]));
  // The first batch was never applied to the world, so the ids must be reserved while the commands
  // are being built.
  EXPECT_NE(spawned(single[0]), spawned(commands[0])) << "every table reserves fresh ids";
}

// Each setting is judged on its own: 20 rows become 12 while 2 columns are kept, and an unusable
// value becomes 3 without affecting the other.
TEST(TableToolSettings, RowsAndColsCountOnlyAsWholeNumbersAboveZeroUpToTwelve) {
  struct Case {
    std::string name;
    json settings;
    std::uint64_t rows;
    std::uint64_t cols;
  };
  const std::vector<Case> cases = {
      {"clamped rows", json{{"rows", 20}, {"cols", 2}}, 12, 2},
      {"zero rows, cols missing", json{{"rows", 0}}, 3, 3},
      {"a fraction", json::parse(R"({"rows": 2.0, "cols": 5})"), 3, 5},
      {"a negative number", json{{"rows", -1}, {"cols", 4}}, 3, 4},
      {"a string", json{{"rows", "4"}, {"cols", 4}}, 3, 4},
      {"the application's settings, spawn ignored", json{{"rows", 2}, {"cols", 3}, {"spawn", true}}, 2, 3},
      {"not an object", json::array({1, 2}), 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableTool tool;
    // Nine is a valid count other than the default, so a result of 3 proves that a bad setting
    // resets the field instead of leaving the earlier value.
    tool.rows = 9;
    tool.cols = 9;
    tool.configure(c.settings);
    EXPECT_EQ(tool.rows, c.rows);
    EXPECT_EQ(tool.cols, c.cols);
  }
}

class TableToolEvents : public ::testing::Test {
 protected:
  // The tool, world and input are fixture members, so state lasts from one event to the next
  // within a test; set the input before sending.
  core::ToolResponse send(const core::ToolEvent& event) {
    core::ToolCallContext context{world, input, behaviors, interaction, &components, nullptr};
    return tool.handle_event(event, context);
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ComponentRegistry components = core::ComponentRegistry::with_core_factories();
  TableTool tool;
};

TEST_F(TableToolEvents, OnlyAPrimaryReleaseCreatesATableAndHandsBackToSelect) {
  tool.configure(json{{"rows", 2}, {"cols", 2}});
  // The release event carries no position in this test; the table's place comes from this input
  // state.
  input.world_position = {100.0f, 50.0f};
  // The press is left unhandled and creates nothing, yet the release after it still makes the
  // table.
  const core::ToolResponse pressed = send(te::PointerDown{});
  EXPECT_FALSE(pressed.is_handled);
  EXPECT_TRUE(pressed.commands.empty());

  const core::ToolResponse released = send(te::PointerUp{});
  EXPECT_TRUE(released.is_handled);
  EXPECT_EQ(released.activate_tool, std::optional<std::string>("select"));
  // One table and 2 × 2 cells, which also shows that the configured size is used.
  ASSERT_EQ(released.commands.size(), 5u);
  EXPECT_EQ(component_of(released.commands[0], "transform")->at("position"), json::parse("[100.0, 50.0]"));
  EXPECT_TRUE(released.events.empty());

  // A default release counts as the primary button, so the number has to be changed to test
  // another one.
  te::PointerUp secondary;
  secondary.button = 2;
  EXPECT_FALSE(send(secondary).is_handled);
  EXPECT_FALSE(send(te::PointerMove{}).is_handled);
  te::KeyDown enter;
  enter.key = enter.code = "Enter";
  EXPECT_FALSE(send(enter).is_handled);
}

// Handing back to select needs no table: the response is handled and names the next tool, but its
// command list stays empty.
TEST_F(TableToolEvents, EscapeAsksForSelectWithoutCommands) {
  te::KeyDown escape;
  escape.key = escape.code = "Escape";
  const core::ToolResponse response = send(escape);
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.commands.empty());
  EXPECT_EQ(response.activate_tool, std::optional<std::string>("select"));
}

}  // namespace
}  // namespace quillmere::plugins::table
