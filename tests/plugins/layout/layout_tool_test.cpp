// The layout tool: drags and clicks that draw containers, what it ignores, Escape, its previews and cursor,
// and its answers carried out by a board built from the built-in plug-in table, where it shares "KeyL"
// with the laser pointer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/frame/frame_board.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "tool/layout_tool.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Vec2;
using nlohmann::json;
namespace te = core::tool_event;

// Drives the layout tool at two levels. The first tests call the tool directly through this
// fixture, which keeps the pointer position in the input state and hands over a fresh context with
// each call. There a drag lives in the tool, its preview and cursor in the interaction state, and
// the finished container is only described in the response to the release. The later tests use a
// full board, where the host carries such answers out, switches tools by key, records undo steps
// and lays out the demo board. In both, a press has to come before the moves and the release that
// belong to it.
class LayoutToolCalls : public ::testing::Test {
 protected:
  // The events are sent without a position of their own, so the pointer position must be stored
  // before the tool is called.
  core::ToolResponse send(const core::ToolEvent& event, Vec2 at) {
    input.world_position = at;
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.handle_event(event, context);
  }
  core::ToolResponse down(Vec2 at, std::uint16_t button = 0) {
    te::PointerDown event;
    event.button = button;
    return send(event, at);
  }
  // The mask says that the primary button is held even when a test sends a move without a press,
  // so the tool must rely on its own drag and not on this value.
  core::ToolResponse move(Vec2 at) {
    te::PointerMove event;
    event.buttons = 1;
    return send(event, at);
  }
  core::ToolResponse up(Vec2 at, std::uint16_t button = 0) {
    te::PointerUp event;
    event.button = button;
    return send(event, at);
  }
  // Sent at the last pointer position, so cancelling does not move the pointer.
  core::ToolResponse escape() {
    te::KeyDown event;
    event.code = "Escape";
    event.key = "Escape";
    return send(event, input.world_position);
  }
  // A click is the same sequence with both points equal. Only the answer to the release is
  // returned, as that is the one that creates a container.
  core::ToolResponse drag(Vec2 from, Vec2 to) {
    down(from);
    move(to);
    return up(to);
  }
  void activate() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    tool.activate(context);
  }
  void deactivate() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    tool.deactivate(context);
  }
  std::vector<core::PreviewItem> previews() const { return interaction.preview_items; }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  LayoutTool tool;
};

// The container a response creates: its centre and size, read from its "transform" and "shape" JSON.
struct Created {
  Vec2 centre;
  Vec2 size;
  friend bool operator==(const Created&, const Created&) = default;
};

std::optional<Created> created(const core::ToolResponse& response) {
  // Any count other than one gives an empty result, so a comparison with an expected container
  // fails cleanly instead of reading a request that does not exist.
  if (response.spawn_requests.size() != 1) return std::nullopt;
  Created out;
  for (const json& component : response.spawn_requests[0].components) {
    if (component["type"] == "transform") out.centre = {component["position"][0], component["position"][1]};
    if (component["type"] == "shape") out.size = {component["size"][0], component["size"][1]};
  }
  return out;
}

