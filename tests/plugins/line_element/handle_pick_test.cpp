// A selected connector's handles under the pointer, and where a dragged handle goes: ends snapping to
// connectable elements with their markers and "line.snap", inner points aligning with their neighbours.

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/handle_pick.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;

// The tests either pick a handle at a pointer position or drag one through the snapping functions.
// Builders fill the world with connectors and targets, while interaction_ collects what a drag
// leaves behind, so consecutive drags within one test see each other's results.
class HandlePick : public ::testing::Test {
 protected:
  Entity add_line(Vec2 a, Vec2 b) {
    core::LineGeometry line;
    line.start = a;
    line.end = b;
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, line));
    const core::Rect r = line_bounds(line);
    EXPECT_TRUE(world_.insert_component(e, core::BoundingBox{{r.min_x, r.min_y}, {r.max_x, r.max_y}}));
    EXPECT_TRUE(world_.insert_component(e, core::Transform{}));
    return e;
  }
  // With orthogonal set, the same points describe an elbow path, whose inner points are not
  // offered as handles; PicksTheHandleThePointerIsOn relies on that difference.
  Entity add_polyline(std::vector<Vec2> points, bool orthogonal = false) {
    core::PolylineGeometry polyline;
    polyline.points = std::move(points);
    polyline.orthogonal = orthogonal;
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, polyline));
    const core::Rect r = polyline_bounds(polyline);
    EXPECT_TRUE(world_.insert_component(e, core::BoundingBox{{r.min_x, r.min_y}, {r.max_x, r.max_y}}));
    EXPECT_TRUE(world_.insert_component(e, core::Transform{}));
    return e;
  }
  // Transform and BoundingBox are dereferenced without a check, so the entity must have both; the
  // connector builders above insert them.
  std::optional<core::ElementHandle> pick(Entity e, Vec2 at, float zoom = 1) {
    return connector_handle_at(at, *world_.get<core::Transform>(e), *world_.get<core::BoundingBox>(e), world_, e, zoom);
  }
  // A 200 × 100 rectangle centred on the origin, accepting connections.
  Entity add_target(Vec2 at = {0, 0}) {
    // The box is local to the element and the Transform moves it to the requested place. No
    // Geometry is added, so snapping works on the sides of the box; a test that needs another
    // outline inserts one afterwards.
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, core::Transform{at}));
    EXPECT_TRUE(world_.insert_component(e, core::BoundingBox{{-100, -50}, {100, 50}}));
    EXPECT_TRUE(world_.insert_component(e, core::Connectable{}));
    return e;
  }

  core::WorldContext world_;
  // Holds the preview items, the stored LineSnap and the redraw flag that
  // adjust_connector_handle_drag may change.
  core::InteractionState interaction_;
};

// One pointer position against one connector. An empty expected means that nothing may be picked.
struct PickCase {
  const char* name;
  std::vector<Vec2> points;  // two for a line, more for a polyline
  // Chooses the builder: when false, only points[0] and points[1] are used and orthogonal is
  // ignored.
  bool polyline = false;
  bool orthogonal = false;
  Vec2 pointer;
  float zoom = 1;
  std::optional<ConnectorHandle> expected;
};

