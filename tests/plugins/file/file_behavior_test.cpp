/*
 * Checks how a file card behaves when the editor measures, picks, resizes and looks it up. The
 * geometry tests hand FileElementBehavior one shared local rectangle with varying transforms and
 * compare world results, so expected numbers follow from that rectangle. The registration test
 * instead goes through the plug-in and a real world, because there the order of the behaviour list
 * decides the answer.
 */
#include "file_behavior.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugins/file/file_fixture.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/rect_element_behavior.hpp"

namespace quillmere::plugins::file {
namespace {

using core::Vec2;

// 122 by 142 units around the origin. The text boxes are twice the card's width, so the extent
// reaches 122 + 2 = 124 to each side. Downwards it is 71 + 2 + 51.12 for the name + 19.17 for the
// size + 2 = 145.29.
const core::BoundingBox default_card_bounds{{-61, -71}, {61, 71}};

core::Transform placed(float x, float y, Vec2 scale = {1, 1}, float rotation = 0) {
  return core::Transform{{x, y}, scale, rotation, 0};
}

void expect_rect(const core::Rect& rect, float min_x, float min_y, float max_x, float max_y) {
  EXPECT_FLOAT_EQ(rect.min_x, min_x);
  EXPECT_FLOAT_EQ(rect.min_y, min_y);
  EXPECT_FLOAT_EQ(rect.max_x, max_x);
  EXPECT_NEAR(rect.max_y, max_y, 1e-3f);
}

TEST(FileBehavior, WorldBoundsCoverTheBadgeAndTheTextsUnderTheCard) {
  const FileElementBehavior behavior;
  expect_rect(behavior.world_bounds(placed(0, 0), default_card_bounds), -124, -73, 124, 145.29f);
  // The extent is measured on the unscaled card and scaled afterwards: 100 ± 2 · 124 gives −148
  // and 348. Laying out a card of doubled size would clamp the text heights and move the bottom
  // edge.
  expect_rect(behavior.world_bounds(placed(100, 0, {2, 2}), default_card_bounds), -148, -146, 348, 290.58f);
  expect_rect(behavior.world_bounds(placed(0, 0, {1, 1}, 0.7f), default_card_bounds), -124, -73, 124, 145.29f);
  expect_rect(behavior.world_bounds(placed(0, 0, {-1, 1}), default_card_bounds), -124, -73, 124, 145.29f);
  const auto oriented = behavior.oriented_bounds(placed(0, 0, {1, 1}, 0.7f), default_card_bounds, core::WorldContext{},
                                                 core::Entity{});
  EXPECT_EQ(oriented.angle, 0.0f) << "a card is never shown turned";
  const Vec2 centre = behavior.center(placed(0, 0), default_card_bounds);
  EXPECT_FLOAT_EQ(centre.x, 0);
  // The centre is the middle of the whole extent, 36.145 below the card's own origin.
  EXPECT_NEAR(centre.y, (145.29f - 73) / 2, 1e-3f);
}

TEST(FileBehavior, PickingReachesTheNameUnderTheCard) {
  const FileElementBehavior behavior;
  const core::WorldContext world;
  struct Case {
    const char* name;
    Vec2 point;
    bool hits;
  };
  const std::vector<Case> cases = {
      {"on the name under the card", {0, 140}, true},
      {"below the size text", {0, 150}, false},
      {"on the badge's overhang", {-70, -30}, true},
      {"on the extent's corner edge", {-124, -73}, true},
      {"just outside the left edge", {-124.5f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One call turns the card by 1.2 and the other does not, yet both must agree: picking ignores
    // rotation, and the extent's edges count as inside.
    EXPECT_EQ(behavior.hit_test(c.point, placed(0, 0, {1, 1}, 1.2f), default_card_bounds, world, core::Entity{}, 0),
              c.hits);
    EXPECT_EQ(behavior.contains_point(c.point, placed(0, 0), default_card_bounds), c.hits);
  }
}

TEST(FileBehavior, ResizeIsAlwaysUniform) {
  const FileElementBehavior behavior;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float fx, fy;
    bool corner, horizontal;
    float expected;
  };
  const std::vector<Case> cases = {
      {"corner takes the smaller", 2, 3, true, false, 2},
      {"corner the other way", 3, 0.5f, true, false, 0.5f},
      {"left or right side", 2, 3, false, true, 2},
      {"top or bottom side", 2, 3, false, false, 3},
      {"corner with a NaN vertical factor", 2, nan, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A corner takes the smaller factor, a side the factor of its own axis, and the result goes to
    // both axes.
    const Vec2 factors = behavior.adjust_resize_scale(c.fx, c.fy, c.corner, c.horizontal);
    EXPECT_EQ(factors.x, c.expected);
    EXPECT_EQ(factors.y, c.expected);
  }
  // The second factor wins only if it compares smaller. Comparisons with NaN are false, so a NaN
  // in first place stays.
  const Vec2 nan_first = behavior.adjust_resize_scale(nan, 2, true, false);
  EXPECT_TRUE(std::isnan(nan_first.x) && std::isnan(nan_first.y)) << "fx when the comparison is undefined";
}

class FileBehaviorRegistration : public testing::FileWorld {};

TEST_F(FileBehaviorRegistration, TheCardsBehaviourComesBeforeEarlierOnes) {
  core::ElementBehaviors behaviors;
  // This entry accepts every entity and is already in the list, so the card's behaviour is found
  // only if the plug-in puts its own entry ahead of it.
  behaviors.push_back([](const core::WorldContext&, core::Entity) { return true; },
                      std::make_shared<const core::RectElementBehavior>());
  plugin.register_behaviors(behaviors);
  const core::Entity card = create("{}");
  EXPECT_NE(dynamic_cast<const FileElementBehavior*>(behaviors.find(world, card)), nullptr);
  EXPECT_EQ(behaviors.find(world, card)->handle_mode(world, card), 1);
  EXPECT_EQ(dynamic_cast<const FileElementBehavior*>(behaviors.find(world, world.spawn())), nullptr);
}

}  // namespace
}  // namespace quillmere::plugins::file
