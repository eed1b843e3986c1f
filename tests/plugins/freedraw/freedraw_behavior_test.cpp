// The brush behaviour (bounds, containment, outline picking) and the plug-in's panel colour.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_behavior.hpp"
#include "quillmere/plugins/freedraw/geometry/freedraw_shape.hpp"
#include "plugins/freedraw/freedraw_world.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;
using nlohmann::json;
using utils::Color;

const core::BoundingBox ten_box{{0, 0}, {10, 10}};

// Scaling is done around the box centre. The centre (5, 5) moved by (100, 0) is (105, 5), and the
// half size 5 times 2 is 10, which gives 95 to 115 across and -5 to 15 down.
TEST(FreedrawPlacement, BoundsAndCentreOfAScaledStroke) {
  const core::Transform transform{{100, 0}, {2, 2}, 0, 0};
  const FreedrawBehavior behavior;
  const core::Rect bounds = behavior.world_bounds(transform, ten_box);
  EXPECT_EQ(bounds.min_x, 95.0f);
  EXPECT_EQ(bounds.min_y, -5.0f);
  EXPECT_EQ(bounds.max_x, 115.0f);
  EXPECT_EQ(bounds.max_y, 15.0f);
  EXPECT_EQ(behavior.center(transform, ten_box), (Vec2{105, 5}));
}

TEST(FreedrawPlacement, PointMappingRoundTripsAndSurvivesACollapsedScale) {
  const core::Transform turned{{30, -20}, {2, 0.5f}, 0.7f, 0};
  for (const Vec2 local : {Vec2{0, 0}, Vec2{10, 3}, Vec2{-4, 12}}) {
    const Vec2 back = core::world_point_to_element(core::element_point_to_world(local, turned, ten_box), turned, ten_box);
    EXPECT_NEAR(back.x, local.x, 1e-4f);
    EXPECT_NEAR(back.y, local.y, 1e-4f);
  }
  // The x scale is 0 here. The offset from the centre is then passed on undivided, so x comes out
  // as 5 + (7 - 5) = 7.
  const core::Transform flat{{0, 0}, {0, 1}, 0, 0};
  const Vec2 mapped = core::world_point_to_element({7, 2}, flat, ten_box);
  EXPECT_TRUE(std::isfinite(mapped.x)) << "a zero scale is not divided by";
  EXPECT_EQ(mapped, (Vec2{7, 2}));
}

// A square of side 10 turned by 45 degrees reaches 5 * sqrt(2), about 7.07, from its centre (5,
// 5), so the world bounds start near -2.07. The point (-1.57, -1.57) is within them but off the
// square, while (5, -1.57) is only 6.57 from the centre, straight towards a corner.
TEST(FreedrawPlacement, ContainsFollowsTheRotatedBox) {
  const core::Transform turned{{0, 0}, {1, 1}, std::numbers::pi_v<float> / 4, 0};
  const FreedrawBehavior behavior;
  const core::Rect bounds = behavior.world_bounds(turned, ten_box);
  // Near a corner of the world bounds, outside the turned square.
  EXPECT_FALSE(behavior.contains_point({bounds.min_x + 0.5f, bounds.min_y + 0.5f}, turned, ten_box));
  EXPECT_TRUE(behavior.contains_point({5, 5}, turned, ten_box));
  EXPECT_TRUE(behavior.contains_point({5, bounds.min_y + 0.5f}, turned, ten_box)) << "near the turned top corner";
}