TEST_F(HandlePick, PicksTheHandleThePointerIsOn) {
  // Reach is 10 divided by the zoom, with the limit included: (8, 6) is exactly 10 from the start,
  // and at zoom 2 a distance of 5 still hits. A line takes its start before its end even when the
  // pointer is on the end, while a polyline takes the nearer one. In the orthogonal case the
  // pointer is about 9.06 from both segment middles, so the first wins.
  const std::vector<PickCase> cases = {
      {"start within ten", {{0, 0}, {100, 0}}, false, false, {8, 6}, 1, ConnectorHandle::start()},
      {"bend at the middle", {{0, 0}, {100, 0}}, false, false, {50, 0}, 1, ConnectorHandle::bend()},
      {"end", {{0, 0}, {100, 0}}, false, false, {97, 1}, 1, ConnectorHandle::end()},
      {"close ends give the start", {{0, 0}, {5, 0}}, false, false, {5, 0}, 1, ConnectorHandle::start()},
      {"beyond reach", {{0, 0}, {100, 0}}, false, false, {0, 10.5f}, 1, std::nullopt},
      {"zoom 2 reaches 5", {{0, 0}, {100, 0}}, false, false, {0, 5}, 2, ConnectorHandle::start()},
      {"zoom 2 not 5.2", {{0, 0}, {100, 0}}, false, false, {0, 5.2f}, 2, std::nullopt},
      {"segment middle", {{0, 0}, {20, 0}, {20, 20}}, true, false, {10, 1}, 1, ConnectorHandle::segment_middle(0)},
      {"inner point", {{0, 0}, {20, 0}, {20, 20}}, true, false, {19, 1}, 1, ConnectorHandle::point(1)},
      {"orthogonal: no point, first middle", {{0, 0}, {20, 0}, {20, 20}}, true, true, {19, 1}, 1,
       ConnectorHandle::segment_middle(0)},
      {"polyline end nearer than start", {{0, 0}, {6, 0}}, true, false, {5, 0}, 1, ConnectorHandle::end()},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Connectors from earlier cases stay in the world, often at the same place; pick names its
    // entity, so they do not compete.
    const Entity e = c.polyline ? add_polyline(c.points, c.orthogonal) : add_line(c.points[0], c.points[1]);
    const auto hit = pick(e, c.pointer, c.zoom);
    if (!c.expected) {
      EXPECT_FALSE(hit);
      continue;
    }
    // A miss must stop the test here, because the next lines dereference hit.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->handle_id, encode_handle_id(*c.expected));
    EXPECT_EQ(hit->flags, geometry_handle_flags);
  }
  // Point(1) travels as id 4.
  EXPECT_EQ(encode_handle_id(ConnectorHandle::point(1)), 4u);
}

TEST_F(HandlePick, AHandleIsReportedWhereItIsOnTheBoard) {
  const Entity e = add_line({0, 0}, {100, 0});
  // Replaces the identity Transform from add_line. The local end (100, 0) now sits at (130, 40),
  // one unit from the pointer, and the reported position must be that of the handle, not the
  // pointer's 131.
  ASSERT_TRUE(world_.insert_component(e, core::Transform{{30, 40}}));
  const auto hit = pick(e, {131, 40});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->handle_id, encode_handle_id(ConnectorHandle::end()));
  EXPECT_NEAR(hit->position.x, 130, 1e-4);
  EXPECT_NEAR(hit->position.y, 40, 1e-4);
}

