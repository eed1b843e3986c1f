// The commands a mind-map action is built from: the spawn of a new node under an anchor, and a node's JSON
// written back with one field changed.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mind_map_fixture.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/commands.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

// Checks the commands that mind_map_child_commands builds for a new node and the JSON that
// mind_map_node_json gives for an existing one. The tests set up small maps in the world with
// root_at() and child(), then new_node() takes the single spawn command apart and returns its node
// component for expect_placed() or direct checks. Building a command adds no node to the world, so
// several calls in a row see the same children; last_spawned keeps the reserved id for the test
// that carries out the spawn itself.
class MindMapActions : public testing::MindMapWorld {
 protected:
  // The node component of the one spawn the call builds; fails the test for any other answer.
  json new_node(Entity anchor, std::optional<MindMapSide> side = std::nullopt, bool at_order = false,
                std::int32_t order = 0) {
    const std::vector<core::WorldCommand> commands = mind_map_child_commands(world, anchor, side, at_order, order);
    if (commands.size() != 1) {
      ADD_FAILURE() << commands.size() << " commands";
      return json();
    }
    const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&commands[0].kind);
    if (spawn == nullptr || spawn->components.size() != 2) {
      ADD_FAILURE() << "not a spawn of a node and its kind";
      return json();
    }
    last_spawned = spawn->entity;
    EXPECT_EQ(spawn->components[1], (json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}}));
    return spawn->components[0];
  }

  Entity root_at(float x, float y, json keys = json::object()) {
    keys["x"] = x;
    keys["y"] = y;
    return node(std::nullopt, std::nullopt, keys);
  }
  Entity child(Entity root, Entity parent, json keys) { return node(root, parent, std::move(keys)); }

  Entity last_spawned;
};

struct PlacedNode {
  std::string side;
  std::int32_t order;
  std::string color;
  float x;
  float y;
};

// The fallbacks are values no test expects, so a missing key shows up as a failed comparison and
// not as an exception.
void expect_placed(const json& component, const PlacedNode& expected, const std::string& what) {
  EXPECT_EQ(component.value("side", ""), expected.side) << what;
  EXPECT_EQ(component.value("order", -1), expected.order) << what;
  EXPECT_EQ(component.value("branchColor", ""), expected.color) << what;
  EXPECT_NEAR(component.value("x", -1e9), expected.x, 1e-3) << what;
  EXPECT_NEAR(component.value("y", -1e9), expected.y, 1e-3) << what;
}

TEST_F(MindMapActions, ARootPutsANewBranchOnTheSideWithFewerChildren) {
  // The new node lies 230 from its parent along the side's axis and 90 times its order across it.
  // In the first row the left has one child against two, so the node gets left, order 1 and (100 -
  // 230, 50 + 1 * 90) = (-130, 140). The colour goes by the number of children the root already
  // has: none #7C5CFF, one #22C55E, two #F59E0B, three #EF4444.
  const struct {
    const char* name;
    const char* direction;
    std::vector<std::optional<std::string>> children;
    PlacedNode expected;
  } cases[] = {
      {"two right, one left: left", "horizontal", {"right", "right", "left"}, {"left", 1, "#EF4444", 100 - 230, 50 + 90}},
      {"a tie goes right", "horizontal", {"right", "left"}, {"right", 1, "#F59E0B", 100 + 230, 50 + 90}},
      {"childless vertical: down", "vertical", {}, {"down", 0, "#7C5CFF", 100, 50 + 230}},
      {"a child without a side counts as right", "horizontal", {std::nullopt}, {"left", 0, "#22C55E", 100 - 230, 50}},
      {"vertical, more below: up", "vertical", {"down", "down", "up"}, {"up", 1, "#EF4444", 100 + 90, 50 - 230}},
  };
  for (const auto& c : cases) {
    // Each case gets its own root, since the world keeps the nodes of the earlier cases.
    const Entity root = root_at(100, 50, {{"direction", c.direction}});
    for (const auto& side : c.children) {
      json keys = json::object();
      if (side) keys["side"] = *side;
      child(root, root, keys);
    }
    expect_placed(new_node(root), c.expected, c.name);
  }
}

TEST_F(MindMapActions, ARequestedSideAndOrderWinOnARootOnly) {
  const Entity root = root_at(0, 0);
  child(root, root, {{"side", "left"}});
  expect_placed(new_node(root, MindMapSide::Right), {"right", 0, "#22C55E", 230, 0}, "the side asked for");
  // Order 5 lands at 5 * 90 = 450 although the left has only one child. The colour is the same as
  // in the call above because that command was never applied and the root still has one child.
  expect_placed(new_node(root, MindMapSide::Left, true, 5), {"left", 5, "#22C55E", -230, 450}, "the order asked for");

  const Entity branch = child(root, root, {{"side", "left"}, {"branchColor", "#0EA5E9"}, {"x", -300}, {"y", 10}});
  child(root, branch, {{"side", "left"}});
  // The request for right is ignored: from (-300, 10) the node goes to -300 - 230 = -530 and, with
  // one child there already, to 10 + 90 = 100. It takes the branch's colour, not one chosen by the
  // number of children.
  expect_placed(new_node(branch, MindMapSide::Right), {"left", 1, "#0EA5E9", -530, 100}, "a non-root keeps its side");
  const Entity sideless = child(root, root, {{"x", 40}, {"y", 0}, {"branchColor", "#EC4899"}});
  // Treated as a right branch despite the request for left: 40 + 230 = 270.
  expect_placed(new_node(sideless, MindMapSide::Left), {"right", 0, "#EC4899", 270, 0}, "no side: right");
}