TEST_F(LayoutToolCalls, DragsAndClicksCreateOneSelectedContainerAndHandOverToSelect) {
  struct Case {
    const char* name;
    Vec2 from;
    Vec2 to;
    Created expected;
  };
  // A drag sets the size only when both sides are longer than 10; otherwise the container is 480 ×
  // 320, centred on the press. From (100, 100) to (40, 300) the box spans x 40 to 100 and y 100 to
  // 300, so its centre is (70, 200) and its size 60 × 200. A height of 8 or a width of exactly 10
  // falls back to the default, while 10.5 is kept.
  const std::vector<Case> cases = {
      {"a click", {15, 25}, {15, 25}, {{15, 25}, {480, 320}}},
      {"a drag up and left", {100, 100}, {40, 300}, {{70, 200}, {60, 200}}},
      {"too flat: the default at the press", {0, 0}, {200, 8}, {{0, 0}, {480, 320}}},
      {"exactly 10 wide is too narrow", {5, 5}, {15, 55}, {{5, 5}, {480, 320}}},
      {"just over 10 each way", {0, 0}, {10.5f, -10.5f}, {{5.25f, -5.25f}, {10.5f, 10.5f}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // One tool serves all the cases in turn, so each case also relies on the one before having
    // left no drag behind.
    const core::ToolResponse response = drag(test.from, test.to);
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(created(response), test.expected);
    // The size comparison above does not stop the test when it fails, so the count is asserted
    // before the request is indexed.
    ASSERT_EQ(response.spawn_requests.size(), 1u);
    EXPECT_TRUE(response.spawn_requests[0].select);
    EXPECT_FALSE(response.spawn_requests[0].begin_editing);
    EXPECT_FALSE(response.spawn_requests[0].source);
    // The container travels as a spawn request alone, with no command beside it that could create
    // or change something twice.
    EXPECT_TRUE(response.commands.empty());
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_FALSE(tool.dragging());
    EXPECT_TRUE(previews().empty());
  }
}

TEST_F(LayoutToolCalls, TheFiveComponentsOfADrawnContainerMatchTheGolden) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/layout/drawn_container.json");
  ASSERT_TRUE(file) << "the golden is missing";
  const json golden = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  // The same drag as the "up and left" case above. The components are compared as one array, so
  // their order counts as well as their content.
  const core::ToolResponse response = drag({100, 100}, {40, 300});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  // Dumped, so that 16.0 and 16 differ as they do on the wire.
  EXPECT_EQ(json(response.spawn_requests[0].components).dump(), golden.dump());
}

TEST_F(LayoutToolCalls, OnlyAPrimaryDragIsTheToolsAndEachMoveReplacesThePreview) {
  EXPECT_FALSE(move({5, 5}).is_handled) << "a move without a press";
  EXPECT_TRUE(previews().empty());
  EXPECT_FALSE(down({0, 0}, 2).is_handled);
  // The press just before used the secondary button; this primary release going unhandled shows
  // that it started no drag.
  EXPECT_FALSE(up({0, 0}, 0).is_handled) << "no drag to end";

  EXPECT_TRUE(down({0, 0}).is_handled);
  // The preview is there from the press on, before the pointer has moved.
  ASSERT_EQ(previews().size(), 1u);
  EXPECT_TRUE(move({50, 40}).is_handled);
  EXPECT_TRUE(move({-20, 60}).is_handled);
  ASSERT_EQ(previews().size(), 1u);
  // The outline spans from the press at (0, 0) to the last move at (-20, 60), with the edges put
  // in order: left -20, top 0, right 0, bottom 60. The earlier move to (50, 40) leaves nothing
  // behind.
  EXPECT_EQ(previews()[0], core::PreviewItem(core::preview::RotatedOutline{0.0f, -20, 0, 0, 60}));

  EXPECT_FALSE(up({-20, 60}, 2).is_handled) << "a secondary release leaves the drag running";
  EXPECT_TRUE(tool.dragging());
  EXPECT_TRUE(down({100, 100}).is_handled) << "a second press starts afresh";
  move({300, 300});
  // Measured from the second press at (100, 100), the box is 200 × 200 around (200, 200). Had the
  // first press at (0, 0) still counted, it would be 300 × 300 around (150, 150).
  EXPECT_EQ(created(up({300, 300})), (Created{{200, 200}, {200, 200}}));
}

TEST_F(LayoutToolCalls, EscapeAndDeactivationEndADragWithoutCreating) {
  // Without a drag the key is left unhandled, so the tool claims Escape only when it has something
  // to cancel.
  EXPECT_FALSE(escape().is_handled) << "nothing to cancel";
  down({0, 0});
  move({100, 100});
  const core::ToolResponse cancelled = escape();
  EXPECT_TRUE(cancelled.is_handled);
  EXPECT_TRUE(cancelled.spawn_requests.empty());
  EXPECT_FALSE(tool.dragging());
  EXPECT_TRUE(previews().empty());
  // The button is still to be released after Escape; that late release must neither be claimed nor
  // create a container.
  EXPECT_FALSE(up({100, 100}).is_handled);

  activate();
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  down({0, 0});
  move({100, 100});
  // Leaving the tool in the middle of a drag has to clear the drag, the preview and the cursor,
  // since no release will reach it to do so.
  deactivate();
  EXPECT_FALSE(tool.dragging());
  EXPECT_TRUE(previews().empty());
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
  core::ToolCallContext context{world, input, behaviors, interaction};
  EXPECT_FALSE(tool.update(context).is_handled);
}

using LayoutToolBoard = frame::testing::FrameBoard;

TEST_F(LayoutToolBoard, AClickedContainerIsSelectedAndTheSelectToolTakesOver) {
  // Taken before the click, so that the last check can show that creating, selecting and switching
  // tools add a single undo step together.
  const std::size_t steps = host->history().undo_list().size();
  host->activate_tool("layout", json::object());
  frame();
  EXPECT_EQ(host->tools.active(), "layout");
  press({300, 200});
  release({300, 200});
  frame();
  std::vector<core::Entity> containers;
  for (auto [entity, settings] : host->world.query<const LayoutContainer>()) containers.push_back(entity);
  ASSERT_EQ(containers.size(), 1u);
  const core::Entity made = containers[0];
  EXPECT_EQ(host->world.get<LayoutContainer>(made)->mode, LayoutMode::grid);
  // A click too small to be a drag centres the default container on the press, not its corner.
  EXPECT_EQ(host->world.get<core::Transform>(made)->position, (Vec2{300, 200}));
  {
    const auto bounds = host->world.get<core::BoundingBox>(made);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->max.x - bounds->min.x, 480.0f);
    EXPECT_EQ(bounds->max.y - bounds->min.y, 320.0f);
  }
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{made});
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
}

