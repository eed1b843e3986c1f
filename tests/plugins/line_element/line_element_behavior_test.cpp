// The connector's answers to the select tool: its board box, its hit test at every zoom, whether a bound
// connector may be moved, resized or framed, and the double click that leaves the label system its marker.

#include "line_element_behavior.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/line_element_plugin.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::Vec2;
using nlohmann::json;

constexpr float half_pi = std::numbers::pi_v<float> / 2;

// The tolerance of 1e-3 absorbs what cos and sin of a float quarter turn leave over, so the turned
// boxes below can be written as whole numbers.
void expect_rect_near(const core::Rect& actual, const core::Rect& expected) {
  EXPECT_NEAR(actual.min_x, expected.min_x, 1e-3f);
  EXPECT_NEAR(actual.min_y, expected.min_y, 1e-3f);
  EXPECT_NEAR(actual.max_x, expected.max_x, 1e-3f);
  EXPECT_NEAR(actual.max_y, expected.max_y, 1e-3f);
}

// Holds a component registry, a behaviour table and a world for one test. The tests build
// connectors through the registry's JSON reading rather than by hand, so the transform and bounds
// that the hit test needs are the ones the codec stores.
class ConnectorBehavior : public ::testing::Test {
 protected:
  // The plug-in object ends with this function, while the registry and the behaviour table it
  // filled go on serving the test.
  void SetUp() override {
    LineElementPlugin plugin;
    plugin.register_components(registry);
    plugin.register_behaviors(behaviors);
  }

  // A connector of the kind "line" read from its component JSON.
  core::Entity connector(const json& component) {
    const core::Entity entity = world.spawn();
    // The type has to be present before a test calls behavior(), since the lookup takes the world
    // and the entity and must find the connector's entry. EXPECT is used because an ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_TRUE(world.insert_component(entity, core::EntityType{"line"}));
    EXPECT_TRUE(registry.create_component(world, entity, component));
    return entity;
  }

  core::Entity straight(Vec2 from, Vec2 to, float thickness = 2) {
    return connector(json{{"type", "line.element.geometry"}, {"startX", from.x}, {"startY", from.y}, {"endX", to.x},
                          {"endY", to.y}, {"thickness", thickness}});
  }

  const core::ElementBehavior& behavior(core::Entity entity) const {
    const core::ElementBehavior* found = behaviors.find(world, entity);
    EXPECT_NE(found, nullptr);
    return *found;
  }

  // Asks with the transform and box stored on the entity, so both must exist: they are
  // dereferenced without a check. A test that inserts another transform is therefore answered with
  // the new one.
  bool hits(core::Entity entity, Vec2 point, float zoom) const {
    return behavior(entity).hit_test(point, *world.get<core::Transform>(entity), *world.get<core::BoundingBox>(entity),
                                     world, entity, zoom);
  }

  // Returns a copy, so the value a test compares does not depend on the stored component staying
  // in place.
  std::optional<LineDoubleClickMarker> marker(core::Entity entity) const {
    if (const auto stored = world.get<LineDoubleClickMarker>(entity)) return *stored;
    return std::nullopt;
  }

  core::ComponentRegistry registry;
  core::ElementBehaviors behaviors;
  core::WorldContext world;
};

