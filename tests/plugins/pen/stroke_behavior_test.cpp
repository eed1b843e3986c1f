// The stroke behaviour: bounds about the box's centre, the coarse box pick, oriented boxes and resizing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pen_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/pen/stroke_element_behavior.hpp"

namespace quillmere::plugins::pen {
namespace {

using core::BoundingBox;
using core::Rect;
using core::Transform;
using core::Vec2;

// Half a turn in radians. The cases write their angles as fractions of it, so `half_turn / 2` is a
// quarter turn.
constexpr float half_turn = std::numbers::pi_v<float>;

Transform placed(Vec2 position, Vec2 scale = {1, 1}, float rotation = 0) { return Transform{position, scale, rotation, 0}; }

// The tolerance must stay well below 0.0025, the smallest shift that the tiny-turn case expects,
// or that case would pass even if the turn were ignored.
void expect_near(const Rect& actual, const Rect& expected, const char* name) {
  EXPECT_NEAR(actual.min_x, expected.min_x, 1e-4f) << name;
  EXPECT_NEAR(actual.min_y, expected.min_y, 1e-4f) << name;
  EXPECT_NEAR(actual.max_x, expected.max_x, 1e-4f) << name;
  EXPECT_NEAR(actual.max_y, expected.max_y, 1e-4f) << name;
}

// Built without component keys, which the geometry checks don't need: they pass the transform and
// the box in themselves.
const StrokeElementBehavior behavior;
// A 20 × 10 box whose centre (15, 5) is off the origin, so that scaling about the centre shows.
const BoundingBox box{{5, 0}, {25, 10}};

TEST(StrokeBehavior, WorldBoundsScaleAndTurnAboutTheBoxCentre) {
  struct Case {
    const char* name;
    Transform transform;
    Rect expected;
  };
  // Scaling and turning act on half extents of 10 and 5 around (15, 5), and the position is added
  // on top. Scale (2, 3) gives half extents 20 and 15, so x runs from -5 to 35 and y from -10 to
  // 20. An eighth turn gives (10 + 5) · √2/2 = 7.5√2 on both axes. For the tiny turn the sine is
  // about the angle, so each half extent grows by the other one times 0.0005.
  const std::vector<Case> cases = {
      {"moved", placed({100, -50}), {105, -50, 125, -40}},
      {"scaled about the centre, not the origin", placed({0, 0}, {2, 3}), {-5, -10, 35, 20}},
      {"mirrored", placed({0, 0}, {-1, 1}), {5, 0, 25, 10}},
      {"a quarter turn swaps the extents", placed({0, 0}, {1, 1}, half_turn / 2), {10, -5, 20, 15}},
      {"an eighth turn grows the box", placed({0, 0}, {1, 1}, half_turn / 4),
       {15 - 7.5f * std::numbers::sqrt2_v<float>, 5 - 7.5f * std::numbers::sqrt2_v<float>,
        15 + 7.5f * std::numbers::sqrt2_v<float>, 5 + 7.5f * std::numbers::sqrt2_v<float>}},
      // The shared default ignores turns this small; a stroke drawn turned must be picked turned.
      {"a tiny turn still counts", placed({0, 0}, {1, 1}, 0.0005f),
       {5 - 0.0025f, 0 - 0.005f, 25 + 0.0025f, 10 + 0.005f}},
  };
  for (const Case& c : cases) expect_near(behavior.world_bounds(c.transform, box), c.expected, c.name);
}

TEST(StrokeBehavior, PicksEverythingInsideTheWorldBoundsEdgesIncluded) {
  struct Case {
    const char* name;
    Vec2 point;
    bool hit;
  };
  // The box now spans x 105 to 125 and y 0 to 10. The hits include points exactly on an edge, and
  // the misses lie only 0.01 outside.
  const Transform transform = placed({100, 0});
  const std::vector<Case> cases = {
      {"left edge", {105, 5}, true},     {"corner", {125, 10}, true}, {"inside, far from any curve", {106, 9}, true},
      {"just left", {104.99f, 5}, false}, {"below", {110, 10.01f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(behavior.contains_point(c.point, transform, box), c.hit) << c.name;
    // Both ways of asking must agree. The world is empty and the entity is a default one, so the
    // answer can come only from the transform and the box.
    EXPECT_EQ(behavior.hit_test(c.point, transform, box, core::WorldContext{}, core::Entity{}, 0.0f), c.hit) << c.name;
  }
}

TEST(StrokeBehavior, AStrokeWithoutPointsIsThePointAtItsPosition) {
  // The scale and the turn are deliberately not neutral: a box without extent gives them nothing
  // to act on, so only the position remains.
  const Transform transform = placed({7, -3}, {4, 4}, 1.0f);
  const BoundingBox empty{};
  expect_near(behavior.world_bounds(transform, empty), Rect{7, -3, 7, -3}, "bounds");
  EXPECT_EQ(behavior.center(transform, empty), (Vec2{7, -3}));
}

TEST(StrokeBehavior, CentreIgnoresTurnAndScale) {
  // The centre is the position plus the box's own centre: 100 + 15 and 10 + 5. Scaling and turning
  // happen about this point and so leave it in place.
  EXPECT_EQ(behavior.center(placed({100, 10}, {3, -2}, 2.0f), box), (Vec2{115, 15}));
}

TEST(StrokeBehavior, OrientedBoxKeepsCornerOrderUnderANegativeScale) {
  // The centre lands on (16, 7) and the half width becomes 10 · -2 = -20, so min.x is 16 + 20 = 36
  // and max.x is -4. The turn is reported as the angle and does not widen the rectangle, and
  // callers can't assume that min is below max.
  const core::OrientedRect oriented = behavior.outline_bounds(placed({1, 2}, {-2, 1}, 0.7f), box);
  EXPECT_EQ(oriented.rect, (Rect{36, 2, -4, 12})) << "min.x exceeds max.x once mirrored";
  EXPECT_EQ(oriented.angle, 0.7f);
  EXPECT_EQ(behavior.oriented_bounds(placed({1, 2}, {-2, 1}, 0.7f), box, core::WorldContext{}, core::Entity{}),
            oriented);
}

TEST(StrokeBehavior, ResizeFactorsBecomeOneUniformFactor) {
  struct Case {
    Vec2 requested;
    Vec2 expected;
  };
  // The size of the result is the geometric mean of the two factors: 4 and 9 give 6, while 2 and
  // 0.5 cancel out to 1. With -2 and 2 both axes turn negative, and a zero on one axis makes both
  // zero.
  const std::array<Case, 4> cases{{{{2, 0.5f}, {1, 1}}, {{-2, 2}, {-2, -2}}, {{0, 5}, {0, 0}}, {{4, 9}, {6, 6}}}};
  for (const Case& c : cases) {
    // The two flags are passed as opposites, and the result must be the same either way.
    for (const bool corner : {false, true}) {
      EXPECT_EQ(behavior.adjust_resize_scale(c.requested.x, c.requested.y, corner, !corner), c.expected)
          << c.requested.x << ", " << c.requested.y;
    }
  }
}

TEST(StrokeBehavior, ResizesThroughItsTransformProportionallyOnCorners) {
  const core::WorldContext world;
  EXPECT_FALSE(behavior.resize_scales_extent());
  EXPECT_TRUE(behavior.keeps_aspect_ratio(world, core::Entity{}));
  EXPECT_EQ(behavior.handle_mode(world, core::Entity{}), 1);
}

class StrokeBehaviorOnTheWorld : public testing::PenWorld {
 protected:
  // The behaviours come from the plug-in's own registration, so these tests also cover its matcher
  // and the keys it hands over.
  StrokeBehaviorOnTheWorld() { plugin.register_behaviors(behaviors); }
  core::ElementBehaviors behaviors;
};

TEST_F(StrokeBehaviorOnTheWorld, ThePenMatcherFindsPensOnlyAndListsTheirKey) {
  const core::Entity pen = create(R"({"points": [[0, 0], [10, 0]], "thickness": 2})");
  // This entity gets a box and a transform but no pen geometry, so a matcher that went by
  // placement alone would wrongly accept it.
  const core::Entity other = world.spawn();
  (void)world.insert_component(other, BoundingBox{{0, 0}, {10, 10}});
  (void)world.insert_component(other, Transform{});
  ASSERT_NE(behaviors.find(world, pen), nullptr);
  EXPECT_EQ(behaviors.find(world, other), nullptr);
  EXPECT_EQ(core::behavior_snapshot_component_types(behaviors, world, pen),
            std::vector<std::string>{"pen.element.geometry"});
  // Thickness 2 widens the line from (0, 0) to (10, 0) by 1 on each side, giving the box (-1, -1)
  // to (11, 1). The point (10, 1) is on its edge, while y = 1.5 is outside.
  EXPECT_TRUE(core::behavior_hit_test(behaviors, world, pen, Vec2{10, 1}, 0.0f)) << "edge of the widened box";
  EXPECT_FALSE(core::behavior_hit_test(behaviors, world, pen, Vec2{5, 1.5f}, 0.0f));
  EXPECT_EQ(core::behavior_world_bounds(behaviors, world, pen), (Rect{-1, -1, 11, 1}));
}

// The key list belongs to the object, not the class: the plug-in's registered behaviour lists its
// key, and a default-built one has none to list.
TEST(StrokeBehavior, WithoutKeysListsNone) {
  EXPECT_TRUE(StrokeElementBehavior{}.snapshot_component_types().empty());
}

}  // namespace
}  // namespace quillmere::plugins::pen
