/*
 * Checks the geometry beneath the selection gestures: finding the frame handle under a point,
 * turning points, mapping the pointer into an element's box, testing a rectangle against the view
 * and collecting descendants. The override tests cover previews of parented elements: an override
 * is stored relative to the parent, and effective_transform combines it with the parent's place to
 * give what is shown. Setting a world transform and reading the effective one must therefore give
 * the same value back.
 */
#include "quillmere/renderer/tools/select_geometry.hpp"

#include <numbers>

#include <gtest/gtest.h>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::Vec2;
using test::ToolFixture;

// Adds two kinds with a restricted set of handles: argument 1 leaves the corners, 2 the edge
// midpoints. They go to the front so that they are matched before the fixture's own behaviours.
struct GeometryHandleFixture : ToolFixture {
  GeometryHandleFixture() {
    behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "corners"); },
                         std::make_shared<test::BoxBehavior>(1));
    behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "edges"); },
                         std::make_shared<test::BoxBehavior>(2));
  }
  // One element selected: its frame is the rectangle (0, 0)-(100, 50), turned by `rotation` about its centre.
  void select_box(std::string type, float rotation = 0.0f) {
    interaction.selection = {typed_box(std::move(type), 0, 0, 100, 50, rotation)};
  }
  std::optional<std::uint8_t> handle_at(float x, float y) {
    auto c = context();
    return resize_handle_at(c, Vec2{x, y});
  }
};

TEST(ResizeHandleAt, ReachIsThirteenPixels) {
  GeometryHandleFixture f;
  f.select_box("box");
  f.input.zoom = 2.0f;
  // The reach is 13 / zoom in world units, so 6.5 at zoom 2. A distance of exactly 6.5 still hits,
  // 6.6 does not.
  EXPECT_EQ(f.handle_at(-6.5f, 0), 0);
  EXPECT_EQ(f.handle_at(-6.6f, 0), std::nullopt);
  f.input.zoom = 0.0f;  // floored at 0.0001: 130000 units
  // At this reach all eight handles qualify, and handle 4 at (100, 50) is nearer than handle 0.
  // The answer 0 shows that the search does not pick the nearest.
  EXPECT_EQ(f.handle_at(1000, 1000), 0);
}

TEST(ResizeHandleAt, EveryHandleAndItsCursor) {
  struct Case {
    Vec2 point;
    std::uint8_t handle;
    const char* cursor;
  };
  // Handles are numbered clockwise from the top left: even numbers are corners, odd ones edge
  // midpoints. Opposite handles, such as 0 and 4, share a cursor.
  const Case cases[] = {
      {{0, 0}, 0, "nwse-resize"},   {{50, 0}, 1, "ns-resize"},   {{100, 0}, 2, "nesw-resize"},
      {{100, 25}, 3, "ew-resize"},  {{100, 50}, 4, "nwse-resize"}, {{50, 50}, 5, "ns-resize"},
      {{0, 50}, 6, "nesw-resize"}, {{0, 25}, 7, "ew-resize"},
  };
  GeometryHandleFixture f;
  f.select_box("box");
  for (const Case& c : cases) {
    // The offset (3, -3) is about 4.2 units long, so the handle is found beside its exact point as
    // well.
    EXPECT_EQ(f.handle_at(c.point.x + 3, c.point.y - 3), c.handle) << int(c.handle);
    EXPECT_EQ(resize_handle_cursor(c.handle).css_name(), c.cursor) << int(c.handle);
  }
  // The nearest handles, 1 and 5, are 25 units away, out of reach.
  EXPECT_EQ(f.handle_at(50, 25), std::nullopt) << "the middle";
  EXPECT_EQ(resize_handle_cursor(8).css_name(), "default");
}

