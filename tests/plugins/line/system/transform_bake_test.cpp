/*
 * Tests that bake_connector_transforms moves a connector's scale, rotation and position into its
 * geometry and leaves an identity transform behind. The fixtures build straight and polyline
 * connectors with a bounding box, geometry and a transform, optionally with a label and its gap,
 * then run the bake and read the components back. The box has to match the geometry beforehand,
 * since its centre is the pivot of a rotation, and it is recomputed from the baked points. The
 * change record is cleared before the bake wherever a test asks which components were written.
 */
#include "quillmere/plugins/line/system/transform_bake.hpp"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;

constexpr float quarter_turn = std::numbers::pi_v<float> / 2;

// Rotation comes first because most cases vary only that; it is in radians, and the defaults leave
// scale and position at identity.
core::Transform turned_and_scaled(float rotation, Vec2 scale = {1, 1}, Vec2 position = {0, 0}) {
  core::Transform transform;
  transform.position = position;
  transform.scale = scale;
  transform.rotation = rotation;
  return transform;
}

// The bounds functions return a Rect while the component stores two corners; converting here lets
// the tests compare boxes exactly.
core::BoundingBox box_of(const core::Rect& rect) { return {{rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}}; }

// Looks up one component type only, so a test can tell a rewritten transform from an untouched
// label on the same entity.
bool changed(const core::WorldContext& world, core::TypeId type, core::Entity entity) {
  return world.changes.changed_entities({type}).contains(entity);
}

