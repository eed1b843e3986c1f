/*
 * Checks the geometry a frame answers with: its world bounds, the area that counts as a hit, and
 * what a resize writes. The bounds and hit tables run the free functions and the FrameBehavior
 * methods against one expected value, so the two cannot drift apart. Those tests need no real
 * entity and pass an empty one, while the resize tests create frames from JSON in a world and read
 * the components back. Two rules run through all of it: rotation is ignored, and a rectangle
 * resize never leaves a side below one.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_behavior.hpp"
#include "frame_fixture.hpp"
#include "geometry/frame_hit.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// NaN compares false with everything, so a hit test written as a set of rejections would let it
// through. The tables use it to pin down the answer.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

core::Transform placed(Vec2 position, Vec2 scale = {1, 1}, float rotation = 0.0f) {
  core::Transform transform;
  transform.position = position;
  transform.scale = scale;
  transform.rotation = rotation;
  return transform;
}

// A 200 by 100 box around the local origin, so a frame's position is also its centre.
const core::BoundingBox centred_box{{-100, -50}, {100, 50}};

TEST(FrameWorldBounds, IgnoreRotationAndKeepMinBelowMaxUnderANegativeScale) {
  struct Case {
    const char* name;
    core::Transform transform;
    core::BoundingBox box;
    core::Rect expected;
  };
  // The expected rectangles read min x, min y, max x, max y. In the last row x 0 maps to 0 * -2 +
  // 5 = 5 and x 100 maps to 100 * -2 + 5 = -195; the negative scale has swapped the ends, and they
  // must be put back in order as -195 and 5.
  const Case cases[] = {
      {"turned a quarter", placed({10, 20}, {1, 1}, 1.5707964f), centred_box, {-90, -30, 110, 70}},
      {"mirrored on x and doubled on y", placed({0, 0}, {-1, 2}), centred_box, {-100, -100, 100, 100}},
      {"mirrored off-centre box", placed({5, 0}, {-2, 1}), {{0, -50}, {100, 50}}, {-195, -50, 5, 50}},
  };
  const FrameBehavior behavior;
  core::WorldContext world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_world_bounds(c.transform, c.box), c.expected);
    EXPECT_EQ(behavior.world_bounds(c.transform, c.box), c.expected);
    // The outline's angle is 0 even in the row turned by a quarter, so the selection outline
    // matches the unrotated bounds.
    EXPECT_EQ(behavior.outline_bounds(c.transform, c.box), (core::OrientedRect{c.expected, 0.0f}));
    EXPECT_EQ(behavior.oriented_bounds(c.transform, c.box, world, Entity{}), (core::OrientedRect{c.expected, 0.0f}));
  }
}

TEST(FrameHitArea, TheTitleBandIsFortyScreenPixelsAboveTheTopEdge) {
  // The frame spans y -50..50 around the origin; its top edge is at y -50.
  const core::Transform at_origin = placed({0, 0});
  struct Case {
    const char* name;
    Vec2 point;
    float zoom;
    bool hit;
  };
  // The band is 40 divided by the zoom in world units. At zoom 0.5 that is 80, so it ends at y -50
  // - 80 = -130, between the two rows at -129.9 and -130.1. At zoom 4 it is 10 and ends at -60.
  // The edges of the body count as hits, and the band is no wider than the frame.
  const Case cases[] = {
      {"body centre", {0, 0}, 1.0f, true},
      {"bottom edge", {100, 50}, 1.0f, true},
      {"just below", {0, 50.1f}, 1.0f, false},
      {"just right", {100.1f, 0}, 1.0f, false},
      {"band at zoom 1", {0, -89.9f}, 1.0f, true},
      {"above band at zoom 1", {0, -90.1f}, 1.0f, false},
      {"79.9 above at zoom 0.5", {0, -129.9f}, 0.5f, true},
      {"80.1 above at zoom 0.5", {0, -130.1f}, 0.5f, false},
      {"band at zoom 4 is 10 high", {0, -60.1f}, 4.0f, false},
      {"beside the band", {-100.1f, -60}, 1.0f, false},
      {"zoom 0 reaches far", {0, -399000.0f}, 0.0f, true},
      {"NaN x", {nan, 0}, 1.0f, false},
      {"NaN y", {0, nan}, 1.0f, false},
  };
  const FrameBehavior behavior;
  core::WorldContext world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_contains_point(c.point, at_origin, centred_box, c.zoom), c.hit);
    EXPECT_EQ(behavior.hit_test(c.point, at_origin, centred_box, world, Entity{}, c.zoom), c.hit);
  }
  // Zero and negative zooms give a finite band, the same as a zoom of 0.0001 would: 40 / 0.0001 =
  // 400000. Without a lower limit, zero would divide to infinity and a negative zoom would turn
  // the band inside out.
  EXPECT_FLOAT_EQ(frame_title_band(0.0f), 400000.0f);
  EXPECT_FLOAT_EQ(frame_title_band(-3.0f), 400000.0f);
  EXPECT_FLOAT_EQ(frame_title_band(0.5f), 80.0f);
}

TEST(FrameHitArea, ContainsPointUsesTheBandOfZoomOneAndIgnoresRotation) {
  const FrameBehavior behavior;
  const core::Transform turned = placed({0, 0}, {1, 1}, 0.7f);
  // Turned by 0.7 radians, the box would no longer cover (99, 49): in the box's own axes that
  // point lies at about x 107, past the edge at 100.
  EXPECT_TRUE(behavior.contains_point({99, 49}, turned, centred_box)) << "a corner a turned box would not hold";
  // contains_point takes no zoom, so the band is 40 units high and ends at y -90, between these
  // two points.
  EXPECT_TRUE(behavior.contains_point({0, -89}, turned, centred_box));
  EXPECT_FALSE(behavior.contains_point({0, -91}, turned, centred_box));
}

using FrameResize = testing::FrameWorld;

TEST_F(FrameResize, RatioLockFollowsThePreset) {
  const Entity a4 = create(json{{"type", "frame"}, {"sizePreset", "a4"}});
  const Entity custom = create(json{{"type", "frame"}, {"sizePreset", "custom"}});
  // An entity with no Frame component has no preset to look up, and the answer must be no lock.
  const Entity plain = world.spawn();
  const FrameBehavior behavior;
  EXPECT_TRUE(behavior.ratio_lock(world, a4));
  EXPECT_FALSE(behavior.ratio_lock(world, custom));
  EXPECT_FALSE(behavior.ratio_lock(world, plain));
  EXPECT_FALSE(behavior.keeps_aspect_ratio(world, a4)) << "only the second, per-element reason";
}

TEST_F(FrameResize, SetSizeCentresTheBoxResizesTheRectangleAndLeavesTheTransform) {
  const Entity entity = create(json{{"type", "frame"}, {"x", 30}, {"y", 40}, {"width", 200}, {"height", 100}});
  // These are copies, taken before the resize, so the comparisons below do not read the changed
  // components on both sides.
  const core::Transform before = *world.get<core::Transform>(entity);
  const auto border_before = *world.get<core::PolylineGeometry>(entity);
  // Creating the frame has already marked its components as changed. Without this clear, the
  // checks at the end would pass even if set_size marked nothing.
  world.changes.clear();

  FrameBehavior().set_size(300, 120, false, world, entity);

  // The new size is spread evenly around the local origin, 300 by 120 giving half sides of 150 and
  // 60. The frame therefore grows about its position, and the transform needs no change.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-150, -60}, {150, 60}}));
  EXPECT_EQ(*world.get<core::Geometry>(entity), (core::Geometry{core::Geometry::rect, {300, 120, 0}}));
  EXPECT_EQ(*world.get<core::Transform>(entity), before);
  EXPECT_EQ(*world.get<core::PolylineGeometry>(entity), border_before) << "the border is the upkeep's to follow";
  EXPECT_TRUE(testing::marked_changed<core::BoundingBox>(world, entity));
  EXPECT_TRUE(testing::marked_changed<core::Geometry>(world, entity));
}

TEST_F(FrameResize, AnotherShapeKindKeepsItsGeometryWhileTheBoxResizes) {
  const Entity entity = create(json{{"type", "frame"}, {"width", 200}, {"height", 100}});
  // This replaces the rectangle that creation gave the entity. set_size must rewrite the geometry
  // for a rectangle alone, or the ellipse's 5 and 6 would be lost.
  const core::Geometry ellipse{core::Geometry::ellipse, {5, 6, 0}};
  (void)world.insert_component(entity, ellipse);
  FrameBehavior().set_size(50, 60, false, world, entity);
  EXPECT_EQ(*world.get<core::Geometry>(entity), ellipse);
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-25, -30}, {25, 30}}));
}

TEST_F(FrameResize, ARectangleResizeGivesEachSideAtLeastOne) {
  struct Case {
    const char* name;
    core::Rect rect;
    Vec2 size;
  };
  // A side is its max minus its min, raised to at least 1. The inverted height is 10 - 30 = -20
  // and becomes 1, not 20, and a NaN difference also becomes 1, so no NaN reaches the box.
  const Case cases[] = {
      {"ordinary", {10, 20, 110, 70}, {100, 50}},
      {"zero width", {10, 20, 10, 70}, {1, 50}},
      {"inverted height", {0, 30, 40, 10}, {40, 1}},
      {"NaN width", {nan, 0, 10, 10}, {1, 10}},
  };
  const FrameBehavior behavior;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity entity = create(json{{"type", "frame"}});
    EXPECT_TRUE(behavior.set_size_from_rect(c.rect, false, world, entity));
    EXPECT_EQ(*world.get<core::BoundingBox>(entity),
              (core::BoundingBox{{-c.size.x / 2, -c.size.y / 2}, {c.size.x / 2, c.size.y / 2}}));
    // The handle route gets a frame of its own. On the first entity it would find the right box
    // already there and pass without doing anything.
    const Entity by_handle = create(json{{"type", "frame"}});
    EXPECT_TRUE(behavior.resize_to_rect(c.rect, 2, world, by_handle));
    EXPECT_EQ(*world.get<core::BoundingBox>(by_handle), *world.get<core::BoundingBox>(entity));
  }
}

TEST(FrameResizeAnswers, EveryHandleModeResizesTheFrameItselfAndTheFrameJsonIsRecorded) {
  const FrameBehavior behavior;
  core::WorldContext world;
  EXPECT_TRUE(behavior.resizes_by_size(world, Entity{}));
  for (const std::uint8_t mode : {0, 1, 2}) EXPECT_TRUE(behavior.uses_own_size_resize(mode));
  for (const bool flag : {false, true}) {
    // The recorded component is the frame JSON for both flag values, since that record carries the
    // size along with everything else a frame stores.
    EXPECT_EQ(behavior.resized_component_types(flag), std::vector<std::string>{"frame"});
  }
}

}  // namespace
}  // namespace quillmere::plugins::frame
