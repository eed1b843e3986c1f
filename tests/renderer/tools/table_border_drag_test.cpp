// Table borders through the select tool on the board engine host: the resize cursor over a border, a drag
// that ends in one undoable commit, and a drag whose border the table no longer has. A default 3 × 3 table
// is placed at (0, 0): columns 220 and rows 120 from (-330.75, -180.75).

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/group.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"
#include "quillmere/plugins/table/table_plugin.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/plugins/text/text_plugin.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "support/host_harness.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;
namespace table = plugins::table;

kavelo::test::TestHostOptions table_options() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<plugins::shape::ShapePlugin>());
  options.plugins.push_back(std::make_unique<plugins::text::TextPlugin>());
  options.plugins.push_back(std::make_unique<table::TablePlugin>());
  options.extra_tools.push_back(std::make_unique<SelectTool>());
  options.extra_tools.push_back(std::make_unique<table::TableTool>());
  return options;
}

class TableBorderScript : public ::testing::Test {
 protected:
  TableBorderScript() : driver(*host) {
    host->place_view(0.0f, 0.0f, 1.0f);
    // Placed with the table tool, as a user does: the select tool takes over after the click.
    host->activate_tool("table", json{{"rows", 3}, {"cols", 3}});
    const Vec2 centre = screen({0, 0});
    driver.press(centre.x, centre.y);
    driver.release(centre.x, centre.y);
    host.frame();
    host->world.query<const core::GroupMembers>().for_each([&](Entity entity, const core::GroupMembers& members) {
      table_entity = entity;
      cells = members.members;
    });
    host->flush_events();
    host.recorder.clear();
  }

  Vec2 screen(Vec2 world) const {
    const auto at = host->camera().world_to_screen(world.x, world.y);
    return Vec2{at.x, at.y};
  }
  // A pointer move without buttons, past the host's pause between hover dispatches.
  void hover(Vec2 world) {
    host.clock.advance(std::chrono::milliseconds(100));
    const Vec2 at = screen(world);
    driver.move_to(at.x, at.y);
  }
  // Press, four moves with a frame after each, release, as a user drags.
  void drag(Vec2 from, Vec2 to) {
    const Vec2 a = screen(from);
    const Vec2 b = screen(to);
    driver.press(a.x, a.y);
    for (int step = 1; step <= 4; ++step) {
      const float t = static_cast<float>(step) / 4.0f;
      driver.move_to(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
      host.frame_after(std::chrono::milliseconds(20));
    }
    driver.release(b.x, b.y);
    host.frame();
    host->flush_events();
  }

  std::map<std::uint64_t, json> saved() {
    std::map<std::uint64_t, json> out;
    out[table_entity.to_bits()] = host->component_registry->serialize_entity(host->world, table_entity);
    for (const Entity cell : cells) out[cell.to_bits()] = host->component_registry->serialize_entity(host->world, cell);
    return out;
  }

  std::vector<float> column_widths() {
    const auto grid = table::measure_table_grid(host->world, 3, 3, table::collect_table_cells(host->world, table_entity, 3, 3));
    return grid ? grid->column_widths : std::vector<float>{};
  }

  kavelo::test::TestHost host{table_options()};
  kavelo::test::InputDriver driver;
  Entity table_entity;
  std::vector<Entity> cells;
};

TEST_F(TableBorderScript, HoveringABorderShowsTheResizeCursorOfItsAxis) {
  ASSERT_EQ(cells.size(), 9u);
  host->select_entities(std::vector<Entity>{cells[4]});
  hover({-110.2f, 0});
  EXPECT_EQ(host->interaction.borrow()->cursor.css_name(), "ew-resize");
  hover({0, 59});
  EXPECT_EQ(host->interaction.borrow()->cursor.css_name(), "ns-resize");

  host->select_entities(std::vector<Entity>{table_entity});
  hover({0, 0});
  hover({110, 0});
  EXPECT_EQ(host->interaction.borrow()->cursor.css_name(), "ew-resize") << "the selected table's members answer";
}

TEST_F(TableBorderScript, OneBorderDragIsOneCommitWhoseUndoRestoresEveryCell) {
  host->select_entities(std::vector<Entity>{cells[0]});
  const auto before = saved();
  drag({-110, 0}, {-60, 0});
  EXPECT_EQ(host.recorder.named("world_commit").size(), 1u);
  const std::vector<float> widths = column_widths();
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_NEAR(widths[0], 270.0f, 1e-3);
  EXPECT_NEAR(widths[1], 220.0f, 1e-3);
  EXPECT_TRUE(host->interaction.borrow()->transform_overrides.empty()) << "the preview is gone";

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(saved(), before);
}

TEST_F(TableBorderScript, ABorderTheTableNoLongerHasCommitsNothing) {
  host->select_entities(std::vector<Entity>{cells[0]});
  const Vec2 right_edge = screen({330, 0});
  driver.press(right_edge.x, right_edge.y);
  // Meanwhile the table lost its last column's count, as a collaborator's edit would leave it.
  (void)host->world.insert_component(table_entity, table::TableMeta{3, 2});
  const auto before = saved();
  for (int step = 1; step <= 4; ++step) {
    driver.move_to(right_edge.x + 15.0f * static_cast<float>(step), right_edge.y);
    host.frame_after(std::chrono::milliseconds(20));
  }
  driver.release(right_edge.x + 60.0f, right_edge.y);
  host.frame();
  host->flush_events();
  EXPECT_TRUE(host.recorder.named("world_commit").empty());
  EXPECT_EQ(saved(), before);
}

}  // namespace
}  // namespace quillmere::renderer