// The cases bracket both thresholds: a scale may differ from 1 by 0.005 but not by 0.02, and a
// rotation from 0 by 0.0001 but not by 0.0002, in either direction. Position is not looked at, so
// a connector that was only moved does not count. A mirror counts because -1 is 2 away from 1,
// even though its size is unchanged.
TEST(IsNonIdentityTransform, OnlyAScaleOrRotationBeyondTheNoiseCounts) {
  struct Case {
    const char* name;
    core::Transform transform;
    bool bakes;
  };
  const Case cases[] = {
      {"identity", turned_and_scaled(0), false},
      {"moved only", turned_and_scaled(0, {1, 1}, {300, -20}), false},
      {"scale 1.005 is noise", turned_and_scaled(0, {1.005f, 1}), false},
      {"scale 1.02", turned_and_scaled(0, {1.02f, 1}), true},
      {"scale on y", turned_and_scaled(0, {1, 0.9f}), true},
      {"mirrored", turned_and_scaled(0, {-1, 1}), true},
      {"rotation 0.0001 is noise", turned_and_scaled(0.0001f), false},
      {"rotation -0.0001 is noise", turned_and_scaled(-0.0001f), false},
      {"rotation 0.0002", turned_and_scaled(0.0002f), true},
      {"rotation -0.5", turned_and_scaled(-0.5f), true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_non_identity_transform(c.transform), c.bakes) << c.name;
}

// Holds a fresh world for each test and builds connectors whose stored box is derived from their
// own line, which puts the rotation pivot at (50, 0).
class TransformBake : public ::testing::Test {
 protected:
  // A straight connector from (0, 0) to (100, 0) with its own bounds, under `transform`.
  core::Entity straight(const core::Transform& transform) {
    const core::Entity entity = world.spawn();
    core::LineGeometry line;
    line.start = {0, 0};
    line.end = {100, 0};
    line.thickness = 2;
    (void)world.insert_component(entity, box_of(line_element::line_bounds(line)));
    (void)world.insert_component(entity, line);
    (void)world.insert_component(entity, transform);
    return entity;
  }

  // The label and the gap cut for it carry the same text entity and the same share of the path;
  // the tests rely on both starting equal to see that the bake keeps them together.
  void label(core::Entity connector, float position_t) {
    const core::Entity text = world.spawn();
    LineLabel label;
    label.text_entity = text;
    label.position_t = position_t;
    (void)world.insert_component(connector, label);
    line_element::LineGap gap;
    gap.label = text;
    gap.t = position_t;
    (void)world.insert_component(connector, gap);
  }

  core::WorldContext world;
};

TEST_F(TransformBake, AQuarterTurnAboutTheBoxCentreEndsInTheRotatedPointsUnderAnIdentityTransform) {
  const core::Entity connector = straight(turned_and_scaled(quarter_turn));
  label(connector, 0.25f);
  world.changes.clear();
  bake_connector_transforms(world);

  const core::Transform transform = *world.get<core::Transform>(connector);
  // These comparisons are exact because the transform is reset to identity, not computed back to
  // it; the points below go through trigonometry and need a tolerance.
  EXPECT_EQ(transform.position, (Vec2{0, 0}));
  EXPECT_EQ(transform.scale, (Vec2{1, 1}));
  EXPECT_EQ(transform.rotation, 0.0f);
  // The box is centred on (50, 0): the line turns into the vertical from (50, -50) to (50, 50).
  const core::LineGeometry line = *world.get<core::LineGeometry>(connector);
  EXPECT_NEAR(line.start.x, 50.0f, 1e-3f);
  EXPECT_NEAR(line.start.y, -50.0f, 1e-3f);
  EXPECT_NEAR(line.end.x, 50.0f, 1e-3f);
  EXPECT_NEAR(line.end.y, 50.0f, 1e-3f);
  // The box is compared with the bounds of the baked line, not with a turned copy of the old box,
  // so it includes the line's thickness in its new direction.
  EXPECT_EQ(*world.get<core::BoundingBox>(connector), box_of(line_element::line_bounds(line)));
  EXPECT_NEAR(world.get<LineLabel>(connector)->position_t, 0.25f, 1e-3f);
  EXPECT_NEAR(world.get<line_element::LineGap>(connector)->t, 0.25f, 1e-3f);

  EXPECT_TRUE(changed(world, core::TypeId::of<core::Transform>(), connector));
  EXPECT_TRUE(changed(world, core::TypeId::of<core::BoundingBox>(), connector));
  EXPECT_TRUE(changed(world, core::TypeId::of<core::LineGeometry>(), connector));
  // A turn leaves the label at a quarter of the line, so neither the label nor the gap may be
  // recorded as changed.
  EXPECT_FALSE(changed(world, core::TypeId::of<LineLabel>(), connector));
  EXPECT_FALSE(changed(world, core::TypeId::of<line_element::LineGap>(), connector));
}

TEST_F(TransformBake, AStretchedAndMovedConnectorTakesItsPositionIntoThePoints) {
  // Scaled by 2 on x about the box centre (50, 0), then moved by (10, 5). A straight line is mapped
  // affinely, so the label keeps its share of it.
  const core::Entity connector = straight(turned_and_scaled(0, {2, 1}, {10, 5}));
  label(connector, 0.1f);
  bake_connector_transforms(world);
  const core::LineGeometry line = *world.get<core::LineGeometry>(connector);
  // Scale applies before the move: the ends become 2 × 0 + 10 = 10 and 2 × 100 + 10 = 210. Moving
  // first would put the start at 2 × (0 + 10) = 20.
  EXPECT_NEAR(line.start.x, 10.0f, 1e-3f);
  EXPECT_NEAR(line.start.y, 5.0f, 1e-3f);
  EXPECT_NEAR(line.end.x, 210.0f, 1e-3f);
  EXPECT_NEAR(line.end.y, 5.0f, 1e-3f);
  EXPECT_NEAR(world.get<LineLabel>(connector)->position_t, 0.1f, 1e-3f);
  // A position left in place would shift the points a second time, as they already contain it.
  EXPECT_EQ(world.get<core::Transform>(connector)->position, (Vec2{0, 0}));
}

TEST_F(TransformBake, ControlPointsTurnWithTheCurve) {
  const core::Entity connector = straight(turned_and_scaled(quarter_turn));
  {
    // The block ends the mutable handle before the bake reaches the same component. The stored box
    // still comes from the straight line, so the pivot stays at (50, 0) despite the new control
    // points.
    auto line = world.get_mut<core::LineGeometry>(connector);
    line->ctrl1 = Vec2{30, 20};
    line->ctrl2 = Vec2{70, 20};
  }
  bake_connector_transforms(world);
  const core::LineGeometry line = *world.get<core::LineGeometry>(connector);
  ASSERT_TRUE(line.ctrl1 && line.ctrl2);
  // (x, y) turns about (50, 0) into (50 − y, x − 50).
  EXPECT_NEAR(line.ctrl1->x, 30.0f, 1e-3f);
  EXPECT_NEAR(line.ctrl1->y, -20.0f, 1e-3f);
  EXPECT_NEAR(line.ctrl2->x, 30.0f, 1e-3f);
  EXPECT_NEAR(line.ctrl2->y, 20.0f, 1e-3f);
}

TEST_F(TransformBake, TransformsWithinTheNoiseAreLeftAlone) {
  const core::Entity slightly_scaled = straight(turned_and_scaled(0, {1.005f, 1}));
  const core::Entity slightly_turned = straight(turned_and_scaled(0.0001f));
  // Clearing first makes is_clean() below prove that the bake wrote nothing, not even equal
  // values.
  world.changes.clear();
  bake_connector_transforms(world);
  EXPECT_EQ(world.get<core::Transform>(slightly_scaled)->scale, (Vec2{1.005f, 1}));
  EXPECT_EQ(world.get<core::Transform>(slightly_turned)->rotation, 0.0001f);
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(TransformBake, AScaleOf102PercentIsBaked) {
  const core::Entity connector = straight(turned_and_scaled(0, {1.02f, 1}));
  bake_connector_transforms(world);
  EXPECT_EQ(world.get<core::Transform>(connector)->scale, (Vec2{1, 1}));
  const core::LineGeometry line = *world.get<core::LineGeometry>(connector);
  // Compares the length rather than the ends, so the result does not depend on the point the scale
  // is taken about: 100 × 1.02 = 102.
  EXPECT_NEAR(line.end.x - line.start.x, 102.0f, 1e-3f);
}

// Adds a multi-point path to the same fixture, to cover handles and labels on a curve.
class PolylineBake : public TransformBake {
 protected:
  // An elbow-like path (0, 0) → (100, 0) → (100, 60) with a curved first segment, under `transform`.
  core::Entity polyline(const core::Transform& transform) {
    const core::Entity entity = world.spawn();
    core::PolylineGeometry path;
    path.points = {{0, 0}, {100, 0}, {100, 60}};
    // One entry per point, each with an optional in and out offset from that point. The first
    // point's out and the second point's in bend the first segment; the second segment has no
    // handles and stays straight.
    path.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{20, 0}}, {Vec2{-20, 10}, std::nullopt}, {}};
    (void)world.insert_component(entity, box_of(line_element::polyline_bounds(path)));
    (void)world.insert_component(entity, path);
    (void)world.insert_component(entity, transform);
    return entity;
  }
};