// Inside the polygon the zoom plays no part. Outside, the reach grows when zoomed out, so 8 units
// hit at 0.5 but not at 1, yet it does not shrink in proportion when zoomed in: 4 units still hit
// at zoom 4.
TEST(FreedrawOutlineHit, InsideAnywhereAndNearEdgesByZoom) {
  const std::vector<Vec2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  struct Case {
    const char* name;
    Vec2 point;
    float zoom;
    bool hit;
  };
  const Case cases[] = {
      {"deep inside, far zoom", {50, 50}, 0.01f, true},
      {"deep inside, close zoom", {50, 50}, 100.0f, true},
      {"4 outside at zoom 1", {104, 50}, 1.0f, true},
      {"4 outside at zoom 4", {104, 50}, 4.0f, true},
      {"8 outside at zoom 0.5", {50, 108}, 0.5f, true},
      {"8 outside at zoom 1", {50, 108}, 1.0f, false},
      {"8 outside at zoom 4", {50, 108}, 4.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_hit(square, c.point, c.zoom), c.hit) << c.name;
}

// An outline that goes out and straight back has no inside, so only the distance to an edge
// counts: 3 units hit and 7 do not.
TEST(FreedrawOutlineHit, AZeroAreaPolygonHitsNearItsEdgesOnly) {
  const std::vector<Vec2> flat{{0, 0}, {50, 0}, {0, 0}};
  EXPECT_TRUE(outline_hit(flat, {25, 3}, 1.0f));
  EXPECT_FALSE(outline_hit(flat, {25, 7}, 1.0f));
  const std::vector<Vec2> open{{0, 0}, {50, 0}, {50, 50}};
  // The last point does not repeat the first here. The implied edge runs along y = x from (50, 50)
  // to (0, 0), and (25, 27) lies outside the triangle, about 1.41 from that edge.
  EXPECT_TRUE(outline_hit(open, {25, 27}, 1.0f)) << "the closing edge counts";
  EXPECT_FALSE(outline_hit(std::vector<Vec2>{{0, 0}}, {0, 0}, 1.0f)) << "one point has no edge";
}

class FreedrawPanel : public testing::FreedrawWorld {
 protected:
  core::Entity stroke_of(Color color) {
    return create(json{{"type", "freedraw.stroke"},
                       {"points", json::parse("[[0, 0], [10, 0], [10, 10]]")},
                       {"color", {{"r", color.r}, {"g", color.g}, {"b", color.b}, {"a", color.a}}}});
  }
};

// Green 0.5 is 127.5 of 255 and is written as 80. An entity that is no stroke gives no value at
// all, not a default colour.
TEST_F(FreedrawPanel, PropertiesShowTheColourWithoutAlpha) {
  const core::Entity stroke = stroke_of({1, 0.5f, 0, 0.3f});
  EXPECT_EQ(plugin.properties(world, stroke), json::parse(R"({"freedraw": {"color": "#FF8000"}})"));
  EXPECT_FALSE(plugin.properties(world, world.spawn()).has_value());
}

// The old alpha of 0.5 stays in every row. An alpha pair in the text is not applied but must still
// be valid digits, so "zz" rejects the whole text and the stroke stays red. The key is found both
// at the top level and inside a freedraw section.
TEST_F(FreedrawPanel, AColourTextChangesRedGreenAndBlueOnly) {
  struct Case {
    const char* name;
    const char* property;
    Color expected;
  };
  const Color red_half{1, 0, 0, 0.5f};
  // In the row outside ASCII the full-width zero takes three bytes in UTF-8, which makes the text
  // after '#' eight bytes long, so a check of the length alone would let it through.
  const Case cases[] = {
      {"three digits double", R"({"color": "#0f0"})", {0, 1, 0, 0.5f}},
      {"eight digits in a section", R"({"freedraw": {"color": "00ff0080"}})", {0, 1, 0, 0.5f}},
      {"white space and every #", R"({"color": "  ##0000ff\t"})", {0, 0, 1, 0.5f}},
      {"five digits", R"({"color": "#12345"})", red_half},
      {"a bad alpha pair", R"({"color": "#00ff00zz"})", red_half},
      {"not hexadecimal", R"({"color": "#gg0000"})", red_half},
      {"outside ASCII", R"({"color": "#00ff0０"})", red_half},
      {"not a text", R"({"color": 65280})", red_half},
      {"nothing", R"({})", red_half},
  };
  for (const Case& c : cases) {
    const core::Entity stroke = stroke_of(red_half);
    plugin.apply_property(world, std::vector<core::Entity>{stroke}, json::parse(c.property));
    EXPECT_EQ(geometry_of(stroke).color, c.expected) << c.name;
  }
}

TEST_F(FreedrawPanel, LockedStrokesAndOtherElementsArePassedOver) {
  const core::Entity locked = stroke_of({1, 0, 0, 1});
  ASSERT_TRUE(world.insert_component(locked, core::Locked{}));
  const core::Entity open = stroke_of({1, 0, 0, 1});
  const core::Entity other = world.spawn();
  world.changes.clear();
  // The stroke that may change comes last, so the test also fails if a skipped entity ends the
  // loop.
  plugin.apply_property(world, std::vector<core::Entity>{locked, other, open}, json::parse(R"({"color": "#0000ff"})"));
  EXPECT_EQ(geometry_of(locked).color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(geometry_of(open).color, (Color{0, 0, 1, 1}));
  EXPECT_FALSE(world.world.has<freedraw::FreedrawGeometry>(other));
  EXPECT_TRUE(world.changes.changed_entities_of<freedraw::FreedrawGeometry>().contains(open));
  EXPECT_FALSE(world.changes.changed_entities_of<freedraw::FreedrawGeometry>().contains(locked));
}

// The point (90, 90) is inside the 100 by 100 box but well beyond the long side, where x + y =
// 100, so a box test alone would pick it.
TEST_F(FreedrawPanel, PicksTheStrokeByItsOutlineThroughTheRegisteredBehaviour) {
  const core::Entity stroke = create(R"({"type": "freedraw.stroke", "points": [[0, 0], [100, 0], [0, 100], [0, 0]]})");
  core::ElementBehaviors behaviors;
  plugin.register_behaviors(behaviors);
  EXPECT_TRUE(core::behavior_hit_test(behaviors, world, stroke, {10, 10}, 1.0f));
  EXPECT_FALSE(core::behavior_hit_test(behaviors, world, stroke, {90, 90}, 1.0f)) << "inside the box, off the triangle";
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
