// The round buttons beside the hovered mind-map node: where they stand, what they look like and carry, when
// they come and go, and that a still pointer rebuilds nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "mind_map_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_hover_buttons.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

// Values copied out of the world, so a list taken before a later run stays usable even if that run
// removes the entities.
struct ShownButton {
  Entity entity;
  std::string action;
  json payload;
  core::Vec2 at;
  float size = 0.0f;
  float hit_half = 0.0f;
};

// Drives the hover-button system without a window: a test places nodes, writes zoom and pointer as
// world resources, calls run() and reads the buttons back through shown(). Nothing updates by
// itself, so a change to the pointer or a node takes effect at the next run().
class HoverButtons : public testing::MindMapWorld {
 protected:
  // At zoom 1 a world unit is one screen pixel, so button sizes in pixels can be compared with
  // world coordinates directly.
  void SetUp() override { set_zoom(1.0f); }

  void set_zoom(float zoom) {
    renderer::ViewResource view;
    view.zoom = zoom;
    world.insert_resource(view);
  }
  // An empty hovered value means that the pointer is over no element; its position still counts,
  // since a node just left or a connector nearby can keep buttons up.
  void point_at(std::optional<Entity> hovered, core::Vec2 pointer) {
    world.insert_resource(renderer::HoverState{hovered, pointer, 1.0f});
  }
  void run(core::InteractionState* interaction = nullptr) { system.run(world, interaction); }

  // Every hover button with the values the tests read; the badges are no hover buttons.
  std::vector<ShownButton> shown() const {
    std::vector<ShownButton> out;
    for (auto [entity, action, transform, geometry, bounds] :
         world.query<const core::ClickAction, const core::Transform, const core::Geometry, const core::BoundingBox>()) {
      if (world.world.has<MindMapCollapseBadge>(entity)) continue;
      out.push_back({entity, action.action, action.payload.value_or(json()), transform.position, geometry.values[0],
                     bounds.max.x});
    }
    return out;
  }
  std::vector<ShownButton> shown(std::string_view action) const {
    std::vector<ShownButton> out = shown();
    std::erase_if(out, [&](const ShownButton& button) { return button.action != action; });
    // Sorted from left to right so that tests can index the result; std::sort leaves the order of
    // equal x values open, so two buttons at one x must not be told apart by index.
    std::sort(out.begin(), out.end(), [](const ShownButton& a, const ShownButton& b) { return a.at.x < b.at.x; });
    return out;
  }

  // A horizontal root at the origin, 100 × 40.
  Entity root(json keys = json::object()) {
    json record = {{"width", 100}, {"height", 40}, {"x", 0}, {"y", 0}};
    // Given keys replace the defaults or add to them. update() throws for anything but an object,
    // so keys defaults to an empty object and not to null.
    record.update(keys);
    return node(std::nullopt, std::nullopt, record);
  }
  Entity child(Entity map, Entity parent, json keys) {
    json record = {{"width", 80}, {"height", 40}};
    record.update(keys);
    return node(map, parent, record);
  }

  MindMapHoverButtons system;
};

// Drawn diameter in world units; its half, 6.5, is the distance from the toggle's near edge to its
// centre.
constexpr float toggle_at_zoom_1 = 13.0f;

