// Where a connector's label is shown while a handle is dragged: on the connector as the drag would leave it,
// unrotated, without touching the world.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/handle_drag_preview.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;

// Carries the Rect's minimum and maximum over as the two corners of a BoundingBox, unchanged: any
// margin already comes from the bounds function.
core::BoundingBox preview_box_of(const core::Rect& r) { return {{r.min_x, r.min_y}, {r.max_x, r.max_y}}; }

// GoogleTest builds a new fixture for each test, so entities never leak from one test to another.
// A test creates a connector, may attach a label through add_label, runs preview, and passes the
// result to anchor_of, which checks the follower and returns its position.
class LabelPreview : public ::testing::Test {
 protected:
  Entity add_line(Vec2 a, Vec2 b) {
    core::LineGeometry line;
    line.start = a;
    line.end = b;
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, line));
    // The box is computed from the same geometry that was just stored, so the two components agree
    // whatever endpoints a test picks.
    EXPECT_TRUE(world_.insert_component(e, preview_box_of(line_bounds(line))));
    EXPECT_TRUE(world_.insert_component(e, core::Transform{}));
    return e;
  }
  Entity add_polyline(std::vector<Vec2> points, std::optional<std::vector<core::PolylineHandle>> handles = {}) {
    core::PolylineGeometry polyline;
    polyline.points = std::move(points);
    polyline.handles = std::move(handles);
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, polyline));
    EXPECT_TRUE(world_.insert_component(e, preview_box_of(polyline_bounds(polyline))));
    EXPECT_TRUE(world_.insert_component(e, core::Transform{}));
    return e;
  }
  // The link lives on the connector: its LineGap names the label entity and the position t along
  // the path. The label's own Transform starts with values no preview should give back, (-999,
  // -999), scale 2 and rotation 0.7, so a follower that merely copied it would fail in anchor_of.
  Entity add_label(Entity connector, float t) {
    const Entity label = world_.spawn();
    EXPECT_TRUE(world_.insert_component(label, core::Transform{{-999, -999}, {2, 2}, 0.7f, 0}));
    EXPECT_TRUE(world_.insert_component(connector, LineGap{10, 10, label, t, 0.7f}));
    return label;
  }
  std::vector<core::HandleFollower> preview(Entity e, ConnectorHandle handle, Vec2 point) const {
    return drag_preview_transforms(world_, e, encode_handle_id(handle), point);
  }
  // The one follower, which must be the label, placed level at its anchor.
  Vec2 anchor_of(const std::vector<core::HandleFollower>& followers, Entity label) const {
    EXPECT_EQ(followers.size(), 1u);
    // EXPECT_EQ records a failure but does not stop, and a function that returns a value cannot
    // use ASSERT_EQ, so this return keeps followers[0] from being read out of an empty vector.
    if (followers.size() != 1u) return {};
    EXPECT_EQ(followers[0].entity, label);
    EXPECT_EQ(followers[0].transform.scale, (Vec2{1, 1}));
    EXPECT_EQ(followers[0].transform.rotation, 0.0f);
    return followers[0].transform.position;
  }

  core::WorldContext world_;
};

TEST_F(LabelPreview, AConnectorWithoutALabelHasNothingToShow) {
  const Entity line = add_line({0, 0}, {100, 0});
  const Entity polyline = add_polyline({{0, 0}, {100, 0}, {100, 100}});
  // The list mixes handles of both connector kinds, and each connector is tried with all of them,
  // so some pairs lack the handle as well as the label.
  for (const ConnectorHandle handle : {ConnectorHandle::start(), ConnectorHandle::end(), ConnectorHandle::bend(),
                                       ConnectorHandle::point(1), ConnectorHandle::segment_middle(0),
                                       ConnectorHandle::label()}) {
    EXPECT_TRUE(preview(line, handle, {40, 40}).empty());
    EXPECT_TRUE(preview(polyline, handle, {40, 40}).empty());
  }
}