TEST(ResizeHandleAt, HandleStyleLimitsTheSearch) {
  struct Case {
    const char* type;
    Vec2 point;
    std::optional<std::uint8_t> expected;
  };
  // (50, 0) is the top edge's midpoint, which the corners kind does not offer, and (0, 0) is a
  // corner, which the edges kind does not offer. The search does not jump to a more distant handle
  // instead.
  const Case cases[] = {
      {"corners", {50, 0}, std::nullopt}, {"corners", {100, 50}, 4},
      {"edges", {0, 0}, std::nullopt},    {"edges", {50, 0}, 1},
      {"nohandles", {0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    GeometryHandleFixture f;
    f.select_box(c.type);
    EXPECT_EQ(f.handle_at(c.point.x, c.point.y), c.expected) << c.type << " " << c.point.x;
  }
  GeometryHandleFixture empty;
  EXPECT_EQ(empty.handle_at(0, 0), std::nullopt) << "no selection";
}

TEST(ResizeHandleAt, RotatedFrameMovesHandlesButNotCursors) {
  GeometryHandleFixture f;
  f.select_box("box", std::numbers::pi_v<float> / 2);
  // Corner 0 turned a quarter about the centre (50, 25).
  const auto handle = f.handle_at(75, -25);
  // Corner (0, 0) lies at (-50, -25) from the centre. A quarter turn maps (x, y) to (-y, x),
  // giving (25, -50), so the corner lands on (75, -25). The cursor depends on the index alone and
  // keeps its unrotated direction.
  ASSERT_EQ(handle, 0);
  EXPECT_EQ(resize_handle_cursor(*handle).css_name(), "nwse-resize");
  EXPECT_EQ(f.handle_at(0, 0), std::nullopt);
}

TEST(RotatePointAbout, QuarterTurnAndNegligibleAngle) {
  // The offset (1, 0) from the centre turns into (0, 1), so the point goes to (1, 2).
  const Vec2 turned = rotate_point_about({2, 1}, {1, 1}, std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 2.0f, 1e-6f);
  // Exact equality: at this angle the point is returned untouched. Really turning it would shift y
  // by about 0.00009.
  EXPECT_EQ(rotate_point_about({2, 1}, {1, 1}, 0.00009f), (Vec2{2, 1}));
}

TEST(PointerInElementBox, UndoesPlaceRotationAndScale) {
  struct Case {
    const char* name;
    core::Transform transform;
    Vec2 pointer;
    Vec2 expected;
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  // The steps are: subtract the position, undo the rotation about that position, divide by the
  // scale, subtract the box's minimum. Scaled: (30 - 10) / 2 - 1 = 9 and (40 - 20) / 4 - 1 = 4.
  // Rotated: the offset (0, 10) turns back to (10, 0), less (1, 1) is (9, -1). Turning about the
  // box's centre would give another result.
  const Case cases[] = {
      {"scaled", {{10, 20}, {2, 4}, 0, 0}, {30, 40}, {9, 4}},
      {"scale x 0 leaves x undivided", {{10, 20}, {0, 4}, 0, 0}, {30, 40}, {19, 4}},
      {"rotated a quarter", {{10, 20}, {1, 1}, quarter, 0}, {10, 30}, {9, -1}},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    const Entity e = f.box(0, 0, 10, 10);
    (void)f.world.insert_component(e, c.transform);
    (void)f.world.insert_component(e, core::BoundingBox{{1, 1}, {10, 10}});
    f.input.world_position = c.pointer;
    const auto at = pointer_in_element_box(f.context(), e);
    ASSERT_TRUE(at) << c.name;
    EXPECT_NEAR(at->x, c.expected.x, 1e-5f) << c.name;
    EXPECT_NEAR(at->y, c.expected.y, 1e-5f) << c.name;
  }
  ToolFixture f;
  // An entity with neither a transform nor a box has no place to map into, so the result is empty.
  EXPECT_EQ(pointer_in_element_box(f.context(), f.world.spawn()), std::nullopt);
}

// The values pass through the parent's inverse and back, which costs some float precision, hence
// the tolerance. The transform's sixth value is not compared.
void expect_transform_near(const core::Transform& actual, const core::Transform& expected) {
  EXPECT_NEAR(actual.position.x, expected.position.x, 1e-4f);
  EXPECT_NEAR(actual.position.y, expected.position.y, 1e-4f);
  EXPECT_NEAR(actual.scale.x, expected.scale.x, 1e-4f);
  EXPECT_NEAR(actual.scale.y, expected.scale.y, 1e-4f);
  EXPECT_NEAR(actual.rotation, expected.rotation, 1e-4f);
}

TEST(SetWorldTransformOverride, GivesTheWorldTransformBackUnderATurnedScaledParent) {
  const core::Transform parent_place{{30, -20}, {2, 0.5f}, 0.6f, 0};
  const core::Transform wanted{{123, 45}, {1.5f, 3}, 0.2f, 0};
  // The parent is placed once by its stored transform and once by an override over an identity
  // transform. In the second round, a conversion reading the stored transform would leave the
  // child in the wrong place.
  for (const bool parent_overridden : {false, true}) {
    ToolFixture f;
    const Entity parent = f.world.spawn();
    (void)f.world.insert_component(parent, parent_overridden ? core::Transform{} : parent_place);
    (void)f.world.insert_component(parent, core::BoundingBox{{10, 4}, {50, 24}});  // centre (30, 14)
    if (parent_overridden) f.interaction.set_transform_override(parent, parent_place);
    const Entity child = f.box(0, 0, 10, 10);
    (void)f.world.insert_component(child, core::Parent{parent});
    set_world_transform_override(f.world, f.interaction, child, wanted);
    // Reading back combines the child's new override with the parent's current place, so it must
    // return the wanted world transform.
    const auto shown = effective_transform(f.world, f.interaction, child);
    ASSERT_TRUE(shown);
    SCOPED_TRACE(parent_overridden ? "parent overridden" : "parent stored");
    expect_transform_near(*shown, wanted);
  }
}

TEST(SetWorldTransformOverride, WithoutAPlacedParentTheOverrideIsTheWorldTransform) {
  ToolFixture f;
  // The parent exists but has neither transform nor box, so there is nothing to convert by. The
  // override is the wanted value itself, and the comparison can be exact.
  const Entity parent = f.world.spawn();
  const Entity child = f.box(0, 0, 10, 10);
  (void)f.world.insert_component(child, core::Parent{parent});
  const core::Transform wanted{{5, 6}, {2, 2}, 0.1f, 0};
  set_world_transform_override(f.world, f.interaction, child, wanted);
  EXPECT_EQ(f.interaction.transform_override(child), wanted);
  EXPECT_TRUE(f.interaction.needs_redraw);
}

TEST(OverrideChildrenForPreview, ChildrenFollowAndPreviewParentOnlyDropsItsOverride) {
  ToolFixture f;
  const Entity parent = f.box(0, 0, 100, 100);
  const Entity follower = f.box(5, 5, 10, 10);
  (void)f.world.insert_component(follower, core::Parent{parent});
  const Entity ring = f.box(1, 1, 10, 10);
  (void)f.world.insert_component(ring, core::Parent{parent});
  (void)f.world.insert_component(ring, core::PreviewParentOnly{});
  // Gives the ring an override to lose: it is marked PreviewParentOnly, so the call must remove
  // this one, while the follower receives its own stored transform as an override.
  f.interaction.set_transform_override(ring, core::Transform{{70, 70}, {1, 1}, 0, 0});
  const Entity stranger = f.box(9, 9, 1, 1);
  // Cleared after the setup so that the last check sees the effect of the call alone.
  f.interaction.needs_redraw = false;

  override_children_for_preview(f.world, f.interaction, parent);
  EXPECT_EQ(f.interaction.transform_override(follower), (core::Transform{{5, 5}, {1, 1}, 0, 0}));
  EXPECT_EQ(f.interaction.transform_override(ring), std::nullopt);
  EXPECT_EQ(f.interaction.transform_override(stranger), std::nullopt);
  EXPECT_TRUE(f.interaction.needs_redraw);
}

TEST(IsRectInView, TouchingCountsAndAViewportWithoutAreaSeesEverything) {
  core::InputState input;
  input.viewport_size = {200, 100};
  input.zoom = 2.0f;  // the view is (-50, -25)-(50, 25)
  struct Case {
    const char* name;
    core::Rect rect;
    bool expected;
  };
  // At zoom 2 a 200 x 100 viewport shows 100 x 50 units around the origin. A rectangle starting at
  // x = 50 shares the edge and counts; one starting at 50.01 does not.
  const Case cases[] = {
      {"touching the right edge", {50, 0, 60, 10}, true},
      {"just right of it", {50.01f, 0, 60, 10}, false},
      {"touching the top corner", {-60, -35, -50, -25}, true},
      {"around the view", {-1000, -1000, 1000, 1000}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_rect_in_view(input, c.rect), c.expected) << c.name;
  // With height 0 the view has no area to test against, so even a far rectangle counts as in view.
  input.viewport_size = {200, 0};
  EXPECT_TRUE(is_rect_in_view(input, {5000, 5000, 5001, 5001}));
}

TEST(CollectDescendantsWithDepth, RootsAreLeftOutAndDepthCountsFromTheNearestRoot) {
  ToolFixture f;
  const auto child_of = [&](Entity parent) {
    const Entity e = f.world.spawn();
    (void)f.world.insert_component(e, core::Parent{parent});
    return e;
  };
  const Entity root = f.world.spawn();
  const Entity child = child_of(root);
  const Entity grandchild = child_of(child);
  const Entity second_grandchild = child_of(child);
  const Entity great = child_of(grandchild);
  child_of(f.world.spawn());  // elsewhere

  // child is a root and also a descendant of the other root. It is left out of the result, and
  // counting restarts at it: grandchild has depth 1 rather than 2, and great has 2 rather than 3.
  const std::vector<Entity> roots{root, child};
  const auto depths = collect_descendants_with_depth(f.world, roots);
  const std::unordered_map<Entity, std::int32_t> expected{{grandchild, 1}, {second_grandchild, 1}, {great, 2}};
  EXPECT_EQ(depths, expected);
}

}  // namespace
}  // namespace quillmere::renderer