TEST_F(HoverButtons, ATogglesLookAndClickArea) {
  const Entity map = root();
  child(map, map, {{"side", "right"}, {"x", 200}, {"y", 0}, {"branchColor", "#EF4444"}});
  point_at(map, {0, 0});
  run();
  const auto toggles = shown("mindmap_toggle_collapse");
  ASSERT_EQ(toggles.size(), 1u);
  const ShownButton& toggle = toggles[0];
  EXPECT_NEAR(toggle.size, toggle_at_zoom_1, 1e-4);
  EXPECT_NEAR(toggle.hit_half, 11.0f, 1e-4) << "clicked within 22 while drawn 13 across";
  // Right edge 50, a gap of 3.6 and half the toggle, 6.5, put the centre at 60.1.
  EXPECT_NEAR(toggle.at.x, 50 + 3.6f + 6.5f, 1e-4);
  EXPECT_EQ(toggle.payload, (json{{"node_id", map.to_bits()}}));
  const auto fill = world.get<core::Fill>(toggle.entity);
  EXPECT_EQ(fill->start, (utils::Color{1, 1, 1, 1}));
  const auto stroke = world.get<core::Stroke>(toggle.entity);
  EXPECT_NEAR(stroke->width, 1.6f, 1e-5);
  EXPECT_TRUE(world.world.has<core::NonSelectable>(toggle.entity));
  // The minus sign: one bar in the root's branch colour, a child of the button above it.
  std::vector<Entity> strokes;
  // Icon strokes are reached through the Parent that points at their button; exactly one means a
  // minus, as a plus would need two bars.
  for (auto [entity, parent] : world.query<const core::Parent>()) {
    if (parent.entity == toggle.entity) strokes.push_back(entity);
  }
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(world.get<core::Geometry>(strokes[0])->values[0], 10.0f);
  EXPECT_NEAR(world.get<core::Geometry>(strokes[0])->values[1], 2.2f, 1e-5);
  EXPECT_EQ(world.get<core::Fill>(strokes[0])->start, stroke->color);
}

TEST_F(HoverButtons, BelowAThirdOfFullSizeEveryButtonGoes) {
  // 100 high: still 35 pixels on screen at the smallest zoom that shows buttons.
  const Entity map = root({{"width", 200}, {"height", 100}});
  child(map, map, {{"side", "right"}, {"x", 400}, {"y", 0}});
  point_at(map, {0, 0});
  // At 0.35 the node is 35 pixels high and at 0.349 still 34.9, both over the 30 pixels that add
  // buttons need, so the difference between the two runs comes from the zoom limit alone. The
  // limit itself still shows buttons.
  set_zoom(0.35f);
  run();
  EXPECT_EQ(shown("mindmap_toggle_collapse").size(), 1u);
  EXPECT_EQ(shown("mindmap_add_branch").size(), 2u);
  set_zoom(0.349f);
  run();
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(world.query<const core::Parent>().begin() == world.query<const core::Parent>().end())
      << "the icon strokes go with their buttons";
}

TEST_F(HoverButtons, EveryExpandedNodeWithChildrenGetsOneTogglePerSide) {
  const Entity map = root();
  const Entity right = child(map, map, {{"side", "right"}, {"x", 200}, {"y", 0}});
  child(map, right, {{"side", "right"}, {"x", 400}, {"y", 0}});
  child(map, map, {{"side", "left"}, {"x", -200}, {"y", 0}});
  // The two nodes that must stay without a toggle both have a child, so their folded or hidden
  // state decides and not a lack of children. MindMapHidden is set by hand, because nothing in
  // this test computes it.
  const Entity folded = child(map, map, {{"side", "left"}, {"x", -200}, {"y", 100}, {"collapsed", true}});
  const Entity hidden = child(map, folded, {{"side", "left"}, {"x", -400}, {"y", 100}});
  child(map, hidden, {{"side", "left"}, {"x", -600}, {"y", 100}});
  (void)world.insert_component(hidden, MindMapHidden{});
  // Hovering the root brings up the toggles of the whole map, not just its own.
  point_at(map, {0, 0});
  run();
  const auto toggles = shown("mindmap_toggle_collapse");
  ASSERT_EQ(toggles.size(), 3u) << "the root's two sides and its right child; none on the folded or hidden node";
  EXPECT_NEAR(toggles[0].at.x, -(50 + 3.6f + 6.5f), 1e-4);
  EXPECT_NEAR(toggles[1].at.x, 50 + 3.6f + 6.5f, 1e-4);
  EXPECT_NEAR(toggles[2].at.x, 200 + 40 + 3.6f + 6.5f, 1e-4);
  EXPECT_EQ(toggles[2].payload["node_id"], right.to_bits());
}