TEST_F(HandlePick, TheLabelIsPickedWithinItsBoxAndFour) {
  // At t = 0.5 the label is centred on (100, 0). Its half size 10 plus 4 reaches x = 114, limit
  // included, so 114.5 misses. These pointers are more than 10 from the bend at the line's middle,
  // so a hit can only be the label.
  const Entity e = add_line({0, 0}, {200, 0});
  LineGap gap;
  // A bare entity without Transform or box is enough, since the pick area comes from the LineGap
  // on the connector.
  gap.label = world_.spawn();
  gap.t = 0.5f;
  gap.half_width = 10;
  gap.half_height = 10;
  ASSERT_TRUE(world_.insert_component(e, gap));
  const auto hit = pick(e, {114, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->handle_id, encode_handle_id(ConnectorHandle::label()));
  EXPECT_EQ(hit->flags, label_handle_flags);
  EXPECT_FALSE(pick(e, {114.5f, 0}));
  EXPECT_TRUE(pick(e, {100, -14}));
}

TEST_F(HandlePick, AConnectorThatCannotBeSelectedOffersNothing) {
  const Entity e = add_line({0, 0}, {100, 0});
  ASSERT_TRUE(world_.insert_component(e, core::NonSelectable{}));
  EXPECT_FALSE(pick(e, {0, 0}));
  // The target's left side is at x = 50, only 5 from the dragged pointer. A selectable connector's
  // end would snap there, so the unchanged pointer shows that the flag stops the drag adjustment
  // too.
  add_target({150, 0});
  // A leftover marker: it must survive, since a refused drag returns before touching the preview
  // items.
  interaction_.preview_items.emplace_back(core::preview::Dot{});
  const Vec2 moved = adjust_connector_handle_drag(encode_handle_id(ConnectorHandle::end()), {45, 3}, world_, e,
                                                  interaction_, 1);
  EXPECT_EQ(moved, (Vec2{45, 3}));
  EXPECT_EQ(interaction_.preview_items.size(), 1u);
  EXPECT_EQ(interaction_.tool_state<LineSnap>(renderer::kLineSnapState), nullptr);
}

// One pointer position against the target at the origin. When anchor is no_anchor, the target,
// side and t are not compared, so those columns are only fillers.
struct SnapCase {
  const char* name;
  Vec2 pointer;
  std::uint8_t anchor;
  BindingSide side;
  Vec2 point;
  // Fraction along the side, growing with the coordinate: on the right side, y = 30 between -50
  // and 50 gives 80 / 100 = 0.8.
  float t = 0;
  std::size_t markers = 4;
  // The side whose marker is filled blue; empty when the end is not on a side's middle anchor.
  std::optional<BindingSide> lit;
};

TEST_F(HandlePick, AnEndSnapsToAnchorsAndOutlines) {
  const Entity target = add_target();
  const Entity connector = add_line({300, 300}, {400, 300});
  const auto anchor_of = [](BindingAnchor a) { return static_cast<std::uint8_t>(a); };
  // Around the target's box, the cases step outwards: close to an anchor the end takes the side's
  // middle, further away it slides along the outline, then it stays free while the markers remain,
  // and finally the markers go too. From inside, (-60, 10) is about 41 from the left anchor and 72
  // from the top one, so left wins although the pointer is far from every outline.
  const std::vector<SnapCase> cases = {
      {"ten from the right anchor", {110, 0}, anchor_of(BindingAnchor::AutoCenter), BindingSide::Right, {100, 0}, 0, 4,
       BindingSide::Right},
      {"twenty from the outline", {120, 30}, anchor_of(BindingAnchor::FixedSide), BindingSide::Right, {100, 30}, 0.8f, 4,
       std::nullopt},
      {"twenty-three: nothing", {123, 30}, LineSnap::no_anchor, BindingSide::Top, {123, 30}, 0, 4, std::nullopt},
      {"beyond sixty: no markers", {170, 0}, LineSnap::no_anchor, BindingSide::Top, {170, 0}, 0, 0, std::nullopt},
      {"deep inside: nearest anchor", {-60, 10}, anchor_of(BindingAnchor::AutoCenter), BindingSide::Left, {-100, 0}, 0,
       4, BindingSide::Left},
      // x is nearer to the right edge, but near the corner the offset from the centre picks the top.
      {"corner rule", {104, 55}, anchor_of(BindingAnchor::FixedSide), BindingSide::Top, {100, 50}, 1.0f, 4, std::nullopt},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const EndSnap snap = snap_connector_end(world_, connector, c.pointer, 1);
    EXPECT_EQ(snap.snap.anchor, c.anchor);
    EXPECT_NEAR(snap.point.x, c.point.x, 1e-4);
    EXPECT_NEAR(snap.point.y, c.point.y, 1e-4);
    if (c.anchor != LineSnap::no_anchor) {
      EXPECT_EQ(snap.snap.target, target);
      EXPECT_EQ(snap.snap.side, c.side);
      EXPECT_NEAR(snap.snap.t, c.t, 1e-5);
    }
    // The count must match before the loop, because lit is compared with the marker's index.
    ASSERT_EQ(snap.markers.size(), c.markers);
    for (std::size_t k = 0; k < snap.markers.size(); ++k) {
      const core::preview::Dot& dot = snap.markers[k];
      EXPECT_EQ(dot.radius, 6.0f);
      EXPECT_EQ(dot.border_width, 1.0f);
      EXPECT_EQ(dot.border, snap_marker_blue);
      // Markers are listed in the order of the BindingSide values, so the side's number doubles as
      // the index of its marker.
      const bool lit = c.lit && static_cast<std::size_t>(*c.lit) == k;
      EXPECT_EQ(dot.fill, lit ? snap_marker_blue : snap_marker_white) << k;
    }
  }
}

TEST_F(HandlePick, MarkersSitOnTheSidesOfTheNearestElement) {
  add_target();
  // Its box spans x from 300 to 500, so the pointer is 14 from the top anchor at (400, 50). Only
  // this element gets markers; the one at the origin adds none.
  const Entity near = add_target({400, 0});
  const Entity connector = add_line({0, 300}, {50, 300});
  const EndSnap snap = snap_connector_end(world_, connector, {400, 64}, 1);
  EXPECT_EQ(snap.snap.target, near);
  ASSERT_EQ(snap.markers.size(), 4u);
  // Top, right, bottom, left, with the top at the larger y.
  const std::vector<core::preview::Point> expected{{400, 50}, {500, 0}, {400, -50}, {300, 0}};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(snap.markers[k].center, expected[k]) << k;
  // The zoom shrinks every reach: at zoom 2 the same pointer is 14 from the top anchor, beyond 7.
  const EndSnap zoomed = snap_connector_end(world_, connector, {400, 64}, 2);
  EXPECT_NE(zoomed.snap.anchor, static_cast<std::uint8_t>(BindingAnchor::AutoCenter));
}

TEST_F(HandlePick, AShapeInsideAParentIsPlacedThroughIt) {
  // The frame's box, x from 700 to 1300, contains the pointer, but without a Connectable component
  // it is no target itself.
  const Entity frame = world_.spawn();
  ASSERT_TRUE(world_.insert_component(frame, core::Transform{{1000, 0}}));
  ASSERT_TRUE(world_.insert_component(frame, core::BoundingBox{{-300, -300}, {300, 300}}));
  const Entity child = add_target({0, 0});
  // The child's Transform is now relative to the frame, so its right side lies at 1000 + 100 =
  // 1100, 8 from the pointer.
  ASSERT_TRUE(world_.insert_component(child, core::Parent{frame}));
  const Entity connector = add_line({300, 300}, {400, 300});
  const EndSnap snap = snap_connector_end(world_, connector, {1108, 0}, 1);
  EXPECT_EQ(snap.snap.target, child);
  EXPECT_EQ(snap.snap.side, BindingSide::Right);
  EXPECT_NEAR(snap.point.x, 1100, 1e-3);
  // Where its own Transform alone would put it, nothing is.
  EXPECT_EQ(snap_connector_end(world_, connector, {108, 0}, 1).snap.anchor, LineSnap::no_anchor);
}

TEST_F(HandlePick, AShapeWithAGeometrySnapsToAFixedPointOnItsOutline) {
  const Entity shape = add_target();
  core::Geometry geometry;
  geometry.kind = core::Geometry::ellipse;
  // The first two values are the half axes, 100 and 50, which fill the target's box exactly.
  geometry.values = {100, 50, 0};
  ASSERT_TRUE(world_.insert_component(shape, geometry));
  const Entity connector = add_line({300, 300}, {400, 300});
  // The pointer lies inside the box but outside the ellipse: 0.8² + 0.9² = 1.45. The end must move
  // in to the curve rather than stop at the box.
  const EndSnap snap = snap_connector_end(world_, connector, {80, 45}, 1);
  ASSERT_EQ(snap.snap.anchor, static_cast<std::uint8_t>(BindingAnchor::FixedPoint));
  // The snapped point lies on the ellipse, and the record holds it in the shape's frame.
  const float on = (snap.point.x / 100) * (snap.point.x / 100) + (snap.point.y / 50) * (snap.point.y / 50);
  EXPECT_NEAR(on, 1.0f, 1e-3);
  // For a FixedPoint, t holds the local x instead of a fraction along a side, and local_y holds
  // the y. The shape has no offset or rotation, so local and board coordinates coincide.
  EXPECT_NEAR(snap.snap.t, snap.point.x, 1e-3);
  EXPECT_NEAR(snap.snap.local_y, snap.point.y, 1e-3);
}

TEST_F(HandlePick, ADraggedEndStoresItsSnapAndReplacesOnlyTheMarkers) {
  add_target();
  const Entity connector = add_line({300, 300}, {400, 300});
  // The marquee stands for a preview item that belongs to something else, the dot for a marker of
  // an earlier drag step. The drag drops the dot and adds four new ones after the marquee: 1 + 4 =
  // 5.
  interaction_.preview_items.emplace_back(core::preview::Marquee{});
  interaction_.preview_items.emplace_back(core::preview::Dot{});
  const std::uint32_t end_id = encode_handle_id(ConnectorHandle::end());
  const Vec2 moved = adjust_connector_handle_drag(end_id, {110, 0}, world_, connector, interaction_, 1);
  EXPECT_EQ(moved, (Vec2{100, 0}));
  ASSERT_EQ(interaction_.preview_items.size(), 5u);
  EXPECT_EQ(core::preview_tag(interaction_.preview_items[0]), 0);
  const LineSnap* stored = interaction_.tool_state<LineSnap>(renderer::kLineSnapState);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->anchor, static_cast<std::uint8_t>(BindingAnchor::AutoCenter));
  // The stored snap records which connector and handle it was made for, so it can be told apart
  // from one left by another drag.
  EXPECT_EQ(stored->connector, connector);
  EXPECT_EQ(stored->handle, end_id);

  // Far from everything: no snap, the pointer kept, no markers left.
  interaction_.needs_redraw = false;
  const Vec2 free = adjust_connector_handle_drag(end_id, {600, 600}, world_, connector, interaction_, 1);
  EXPECT_EQ(free, (Vec2{600, 600}));
  EXPECT_EQ(interaction_.preview_items.size(), 1u);
  stored = interaction_.tool_state<LineSnap>(renderer::kLineSnapState);
  // Leaving the target does not delete the state: it is overwritten with a LineSnap whose anchor
  // is no_anchor, so a reader has to test the anchor and not just the pointer.
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->anchor, LineSnap::no_anchor);
  EXPECT_TRUE(interaction_.needs_redraw);

  // A bend is left where the pointer is.
  EXPECT_EQ(adjust_connector_handle_drag(encode_handle_id(ConnectorHandle::bend()), {110, 0}, world_, connector,
                                         interaction_, 1),
            (Vec2{110, 0}));
}