TEST_F(PolylineBake, PointsMoveAndHandlesTurnAsOffsets) {
  const core::Entity connector = polyline(turned_and_scaled(quarter_turn));
  const core::BoundingBox before = *world.get<core::BoundingBox>(connector);
  // Taken before the bake, which replaces the box. The curve may bulge past the points, so the
  // centre is computed from the bounds instead of written as a number.
  const Vec2 pivot{(before.min.x + before.max.x) / 2, (before.min.y + before.max.y) / 2};
  label(connector, 0.5f);
  world.changes.clear();
  bake_connector_transforms(world);

  const core::PolylineGeometry path = *world.get<core::PolylineGeometry>(connector);
  // A quarter turn about the pivot takes the offset (dx, dy) to (-dy, dx).
  const auto turned = [&](Vec2 p) { return Vec2{pivot.x - (p.y - pivot.y), pivot.y + (p.x - pivot.x)}; };
  ASSERT_EQ(path.points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec2 original = std::array<Vec2, 3>{Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 60}}[i];
    EXPECT_NEAR(path.points[i].x, turned(original).x, 1e-3f) << i;
    EXPECT_NEAR(path.points[i].y, turned(original).y, 1e-3f) << i;
  }
  ASSERT_TRUE(path.handles);
  const auto& handles = *path.handles;
  ASSERT_TRUE(handles[0].out && handles[1].in);
  // Handles that were absent must stay absent; a zero offset in their place would be a different
  // geometry.
  EXPECT_FALSE(handles[0].in);
  EXPECT_FALSE(handles[1].out);
  // A quarter turn takes the offset (x, y) to (−y, x).
  EXPECT_NEAR(handles[0].out->x, 0.0f, 1e-3f);
  EXPECT_NEAR(handles[0].out->y, 20.0f, 1e-3f);
  EXPECT_NEAR(handles[1].in->x, -10.0f, 1e-3f);
  EXPECT_NEAR(handles[1].in->y, -20.0f, 1e-3f);

  EXPECT_EQ(*world.get<core::Transform>(connector), core::Transform{});
  EXPECT_EQ(*world.get<core::BoundingBox>(connector), box_of(line_element::polyline_bounds(path)));
  EXPECT_TRUE(changed(world, core::TypeId::of<core::PolylineGeometry>(), connector));
  // A turn keeps lengths, so the label lands where the nearest position of its old point along the old path is.
  core::PolylineGeometry original = path;
  original.points = {{0, 0}, {100, 0}, {100, 60}};
  original.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{20, 0}}, {Vec2{-20, 10}, std::nullopt}, {}};
  // The expected share makes the same round trip on the unturned path, from 0.5 to a point and
  // back to the nearest position, so the test does not assume that the search returns exactly 0.5.
  const float unturned = polyline_nearest_position_t(original, polyline_point_at(original, 0.5f));
  EXPECT_NEAR(world.get<LineLabel>(connector)->position_t, unturned, 1e-3f);
  // Exact equality: label and gap must receive the same number, or the opening in the line would
  // drift away from its text.
  EXPECT_EQ(world.get<LineLabel>(connector)->position_t, world.get<line_element::LineGap>(connector)->t);
}

// The rotation and scale here are far beyond the noise, so it is the added Geometry component that
// keeps the entity out of the bake. Outline, rotation and change record must all stay as they
// were.
TEST_F(PolylineBake, AShapesOutlineIsNeverBaked) {
  const core::Entity shape = polyline(turned_and_scaled(quarter_turn, {2, 2}));
  core::Geometry geometry;
  geometry.kind = core::Geometry::rect;
  geometry.values = {100, 60, 0};
  (void)world.insert_component(shape, geometry);
  const core::PolylineGeometry outline = *world.get<core::PolylineGeometry>(shape);
  world.changes.clear();
  bake_connector_transforms(world);
  EXPECT_EQ(*world.get<core::PolylineGeometry>(shape), outline);
  EXPECT_EQ(world.get<core::Transform>(shape)->rotation, quarter_turn);
  EXPECT_TRUE(world.changes.is_clean());
}

}  // namespace
}  // namespace quillmere::plugins::line
