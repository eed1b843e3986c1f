/*
 * Checks where the automatic layout puts the nodes of a mind map and which nodes a collapsed
 * ancestor hides. Most layout tests build a small map, run layout_mind_maps on the world and
 * compare node centres with positions worked out by hand. At the default font size, nodes of 60 ×
 * 42, a gap of 150 between levels and one of 30 between siblings explain the numbers: the first
 * level stands 50 + 150 + 30 = 230 from the root, further levels 210 apart, sibling leaves 72
 * apart. The root itself is the fixed point from which its map is measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mind_map_fixture.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

class MindMapLayout : public testing::MindMapWorld {
 protected:
  // A root 100 x 40 at (0, 0) with the given keys.
  Entity root(json keys = json::object()) {
    json record = {{"width", 100}, {"height", 40}};
    record.update(keys);
    return node(std::nullopt, std::nullopt, record);
  }
  Entity child(Entity map, Entity parent, json keys = json::object()) { return node(map, parent, keys); }

  bool moved_mark(Entity entity) const { return world.changes.changed_entities_of<core::Transform>().contains(entity); }
};

TEST_F(MindMapLayout, ChildrenGoToBothSidesOfTheRoot) {
  const Entity map = root();
  const Entity upper = child(map, map, {{"order", 0}});
  const Entity lower = child(map, map, {{"order", 1}});
  const Entity left = child(map, map, {{"side", "left"}, {"width", 80}});
  // Two leaves with a gap take 42 + 30 + 42 = 114, so their centres lie at −57 + 21 = −36 and at
  // 36. The left side is stacked on its own: its one node sits at 0, and its width of 80 puts it
  // at −(50 + 150 + 40) = −240.
  layout_mind_maps(world);
  expect_at(upper, 230, -36);
  expect_at(lower, 230, 36);
  expect_at(left, -240, 0);
  expect_at(map, 0, 0);
}

TEST_F(MindMapLayout, SidesFollowTheDirectionOfTheMap) {
  struct Case {
    const char* name;
    const char* direction;
    const char* side;
    core::Vec2 expected;
  };
  // In a vertical map the heights count along the main axis: 20 + 150 + 21 = 191. A side that
  // belongs to the other direction is still understood: right and down are the positive side, left
  // and up the negative one.
  const std::vector<Case> cases = {
      {"vertical down", "vertical", "down", {0, 191}},
      {"vertical up", "vertical", "up", {0, -191}},
      {"vertical right goes below", "vertical", "right", {0, 191}},
      {"vertical left goes above", "vertical", "left", {0, -191}},
      {"horizontal up goes left", "horizontal", "up", {-230, 0}},
      {"horizontal down goes right", "horizontal", "down", {230, 0}},
      {"no side is the positive side", "vertical", "", {0, 191}},
  };
  for (const Case& c : cases) {
    // Each case starts with a fresh world, so no map of an earlier case is laid out along with it.
    world = core::WorldContext{};
    const Entity map = root({{"direction", c.direction}});
    const Entity one = child(map, map, std::string(c.side).empty() ? json::object() : json{{"side", c.side}});
    layout_mind_maps(world);
    expect_at(one, c.expected.x, c.expected.y, c.name);
  }
}

TEST_F(MindMapLayout, RootFontSizeScalesEveryGap) {
  struct Case {
    const char* name;
    float font_size;
    float scale;
  };
  const std::vector<Case> cases = {
      {"36 doubles", 36.0f, 2.0f},
      {"6 gives a third", 6.0f, 1.0f / 3.0f},
      {"144 gives 8", 144.0f, 8.0f},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.01f},
  };
  for (const Case& c : cases) {
    world = core::WorldContext{};
    const Entity map = root();
    // The scale is the font size divided by 18: 36 gives 2 and 144 gives 8. The value is written
    // straight into the component, because NaN has no form in JSON.
    world.get_mut<MindMapNode>(map)->font_size = c.font_size;
    const Entity upper = child(map, map, {{"order", 0}});
    const Entity lower = child(map, map, {{"order", 1}});
    layout_mind_maps(world);
    // The gaps grow with the scale, the node sizes do not. At scale 2 the main distance is 50 +
    // 300 + 30 = 380 and the siblings lie (42 + 60) / 2 = 51 off the centre; at 0.01 these are
    // 81.5 and 21.15.
    const float main = 50.0f + 150.0f * c.scale + 30.0f;
    const float cross = (42.0f + 30.0f * c.scale) / 2.0f;
    expect_at(upper, main, -cross, c.name);
    expect_at(lower, main, cross, c.name);
  }
}

TEST_F(MindMapLayout, OnlyTheRootsFontSizeCounts) {
  const Entity map = root();
  // If this font size counted, the gap after it would be eight times as wide; the grandchild still
  // stands one plain step of 210 further, at 440.
  const Entity big = child(map, map, {{"fontSize", 144}});
  const Entity grandchild = child(map, big);
  layout_mind_maps(world);
  expect_at(big, 230, 0);
  expect_at(grandchild, 230 + 30 + 150 + 30, 0);
}

TEST_F(MindMapLayout, GrandchildrenContinueOnTheirBranchSide) {
  const Entity map = root();
  const Entity branch = child(map, map, {{"side", "left"}});
  // The grandchild asks for the right, but below the first level the side of the branch wins.
  const Entity grandchild = child(map, branch, {{"side", "right"}});
  layout_mind_maps(world);
  expect_at(branch, -230, 0);
  expect_at(grandchild, -230 - 210, 0);
}

TEST_F(MindMapLayout, SiblingsStackByOrderThenStoreOrder) {
  const Entity map = root();
  // Orders are ranks, not slots: the unused 1 leaves no hole, and the two nodes with order 0 keep
  // the order of their creation.
  const Entity two = child(map, map, {{"order", 2}});
  const Entity minus_one = child(map, map, {{"order", -1}});
  const Entity zero = child(map, map, {{"order", 0}});
  const Entity zero_again = child(map, map, {{"order", 0}});
  layout_mind_maps(world);
  // Four 42-high leaves with three gaps: 258 high, centred on the root.
  expect_at(minus_one, 230, -129 + 21);
  expect_at(zero, 230, -129 + 21 + 72);
  expect_at(zero_again, 230, -129 + 21 + 144);
  expect_at(two, 230, -129 + 21 + 216);
}

TEST_F(MindMapLayout, ParentSitsBetweenItsFirstAndLastChild) {
  const Entity map = root();
  const Entity middle = child(map, map);
  const Entity leaf = child(map, middle, {{"order", 0}});
  const Entity inner = child(map, middle, {{"order", 1}});
  const Entity inner_first = child(map, inner, {{"order", 0}});
  const Entity inner_second = child(map, inner, {{"order", 1}});
  layout_mind_maps(world);
  // The middle node's band is 42 + 30 + 114 = 186 high and starts at -93.
  const float start = -93.0f;
  // The leaf's centre is −93 + 21 = −72; the inner band starts at −93 + 72 = −21, is 114 high and
  // puts its node at 36. The middle node takes the mean of the two, −18, and not the centre of its
  // band, 0.
  expect_at(leaf, 440, start + 21);
  expect_at(inner, 440, start + 129);
  expect_at(middle, 230, start + 75);
  expect_at(inner_first, 650, start + 72 + 21);
  expect_at(inner_second, 650, start + 72 + 93);
}

TEST_F(MindMapLayout, NodeTallerThanItsChildrenSitsAtItsBandCentre) {
  const Entity map = root();
  const Entity tall = child(map, map, {{"height", 200}});
  const Entity first = child(map, tall, {{"order", 0}});
  const Entity second = child(map, tall, {{"order", 1}});
  const Entity below = child(map, map, {{"order", 1}});
  layout_mind_maps(world);
  // Extents 200 and 42 with one gap: the stack runs from -136; the tall band holds its children centred.
  expect_at(tall, 230, -36);
  // The children need 114 of the 200, so their stack starts 57 above the tall node's centre of −36
  // and they land at −72 and 0. The next sibling follows after 200 + 30 and ends up at 115.
  expect_at(first, 440, -36 - 36);
  expect_at(second, 440, -36 + 36);
  expect_at(below, 230, -136 + 230 + 21);
}

TEST_F(MindMapLayout, CollapsedNodeCountsWithItsOwnSizeAndKeepsItsDescendantsWhereTheyAre) {
  const Entity map = root();
  const Entity folded = child(map, map, {{"collapsed", true}, {"order", 0}});
  // If the layout went below a collapsed node, this one would move to (440, −36); its recorded
  // position staying as it is shows that the layout stops there.
  const Entity under = child(map, folded, {{"x", 500}, {"y", 600}});
  const Entity deeper = child(map, under, {{"x", 700}, {"y", 800}});
  const Entity sibling = child(map, map, {{"order", 1}});
  layout_mind_maps(world);
  expect_at(folded, 230, -36);
  expect_at(sibling, 230, 36);
  expect_at(under, 500, 600);
  expect_at(deeper, 700, 800);
}

TEST_F(MindMapLayout, NodeBeingEditedKeepsItsPlaceWhileItsSiblingsMove) {
  const Entity map = root();
  const Entity edited = child(map, map, {{"order", 0}, {"x", 5}, {"y", 6}});
  // The edited node still holds its slot in the stack: without it this sibling would be centred at
  // 0 and not at 36.
  const Entity other = child(map, map, {{"order", 1}});
  core::text::TextBoxContent box(60);
  box.is_editing = true;
  ASSERT_TRUE(world.insert_component(edited, std::move(box)));
  layout_mind_maps(world);
  expect_at(edited, 5, 6);
  expect_at(other, 230, 36);
}

TEST_F(MindMapLayout, SmallDifferencesAreNeitherWrittenNorMarked) {
  const Entity map = root();
  // The target is x = 230 for both, so they start 0.4 and 0.6 away: the first difference is small
  // enough to be left, the second is corrected.
  const Entity near = child(map, map, {{"order", 0}, {"x", 230.4}, {"y", -36}});
  const Entity far = child(map, map, {{"order", 1}, {"x", 230.6}, {"y", 36}});
  world.changes.clear();
  layout_mind_maps(world);
  expect_at(near, 230.4f, -36);
  EXPECT_FALSE(moved_mark(near));
  expect_at(far, 230, 36);
  EXPECT_TRUE(moved_mark(far));

  // The near node is still 0.4 off here, and that leftover must not mark it on a later run either.
  world.changes.clear();
  layout_mind_maps(world);
  EXPECT_TRUE(world.changes.changed_entities_of<core::Transform>().empty());
}

TEST_F(MindMapLayout, RotationAndScaleAreNeverTouched) {
  const Entity map = root();
  const Entity one = child(map, map);
  // Writing a whole new Transform would reset rotation and scale, so the layout has to change the
  // position in place.
  world.get_mut<core::Transform>(one)->rotation = 0.25f;
  world.get_mut<core::Transform>(one)->scale = {2.0f, 3.0f};
  layout_mind_maps(world);
  const auto transform = world.get<core::Transform>(one);
  EXPECT_EQ(transform->rotation, 0.25f);
  EXPECT_EQ(transform->scale.x, 2.0f);
  EXPECT_EQ(transform->scale.y, 3.0f);
}

TEST_F(MindMapLayout, MapsThatCannotBeLaidOutAreLeftAlone) {
  const Entity manual = root({{"auto", false}, {"x", 10}});
  const Entity manual_child = child(manual, manual, {{"x", 1}, {"y", 2}});
  const Entity unplaced = root();
  const Entity unplaced_child = child(unplaced, unplaced, {{"x", 3}, {"y", 4}});
  // Without a Transform the root has no position to measure from, so its map cannot be placed.
  ASSERT_TRUE(world.remove_component<core::Transform>(unplaced));
  // A root that names another node as its root is not in its own tree.
  const Entity stray = root({{"root", (std::uint64_t{9} << 32) | 9}});
  const Entity stray_child = child(stray, stray, {{"x", 5}, {"y", 6}});
  world.changes.clear();
  layout_mind_maps(world);
  expect_at(manual, 10, 0);
  expect_at(manual_child, 1, 2);
  expect_at(unplaced_child, 3, 4);
  expect_at(stray_child, 5, 6);
  EXPECT_TRUE(world.changes.changed_entities_of<core::Transform>().empty());
}

TEST_F(MindMapLayout, RootStaysAndTheMapFollowsIt) {
  const Entity map = root({{"x", 1000}, {"y", -500}});
  const Entity one = child(map, map);
  layout_mind_maps(world);
  expect_at(map, 1000, -500);
  expect_at(one, 1230, -500);
  // Positions are computed from the root's current place on each run, so moving the root and
  // laying out again carries the map along.
  place(map, {0, 0});
  layout_mind_maps(world);
  expect_at(one, 230, 0);
}

TEST_F(MindMapLayout, ParentLoopsAndParentsInAnotherMapEndTheRunAndMoveNothing) {
  const Entity map = root();
  const Entity other = root({{"x", 2000}});
  // Two nodes of the first map that name each other as parents, and one parented into the second map.
  const Entity first = world.spawn();
  const Entity second = world.spawn();
  const auto looped = [&](Entity parent, float x) {
    return json{{"type", "mindmap.node"}, {"root", map.to_bits()}, {"parent", parent.to_bits()}, {"x", x}};
  };
  ASSERT_TRUE(factory.create(world, first, looped(second, 11)));
  ASSERT_TRUE(factory.create(world, second, looped(first, 22)));
  const Entity other_child = child(other, other);
  const Entity crossing = child(map, other_child, {{"x", 33}});
  // Its place at y = 0 shows that the looped and crossing nodes, though they name the same root,
  // take no room in the stack.
  const Entity regular = child(map, map);

  // Returning at all is part of the check, since walking up the parents of a loop has no natural
  // end. No node is collapsed, so nothing is hidden.
  EXPECT_TRUE(compute_hidden_mind_map_nodes(world).empty());
  layout_mind_maps(world);
  expect_at(first, 11, 0);
  expect_at(second, 22, 0);
  expect_at(crossing, 33, 0);
  expect_at(regular, 230, 0);
  expect_at(other_child, 2230, 0);
}

TEST_F(MindMapLayout, NodesAtFarApartEntityIndicesAreLaidOutAlike) {
  // Few nodes over a wide range of indices: nodes are then found through a hash map, not a flat table.
  const Entity map = Entity::from_parts(200000, 1);
  const Entity far_child = Entity::from_parts(150000, 3);
  world.spawn_at(map);
  world.spawn_at(far_child);
  ASSERT_TRUE(factory.create(world, map, json{{"type", "mindmap.node"}, {"width", 100}, {"height", 40}}));
  ASSERT_TRUE(factory.create(world, far_child,
                             json{{"type", "mindmap.node"}, {"root", map.to_bits()}, {"parent", map.to_bits()}}));
  const Entity near_child = child(map, far_child, {{"side", "left"}});
  layout_mind_maps(world);
  expect_at(far_child, 230, 0);
  expect_at(near_child, 440, 0);
}

TEST_F(MindMapLayout, DeepChainIsLaidOutWithoutRecursion) {
  const Entity map = root();
  Entity parent = map;
  constexpr int depth = 5000;
  for (int level = 0; level < depth; ++level) parent = child(map, parent);
  layout_mind_maps(world);
  // Float sums over thousands of levels: a unit of tolerance.
  EXPECT_NEAR(position(parent).x, 230.0 + (depth - 1) * 210.0, 1.0);
  EXPECT_EQ(position(parent).y, 0.0f);
}

TEST(MindMapHidden, DescendantsOfCollapsedNodesAreHidden) {
  core::WorldContext world;
  MindMapNodeFactory factory;
  const auto make = [&](std::optional<Entity> root, std::optional<Entity> parent, bool collapsed) {
    const Entity entity = world.spawn();
    json record = {{"type", "mindmap.node"}, {"collapsed", collapsed}};
    if (root) record["root"] = root->to_bits();
    if (parent) record["parent"] = parent->to_bits();
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this lambda has
    // to return the entity.
    EXPECT_TRUE(factory.create(world, entity, record));
    return entity;
  };
  const Entity map = make(std::nullopt, std::nullopt, false);
  const Entity folded = make(map, map, true);
  const Entity under = make(map, folded, false);
  const Entity deeper = make(map, under, true);
  const Entity deepest = make(map, deeper, false);
  const Entity open = make(map, map, false);
  // The parent id names no existing entity, so the walk upwards ends there and finds nothing
  // collapsed.
  const Entity orphan = make(map, Entity::from_parts(999, 1), false);
  // A loop through a collapsed node hides both of its nodes: each has the collapsed one above it.
  const Entity loop_a = world.spawn();
  const Entity loop_b = world.spawn();
  // The loop nodes name no root, so hiding follows the parent links alone.
  ASSERT_TRUE(factory.create(world, loop_a, json{{"type", "mindmap.node"}, {"parent", loop_b.to_bits()}}));
  ASSERT_TRUE(factory.create(world, loop_b,
                             json{{"type", "mindmap.node"}, {"parent", loop_a.to_bits()}, {"collapsed", true}}));

  const core::EntitySet hidden = compute_hidden_mind_map_nodes(world);
  EXPECT_FALSE(hidden.contains(map));
  EXPECT_FALSE(hidden.contains(folded));
  EXPECT_TRUE(hidden.contains(under));
  EXPECT_TRUE(hidden.contains(deeper));
  EXPECT_TRUE(hidden.contains(deepest));
  EXPECT_FALSE(hidden.contains(open));
  EXPECT_FALSE(hidden.contains(orphan));
  EXPECT_TRUE(hidden.contains(loop_a));
  EXPECT_TRUE(hidden.contains(loop_b));
  // The three nodes below the folded one and the two in the loop make five; the count rules out
  // further hidden entities.
  EXPECT_EQ(hidden.size(), 5u);
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