TEST_F(LayoutToolBoard, KeyLTogglesBetweenTheLaserAndTheLayoutTool) {
  driver->key("KeyL");
  EXPECT_EQ(host->tools.active(), "laser") << "registered first, it takes the key from select";
  driver->key("KeyL");
  EXPECT_EQ(host->tools.active(), "layout");
  // This drag covers 200 × 200, large enough to create a container if it were finished, so finding
  // none at the end proves that the switch cancelled it.
  press({0, 0});
  move_to({200, 200});
  driver->key("KeyL");
  EXPECT_EQ(host->tools.active(), "laser");
  EXPECT_FALSE(host->tools.tool("layout")->as<LayoutTool>()->dragging()) << "the drag ends with the tool";
  release({200, 200});
  frame();
  std::size_t containers = 0;
  host->world.query<const LayoutContainer>().for_each([&](core::Entity, const LayoutContainer&) { ++containers; });
  EXPECT_EQ(containers, 0u);
}

// The demo board's containers, loaded as the board opens: the grid's four shapes in two columns and the
// flow's three notes in one row, each inside its container.
TEST_F(LayoutToolBoard, TheDemoBoardsContainersArrangeTheirMembers) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/../../assets/demo/seed.json");
  ASSERT_TRUE(file);
  const json seed = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  auto commands = scene::snapshot_to_commands(seed["boards"][0]["snapshot"]["state"], *host->component_registry);
  ASSERT_TRUE(commands.has_value());
  core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
  // Lets a few frames pass before anything is measured, so that the containers have arranged the
  // loaded members.
  for (int i = 0; i < 3; ++i) frame();

  const auto& behaviors = host->plugin_registry->behaviors;
  // The column count is kept beside each entity because it tells the two containers apart below: 2
  // means the grid, anything else the flow.
  std::vector<std::pair<core::Entity, std::uint32_t>> containers;
  for (auto [entity, settings] : host->world.query<const LayoutContainer>()) {
    containers.emplace_back(entity, settings.grid_columns);
  }
  ASSERT_EQ(containers.size(), 2u);
  for (const auto& [container, columns] : containers) {
    SCOPED_TRACE(columns);
    const auto box = core::behavior_world_bounds(behaviors, host->world, container);
    ASSERT_TRUE(box);
    std::vector<core::Rect> members;
    for (auto [entity, item] : host->world.query<const LayoutItem>()) {
      // The query runs over the members of both containers, so those of the other one are passed
      // over.
      if (item.container != container) continue;
      const auto rect = core::behavior_world_bounds(behaviors, host->world, entity);
      ASSERT_TRUE(rect);
      members.push_back(*rect);
    }
    std::vector<float> xs;
    std::vector<float> ys;
    for (const core::Rect& rect : members) {
      // Touching an edge is allowed; only reaching past it fails.
      EXPECT_GE(rect.min_x, box->min_x);
      EXPECT_LE(rect.max_x, box->max_x);
      EXPECT_GE(rect.min_y, box->min_y);
      EXPECT_LE(rect.max_y, box->max_y);
      const Vec2 centre = core::rect_center(rect);
      // Collects distinct centres, treating those less than 1 apart as equal so that rounding adds
      // no extra column. Four shapes in a 2 × 2 grid leave two values in xs and two in ys; three
      // notes in one row leave three and one.
      if (std::ranges::none_of(xs, [&](float x) { return std::abs(x - centre.x) < 1; })) xs.push_back(centre.x);
      if (std::ranges::none_of(ys, [&](float y) { return std::abs(y - centre.y) < 1; })) ys.push_back(centre.y);
    }
    if (columns == 2) {
      EXPECT_EQ(members.size(), 4u);
      EXPECT_EQ(xs.size(), 2u) << "two columns";
      EXPECT_EQ(ys.size(), 2u) << "two rows";
    } else {
      EXPECT_EQ(members.size(), 3u);
      EXPECT_EQ(xs.size(), 3u);
      EXPECT_EQ(ys.size(), 1u) << "one row of notes";
    }
  }
}

}  // namespace
}  // namespace quillmere::plugins::layout
