/*
 * Checks the geometry of strokes and the reading of points from JSON. The stroke tests build a
 * StrokeGeometry through stroke_of and compare the bounding box or a single segment with values
 * worked out by hand. The JSON tests feed mixed lists to the readers and expect values that are no
 * point to be passed over without ending the read.
 */
#include "quillmere/core/spatial/stroke_shape.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmere::core {
namespace {

using nlohmann::json;

StrokeGeometry stroke_of(std::vector<Vec2> points, std::optional<std::vector<StrokeHandle>> handles, float thickness) {
  StrokeGeometry geometry;
  geometry.points = std::move(points);
  geometry.handles = std::move(handles);
  geometry.thickness = thickness;
  return geometry;
}

struct StrokeBoundsCase {
  const char* name;
  StrokeGeometry stroke;
  BoundingBox expected;
};

TEST(StrokeLocalBounds, Table) {
  // The box covers the points and the control points, then grows by half the thickness on each
  // side. The polyline spans (0, -5) to (10, 8), and thickness 4 makes that (-2, -7) to (12, 10).
  // Handle offsets are relative to their own point: (10, 0) with (-3, -4) puts a control point at
  // (7, -4), which sets the lower edge at -4.
  const StrokeBoundsCase cases[] = {
      {"no points is all zero", stroke_of({}, std::nullopt, 8.0f), {}},
      {"one point grows by half the thickness", stroke_of({{3, 4}}, std::nullopt, 2.0f), {{2, 3}, {4, 5}}},
      {"polyline", stroke_of({{0, 0}, {10, -5}, {4, 8}}, std::nullopt, 4.0f), {{-2, -7}, {12, 10}}},
      {"handles without offsets are a polyline", stroke_of({{0, 0}, {10, 0}}, std::vector<StrokeHandle>(2), 2.0f),
       {{-1, -1}, {11, 1}}},
      {"control points widen the box",
       stroke_of({{0, 0}, {10, 0}}, std::vector<StrokeHandle>{{std::nullopt, Vec2{2, 6}}, {Vec2{-3, -4}, std::nullopt}}, 0.0f),
       {{0, -4}, {10, 6}}},
      {"a handle past the points is ignored",
       stroke_of({{0, 0}, {10, 0}}, std::vector<StrokeHandle>{{}, {}, {Vec2{50, 50}, Vec2{-50, -50}}}, 2.0f),
       {{-1, -1}, {11, 1}}},
  };
  for (const StrokeBoundsCase& c : cases) EXPECT_EQ(stroke_local_bounds(c.stroke), c.expected) << c.name;
}

TEST(StrokeSegment, CurvesOnlyWhereAHandleOfTheSegmentHasAnOffset) {
  // Segment i runs from point i - 1 to point i, so index 0 and index 4 name no segment here. It
  // takes the second offset of its start point and the first offset of its end point. A missing
  // offset puts that control point on the end itself, and one offset is enough to mark the segment
  // as curved.
  const StrokeGeometry geometry =
      stroke_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}},
             std::vector<StrokeHandle>{{std::nullopt, Vec2{1, 2}}, {}, {Vec2{-1, 3}, std::nullopt}}, 2.0f);
  EXPECT_EQ(stroke_segment(geometry, 0), std::nullopt);
  EXPECT_EQ(stroke_segment(geometry, 1), (StrokeSegment{{0, 0}, {1, 2}, {10, 0}, {10, 0}, true}));
  EXPECT_EQ(stroke_segment(geometry, 2), (StrokeSegment{{10, 0}, {10, 0}, {19, 3}, {20, 0}, true}));
  EXPECT_EQ(stroke_segment(geometry, 3), (StrokeSegment{{20, 0}, {20, 0}, {30, 0}, {30, 0}, false}))
      << "point 3 has no handle entry";
  EXPECT_EQ(stroke_segment(geometry, 4), std::nullopt);
}

TEST(StrokeSegment, WithoutAHandleListEverySegmentIsStraight) {
  const StrokeGeometry geometry = stroke_of({{0, 0}, {5, 5}}, std::nullopt, 2.0f);
  EXPECT_EQ(stroke_segment(geometry, 1), (StrokeSegment{{0, 0}, {0, 0}, {5, 5}, {5, 5}, false}));
  EXPECT_EQ(stroke_segment(stroke_of({{1, 1}}, std::nullopt, 2.0f), 1), std::nullopt) << "one point, no segment";
}

TEST(JsonFirstPoint, SkipsValuesThatAreNoPointAndConsumesThem) {
  // [4, 5, 6] counts as the point (4, 5), since extra numbers are ignored. 1e39 is a valid double
  // but lies above the largest float, about 3.4e38.
  const json values = json::parse(R"([[1, 2], [3], "text", [4, 5, 6], [7, "8"], {"x": 1}, [1e39, 0], [9, 10]])");
  // The span only views the array inside values, so values must outlive it. Each read moves the
  // front of the span forward, which is what ends the loop below.
  std::span<const json> rest = values.get_ref<const json::array_t&>();
  std::vector<Vec2> read;
  while (const auto point = json_first_point(rest)) read.push_back(*point);
  EXPECT_EQ(read, (std::vector<Vec2>{{1, 2}, {4, 5}, {9, 10}})) << "a number beyond f32 is no point";
  EXPECT_TRUE(rest.empty());
}

TEST(JsonPointList, ReadsThePointsOfTheMemberAndNothingWhereItIsNoArray) {
  struct Case {
    const char* name;
    const char* component;
    std::vector<Vec2> points;
  };
  const Case cases[] = {
      {"points among other values", R"({"points": [[1, 2], "x", [3, 4, 5]]})", {{1, 2}, {3, 4}}},
      {"no member", R"({"other": [[1, 2]]})", {}},
      {"not an array", R"({"points": {"0": [1, 2]}})", {}},
      {"an empty list", R"({"points": []})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(json_point_list(json::parse(c.component), "points"), c.points) << c.name;
}

}  // namespace
}  // namespace quillmere::core
