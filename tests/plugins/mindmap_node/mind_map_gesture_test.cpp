/*
 * Checks what a mind map node and its map look like after resize and drag gestures. A resize goes
 * through mind_map_apply_resize once per step, and the first step stores a MindMapResizeBaseline
 * that later steps are measured against. mind_map_finish_drag then closes the gesture: with true
 * it ends a resize, dropping the baseline and laying out the map, and with false it ends a move,
 * which may turn a branch over to the other side of the root. Nothing but that closing call ends a
 * gesture, so tests that need a fresh baseline must make it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "mind_map_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/plugins/mindmap_node/tool/mind_map_gestures.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using nlohmann::json;

// The entity must carry a mind map node, since node_of dereferences the lookup unchecked. It
// returns a copy, so a value taken before a gesture keeps the old state.
class MindMapGesture : public testing::MindMapWorld {
 protected:
  MindMapNode node_of(core::Entity entity) const { return *get_mind_map_node(world, entity); }

  // A rectangle of the size centred at (cx, cy).
  static core::Rect rect_of(float width, float height, float cx = 0.0f, float cy = 0.0f) {
    // Corners go minimum first, then maximum, so 120 x 84 about the origin becomes (-60, -42, 60,
    // 42).
    return {cx - width / 2.0f, cy - height / 2.0f, cx + width / 2.0f, cy + height / 2.0f};
  }

  // Applies one step and leaves the gesture open, so repeated calls on one entity share the
  // baseline of the first.
  float resize(core::Entity entity, float width, float height) {
    EXPECT_TRUE(mind_map_apply_resize(rect_of(width, height), 0, world, entity));
    return node_of(entity).font_size;
  }
};

// ---- Resizing ----

TEST_F(MindMapGesture, FontSizeScalesWithTheDiagonalAgainstTheGesturesStart) {
  // The width, height and font are the node's state before the gesture. The expected font is
  // checked after the last step only, so the steps before it must leave no trace.
  struct Case {
    const char* name;
    float width, height, font;
    std::vector<std::pair<float, float>> steps;
    float expected;
  };
  // The font is the starting font times the ratio of diagonals, held within 6 to 144. Going from
  // 60 x 42 to 120 x 84 doubles the diagonal, so 18 becomes 36, while 180 x 126 would take 100 to
  // 300 and stops at 144. With the zero baseline, 3 x 4 has diagonal 5, and 18 * 5 / 1 is 90.
  const Case cases[] = {
      {"doubled in one step", 60, 42, 18, {{120, 84}}, 36},
      {"doubled through detours", 60, 42, 18, {{70, 50}, {300, 10}, {90, 60}, {120, 84}}, 36},
      {"back to the start in the same gesture", 60, 42, 18, {{120, 84}, {60, 42}}, 18},
      {"a tiny rectangle counts as 1 x 1", 60, 42, 18, {{0.5f, 0.5f}}, 6},
      {"no larger than 144", 60, 42, 100, {{180, 126}}, 144},
      {"no smaller than 6", 60, 42, 8, {{15, 10.5f}}, 6},
      {"a degenerate baseline counts as diagonal 1", 0, 0, 18, {{3, 4}}, 90},
  };
  // Each case makes its own node, because the gesture is never finished here and a reused node
  // would keep the previous case's baseline.
  for (const auto& c : cases) {
    const core::Entity entity =
        node(std::nullopt, std::nullopt, {{"width", c.width}, {"height", c.height}, {"fontSize", c.font}});
    if (c.width == 0) {
      // The codec keeps positive sizes only; the gesture must cope with whatever the node holds.
      world.get_mut<MindMapNode>(entity)->width = 0.0f;
      world.get_mut<MindMapNode>(entity)->height = 0.0f;
    }
    float font = 0.0f;
    for (const auto& [w, h] : c.steps) font = resize(entity, w, h);
    EXPECT_NEAR(font, c.expected, 1e-3) << c.name;
  }
}

TEST_F(MindMapGesture, ResizingCentresTheNodeResetsItsScaleAndRefitsIt) {
  const core::Entity entity = node(std::nullopt, std::nullopt, {{"x", 10}, {"y", 20}});
  world.get_mut<core::Transform>(entity)->scale = {2.0f, 3.0f};
  world.get_mut<core::Transform>(entity)->rotation = 0.25f;
  // Forgets the changes from creating and editing the node, so the sets read below can only come
  // from the resize.
  world.changes.clear();
  // The rectangle is 120 x 84 with its centre at (160, 92), twice the default 60 x 42, so the font
  // becomes 36.
  ASSERT_TRUE(mind_map_apply_resize(core::Rect{100, 50, 220, 134}, 0, world, entity));
  const auto transform = *world.get<core::Transform>(entity);
  EXPECT_FLOAT_EQ(transform.position.x, 160.0f);
  EXPECT_FLOAT_EQ(transform.position.y, 92.0f);
  EXPECT_EQ(transform.scale, (core::Vec2{1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(transform.rotation, 0.25f);
  // Without a font store the refresh fits the height to the larger font.
  EXPECT_NEAR(node_of(entity).height, 40.0f + 36.0f + 2.0f * 2.88f, 1e-3);
  EXPECT_FLOAT_EQ(node_of(entity).width, 60.0f) << "the width is the refresh's, not the rectangle's";
  for (const auto& changed : {world.changes.changed_entities_of<MindMapNode>(),
                              world.changes.changed_entities_of<core::Transform>(),
                              world.changes.changed_entities_of<core::BoundingBox>(),
                              world.changes.changed_entities_of<MindMapResizeBaseline>()}) {
    EXPECT_TRUE(changed.contains(entity));
  }
}

TEST_F(MindMapGesture, TheBaselineLastsForTheGestureOnly) {
  const core::Entity entity = node(std::nullopt, std::nullopt);
  EXPECT_FALSE(world.world.has<MindMapResizeBaseline>(entity));
  resize(entity, 120, 84);
  ASSERT_TRUE(world.world.has<MindMapResizeBaseline>(entity));
  // The baseline holds the size and font from before the first step, not the 36 that step
  // produced.
  EXPECT_EQ(*world.get<MindMapResizeBaseline>(entity), (MindMapResizeBaseline{60.0f, 42.0f, 18.0f}));
  mind_map_finish_drag(world, entity, true);
  EXPECT_FALSE(world.world.has<MindMapResizeBaseline>(entity));

  // The next gesture starts from the node as it is now: font 36 and the size the refresh gave it.
  const MindMapNode now = node_of(entity);
  // Halving both sides halves the diagonal, so 36 returns to 18. Measured against the old 60 x 42
  // baseline it would come out smaller.
  EXPECT_NEAR(resize(entity, now.width / 2.0f, now.height / 2.0f), 18.0f, 1e-3);
}

TEST_F(MindMapGesture, ANodeIsNeededForAResize) {
  const core::Entity plain = world.spawn();
  EXPECT_FALSE(mind_map_apply_resize(rect_of(10, 10), 0, world, plain));
  EXPECT_FALSE(world.world.has<MindMapResizeBaseline>(plain));
  // Finishing either kind of gesture on an entity without a node must simply do nothing.
  mind_map_finish_drag(world, plain, true);
  mind_map_finish_drag(world, plain, false);
}

TEST_F(MindMapGesture, EndingAResizeLaysTheMapOutAgain) {
  const core::Entity root = node(std::nullopt, std::nullopt, {{"x", 0}, {"y", 0}});
  const core::Entity first = node(root, root, {{"side", "right"}, {"order", 0}});
  const core::Entity second = node(root, root, {{"side", "right"}, {"order", 1}});
  // Lays the map out once with no resize before it, so the positions read next are the layout's
  // own and can be compared with those after the resize.
  mind_map_finish_drag(world, root, true);
  const float second_y = position(second).y;
  const float first_y = position(first).y;

  resize(first, 180, 126);  // three times the diagonal: font 54
  // Moves the node well away, so finding it back in its column proves that the layout placed it.
  world.get_mut<core::Transform>(first)->position = {500.0f, 500.0f};
  mind_map_finish_drag(world, first, true);
  EXPECT_GT(position(second).y, second_y + 40.0f) << "the sibling makes room for the taller node";
  // Centred in its wider band, which starts further up by as much as the node grew.
  EXPECT_NEAR(position(first).y, first_y, 1e-3) << "the resized child is put back in its place";
  EXPECT_NEAR(position(first).x, position(second).x, 1e-3) << "and in its column";
}

// ---- Dragging across the root ----

class MindMapFlip : public MindMapGesture {
 protected:
  // A manual map: root at (0, 0), a child on `side` at `child_at` with a grandchild 100 further out.
  void build(const char* direction, const char* side, core::Vec2 child_at, bool automatic = false) {
    root = node(std::nullopt, std::nullopt, {{"x", 0}, {"y", 0}, {"direction", direction}, {"auto", automatic}});
    const bool horizontal = std::string(direction) == "horizontal";
    // Outwards is positive for right and down, negative for left and up.
    const float out = (std::string(side) == "right" || std::string(side) == "down") ? 100.0f : -100.0f;
    child = node(root, root, {{"side", side}, {"x", child_at.x}, {"y", child_at.y}});
    grandchild = node(root, child, {{"side", side},
                                    {"x", child_at.x + (horizontal ? out : 0.0f)},
                                    {"y", child_at.y + (horizontal ? 0.0f : out)}});
    // Shares the child's side but is not below it, so it shows whether a flip spills over to other
    // branches.
    sibling = node(root, root, {{"side", side}, {"x", 30}, {"y", 30}});
  }

  // Moves the child alone; the grandchild stays put unless a test places it, so mirroring starts
  // from wherever it was left.
  void drop(core::Vec2 at) {
    place(child, at);
    mind_map_finish_drag(world, child, false);
  }

  core::Entity root, child, grandchild, sibling;
};

TEST_F(MindMapFlip, ARightBranchDroppedLeftOfTheRootTurnsOver) {
  build("horizontal", "right", {200, 0});
  place(grandchild, {-100, 40});  // 100 right of where the child is dropped
  drop({-200, 0});
  EXPECT_EQ(node_of(child).side, MindMapSide::Left);
  EXPECT_EQ(node_of(grandchild).side, MindMapSide::Left);
  expect_at(child, -200, 0, "the dropped node stays where it was dropped");
  // Mirroring x about -200 gives 2 * -200 - (-100) = -300, and y keeps its 40.
  expect_at(grandchild, -300, 40, "mirrored about the dropped node");
  EXPECT_EQ(node_of(sibling).side, MindMapSide::Right) << "other branches stay";
  expect_at(sibling, 30, 30);
}

TEST_F(MindMapFlip, ADropNearOrOnItsOwnSideChangesNothing) {
  // At -0.5 the node is just past the root's centre yet must not flip, so crossing by a hair is
  // not enough.
  for (const float x : {-0.5f, 0.5f, 40.0f}) {
    build("horizontal", "right", {200, 0});
    const core::Vec2 grandchild_at = position(grandchild);
    drop({x, 0});
    EXPECT_EQ(node_of(child).side, MindMapSide::Right) << x;
    EXPECT_EQ(node_of(grandchild).side, MindMapSide::Right) << x;
    expect_at(grandchild, grandchild_at.x, grandchild_at.y, "unmoved");
  }
}

TEST_F(MindMapFlip, AVerticalMapTurnsOverAlongY) {
  build("vertical", "down", {0, 200});
  place(grandchild, {0, -100});  // 100 below where the child is dropped
  // The drop is off-centre in x on purpose: mirroring x as well would move the grandchild from 0
  // to 20.
  drop({10, -200});
  EXPECT_EQ(node_of(child).side, MindMapSide::Up);
  EXPECT_EQ(node_of(grandchild).side, MindMapSide::Up);
  expect_at(grandchild, 0, -300, "mirrored in y only");

  build("vertical", "up", {0, -200});
  drop({0, 150});
  EXPECT_EQ(node_of(child).side, MindMapSide::Down);
  // The grandchild was built at -300, so 2 * 150 - (-300) gives 600.
  expect_at(grandchild, 0, 600, "300 above the old place is 300 past the dropped node");
}

TEST_F(MindMapFlip, AutomaticMapsAndNodesWithoutSideNeverFlip) {
  build("horizontal", "right", {200, 0}, true);
  drop({-200, 0});
  EXPECT_EQ(node_of(child).side, MindMapSide::Right);
  expect_at(grandchild, 300, 0);

  build("horizontal", "right", {200, 0});
  // The child loses its side while the grandchild keeps its own, so the check below also shows
  // that the branch under it is left alone.
  world.get_mut<MindMapNode>(child)->side = std::nullopt;
  drop({-200, 0});
  EXPECT_FALSE(node_of(child).side);
  EXPECT_EQ(node_of(grandchild).side, MindMapSide::Right);

  build("horizontal", "right", {200, 0});
  place(root, {-500, 0});
  // Gives the root a side, so that a missing side cannot be the reason it does not flip.
  world.get_mut<MindMapNode>(root)->side = MindMapSide::Right;
  mind_map_finish_drag(world, root, false);
  EXPECT_EQ(node_of(root).side, MindMapSide::Right) << "the root itself";
}

TEST_F(MindMapFlip, AParentLoopIsWalkedOnce) {
  build("horizontal", "right", {200, 0});
  // child -> grandchild -> child: the branch walk must end and mirror each node once.
  world.get_mut<MindMapNode>(child)->parent = grandchild;
  drop({-200, 0});
  EXPECT_EQ(node_of(grandchild).side, MindMapSide::Left);
  // One mirroring takes 300 to 2 * -200 - 300 = -700; a second would bring it back to 300.
  expect_at(grandchild, -700, 0);
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