TEST_F(HoverButtons, AddButtonsStandBesideTheHoveredNode) {
  // From the node's edge to the centre of an add button: the gap of 3.6 plus half of 22, or 14.6.
  const float near = 3.6f + 11.0f;
  // The same distance where a toggle stands in between: gap, toggle of 13, gap and half the add
  // button, 31.2 in all.
  const float far = 3.6f + 13.0f + 3.6f + 11.0f;
  {
    const Entity bare = root();
    point_at(bare, {0, 0});
    run();
    const auto branches = shown("mindmap_add_branch");
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_NEAR(branches[0].at.x, -(50 + near), 1e-4);
    EXPECT_NEAR(branches[1].at.x, 50 + near, 1e-4);
    EXPECT_EQ(branches[0].payload, (json{{"node_id", bare.to_bits()}, {"side", "left"}}));
    EXPECT_EQ(branches[1].payload, (json{{"node_id", bare.to_bits()}, {"side", "right"}}));
    EXPECT_NEAR(branches[0].size, 22.0f, 1e-5);
  }
  const Entity map = root({{"x", 1000}});
  child(map, map, {{"side", "right"}, {"x", 1200}, {"y", 0}});
  const Entity left = child(map, map, {{"side", "left"}, {"x", 800}, {"y", 0}});
  point_at(map, {1000, 0});
  run();
  const auto branches = shown("mindmap_add_branch");
  ASSERT_EQ(branches.size(), 2u);
  // Near 1000 neighbouring floats lie about 0.0001 apart, hence the looser tolerance.
  EXPECT_NEAR(branches[0].at.x, 1000 - (50 + far), 1e-3);
  EXPECT_NEAR(branches[1].at.x, 1000 + 50 + far, 1e-3);

  // A node below the root gets a child button on its outward edge and a sibling button across the
  // main axis instead of branch buttons.
  point_at(left, {800, 0});
  run();
  EXPECT_TRUE(shown("mindmap_add_branch").empty());
  auto added = shown("mindmap_add_child");
  auto sibling = shown("mindmap_add_sibling");
  ASSERT_EQ(added.size(), 1u);
  ASSERT_EQ(sibling.size(), 1u);
  EXPECT_NEAR(added[0].at.x, 800 - 40 - near, 1e-3) << "beyond its left edge";
  EXPECT_NEAR(added[0].at.y, 0, 1e-4);
  EXPECT_NEAR(sibling[0].at.x, 800, 1e-4);
  EXPECT_NEAR(sibling[0].at.y, 20 + near, 1e-4) << "below its bottom edge";
  EXPECT_EQ(added[0].payload, (json{{"node_id", left.to_bits()}, {"side", "left"}}));
  EXPECT_EQ(sibling[0].payload, (json{{"node_id", left.to_bits()}, {"side", "left"}}));

  // The pointer is not set again: the new child alone must make the system move the button from
  // 745.4 to 728.8.
  child(map, left, {{"side", "left"}, {"x", 600}, {"y", 0}});
  run();
  added = shown("mindmap_add_child");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_NEAR(added[0].at.x, 800 - 40 - far, 1e-3) << "past the toggle its children give it";
}

TEST_F(HoverButtons, ACollapsedNodeGetsNoAddButtonsAndACollapsedRootNoneOnItsFullSides) {
  // The right side holds a child and the left side is free, so while the root is collapsed just
  // the left branch button remains.
  const Entity map = root({{"collapsed", true}});
  const Entity branch = child(map, map, {{"side", "right"}, {"x", 200}, {"y", 0}, {"collapsed", true}});
  child(map, branch, {{"side", "right"}, {"x", 400}, {"y", 0}});
  point_at(map, {0, 0});
  run();
  const auto branches = shown("mindmap_add_branch");
  ASSERT_EQ(branches.size(), 1u);
  EXPECT_EQ(branches[0].payload["side"], "left");
  point_at(branch, {200, 0});
  run();
  EXPECT_TRUE(shown("mindmap_add_child").empty());
  EXPECT_TRUE(shown("mindmap_add_sibling").empty());
}