TEST_F(HandlePick, AnInnerPointAlignsWithinTwelveDegrees) {
  const Entity e = add_polyline({{0, 0}, {100, 0}, {300, 300}});
  const std::uint32_t id = encode_handle_id(ConnectorHandle::point(1));
  // Gives a point at x = 100 seen from the previous point (0, 0) at the given angle above the
  // horizontal: about y = 19.4 at 11 degrees and 23.1 at 13.
  const auto at_degrees = [](float degrees) {
    return Vec2{100, 100 * std::tan(degrees * std::numbers::pi_v<float> / 180)};
  };
  // Within the limit, y is pulled to 0, level with the previous point, while x stays. The next
  // point (300, 300) is too far off both axes to take part.
  const Vec2 eleven = adjust_connector_handle_drag(id, at_degrees(11), world_, e, interaction_, 1);
  EXPECT_NEAR(eleven.x, 100, 1e-4);
  EXPECT_NEAR(eleven.y, 0, 1e-4);
  const Vec2 thirteen = at_degrees(13);
  EXPECT_EQ(adjust_connector_handle_drag(id, thirteen, world_, e, interaction_, 1), thirteen);
  // Vertical under the previous point and horizontal with the next one at once: of the equally near
  // candidates the first in order wins.
  const Entity corner = add_polyline({{0, 0}, {100, 0}, {300, 200}});
  // The pointer is 10 from the vertical through (0, 0) and 10 from the horizontal through (300,
  // 200). Only one alignment is applied, so the result is (0, 190) and not (0, 200).
  const Vec2 both = adjust_connector_handle_drag(id, {10, 190}, world_, corner, interaction_, 1);
  EXPECT_EQ(both, (Vec2{0, 190}));
  // Aligning an inner point stores no LineSnap; that record is for dragged ends.
  EXPECT_EQ(interaction_.tool_state<LineSnap>(renderer::kLineSnapState), nullptr);
  // An index past the points leaves the pointer.
  EXPECT_EQ(adjust_connector_handle_drag(encode_handle_id(ConnectorHandle::point(7)), {5, 5}, world_, e, interaction_, 1),
            (Vec2{5, 5}));
}

}  // namespace