// The box and transforms are passed by hand here. The entity matters only to oriented_bounds,
// which also takes the world and so can see whether the connector has a parent.
TEST_F(ConnectorBehavior, ItsBoardBoxEnclosesTheCornersMappedAboutTheCentre) {
  const core::Entity entity = straight({0, 0}, {100, 50});
  // These geometry queries are made through the concrete class. If the table held another
  // behaviour for the kind, the reference cast would throw and the test would fail.
  const LineElementBehavior& line = dynamic_cast<const LineElementBehavior&>(behavior(entity));
  const core::BoundingBox box{{0, 0}, {100, 50}};

  core::Transform moved;
  moved.position = {10, 20};
  expect_rect_near(line.world_bounds(moved, box), {10, 20, 110, 70});
  EXPECT_TRUE(line.contains_point({110, 70}, moved, box)) << "the border belongs to it";
  EXPECT_TRUE(line.contains_point({10, 20}, moved, box));
  EXPECT_FALSE(line.contains_point({110.5f, 70}, moved, box));

  // A quarter turn about the centre (50, 25) swaps the half extents 50 and 25, which gives x from
  // 25 to 75 and y from -25 to 75.
  core::Transform turned;
  turned.rotation = half_pi;
  expect_rect_near(line.world_bounds(turned, box), {25, -25, 75, 75});
  // Inside the turned box although outside the unturned one.
  EXPECT_TRUE(line.contains_point({50, -20}, turned, box));
  const core::OrientedRect oriented = line.oriented_bounds(turned, box, world, entity);
  expect_rect_near(oriented.rect, {25, -25, 75, 75});
  EXPECT_FLOAT_EQ(oriented.angle, half_pi);

  // Under a parent the connector turns about (0, 0).
  const core::Entity frame = world.spawn();
  // With a parent the pivot becomes the origin: the corner (100, 50) goes to (-50, 100), so the
  // box spans x from -50 to 0 and y from 0 to 100. world_bounds receives neither world nor entity,
  // so its answer stays turned about the centre.
  ASSERT_TRUE(world.insert_component(entity, core::Parent{frame}));
  const core::OrientedRect parented = line.oriented_bounds(turned, box, world, entity);
  expect_rect_near(parented.rect, {-50, 0, 0, 100});
  expect_rect_near(line.world_bounds(turned, box), {25, -25, 75, 75});

  // Scale applies from the origin of the box before the position is added, so the centre is (50 *
  // 2 + 10, 25 * 1 + 20) = (110, 45). The outline keeps the unturned rectangle, 200 wide and 50
  // high, and reports the rotation separately as its angle.
  core::Transform scaled;
  scaled.position = {10, 20};
  scaled.scale = {2, 1};
  scaled.rotation = 0.5f;
  const Vec2 centre = line.center(scaled, box);
  EXPECT_FLOAT_EQ(centre.x, 110);
  EXPECT_FLOAT_EQ(centre.y, 45);
  const core::OrientedRect outline = line.outline_bounds(scaled, box);
  expect_rect_near(outline.rect, {10, 20, 210, 70});
  EXPECT_FLOAT_EQ(outline.angle, 0.5f);
}

TEST_F(ConnectorBehavior, TheStrokeIsHitWithinEightScreenPixelsBeyondHalfItsThickness) {
  const core::Entity line = straight({0, 0}, {100, 0}, 4);
  struct Case {
    Vec2 point;
    float zoom;
    bool hit;
  };
  // The reach is half the thickness plus 8 / zoom: 2 + 8 = 10 at zoom 1, 2 + 16 = 18 at zoom 0.5
  // and 2 + 1 = 3 at zoom 8. Zoom 0 and negative zooms must still give a finite reach; the pair
  // 801 and 803 brackets 802, which a floor of 0.01 yields. The last two cases measure the same
  // reach past the end at x = 100.
  const Case cases[] = {
      {{50, 10}, 1, true},       {{50, 10.5f}, 1, false}, {{50, -10}, 1, true},   {{50, 18}, 0.5f, true},
      {{50, 18.5f}, 0.5f, false}, {{50, 801}, 0, true},    {{50, 803}, 0, false},  {{50, 801}, -3, true},
      {{50, 3}, 8, true},         {{50, 3.5f}, 8, false},  {{110.5f, 0}, 1, false}, {{109, 0}, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hits(line, c.point, c.zoom), c.hit) << c.point.x << ", " << c.point.y << " at zoom " << c.zoom;
  }
}

TEST_F(ConnectorBehavior, OnlyTwoControlPointsCurveTheHitTest) {
  // With one control point the connector is still tested as the straight line from (0, 0) to (100,
  // 0); the coordinates left out of the JSON count as 0.
  const core::Entity one = connector(json{{"type", "line.element.geometry"}, {"endX", 100}, {"ctrl1X", 0},
                                          {"ctrl1Y", 100}});
  EXPECT_TRUE(hits(one, {50, 0}, 1));
  EXPECT_FALSE(hits(one, {50, 75}, 1));

  // The middle of this cubic is the weighted sum of its points by 1, 3, 3, 1 over 8: x = (0 + 0 +
  // 300 + 100) / 8 = 50 and y = (300 + 300) / 8 = 75. The straight line between its ends is no
  // longer hit.
  const core::Entity curve = connector(json{{"type", "line.element.geometry"}, {"endX", 100}, {"ctrl1X", 0},
                                            {"ctrl1Y", 100}, {"ctrl2X", 100}, {"ctrl2Y", 100}});
  EXPECT_TRUE(hits(curve, {50, 75}, 1));
  EXPECT_FALSE(hits(curve, {50, 0}, 1));
}