TEST_F(LabelPreview, ADraggedStartPlacesTheLabelOnTheEditedLineUnrotated) {
  const Entity e = add_line({0, 0}, {100, 0});
  const Entity label = add_label(e, 0.5f);
  // The edited line runs from (-100, 0) to (100, 0), so t = 0.5 falls at x = 0; on the stored line
  // it would be x = 50.
  const Vec2 at = anchor_of(preview(e, ConnectorHandle::start(), {-100, 0}), label);
  EXPECT_FLOAT_EQ(at.x, 0.0f);
  EXPECT_FLOAT_EQ(at.y, 0.0f);
  EXPECT_EQ(world_.get<core::Transform>(label)->position, (Vec2{-999, -999})) << "the world is left alone";
}

TEST_F(LabelPreview, TheLabelHandleFollowsThePathPointNearestThePointer) {
  const Entity e = add_polyline({{0, 0}, {100, 0}, {100, 100}});
  const Entity label = add_label(e, 0.1f);
  // The stored t = 0.1 would put the label at (20, 0), 20 along a path of 200. The expected (100,
  // 60) is the pointer projected onto the second segment, so the drag overrides t.
  const Vec2 at = anchor_of(preview(e, ConnectorHandle::label(), {120, 60}), label);
  EXPECT_NEAR(at.x, 100.0f, 1e-3f);
  EXPECT_NEAR(at.y, 60.0f, 1e-3f);
}

TEST_F(LabelPreview, AFreeSegmentMiddleShowsTheInsertedPointWithoutStoredHandles) {
  // Stored handles bow the segment; the preview of its split is drawn straight through the new point.
  const Entity e = add_polyline({{0, 0}, {100, 0}},
                                std::vector<core::PolylineHandle>{{std::nullopt, Vec2{0, 50}}, {Vec2{0, 50}, std::nullopt}});
  const Entity label = add_label(e, 0.5f);
  // The split path (0, 0), (50, 40), (100, 0) has two equal halves, so t = 0.5 lands exactly on
  // the new point. The stored curve would give (50, 37.5) at its middle.
  const Vec2 at = anchor_of(preview(e, ConnectorHandle::segment_middle(0), {50, 40}), label);
  EXPECT_NEAR(at.x, 50.0f, 1e-3f);
  EXPECT_NEAR(at.y, 40.0f, 1e-3f);
}

TEST_F(LabelPreview, HandlesTheConnectorDoesNotHaveShowNothing) {
  // Both connectors carry labels here, so an empty result can only come from the handle not
  // belonging to that kind of connector.
  const Entity line = add_line({0, 0}, {100, 0});
  (void)add_label(line, 0.5f);
  const Entity polyline = add_polyline({{0, 0}, {100, 0}, {100, 100}});
  (void)add_label(polyline, 0.5f);
  EXPECT_TRUE(preview(line, ConnectorHandle::point(1), {50, 50}).empty());
  EXPECT_TRUE(preview(line, ConnectorHandle::segment_middle(0), {50, 50}).empty());
  EXPECT_TRUE(preview(polyline, ConnectorHandle::bend(), {50, 50}).empty());
}

TEST_F(LabelPreview, AnElbowSegmentMiddleShowsTheMovedSegment) {
  // An inner segment of an elbow path moves sideways; the label rides on the moved path.
  core::PolylineGeometry elbow;
  elbow.points = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
  elbow.orthogonal = true;
  // Built by hand because add_polyline cannot set orthogonal. The entity gets no Transform, and
  // the expected anchor is in the path's own coordinates.
  const Entity e = world_.spawn();
  ASSERT_TRUE(world_.insert_component(e, elbow));
  ASSERT_TRUE(world_.insert_component(e, preview_box_of(polyline_bounds(elbow))));
  const Entity label = add_label(e, 0.6f);
  // Segment 1 is the vertical one at x = 100. Moving it to x = 150 stretches the first segment to
  // 150 and shortens the last to 50.
  const Vec2 at = anchor_of(preview(e, ConnectorHandle::segment_middle(1), {150, 50}), label);
  // (0, 0) → (150, 0) → (150, 100) → (200, 100) is 300 long: 0.6 of it is 30 down the moved segment.
  EXPECT_NEAR(at.x, 150.0f, 1e-3f);
  EXPECT_NEAR(at.y, 30.0f, 1e-3f);
}

}  // namespace