TEST_F(HoverButtons, ANodeUnderThirtyPixelsGetsNoAddButtonsButItsMapKeepsItsToggles) {
  // At zoom 1 the node is 25 pixels high and 100 wide, so its height falls below the limit
  // although its width does not.
  const Entity map = root({{"height", 25}});
  child(map, map, {{"side", "right"}, {"x", 200}, {"y", 0}});
  point_at(map, {0, 0});
  run();
  EXPECT_TRUE(shown("mindmap_add_branch").empty());
  EXPECT_EQ(shown("mindmap_toggle_collapse").size(), 1u);
}

TEST_F(HoverButtons, TheButtonsStayOnTheWayToThemAndGoForAnotherElement) {
  const Entity map = root();
  const Entity branch = child(map, map, {{"side", "right"}, {"x", 300}, {"y", 0}});
  point_at(branch, {300, 0});
  run();
  const auto sibling = shown("mindmap_add_sibling");
  ASSERT_EQ(sibling.size(), 1u);
  const std::vector<ShownButton> before = shown();

  // Onto the sibling button: it is no element, and the pointer stays in the node's widened box.
  point_at(sibling[0].entity, sibling[0].at);
  run();
  EXPECT_EQ(shown("mindmap_add_sibling").size(), 1u);
  EXPECT_EQ(shown("mindmap_add_sibling")[0].entity, sibling[0].entity) << "nothing rebuilt";
  // The node's right edge is at 340, so the pointer is 100 past it, inside the reach of 112, and
  // over no element.
  point_at(std::nullopt, {300 + 40 + 100, 0});
  run();
  EXPECT_EQ(shown("mindmap_add_child").size(), 1u) << "still within 112 along the main axis";

  // The note's centre lies 10 below the node's bottom edge, inside the widened box, so it is the
  // hover on another element, not the distance, that takes the buttons away.
  const Entity note = world.spawn();
  (void)world.insert_component(note, core::Transform{.position = {300, 30}});
  point_at(note, {300, 30});
  run();
  EXPECT_TRUE(shown("mindmap_add_child").empty());
  EXPECT_TRUE(shown("mindmap_add_sibling").empty());

  // Hovering the node again gives the next step a node to hold on to; otherwise the buttons would
  // already be gone because of the note.
  point_at(branch, {300, 0});
  run();
  point_at(std::nullopt, {300, 20 + 68});
  run();
  EXPECT_TRUE(shown("mindmap_add_sibling").empty()) << "past 67 across the main axis";
}

TEST_F(HoverButtons, NearACurvedConnectorItsMapsTogglesShowButNearAnElbowNone) {
  kavelo::testing::publish_synthetic_store(world);
  MindMapRenderer renderer;
  // Both maps are placed by hand, so the layout leaves the nodes where they are put.
  const Entity curved = root({{"x", 0}, {"y", 0}, {"auto", false}});
  const Entity curved_child = child(curved, curved, {{"side", "right"}, {"x", 600}, {"y", 400}});
  const Entity elbow = root({{"x", 0}, {"y", 2000}, {"connectorStyle", "elbow"}, {"auto", false}});
  child(elbow, elbow, {{"side", "right"}, {"x", 600}, {"y", 2400}, {"connectorStyle", "elbow"}});
  // The change list is emptied after each pass, so the later passes run without the marks of the
  // set-up before them.
  for (int i = 0; i < 4; ++i) {
    renderer.update_world(world, {});
    world.changes.clear();
  }
  std::optional<core::LineGeometry> line;
  for (auto [entity, connector, geometry] : world.query<const MindMapConnector, const core::LineGeometry>()) {
    if (connector.node == curved_child) line = geometry;
  }
  ASSERT_TRUE(line) << "the curved map's connector is a cubic";
  // The curve's middle lies far from both node boxes.
  const core::Vec2 middle{(line->start.x + line->end.x) / 2.0f, (line->start.y + line->end.y) / 2.0f};
  point_at(std::nullopt, {middle.x + 30.0f, middle.y});
  run();
  EXPECT_FALSE(shown("mindmap_toggle_collapse").empty());

  // Checked first, because an elbow map without a connector would show no toggles either, and the
  // last expectation would then say nothing.
  bool polyline = false;
  for (auto [entity, connector, geometry] : world.query<const MindMapConnector, const core::PolylineGeometry>()) {
    (void)entity;
    (void)geometry;
    if (connector.root == elbow) polyline = true;
  }
  ASSERT_TRUE(polyline);
  // Halfway between the centres (0, 2000) and (600, 2400). shown() covers both maps, so the
  // toggles of the curved map must be gone too.
  point_at(std::nullopt, {300, 2200});
  run();
  EXPECT_TRUE(shown("mindmap_toggle_collapse").empty());
}