TEST_F(ConnectorBehavior, APolylineIsHitOnItsSegmentsButNeverOnAClosingOneOrWithOnePoint) {
  // One point makes no segment, so even a click exactly on it misses.
  const core::Entity single = connector(json{{"type", "line.element.polyline"}, {"points", json::array({{5, 5}})}});
  EXPECT_FALSE(hits(single, {5, 5}, 1));

  const core::Entity triangle =
      connector(json{{"type", "line.element.polyline"}, {"points", json::array({{0, 0}, {100, 0}, {50, 80}})},
                     {"closed", true}});
  EXPECT_TRUE(hits(triangle, {50, 0}, 1));
  // (75, 40) is the middle of the side from (100, 0) to (50, 80), which lies between two listed
  // points. The side back to the first point is not tested, although "closed" is set.
  EXPECT_TRUE(hits(triangle, {75, 40}, 1));
  EXPECT_FALSE(hits(triangle, {25, 40}, 1)) << "the middle of the closing side";

  // A segment curved by its handles is hit on its curve.
  const core::Entity bent = connector(json{{"type", "line.element.polyline"},
                                           {"points", json::array({{0, 0}, {100, 0}})},
                                           {"handles", json::array({json{{"out", {0, 100}}}, json{{"in", {0, 100}}}})}});
  // Handles are offsets from their own points, so the controls are (0, 100) and (100, 100) and the
  // middle of the curve is (50, 75), as for the geometry connector above.
  EXPECT_TRUE(hits(bent, {50, 75}, 1));
  EXPECT_FALSE(hits(bent, {50, 0}, 1));
}

TEST_F(ConnectorBehavior, ABoundEndKeepsTheConnectorFromBeingMovedResizedOrFramed) {
  const core::Entity target = world.spawn();
  BindingEndpoint bound;
  bound.target = target;
  struct Case {
    const char* name;
    std::optional<LineBinding> binding;
    bool movable;
  };
  // What counts is an end that is present, not the component itself: an empty LineBinding leaves
  // the connector as free as having none.
  const Case cases[] = {
      {"unbound", std::nullopt, true},
      {"both ends absent", LineBinding{}, true},
      {"end bound", LineBinding{std::nullopt, bound}, false},
      {"start bound", LineBinding{bound, std::nullopt}, false},
      {"both bound", LineBinding{bound, bound}, false},
  };
  for (const Case& c : cases) {
    for (const char* key : {"line.element.geometry", "line.element.polyline"}) {
      const core::Entity entity = connector(json{{"type", key}});
      if (c.binding) {
        ASSERT_TRUE(world.insert_component(entity, *c.binding));
      }
      const core::ElementBehavior& answers = behavior(entity);
      EXPECT_EQ(answers.can_move(world, entity), c.movable) << c.name << " " << key;
      EXPECT_EQ(answers.can_resize(world, entity), c.movable) << c.name << " " << key;
      EXPECT_EQ(answers.joins_selection_bounds(world, entity), c.movable) << c.name << " " << key;
      // The core helper finds the behaviour through the table on its own and must agree with the
      // direct call.
      EXPECT_EQ(core::behavior_can_move(behaviors, world, entity), c.movable) << c.name << " " << key;
    }
  }
}

TEST_F(ConnectorBehavior, ItsFixedAnswers) {
  const core::ElementBehavior& line = behavior(straight({0, 0}, {10, 0}));
  const std::vector<std::string> names = line.snapshot_component_types();
  // The names are indexed next, so a shorter list has to stop the test. Only the first three and
  // their order are fixed; more may follow.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "line.element.polyline");
  EXPECT_EQ(names[1], "line.element.geometry");
  EXPECT_EQ(names[2], "line.label");
  const core::Entity entity = straight({0, 0}, {10, 0});
  EXPECT_TRUE(line.is_line_like(world, entity));
  EXPECT_TRUE(line.has_text(world, entity)) << "every double click on a connector reaches it";
  EXPECT_TRUE(line.counter_scales_attached(world, entity));
  EXPECT_FALSE(line.keeps_aspect_ratio(world, entity));
  EXPECT_EQ(line.handle_mode(world, entity), 0);
  EXPECT_FALSE(line.edit_key(world, entity, "a", "KeyA", {}));
  EXPECT_FALSE(line.edit_with_text(world, entity, std::string("a")));
}

