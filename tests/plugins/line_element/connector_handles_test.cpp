/*
 * Checks how a connector's handles are numbered and what happens to its points when one is
 * dragged. A drag places the point first, under the axis rules if the line is orthogonal, and then
 * may drop points that have become redundant. The polyline form decides about this tidying from
 * its own handles and smoothing, while the bare point list is told by its caller. The two
 * simplifiers and the test for empty handles are also checked directly.
 */
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmere::plugins::line_element {
namespace {

using core::PolylineGeometry;
using core::PolylineHandle;
using core::Vec2;

// Ids 0 to 2 are fixed, and points follow from 3 on, so point 4 has id 7 and 0x7FFC is the last to
// fit below 0x8000. From there on segment middles count up by their index, until 0xC000 stands for
// the label.
TEST(ConnectorHandleId, DecodesAndEncodesEveryKind) {
  struct Row {
    std::uint32_t id;
    ConnectorHandle handle;
  };
  const Row rows[] = {
      {0, ConnectorHandle::start()},
      {1, ConnectorHandle::end()},
      {2, ConnectorHandle::bend()},
      {3, ConnectorHandle::point(0)},
      {7, ConnectorHandle::point(4)},
      {0x7FFF, ConnectorHandle::point(0x7FFC)},
      {0x8000, ConnectorHandle::segment_middle(0)},
      {0x8005, ConnectorHandle::segment_middle(5)},
      {0xBFFF, ConnectorHandle::segment_middle(0x3FFF)},
      {0xC000, ConnectorHandle::label()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decode_handle_id(row.id), row.handle) << row.id;
    EXPECT_EQ(encode_handle_id(row.handle), row.id) << row.id;
  }
  // Segment 0x4000 collides with the label's id; it reads back as the label.
  EXPECT_EQ(decode_handle_id(encode_handle_id(ConnectorHandle::segment_middle(0x4000))), ConnectorHandle::label());
}

PolylineGeometry elbow_of(std::vector<Vec2> points) {
  PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.orthogonal = true;
  return polyline;
}

// With P and N as the points before and after it, an inner point can only sit at (P.x, N.y) or
// (N.x, P.y). For the target (10, 90) those are (0, 100), about 14 away, and (100, 0), about 127
// away, so the first wins. Dragging an end shifts its neighbour along one axis to keep their
// segment straight: the last segment is vertical, so moving its end to x 130 moves the neighbour
// to x 130 too.
TEST(MovePolylinePoint, OrthogonalPointsKeepTheirAxes) {
  struct Row {
    std::string name;
    std::vector<Vec2> points;
    std::size_t index;
    Vec2 target;
    std::vector<Vec2> expected;
  };
  const std::vector<Vec2> corner{{0, 0}, {100, 0}, {100, 100}};
  const Row rows[] = {
      {"inner point to the nearer corner", corner, 1, {10, 90}, {{0, 0}, {0, 100}, {100, 100}}},
      {"inner point stays at its corner", corner, 1, {90, 10}, {{0, 0}, {100, 0}, {100, 100}}},
      {"a tie goes to (P.x, N.y)", corner, 1, {50, 50}, {{0, 0}, {0, 100}, {100, 100}}},
      {"end drag moves its neighbour sideways", corner, 2, {130, 120}, {{0, 0}, {130, 0}, {130, 120}}},
      {"start drag moves its neighbour sideways", corner, 0, {-10, 30}, {{-10, 30}, {100, 30}, {100, 100}}},
      {"coincident points do not move", {{5, 5}, {5, 5}}, 1, {40, 40}, {{5, 5}, {5, 5}}},
      {"coincident points do not move at the start", {{5, 5}, {5, 5}}, 0, {40, 40}, {{5, 5}, {5, 5}}},
      {"an index past the end changes nothing", corner, 3, {1, 1}, corner},
  };
  for (const Row& row : rows) {
    PolylineGeometry polyline = elbow_of(row.points);
    move_polyline_point(polyline, row.index, row.target);
    // Stops here on a different count, because the loop indexes both lists by the expected size.
    ASSERT_EQ(polyline.points.size(), row.expected.size()) << row.name;
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
      EXPECT_NEAR(polyline.points[i].x, row.expected[i].x, 1e-3f) << row.name << " point " << i;
      EXPECT_NEAR(polyline.points[i].y, row.expected[i].y, 1e-3f) << row.name << " point " << i;
    }
  }
}

TEST(MovePolylinePoint, FreeMiddleDragIsTidiedOnlyWhenNearlyStraight) {
  struct Row {
    std::string name;
    Vec2 target;
    std::size_t expected_points;
  };
  const Row rows[] = {
      {"one unit off the chord, turning 2.3 degrees: removed", {50, 1}, 2},
      {"ten units off the chord: kept", {50, 10}, 3},
  };
  for (const Row& row : rows) {
    PolylineGeometry polyline;
    polyline.points = {{0, 0}, {40, 40}, {100, 0}};
    move_polyline_point(polyline, 1, row.target);
    EXPECT_EQ(polyline.points.size(), row.expected_points) << row.name;
  }
}

TEST(MovePolylinePoint, RealHandlesOrAutoSmoothAreNeverSimplified) {
  PolylineGeometry handled;
  handled.points = {{0, 0}, {40, 40}, {100, 0}};
  handled.handles = std::vector<PolylineHandle>{{}, {Vec2{-5, 0}, Vec2{5, 0}}, {}};
  // The target lies exactly on the chord, where a plain polyline would lose the point. The offsets
  // on the middle handle, and auto_smooth in the second half, are what keep it.
  move_polyline_point(handled, 1, {50, 0});
  EXPECT_EQ(handled.points.size(), 3u);
  EXPECT_EQ(handled.handles->size(), 3u);

  PolylineGeometry smooth;
  smooth.points = {{0, 0}, {40, 40}, {100, 0}};
  smooth.auto_smooth = true;
  move_polyline_point(smooth, 1, {50, 0});
  EXPECT_EQ(smooth.points.size(), 3u);
}

TEST(MovePolylinePoint, EmptyHandleListsFollowThePointCount) {
  PolylineGeometry polyline;
  polyline.points = {{0, 0}, {30, 0}, {60, 1}, {100, 0}};
  // Four handles without offsets do not block the tidying. Both inner points go, and the handle
  // list has to shrink with them, since handles belong to points by index.
  polyline.handles = std::vector<PolylineHandle>(4);
  move_polyline_point(polyline, 1, {50, 0});
  EXPECT_EQ(polyline.points.size(), 2u);
  ASSERT_TRUE(polyline.handles);
  EXPECT_EQ(polyline.handles->size(), polyline.points.size());
}

TEST(MovePathPoint, SimplifiesAsTheCallerAsks) {
  std::vector<Vec2> points{{0, 0}, {40, 40}, {100, 0}};
  move_path_point(points, 1, {50, 1}, false, false);
  EXPECT_EQ(points.size(), 3u) << "no simplification asked";
  // Same list and same target as before; only the last argument, which asks for simplification,
  // has changed.
  move_path_point(points, 1, {50, 1}, false, true);
  EXPECT_EQ(points.size(), 2u);

  std::vector<Vec2> elbow{{0, 0}, {100, 0}, {100, 100}};
  move_path_point(elbow, 1, {10, 90}, true, false);
  EXPECT_EQ(elbow, (std::vector<Vec2>{{0, 0}, {0, 100}, {100, 100}})) << "orthogonal lists are always tidied";
}

TEST(SimplifyPoints, RemovesRedundantPoints) {
  struct Row {
    std::string name;
    bool orthogonal;
    std::vector<Vec2> points;
    std::vector<Vec2> expected;
  };
  // In the first row (100, 0) and (103, 4) lie 5 apart, and the earlier one goes. In the cascade
  // (30, 0) and (60, 0) both go, as each lies on the run from (0, 0) to (90, 0). The sharp turn
  // stays because its middle point is some 50 away from its neighbours.
  const Row rows[] = {
      {"orthogonal: within 5 of a neighbour", true, {{0, 0}, {100, 0}, {103, 4}, {103, 100}},
       {{0, 0}, {103, 4}, {103, 100}}},
      {"orthogonal: on one vertical run", true, {{0, 0}, {4, 50}, {2, 100}}, {{0, 0}, {2, 100}}},
      {"orthogonal: on one horizontal run", true, {{0, 0}, {50, 5}, {100, 0}}, {{0, 0}, {100, 0}}},
      {"orthogonal: a real corner stays", true, {{0, 0}, {100, 0}, {100, 100}}, {{0, 0}, {100, 0}, {100, 100}}},
      {"orthogonal: removals cascade", true, {{0, 0}, {30, 0}, {60, 0}, {90, 0}, {90, 50}},
       {{0, 0}, {90, 0}, {90, 50}}},
      {"free: within 2 of a neighbour", false, {{0, 0}, {1, 1}, {50, 50}}, {{0, 0}, {50, 50}}},
      {"free: a sharp turn stays", false, {{0, 0}, {50, 1}, {0, 10}}, {{0, 0}, {50, 1}, {0, 10}}},
      {"two points are never touched", true, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
  };
  for (const Row& row : rows) {
    std::vector<Vec2> points = row.points;
    if (row.orthogonal) {
      simplify_orthogonal_points(points);
    } else {
      simplify_free_points(points);
    }
    EXPECT_EQ(points, row.expected) << row.name;
  }
}

TEST(HandlesAllEmpty, SeesAnyOffset) {
  EXPECT_TRUE(handles_all_empty({}));
  const std::vector<PolylineHandle> empty(3);
  EXPECT_TRUE(handles_all_empty(empty));
  std::vector<PolylineHandle> one_in(3);
  // The offset sits in the last entry, so a check that looked at the first handle alone would miss
  // it.
  one_in[2].in = Vec2{0, 0};
  EXPECT_FALSE(handles_all_empty(one_in)) << "a zero offset is still an offset";
}

}  // namespace
}  // namespace quillmere::plugins::line_element