TEST_F(HoverButtons, AStillPointerRebuildsNothingAndAMovedNodeMovesItsToggles) {
  const Entity map = root();
  const Entity branch = child(map, map, {{"side", "right"}, {"x", 200}, {"y", 0}});
  child(map, branch, {{"side", "right"}, {"x", 400}, {"y", 0}});
  point_at(map, {0, 0});
  run();
  world.changes.clear();
  // Rebuilding identical buttons would pass a comparison of positions, so the test watches the
  // change counter and the change list instead.
  const std::uint64_t counter = world.change_counter;
  for (int i = 0; i < 3; ++i) run();
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_TRUE(world.changes.is_clean());

  // The hover state is not touched: the system has to notice the new position of a node that is
  // not the hovered one.
  place(branch, {200, 120});
  run();
  const auto toggles = shown("mindmap_toggle_collapse");
  ASSERT_EQ(toggles.size(), 2u);
  EXPECT_NEAR(toggles[1].at.y, 120, 1e-4);
}

TEST_F(HoverButtons, ADragRemovesEveryButtonAndTheSelectionCounts) {
  const Entity map = root();
  const Entity branch = child(map, map, {{"side", "right"}, {"x", 200}, {"y", 0}});
  core::InteractionState interaction;
  interaction.selection = {branch};
  run(&interaction);  // no pointer at all: the selection picks the map and the node
  EXPECT_EQ(shown("mindmap_toggle_collapse").size(), 1u);
  EXPECT_EQ(shown("mindmap_add_child").size(), 1u);
  // The selection stays as it was, so it is the drag that removes the buttons.
  interaction.dragging = true;
  run(&interaction);
  EXPECT_TRUE(shown().empty());
  interaction.dragging = false;
  run(nullptr);
  EXPECT_TRUE(shown().empty()) << "without an interaction state nothing is selected";
}

// Halves go away from zero, so 2.5 gives 3 and not the even neighbour 2. Converting a NaN or a
// double outside the 64-bit range to an integer is undefined in C++, so such values need a fixed
// result: 0 for NaN, the nearer limit for the others.
TEST(HoverButtonKeys, RoundHalvesAwayAndSaturate) {
  EXPECT_EQ(mind_map_hover_key(2.5), 3);
  EXPECT_EQ(mind_map_hover_key(-2.5), -3);
  EXPECT_EQ(mind_map_hover_key(2.49), 2);
  EXPECT_EQ(mind_map_hover_key(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(mind_map_hover_key(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(mind_map_hover_key(std::nan("")), 0);
  // The first argument picks the axis of the offset: false moves y, here 2 − 10 = −8, and true
  // moves x, here 1 − 10 = −9. Up and Left count as negative.
  EXPECT_EQ(hover_button_position(false, 1, 2, MindMapSide::Up, 10), (core::Vec2{1, -8}));
  EXPECT_EQ(hover_button_position(true, 1, 2, MindMapSide::Left, 10), (core::Vec2{-9, 2}));
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
