/*
 * Checks how a rectangular element is placed, measured and picked, given a local box and a
 * transform that moves, scales and turns it. The fixture calls the behavior through its base
 * class, and its containment helper also asks for a hit test on the same point, so the two answers
 * can't drift apart. Expected values are compared exactly, except for bounds at a quarter turn,
 * where sine and cosine round.
 */
#include "quillmere/core/plugins/rect_element_behavior.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {
namespace {

// π / 2 radians, a 90 degree turn, which swaps the extents of a box about its centre.
constexpr float half_turn = std::numbers::pi_v<float> / 2.0f;

const BoundingBox box{{0.0f, 0.0f}, {100.0f, 50.0f}};

Transform placed_at(float x, float y, float rotation = 0.0f, Vec2 scale = {1.0f, 1.0f}) {
  return Transform{{x, y}, scale, rotation, 0.0f};
}

void expect_rect_near(const Rect& actual, const Rect& expected, float tolerance) {
  EXPECT_NEAR(actual.min_x, expected.min_x, tolerance);
  EXPECT_NEAR(actual.min_y, expected.min_y, tolerance);
  EXPECT_NEAR(actual.max_x, expected.max_x, tolerance);
  EXPECT_NEAR(actual.max_y, expected.max_y, tolerance);
}

class RectBehavior : public testing::Test {
 protected:
  // Through the base, as the host and the tools reach it.
  bool inside(Vec2 point, const Transform& transform, const BoundingBox& bounds = box) const {
    const bool contained = behavior.contains_point(point, transform, bounds);
    // The tolerance of 100 is far larger than the 0.01 by which some tested points miss the box,
    // so a hit test that widened the box would fail here.
    EXPECT_EQ(behavior.hit_test(point, transform, bounds, world, Entity{}, 100.0f), contained)
        << "picking answers as containment whatever the tolerance, at (" << point.x << ", " << point.y << ")";
    return contained;
  }

  WorldContext world;
  RectElementBehavior rect;
  // Stays below `rect`: members are initialised in declaration order, and this reference binds to
  // it.
  const ElementBehavior& behavior = rect;
};

TEST_F(RectBehavior, UnturnedBoxIsPlacedByPositionAndScale) {
  struct Case {
    const char* name;
    BoundingBox bounds;
    Transform transform;
    Rect bounds_expected;
    Vec2 center;
  };
  // In the mirrored case a scale of -2 sends x 0 to 100 onto 0 to -200, so the ends must be
  // swapped to keep min_x below max_x.
  const std::vector<Case> cases = {
      {"moved", box, placed_at(10, 20), {10, 20, 110, 70}, {60, 45}},
      {"mirrored keeps min below max", box, placed_at(0, 0, 0, {-2, 1}), {-200, 0, 0, 50}, {-100, 25}},
      {"zero width", {{0, 0}, {0, 50}}, placed_at(10, 20), {10, 20, 10, 70}, {10, 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(behavior.world_bounds(c.transform, c.bounds), c.bounds_expected);
    EXPECT_EQ(behavior.center(c.transform, c.bounds), c.center);
    const OrientedRect frame{c.bounds_expected, 0.0f};
    EXPECT_EQ(behavior.outline_bounds(c.transform, c.bounds), frame);
    EXPECT_EQ(behavior.oriented_bounds(c.transform, c.bounds, world, Entity{}), frame);
  }
}

TEST_F(RectBehavior, QuarterTurnRotatesAboutTheCentre) {
  const Transform turned = placed_at(10, 20, half_turn);
  // The centre is (60, 45) and the half extents 50 and 25 trade places: x is 60 ± 25, y is 45 ±
  // 50.
  expect_rect_near(behavior.world_bounds(turned, box), Rect{35, -5, 85, 95}, 1e-4f);
  EXPECT_EQ(behavior.center(turned, box), (Vec2{60, 45}));
  const OrientedRect frame = behavior.oriented_bounds(turned, box, world, Entity{});
  EXPECT_EQ(frame.rect, (Rect{10, 20, 110, 70})) << "the frame is the unturned box";
  EXPECT_EQ(frame.angle, half_turn);
  // 45 from the centre along y fits the turned half extent of 50, while 40 along x exceeds the
  // turned 25. The unturned box would give the opposite answer for both points.
  EXPECT_TRUE(inside({60, 90}, turned));
  EXPECT_FALSE(inside({100, 45}, turned));
}

TEST_F(RectBehavior, TinyTurnLeavesBoundsUnturnedButTurnsContainment) {
  const Transform nearly = placed_at(10, 20, 0.0005f);
  EXPECT_EQ(behavior.world_bounds(nearly, box), (Rect{10, 20, 110, 70}));
  // Just inside the unturned corner (110, 70); the turned box has left it by about 0.0125.
  const Vec2 by_corner{110.0f, 69.99f};
  EXPECT_TRUE(point_in_rotated_rect(by_corner, nearly, box)) << "the shortcut ignores the turn";
  // Turned back about the centre, the offset (50, 24.99) gains 24.99 * 0.0005 ≈ 0.0125 in x and so
  // passes the half width of 50.
  EXPECT_FALSE(inside(by_corner, nearly));
  EXPECT_TRUE(inside({60, 45}, nearly));
}

TEST_F(RectBehavior, EdgesAreInside) {
  const Transform moved = placed_at(10, 20);
  struct Case {
    Vec2 point;
    bool inside;
  };
  const std::vector<Case> cases = {
      {{10, 20}, true},      {{110, 70}, true},     {{10, 70}, true},       {{110, 20}, true},
      {{60, 20}, true},      {{110, 45}, true},     {{9.99f, 45}, false},   {{110.01f, 45}, false},
      {{60, 19.99f}, false}, {{60, 70.01f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(inside(c.point, moved), c.inside) << c.point.x << ", " << c.point.y;
}

TEST_F(RectBehavior, ZeroWidthBoxContainsOnlyItsLine) {
  const BoundingBox line{{0, 0}, {0, 50}};
  EXPECT_TRUE(inside({10, 45}, placed_at(10, 20), line));
  EXPECT_FALSE(inside({10.01f, 45}, placed_at(10, 20), line));
  // The turned line runs at y 45 from x -15 to 35, so (10, 40), which the unturned line holds, is
  // 5 away from it.
  const Transform turned = placed_at(10, 20, half_turn);
  expect_rect_near(behavior.world_bounds(turned, line), Rect{-15, 45, 35, 45}, 1e-4f);
  EXPECT_TRUE(inside({10, 45}, turned, line));
  EXPECT_FALSE(inside({10, 40}, turned, line));
}

TEST_F(RectBehavior, OffersEveryHandleAndFreeResizing) {
  const Entity entity = world.spawn();
  EXPECT_EQ(behavior.handle_mode(world, entity), 0) << "corner, side and rotation handles";
  EXPECT_EQ(behavior.can_move(world, entity), true);
  EXPECT_EQ(behavior.can_resize(world, entity), true);
  EXPECT_EQ(behavior.joins_selection_bounds(world, entity), true);
  EXPECT_FALSE(behavior.keeps_aspect_ratio(world, entity));
  // Unequal factors come back unchanged, so neither is pulled towards the other.
  EXPECT_EQ(behavior.adjust_resize_scale(2.0f, 0.5f, true, false), (Vec2{2.0f, 0.5f}));
  EXPECT_FALSE(behavior.handle_at_point({60, 45}, placed_at(10, 20), box, world, entity, 1.0f));
}

}  // namespace
}  // namespace quillmere::core
