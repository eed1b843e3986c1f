// The connector tool on the board engine host: a drag from one shape to another creates the connector, bound
// at both ends and selected, as one commit that one undo takes back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/plugins/line/tool/line_tool.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "plugins/line/tool/tool_world.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Entity;

// The plugin and the tool are handed over separately, and the options own both until the host
// takes them.
kavelo::test::TestHostOptions connector_tool_options() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<LinePlugin>());
  options.extra_tools.push_back(std::make_unique<LineTool>());
  return options;
}

// Finds connectors by their LineGeometry alone. The two shapes have none, so the list holds just
// what the drag made and is empty again after the undo.
std::vector<Entity> connectors(const core::WorldContext& world) {
  std::vector<Entity> found;
  for (auto [entity, line] : world.query<const core::LineGeometry>()) {
    (void)line;
    found.push_back(entity);
  }
  return found;
}

TEST(LineToolOnHost, ADragBetweenTwoShapesCreatesOneSelectedBoundConnectorThatUndoRemoves) {
  kavelo::test::TestHost host(connector_tool_options());
  host->set_id_ordinal(3);  // new elements take ids of this session's range
  host.frame();
  // The pointer works in screen pixels and the shapes in world units. Placing the shapes through
  // the camera puts them under the pixels the drag uses, wherever the camera looks.
  const auto at = [&](float x, float y) {
    const auto p = host->camera().screen_to_world(x, y);
    return core::Vec2{p.x, p.y};
  };
  const core::Vec2 left = at(400, 360);
  const core::Vec2 right = at(800, 360);
  // Both shapes go straight into the world without a commit, so the history holds no entry for
  // them and the undo cannot take them away.
  const Entity a = test::connectable_box(host->world, left.x, left.y, 100, 100);
  const Entity b = test::connectable_box(host->world, right.x, right.y, 100, 100);
  host->activate_tool("line", nlohmann::json{{"lineType", "line"}, {"arrow", true}});
  ASSERT_EQ(host->tools.active(), "line");
  host.frame();
  // Drops what was recorded during setup, so the commit count below covers the drag alone.
  host.recorder.clear();

  kavelo::test::InputDriver input(*host);
  // Starts 30 pixels right of A's centre and ends 30 pixels left of B's, inside each shape near
  // the sides that face each other.
  input.drag(430, 350, 770, 350, 6);
  host->flush_events();

  EXPECT_EQ(host->tools.active(), "select");
  const auto made = connectors(host->world);
  ASSERT_EQ(made.size(), 1u);
  const Entity connector = made[0];
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{connector});
  {
    const auto binding = host->world.get<line_element::LineBinding>(connector);
    ASSERT_TRUE(binding);
    ASSERT_TRUE(binding->start && binding->end);
    EXPECT_EQ(binding->start->target, a);
    EXPECT_EQ(binding->end->target, b);
    const auto geometry = host->world.get<core::LineGeometry>(connector);
    EXPECT_EQ(geometry->arrow, 1u);
    // The ends move from the pointer to the facing edges, half of the 100 width from each centre.
    EXPECT_FLOAT_EQ(geometry->start.x, left.x + 50);
    EXPECT_FLOAT_EQ(geometry->end.x, right.x - 50);
  }  // the borrows end before the undo changes the world

  const auto commits = host.recorder.named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  const std::string payload = commits[0].payload->dump();
  // Spawn and binding must be in the same payload; a binding committed later would need an undo of
  // its own.
  EXPECT_NE(payload.find("line.binding"), std::string::npos);
  EXPECT_NE(payload.find("spawn"), std::string::npos);

  host.frame();
  ASSERT_EQ(host->history().undo_list().size(), 1u);
  ASSERT_TRUE(host->undo());
  EXPECT_TRUE(connectors(host->world).empty());
  // The undo takes back the connector and nothing else.
  EXPECT_TRUE(host->world.world.contains(a));
}

}  // namespace
}  // namespace quillmere::plugins::line