TEST_F(MindMapActions, UnderANodeOfAVerticalMapTheNodesOwnDirectionPlacesIt) {
  const Entity root = root_at(0, 0, {{"direction", "vertical"}});
  const Entity below = child(root, root, {{"side", "down"}, {"x", 10}, {"y", 230}});
  const Entity above = child(root, root, {{"side", "up"}, {"x", 10}, {"y", -230}});
  child(root, above, {{"side", "up"}});
  // The two anchors have no direction of their own set, so their children are placed sideways
  // although the root is vertical: down goes right, 10 + 230 = 240, and up goes left, 10 - 230 =
  // -220.
  expect_placed(new_node(below), {"down", 0, "#7C5CFF", 240, 230}, "down");
  expect_placed(new_node(above), {"up", 1, "#7C5CFF", -220, -230 + 90}, "up");
}

TEST_F(MindMapActions, TheNewNodeIsUntitledAndStyledLikeItsAnchorNotItsRoot) {
  // Root and anchor differ in each style field, so the values checked below show which of the two
  // was copied.
  const Entity root = root_at(0, 0, {{"shape", "square"}, {"fontSize", 30}, {"connectorStyle", "curved"}});
  const Entity anchor = child(root, root, {{"side", "right"}, {"shape", "rect"}, {"fontSize", 24},
                                           {"connectorStyle", "elbow"}, {"width", 200}, {"title", "Идея"}});
  const json component = new_node(anchor);
  EXPECT_EQ(component["type"], "mindmap.node");
  EXPECT_EQ(component["title"], "");
  EXPECT_EQ(component["shape"], "rect");
  EXPECT_EQ(component["fontSize"], 24);
  EXPECT_EQ(component["connectorStyle"], "elbow");
  EXPECT_EQ(component["root"], root.to_bits());
  EXPECT_EQ(component["parent"], anchor.to_bits());
  EXPECT_EQ(component["collapsed"], false);
  EXPECT_EQ(component["zIndex"], 1);
  // The anchor's width of 200 is not handed on either; the size and the auto flag get their
  // defaults when the node is created, as checked at the end.
  for (const char* key : {"width", "height", "direction", "auto", "position"}) EXPECT_FALSE(component.contains(key)) << key;

  // The spawn names a reserved id: nothing is in the world until the command is applied.
  EXPECT_FALSE(world.world.contains(last_spawned));
  // The reserved id has to become a live entity first, so that create has something to attach the
  // node to.
  world.spawn_at(last_spawned);
  ASSERT_TRUE(factory.create(world, last_spawned, component));
  const auto created = get_mind_map_node(world, last_spawned);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->parent, anchor);
  EXPECT_EQ(created->width, MindMapNode::default_width);
  EXPECT_EQ(created->height, MindMapNode::default_height);
  EXPECT_TRUE(created->auto_layout);
}

TEST_F(MindMapActions, AnAnchorThatIsNoNodeGivesNothing) {
  const Entity plain = world.spawn();
  EXPECT_TRUE(mind_map_child_commands(world, plain, MindMapSide::Left, false, 0).empty());
  EXPECT_TRUE(mind_map_child_commands(world, Entity::from_parts(77, 3), std::nullopt, false, 0).empty());
  EXPECT_EQ(mind_map_node_json(world, plain), std::nullopt);
}

TEST_F(MindMapActions, TheNodeJsonCarriesTheTitleFieldAndKeepsANonZeroZIndex) {
  const Entity root = root_at(5, 6, {{"title", "Корень"}, {"zIndex", 7}, {"width", 120}});
  const Entity leaf = child(root, root, {{"side", "left"}, {"order", 2}, {"x", -1}, {"y", 2}});
  // The text box is what the user types in; the actions write the stored title back.
  (void)world.insert_component(root, core::text::TextBoxContent(120.0f));

  const json root_json = mind_map_node_json(world, root).value_or(json());
  // Compared as a whole object, so an extra key fails too: a root has no parent and no side.
  EXPECT_EQ(root_json, (json{{"type", "mindmap.node"}, {"title", "Корень"}, {"root", root.to_bits()}, {"order", 0},
                             {"collapsed", false}, {"branchColor", "#7C5CFF"}, {"shape", "rounded"}, {"width", 120},
                             {"height", 42}, {"fontSize", 18}, {"x", 5}, {"y", 6}, {"direction", "horizontal"},
                             {"auto", true}, {"connectorStyle", "curved"}, {"zIndex", 7}}));
  const json leaf_json = mind_map_node_json(world, leaf).value_or(json());
  EXPECT_EQ(leaf_json["parent"], root.to_bits());
  EXPECT_EQ(leaf_json["side"], "left");
  EXPECT_EQ(leaf_json["order"], 2);
  EXPECT_FALSE(leaf_json.contains("zIndex")) << "0 is the reader's default";

  // Written back with one field flipped, the root keeps its place in the stack.
  json flipped = root_json;
  flipped["collapsed"] = true;
  ASSERT_TRUE(factory.replace(world, root, flipped));
  // The value survives because the JSON carries it; without the key the reader would take 0.
  EXPECT_EQ(world.get<core::ZIndex>(root)->value, 7);
  EXPECT_TRUE(get_mind_map_node(world, root)->collapsed);

  (void)world.remove_component<core::Transform>(leaf);
  // Without a Transform the position falls back to (0, 0); the leaf was created at (-1, 2).
  const json unplaced = mind_map_node_json(world, leaf).value_or(json());
  EXPECT_EQ(unplaced["x"], 0);
  EXPECT_EQ(unplaced["y"], 0);
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
