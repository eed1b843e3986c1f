/*
 * Checks how a shape's geometry becomes a closed outline: a list of points whose last repeats the
 * first, optional curve handles for each point, and the joint style. shape_outline takes the
 * stroke thickness, pattern and scale, while shape_outline_points takes the horizontal and
 * vertical insets directly and cloud_outline_path takes half sizes. Coordinates are centred on the
 * shape with negative y at the top, and handles are offsets from their point. Sizes that leave no
 * room for the outline are expected to give an empty result rather than an error.
 */
#include "geometry/shape_outline.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>

namespace quillmere::plugins::shape {
namespace {

using core::Geometry;
using core::LineJoint;
using core::PolylineGeometry;
using core::Vec2;

// Compares each axis on its own, so a failure names the coordinate that is off.
void expect_near(Vec2 actual, Vec2 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The point count includes the repeated closing point: a hexagon has 6 corners and expects 7. A
// count of 0 means the kind has no outline here, and its joint is then not compared.
struct OutlineCase {
  const char* name;
  Geometry geometry;
  std::size_t points;
  bool handles;
  LineJoint joint;
};

TEST(ShapeOutline, EveryKindWithASolidStroke) {
  const OutlineCase cases[] = {
      {"circle", {Geometry::circle, {50, 0, 0}}, 5, true, LineJoint::Rounded},
      {"rect", {Geometry::rect, {100, 60, 0}}, 5, false, LineJoint::Sharp},
      {"roundedRect", {Geometry::rounded_rect, {100, 60, 10}}, 9, true, LineJoint::Rounded},
      {"ellipse", {Geometry::ellipse, {50, 30, 0}}, 5, true, LineJoint::Rounded},
      {"document", {Geometry::document, {80, 100, 40}}, 0, false, LineJoint::Sharp},
      {"triangle", {Geometry::triangle, {100, 80, 0}}, 4, false, LineJoint::Sharp},
      {"diamond", {Geometry::diamond, {100, 80, 0}}, 5, false, LineJoint::Sharp},
      {"pentagon", {Geometry::pentagon, {100, 80, 0}}, 6, false, LineJoint::Sharp},
      {"hexagon", {Geometry::hexagon, {100, 80, 0}}, 7, false, LineJoint::Sharp},
      {"star", {Geometry::star, {100, 80, 0}}, 11, false, LineJoint::Sharp},
      {"octagon", {Geometry::octagon, {100, 80, 0}}, 9, false, LineJoint::Sharp},
      {"arrowRight", {Geometry::arrow_right, {140, 80, 0}}, 8, false, LineJoint::Sharp},
      {"arrowLeft", {Geometry::arrow_left, {140, 80, 0}}, 8, false, LineJoint::Sharp},
      {"arrowBoth", {Geometry::arrow_both, {140, 80, 0}}, 11, false, LineJoint::Sharp},
      {"speechBubble", {Geometry::speech_bubble, {160, 100, 0}}, 12, true, LineJoint::Rounded},
      // 1 + the segments of the six arcs (their sweeps split into quarter turns at most).
      {"cloud", {Geometry::cloud, {200, 120, 0}}, 15, true, LineJoint::Rounded},
      {"db", {Geometry::db, {120, 80, 0}}, 7, true, LineJoint::Rounded},
      {"cross", {Geometry::cross, {100, 100, 0}}, 13, false, LineJoint::Sharp},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ShapeOutline outline = shape_outline(row.geometry, 4, PolylineGeometry::solid, 1, 1);
    // This has to stop the test on a mismatch, because back and front below may not be called on
    // an empty list.
    ASSERT_EQ(outline.points.size(), row.points);
    EXPECT_EQ(outline.handles.has_value(), row.handles);
    if (outline.handles) {
      EXPECT_EQ(outline.handles->size(), outline.points.size());
    }
    // The document row ends here, since an empty outline has no first or last point to compare.
    if (row.points == 0) continue;
    EXPECT_EQ(outline.joint, row.joint);
    // Every outline is closed and stays inside the shape's local box.
    EXPECT_EQ(outline.points.back(), outline.points.front());
    // The slack of 1e-3 absorbs float rounding for points that lie on the edge of the box.
    const core::Rect box = core::geometry_local_bounds(row.geometry);
    for (const Vec2 point : outline.points) {
      EXPECT_GE(point.x, box.min_x - 1e-3f);
      EXPECT_LE(point.x, box.max_x + 1e-3f);
      EXPECT_GE(point.y, box.min_y - 1e-3f);
      EXPECT_LE(point.y, box.max_y + 1e-3f);
    }
  }
}

TEST(ShapeOutline, RectInsetByHalfTheStroke) {
  const ShapeOutline outline = shape_outline({Geometry::rect, {100, 60, 0}}, 4, PolylineGeometry::solid, 1, 1);
  // Half of 100 by 60 is 50 by 30, and half the thickness is 2, which leaves corners at 48 and 28.
  // The list runs from the top left along the top edge and back to its start.
  EXPECT_EQ(outline.points, (std::vector<Vec2>{{-48, -28}, {48, -28}, {48, 28}, {-48, 28}, {-48, -28}}));
}

TEST(ShapeOutline, CircleRadiusShrinksByHalfTheStroke) {
  const Geometry circle{Geometry::circle, {50, 0, 0}};
  const ShapeOutline outline = shape_outline(circle, 10, PolylineGeometry::solid, 1, 1);
  ASSERT_EQ(outline.points.size(), 5u);
  EXPECT_EQ(outline.points[0], (Vec2{45, 0}));
  EXPECT_EQ(outline.points[1], (Vec2{0, 45}));
  EXPECT_EQ(outline.joint, LineJoint::Rounded);
  ASSERT_TRUE(outline.handles);
  // With radius 50 - 5 = 45, the first point (45, 0) leaves towards positive y with a handle of
  // 0.5522848 · 45, about 24.85. That factor is the usual one for drawing a quarter circle as a
  // cubic curve.
  expect_near(*(*outline.handles)[0].out, {0, 0.5522848f * 45});
  // Half of 100 uses up the whole radius of 50, so nothing is left to outline.
  EXPECT_TRUE(shape_outline(circle, 100, PolylineGeometry::solid, 1, 1).empty());
}

TEST(ShapeOutline, PatternInsets) {
  struct Case {
    const char* name;
    std::uint32_t pattern;
    float thickness;
    Vec2 scale;
    Vec2 inset;
  };
  // For dashed and dotted rows the inset is half the thickness divided by the size of the scale on
  // each axis, so that it comes out even after scaling: thickness 4 on (2, 0.5) gives 2 / 2 = 1
  // and 2 / 0.5 = 4. A scale of 0 is held at 0.001, hence 1 / 0.001 = 1000 instead of a division
  // by zero.
  const Case cases[] = {
      {"dashed on (2, 0.5)", PolylineGeometry::dashed, 4, {2, 0.5f}, {1, 4}},
      {"dotted on (0.5, 4)", PolylineGeometry::dotted, 4, {0.5f, 4}, {4, 0.5f}},
      {"negative scale by magnitude", PolylineGeometry::dashed, 4, {-2, -1}, {1, 2}},
      {"zero scale floored", PolylineGeometry::dotted, 2, {0, 1}, {1000, 1}},
      {"wavy", PolylineGeometry::wavy, 4, {1, 1}, {0, 0}},
      {"solid", PolylineGeometry::solid, 4, {1, 1}, {0, 0}},
      {"unknown pattern", 9, 4, {1, 1}, {0, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    expect_near(stroke_half_inset(row.pattern, row.thickness, row.scale.x, row.scale.y), row.inset);
    expect_near(outline_inset(row.pattern, row.thickness, row.scale.x, row.scale.y), row.inset);
  }
  const Geometry rect{Geometry::rect, {100, 60, 0}};
  // The dotted inset on (0.5, 4) is (4, 0.5), which moves the corner (-50, -30) to (-46, -29.5).
  EXPECT_EQ(shape_outline(rect, 4, PolylineGeometry::dotted, 0.5f, 4).points[0], (Vec2{-46, -29.5f}));
  EXPECT_EQ(shape_outline(rect, 4, PolylineGeometry::wavy, 3, 3).points[0], (Vec2{-50, -30}));
}

TEST(ShapeOutline, RoundedRectCornerClamped) {
  const ShapeOutline outline =
      shape_outline({Geometry::rounded_rect, {100, 40, 80}}, 4, PolylineGeometry::solid, 1, 1);
  // Inset half size (48, 18): the corner radius is held to 18.
  ASSERT_EQ(outline.points.size(), 9u);
  // The top edge starts one radius in from the left: -48 + 18 = -30.
  EXPECT_EQ(outline.points[0], (Vec2{-30, -18}));
  // The radius equals the inset half height, so the right side has no straight part. The end of
  // the upper corner and the start of the lower one fall on the same spot, yet both points stay in
  // the list and the count remains 9.
  EXPECT_EQ(outline.points[2], (Vec2{48, 0}));
  EXPECT_EQ(outline.points[3], (Vec2{48, 0}));
  expect_near(*(*outline.handles)[1].out, {0.5522848f * 18, 0});
  // The corner radius less the smaller inset.
  const ShapeOutline small = shape_outline({Geometry::rounded_rect, {100, 40, 10}}, 4, PolylineGeometry::solid, 1, 1);
  // The radius is 10 - 2 = 8, which puts the start of the top edge at -48 + 8 = -40.
  EXPECT_EQ(small.points[0], (Vec2{-40, -18}));
}

TEST(ShapeOutline, StarStartsStraightAbove) {
  const Geometry star{Geometry::star, {100, 80, 0}};
  const ShapeOutline plain = shape_outline_points(star, 0, 0);
  // With no inset the tip touches the top of the box, at half the height of 80.
  expect_near(plain.points[0], {0, -40});
  const ShapeOutline inset = shape_outline(star, 4, PolylineGeometry::solid, 1, 1);
  // The tip is symmetrical about the vertical axis, so the inset may lower it but must not move it
  // sideways.
  EXPECT_NEAR(inset.points[0].x, 0, 1e-4);
  EXPECT_GT(inset.points[0].y, -40);
}

TEST(ShapeOutline, PolygonsMoveInwardsWhateverTheirWinding) {
  // A diamond's vertices move inwards by d·√2 along their axis.
  const ShapeOutline diamond = shape_outline({Geometry::diamond, {100, 100, 0}}, 10, PolylineGeometry::solid, 1, 1);
  // The edges of a square diamond run at 45 degrees. Moving each in by d = 5 shifts their crossing
  // by 5 · √2, about 7.07, so the top goes from -50 to about -42.93.
  expect_near(diamond.points[0], {0, -50 + 5 * std::sqrt(2.0f)});
  expect_near(diamond.points[1], {50 - 5 * std::sqrt(2.0f), 0});
  // The cross turns the other way round; its first corner moves in on both axes.
  const ShapeOutline cross = shape_outline({Geometry::cross, {100, 100, 0}}, 10, PolylineGeometry::solid, 1, 1);
  // Both edges at this right-angled corner move by 5, taking it from (-20, -50) to (-15, -45). An
  // inset that trusted the winding would push it outwards instead.
  expect_near(cross.points[0], {-15, -45});
  // An arrow's inner shaft corner (a reflex vertex) moves towards the head.
  const ShapeOutline arrow = shape_outline({Geometry::arrow_right, {140, 80, 0}}, 4, PolylineGeometry::solid, 1, 1);
  // The tail corner sits at the left edge of the box, so -70 + 2 = -68.
  expect_near(arrow.points[0], {-68, -14});
  expect_near(arrow.points[1], {34, -14});
}

TEST(ShapeOutline, SharpCornersAreCutBack) {
  // A needle of a triangle: the offset edges meet far above the apex, so the apex moves 4·d at most.
  const Geometry needle{Geometry::triangle, {2, 100, 0}};
  const ShapeOutline outline = shape_outline(needle, 4, PolylineGeometry::solid, 1, 1);
  // The half angle at the apex has a tangent of 1 / 100, so the edges moved by 2 would meet about
  // 200 units away from it. The limit of 4 · 2 = 8 takes the apex from -50 to -42.
  EXPECT_NEAR(distance(outline.points[0], {0, -50}), 8, 1e-3);
  expect_near(outline.points[0], {0, -42});
}

TEST(ShapeOutline, TooSmallInsetOnlyCloses) {
  const ShapeOutline outline = shape_outline_points({Geometry::hexagon, {100, 100, 0}}, 0.0005f, 0.0005f);
  ASSERT_EQ(outline.points.size(), 7u);
  // The tolerance is tighter than the inset of 0.0005, so a corner that had really been moved
  // would fail here.
  expect_near(outline.points[0], {50, 0}, 1e-5f);
}

TEST(ShapeOutline, DegenerateSizesGiveNothing) {
  // Some sizes are used up by the inset of 2, such as a rect 4 wide (2 - 2 = 0) or an ellipse with
  // a vertical radius of 2. Others are zero, negative or NaN before any inset, and 99 stands for a
  // kind that does not exist. All of them must come back empty.
  const Geometry cases[] = {{Geometry::rect, {4, 60, 0}},        {Geometry::pentagon, {0, 60, 0}},
                            {Geometry::star, {100, -1, 0}},      {Geometry::arrow_both, {0, 0, 0}},
                            {Geometry::speech_bubble, {4, 100, 0}}, {Geometry::cloud, {0, 100, 0}},
                            {Geometry::db, {120, 4, 0}},         {Geometry::cross, {NAN, 10, 0}},
                            {Geometry::ellipse, {50, 2, 0}},      {99, {100, 100, 0}}};
  for (const Geometry& geometry : cases) {
    SCOPED_TRACE(geometry.kind);
    EXPECT_TRUE(shape_outline(geometry, 4, PolylineGeometry::solid, 1, 1).empty());
  }
}

TEST(ShapeOutline, SpeechBubbleTailIgnoresTheHorizontalInset) {
  const ShapeOutline outline =
      shape_outline({Geometry::speech_bubble, {160, 100, 0}}, 4, PolylineGeometry::solid, 1, 1);
  ASSERT_EQ(outline.points.size(), 12u);
  // The tail takes 20 of the height, so the body ends at 50 - 20 - 2 = 28. The x values here,
  // -0.17 · 80 and -0.5 · 80, are fractions of the full half width of 80 and not of the inset 78.
  expect_near(outline.points[5], {-0.17f * 80, 50 - 20 - 2});
  expect_near(outline.points[6], {-40, 48});
  expect_near(outline.points[7], {-40, 28});
  // Body corners: left edge at -78, top at -48, radius min(0.18·min(80, 40) - 2, ...) = 5.2.
  expect_near(outline.points[0], {-72.8f, -48});
  EXPECT_EQ(outline.points.back(), outline.points.front());
}

TEST(ShapeOutline, DatabaseSilhouette) {
  const ShapeOutline outline = shape_outline({Geometry::db, {120, 80, 0}}, 4, PolylineGeometry::solid, 1, 1);
  // a = 58, b = 38, lid radius min(0.45·38, 0.3·58) = 17.1.
  const float ry = db_lid_radius(58, 38);
  EXPECT_NEAR(ry, 17.1f, 1e-4);
  // The side begins where the lid ends, at 17.1 - 38 = -20.9, and the last point returns to the
  // same place.
  expect_near(outline.points[0], {-58, ry - 38});
  expect_near(outline.points[1], {0, -38});
  expect_near(outline.points[4], {0, 38});
  expect_near(outline.points[6], {-58, ry - 38});
  // The closing point is reached along the straight left side, so it has no incoming handle.
  EXPECT_FALSE((*outline.handles)[6].in);
}

TEST(CloudOutline, ClosedWithItsHandlePair) {
  const ShapeOutline cloud = cloud_outline_path(100, 60);
  ASSERT_TRUE(cloud.handles);
  ASSERT_EQ(cloud.handles->size(), cloud.points.size());
  EXPECT_EQ(cloud.joint, LineJoint::Rounded);
  EXPECT_EQ(cloud.points.back(), cloud.points.front());
  // The seam point is stored twice, and both copies must carry the same handles for the curve to
  // pass through it like any other point.
  EXPECT_EQ(cloud.handles->back(), cloud.handles->front());
  for (const auto& handle : *cloud.handles) {
    EXPECT_TRUE(handle.in);
    EXPECT_TRUE(handle.out);
  }
}

TEST(CloudOutline, JunctionsLieOnBothCircles) {
  struct Lobe {
    Vec2 centre;
    float radius;
  };
  // The lobes are listed in the order the outline visits them, so neighbours here meet in a
  // junction and the last meets the first.
  const std::array<Lobe, 6> visited{{{{0.21f, -0.38f}, 0.48f},
                                     {{0.71f, 0.14f}, 0.42f},
                                     {{0.3f, 0.38f}, 0.35f},
                                     {{-0.1f, 0.42f}, 0.35f},
                                     {{-0.7f, 0.13f}, 0.42f},
                                     {{-0.24f, -0.25f}, 0.4f}}};
  // Half sizes of 1 by 1 leave the lobes as true circles, so plain distances to their centres can
  // be used.
  const ShapeOutline cloud = cloud_outline_path(1, 1);
  std::size_t junctions = 0;
  // The closing point is left out, as it would count the first junction twice.
  for (std::size_t i = 0; i + 1 < cloud.points.size(); ++i) {
    std::size_t on = 0;
    for (const Lobe& lobe : visited) {
      if (std::abs(distance(cloud.points[i], lobe.centre) - lobe.radius) < 1e-4f) ++on;
    }
    EXPECT_GE(on, 1u) << "point " << i;
    // A point where an arc is merely split lies on one circle, and a point where two lobes meet
    // lies on two.
    if (on == 2) ++junctions;
  }
  EXPECT_EQ(junctions, 6u);
  // The first point is the junction of the last lobe and the first, on both circles.
  EXPECT_NEAR(distance(cloud.points[0], visited[0].centre), visited[0].radius, 1e-4);
  EXPECT_NEAR(distance(cloud.points[0], visited[5].centre), visited[5].radius, 1e-4);
}

TEST(CloudOutline, InsetShrinksTheLobes) {
  const ShapeOutline full = shape_outline_points({Geometry::cloud, {200, 100, 0}}, 0, 0);
  // The larger inset counts on both axes: with 2 and 10, the half sizes 100 by 50 become 90 by 40.
  const ShapeOutline inset = shape_outline_points({Geometry::cloud, {200, 100, 0}}, 2, 10);
  EXPECT_EQ(full, cloud_outline_path(100, 50));
  EXPECT_EQ(inset, cloud_outline_path(90, 40));
}

}  // namespace
}  // namespace quillmere::plugins::shape