TEST_F(ConnectorBehavior, ADoubleClickLeavesItsPlaceInTheConnectorsOwnFrame) {
  const core::Entity line = straight({20, 30}, {120, 30});
  ASSERT_TRUE(world.insert_component(line, core::Transform{{50, 10}}));

  // Without a pointer position the marker is still stored, at (0, 0).
  mark_double_click(world, line, std::nullopt);
  EXPECT_EQ(marker(line), (LineDoubleClickMarker{0, 0}));

  // Replacing the earlier marker.
  mark_double_click(world, line, Vec2{100, 40});
  // With no turn and a scale of 1, only the position is taken off: (100, 40) less (50, 10).
  EXPECT_EQ(marker(line), (LineDoubleClickMarker{50, 30}));

  // Turned about the centre of its bounds.
  core::Transform turned;
  turned.rotation = half_pi;
  ASSERT_TRUE(world.insert_component(line, turned));
  const auto box = *world.get<core::BoundingBox>(line);
  const Vec2 pivot{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
  // The pivot is (70, 30), so the quarter turn carries (90, 30) to (70, 50) on the board. The
  // marker must come back to (90, 30), which shows that the turn is undone about the same pivot.
  const Vec2 board = apply_transform_to_point({90, 30}, pivot, turned);
  mark_double_click(world, line, board);
  ASSERT_TRUE(marker(line));
  EXPECT_NEAR(marker(line)->x, 90, 1e-3f);
  EXPECT_NEAR(marker(line)->y, 30, 1e-3f);

  // Without bounds there is no frame to map into.
  ASSERT_TRUE(world.remove_component<core::BoundingBox>(line));
  mark_double_click(world, line, Vec2{7, 8});
  EXPECT_EQ(marker(line), (LineDoubleClickMarker{7, 8}));

  const core::Entity gone = straight({0, 0}, {10, 0});
  ASSERT_TRUE(world.despawn(gone));
  // Marking an entity that has been despawned must neither fail nor bring it back.
  mark_double_click(world, gone, Vec2{1, 1});
  EXPECT_FALSE(world.world.contains(gone));
}

// The select tool hands the double click over as the pointer in the element's box: turned back about the
// transform's position, divided by the scale, less the box's minimum corner.
TEST_F(ConnectorBehavior, TheSelectToolsBoxPointLandsWhereThePointerWas) {
  const core::Entity line = straight({20, 30}, {120, 30});
  const auto box = *world.get<core::BoundingBox>(line);
  const Vec2 pivot{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
  struct Case {
    core::Transform transform;
    Vec2 local;
  };
  core::Transform turned;
  turned.position = {5, -7};
  turned.scale = {2, 0.5f};
  turned.rotation = 0.3f;
  // Each case pairs a transform with the marker expected in the connector's frame. The uneven
  // scale in the last one would expose turning and scaling undone in the wrong order.
  const Case cases[] = {{core::Transform{}, {70, 30}}, {core::Transform{{50, 10}}, {40, 30}}, {turned, {95, 31}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(world.insert_component(line, c.transform));
    const Vec2 board = apply_transform_to_point(c.local, pivot, c.transform);
    // Rebuilds the tool's point from the board point in reverse order: shift, turn back, unscale,
    // then subtract the box's corner. For the second case the board point is (90, 40), and taking
    // off (50, 10) gives (40, 30) before the corner is subtracted. The turn here is about the
    // position while the connector turns about its centre, so the behaviour has to convert between
    // the two.
    Vec2 d = board - c.transform.position;
    const float cos_r = std::cos(c.transform.rotation);
    const float sin_r = std::sin(c.transform.rotation);
    d = Vec2{d.x * cos_r + d.y * sin_r, d.y * cos_r - d.x * sin_r};
    d = Vec2{d.x / c.transform.scale.x, d.y / c.transform.scale.y} - box.min;

    behavior(line).begin_editing(world, line, d);
    behavior(line).select_word_at(world, line, d);
    ASSERT_TRUE(marker(line));
    EXPECT_NEAR(marker(line)->x, c.local.x, 1e-3f);
    EXPECT_NEAR(marker(line)->y, c.local.y, 1e-3f);
  }
}

}  // namespace
}  // namespace quillmere::plugins::line_element
