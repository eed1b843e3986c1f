// The release of a connector handle: ends, bends, points and segment middles change the world at once, the
// label slides along, the bounds and the transform stay consistent, and a dropped end binds or comes loose
// through one queued binding action.

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/handle_commit.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/model/binding_codec.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;
using nlohmann::json;

// Used where a result went through float arithmetic; values that should come out exactly are
// compared with EXPECT_EQ instead.
constexpr float near = 1e-3f;

// Turns a computed rectangle into the component type, so that stored bounds can be compared with
// freshly computed ones as a whole.
core::BoundingBox box_of(const core::Rect& r) { return {{r.min_x, r.min_y}, {r.max_x, r.max_y}}; }

// The other fields keep their defaults, so the result has no handles unless a test adds them. The
// orthogonal flag is what makes a polyline an elbow in these tests.
core::PolylineGeometry polyline_of(std::vector<Vec2> points, bool orthogonal = false) {
  core::PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.orthogonal = orthogonal;
  return polyline;
}

// The size check returns before the loop could read past the shorter list. It leaves only this
// helper, so the calling test carries on.
void expect_points(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, near) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, near) << "point " << i;
  }
}

// Calls the commit functions on a bare world and interaction state, without a host, so nothing
// drains the queued actions and no frame runs between a call and its checks. GoogleTest builds a
// new fixture for each test, so each starts empty.
class HandleCommit : public ::testing::Test {
 protected:
  // The stored bounds are computed from the untransformed points. Their centre is the pivot that
  // the transform turns and scales around, so an entity whose bounds did not fit its geometry
  // would give wrong board points.
  Entity add_line(core::LineGeometry line, core::Transform transform = {}) {
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, line));
    EXPECT_TRUE(world_.insert_component(e, box_of(line_bounds(line))));
    EXPECT_TRUE(world_.insert_component(e, transform));
    return e;
  }
  Entity add_line(Vec2 a, Vec2 b, core::Transform transform = {}) {
    core::LineGeometry line;
    line.start = a;
    line.end = b;
    return add_line(line, transform);
  }
  Entity add_polyline(const core::PolylineGeometry& polyline, core::Transform transform = {}) {
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, polyline));
    EXPECT_TRUE(world_.insert_component(e, box_of(polyline_bounds(polyline))));
    EXPECT_TRUE(world_.insert_component(e, transform));
    return e;
  }
  // A label text at `t` along the connector, with its gap; `rotation` is the text's own.
  Entity add_label(Entity connector, float t, float angle = 0.0f, float rotation = 0.0f) {
    const Entity label = world_.spawn();
    // The label starts far from any line in these tests, so a check of its position passes only if
    // the commit really placed it.
    EXPECT_TRUE(world_.insert_component(label, core::Transform{{-999, -999}, {1, 1}, rotation, 0}));
    // The gap is a component of the connector and names the label, so the commit finds the label
    // from the connector.
    EXPECT_TRUE(world_.insert_component(connector, LineGap{10, 10, label, t, angle}));
    return label;
  }
  // A 200 × 100 rectangle centred at `at`, accepting connections.
  Entity add_target(Vec2 at) {
    // The box is stored around the origin and the position moves it: a target at (400, 20) covers
    // x from 300 to 500 and y from -30 to 70.
    const Entity e = world_.spawn();
    EXPECT_TRUE(world_.insert_component(e, core::Transform{at}));
    EXPECT_TRUE(world_.insert_component(e, core::BoundingBox{{-100, -50}, {100, 50}}));
    EXPECT_TRUE(world_.insert_component(e, core::Connectable{}));
    return e;
  }
  // Writes the record that a drag would have left behind. It names the connector and the handle it
  // was made for, and the commit uses it only when both are those of the released handle.
  void snap(Entity connector, ConnectorHandle handle, Entity target, std::uint8_t anchor,
            BindingSide side = BindingSide::Left) {
    set_line_snap_state(interaction_, LineSnap{target, anchor, side, 0.5f, 0.0f, connector, encode_handle_id(handle)});
  }
  // The point is in board coordinates, as a pointer release gives it; turning it into the
  // connector's own frame is the work of the function under test.
  bool commit(Entity e, ConnectorHandle handle, Vec2 board) {
    return commit_handle_drag(encode_handle_id(handle), board, world_, e, interaction_, 1.0f);
  }
  std::vector<json> actions() const {
    // The resource may not exist while nothing has been queued, which counts as an empty list.
    // Actions pile up over a test, so a second change makes the count two.
    const auto* pending = world_.resource<core::PendingCommitActions>();
    return pending ? pending->actions : std::vector<json>{};
  }
  // These getters dereference without a check, so the entity must have the component. They return
  // copies, which lets a test keep the old state while the world changes.
  core::LineGeometry line(Entity e) const { return *world_.get<core::LineGeometry>(e); }
  core::PolylineGeometry polyline(Entity e) const { return *world_.get<core::PolylineGeometry>(e); }
  core::Transform transform(Entity e) const { return *world_.get<core::Transform>(e); }
  core::BoundingBox bounds(Entity e) const { return *world_.get<core::BoundingBox>(e); }
  // Unlike the getters above, a missing component is an expected answer here: a connector that was
  // never bound has none.
  std::optional<LineBinding> binding(Entity e) const {
    if (const auto b = world_.get<LineBinding>(e)) return *b;
    return std::nullopt;
  }

  core::WorldContext world_;
  core::InteractionState interaction_;
};

TEST_F(HandleCommit, AnEndMovedAtScaleOneKeepsThePositionAndRewritesTheBounds) {
  const Entity e = add_line({0, 0}, {100, 0}, core::Transform{{10, 20}});
  const Entity label = add_label(e, 0.5f);
  // The board point (210, 20) less the position (10, 20) gives the end (200, 0). The centre of the
  // bounds moves from x 50 to x 100, but at scale one without rotation the pivot cancels out, so
  // the position can stay.
  ASSERT_TRUE(commit(e, ConnectorHandle::end(), {210, 20}));

  EXPECT_EQ(line(e).end, (Vec2{200, 0})) << "the board point in the connector's own frame";
  EXPECT_EQ(line(e).start, (Vec2{0, 0}));
  EXPECT_EQ(bounds(e), box_of(line_bounds(line(e))));
  EXPECT_EQ(transform(e).position, (Vec2{10, 20}));
  EXPECT_EQ(transform(label).position, (Vec2{100, 0})) << "the label stays at the middle of the longer line";
  EXPECT_TRUE(actions().empty()) << "no snap record, no binding action";
}

TEST_F(HandleCommit, AtScaleTwoTheTransformFollowsTheMovedCentre) {
  const core::Transform scaled{{0, 0}, {2, 2}, 0, 0};
  const Entity e = add_line({0, 0}, {100, 0}, scaled);
  // Read before the commit, which rewrites the bounds and with them the pivot.
  const Vec2 pivot = (bounds(e).min + bounds(e).max) * 0.5f;
  // The end goes to (120, 0) of the connector's own frame: the centre of its bounds moves by (10, 0).
  ASSERT_TRUE(commit(e, ConnectorHandle::end(), apply_transform_to_point({120, 0}, pivot, scaled)));

  // Before the commit the start is shown at 50 + 2 × (0 - 50) = -50. With the pivot moved to 60 it
  // would jump to 60 + 2 × (0 - 60) = -60, so the position takes up the missing 10 and the
  // undragged start stays where it was on the board.
  EXPECT_NEAR(line(e).end.x, 120.0f, near);
  EXPECT_NEAR(line(e).end.y, 0.0f, near);
  EXPECT_NEAR(transform(e).position.x, 10.0f, near);
  EXPECT_NEAR(transform(e).position.y, 0.0f, near);
}

TEST_F(HandleCommit, AnEndDroppedOnAnElementBindsInOneActionAndBakesTheTransform) {
  const Entity target = add_target({400, 20});
  const Entity e = add_line({0, 0}, {100, 0}, core::Transform{{10, 20}});
  snap(e, ConnectorHandle::end(), target, static_cast<std::uint8_t>(BindingAnchor::AutoCenter));
  // The target's left side is at x = 400 - 100 = 300, so this release lies on the middle of that
  // side.
  ASSERT_TRUE(commit(e, ConnectorHandle::end(), {300, 20}));

  const auto queued = actions();
  ASSERT_EQ(queued.size(), 1u);
  const json& action = queued[0];
  // The action holds the binding alone. The points and the transform change in the world at once
  // and are not part of what is queued here.
  ASSERT_EQ(action["forward"].size(), 1u) << action.dump();
  ASSERT_EQ(action["inverse"].size(), 1u) << action.dump();
  const json& forward = action["forward"][0];
  // The connector had no binding, so the way forward adds the component and the way back removes
  // it; the loosening test below shows the pair used when one was already there.
  EXPECT_EQ(forward["type"], "add_component");
  EXPECT_EQ(forward["entity"], e.to_bits());
  // What is queued must be the same JSON that the codec writes for the binding now in the world,
  // or a replay would end with a different binding.
  EXPECT_EQ(forward["component"], *write_line_binding(world_, e));
  EXPECT_EQ(forward["component"]["type"], "line.binding");
  EXPECT_EQ(forward["component"]["end"]["target"], target.to_bits());
  EXPECT_EQ(forward["component"]["end"]["anchor"], "autoCenter");
  EXPECT_FALSE(forward["component"].contains("start"));
  EXPECT_EQ(action["inverse"][0],
            (json{{"type", "remove_component"}, {"entity", e.to_bits()}, {"component_type", "line.binding"}}));

  const auto bound = binding(e);
  ASSERT_TRUE(bound && bound->end);
  EXPECT_EQ(bound->end->target, target);
  EXPECT_FALSE(bound->end->target_snapshot);
  EXPECT_EQ(transform(e), core::Transform{}) << "a bound connector's points are board points";
  // The start goes from (0, 0) to (10, 20) because the position is folded into the points, while
  // the end is the board point of the release.
  EXPECT_EQ(line(e).start, (Vec2{10, 20}));
  EXPECT_EQ(line(e).end, (Vec2{300, 20}));
  EXPECT_EQ(bounds(e), box_of(line_bounds(line(e))));
}

TEST_F(HandleCommit, ABoundEndDraggedIntoEmptySpaceComesLooseAndTheOtherStays) {
  const Entity left = add_target({-300, 0});
  const Entity right = add_target({300, 0});
  // The targets reach from -400 to -200 and from 200 to 400, so both ends begin on the inner sides
  // of their targets.
  const Entity e = add_line({-200, 0}, {200, 0});
  const LineBinding both{BindingEndpoint{std::nullopt, BindingAnchor::AutoCenter, BindingSide::Right, 0.5f, 0, left},
                         BindingEndpoint{std::nullopt, BindingAnchor::AutoCenter, BindingSide::Left, 0.5f, 0, right}};
  ASSERT_TRUE(world_.insert_component(e, both));
  // Taken before the commit, since the inverse action has to bring back exactly this JSON.
  const json before = *write_line_binding(world_, e);
  // A matching record without a target is a statement of its own: the end was dropped on nothing
  // and must come loose. Having no matching record is different and leaves the binding as it is.
  snap(e, ConnectorHandle::end(), Entity{}, LineSnap::no_anchor);
  ASSERT_TRUE(commit(e, ConnectorHandle::end(), {150, 300}));

  const auto kept = binding(e);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->start, both.start);
  EXPECT_FALSE(kept->end);
  const auto queued = actions();
  ASSERT_EQ(queued.size(), 1u);
  // The start is still bound, so the component existed before and exists afterwards, and both
  // directions set it instead of adding or removing it.
  EXPECT_EQ(queued[0]["forward"][0]["type"], "set_component");
  EXPECT_EQ(queued[0]["forward"][0]["component"], *write_line_binding(world_, e));
  EXPECT_EQ(queued[0]["inverse"][0]["type"], "set_component");
  EXPECT_EQ(queued[0]["inverse"][0]["component"], before);
  EXPECT_EQ(line(e).end, (Vec2{150, 300}));
}

TEST_F(HandleCommit, ASnapRecordOfAnotherDragChangesNoBinding) {
  struct Case {
    const char* name;
    bool other_connector;
    ConnectorHandle recorded;
  };
  // Each case breaks one half of the match, the connector or the handle, so neither of the two
  // checks can stand in for the other.
  for (const Case& c : {Case{"another connector", true, ConnectorHandle::end()},
                        Case{"another handle", false, ConnectorHandle::start()}}) {
    SCOPED_TRACE(c.name);
    // A new world for each case drops the entities and any queued actions of the case before; the
    // snap record is written anew below.
    world_ = core::WorldContext{};
    const Entity target = add_target({400, 0});
    const Entity e = add_line({0, 0}, {100, 0});
    const Entity other = add_line({0, 50}, {100, 50});
    snap(c.other_connector ? other : e, c.recorded, target, static_cast<std::uint8_t>(BindingAnchor::AutoCenter));
    // The release still succeeds and moves the end; a record that does not match only keeps the
    // binding out of it.
    ASSERT_TRUE(commit(e, ConnectorHandle::end(), {300, 0}));
    EXPECT_FALSE(binding(e));
    EXPECT_FALSE(binding(other));
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(line(e).end, (Vec2{300, 0}));
  }
}

TEST_F(HandleCommit, ATargetGoneDuringTheDragLeavesTheEndLoose) {
  const Entity first = add_target({400, 0});
  const Entity gone = add_target({-400, 0});
  const Entity e = add_line({0, 0}, {100, 0});
  ASSERT_TRUE(world_.insert_component(
      e, LineBinding{std::nullopt,
                     BindingEndpoint{std::nullopt, BindingAnchor::AutoCenter, BindingSide::Left, 0.5f, 0, first}}));
  snap(e, ConnectorHandle::end(), gone, static_cast<std::uint8_t>(BindingAnchor::AutoCenter));
  // The target disappears after the record was written, so the record still names an entity that
  // the world no longer has.
  ASSERT_TRUE(world_.despawn(gone));
  ASSERT_TRUE(commit(e, ConnectorHandle::end(), {-300, 0}));

  const auto kept = binding(e);
  ASSERT_TRUE(kept);
  // The end does not fall back to its earlier target either: it was bound to the first one before
  // the drag and is free now.
  EXPECT_FALSE(kept->end) << "never bound to an entity that no longer exists";
  // Losing the old binding is itself a change, so it is queued even though nothing new was bound.
  ASSERT_EQ(actions().size(), 1u);
}

TEST_F(HandleCommit, BendingAStraightLineMakesAPolylineThroughThePointer) {
  // The style is filled with values that can be told apart, so that a field forgotten in the
  // change from line to polyline shows up below.
  core::LineGeometry straight;
  straight.start = {0, 0};
  straight.end = {100, 0};
  straight.pattern = core::LineGeometry::dashed;
  straight.thickness = 2;
  straight.arrow = 1;
  straight.arrow_style = 2;
  straight.color = {0.2f, 0.4f, 0.6f, 1.0f};
  const Entity e = add_line(straight);
  ASSERT_TRUE(commit(e, ConnectorHandle::bend(), {50, 30}));

  // The entity trades one geometry component for the other. With both in place it would be a line
  // and a polyline at once.
  EXPECT_FALSE(world_.get<core::LineGeometry>(e));
  const core::PolylineGeometry bent = polyline(e);
  expect_points(bent.points, {{0, 0}, {50, 30}, {100, 0}});
  // The line had no control points, so the bend stays a sharp corner between two straight
  // segments.
  EXPECT_FALSE(bent.handles);
  EXPECT_FALSE(bent.auto_smooth);
  EXPECT_EQ(bent.pattern, core::PolylineGeometry::dashed);
  EXPECT_FLOAT_EQ(bent.dash_spacing, 24.0f);
  EXPECT_FLOAT_EQ(bent.thickness, 2.0f);
  EXPECT_EQ(bent.arrow, 1);
  EXPECT_EQ(bent.arrow_style, 2);
  EXPECT_EQ(bent.color, straight.color);
  EXPECT_FALSE(bent.fill_color);
  EXPECT_FALSE(bent.orthogonal || bent.closed || bent.round_caps);
  EXPECT_EQ(bent.joint, core::LineJoint::Sharp);
  EXPECT_EQ(bounds(e), box_of(polyline_bounds(bent)));
}

TEST_F(HandleCommit, BendingACurveMakesASmoothedPolylineOfThreePoints) {
  core::LineGeometry curve;
  curve.start = {0, 0};
  curve.end = {100, 0};
  // With control points the line is a curve, and this decides the outcome: bending it gives a
  // smoothed polyline, whereas the straight line above became one without handles.
  curve.ctrl1 = Vec2{0, 50};
  curve.ctrl2 = Vec2{100, 50};
  const Entity e = add_line(curve);
  const Entity label = add_label(e, 0.5f);
  ASSERT_TRUE(commit(e, ConnectorHandle::bend(), {50, 60}));

  const core::PolylineGeometry bent = polyline(e);
  expect_points(bent.points, {{0, 0}, {50, 60}, {100, 0}});
  EXPECT_TRUE(bent.auto_smooth);
  ASSERT_TRUE(bent.handles);
  // The handle list runs parallel to the points, one entry for each, so three points need three
  // entries.
  ASSERT_EQ(bent.handles->size(), 3u);
  // An end has a handle only on the side where the path goes on: the first point has no incoming
  // one and the last no outgoing one, while the bend point has both.
  EXPECT_FALSE((*bent.handles)[0].in);
  EXPECT_TRUE((*bent.handles)[0].out);
  EXPECT_TRUE((*bent.handles)[1].in && (*bent.handles)[1].out);
  EXPECT_TRUE((*bent.handles)[2].in);
  EXPECT_FALSE((*bent.handles)[2].out);
  // The label sits at the middle of the smoothed, symmetric path: the bend point.
  EXPECT_NEAR(transform(label).position.x, 50.0f, 0.01f);
  EXPECT_NEAR(transform(label).position.y, 60.0f, 0.01f);
}

TEST_F(HandleCommit, SegmentMiddlesMoveElbowSegmentsSidewaysOrSplitFreeOnes) {
  // Segment i joins points i and i + 1, so these five points make segments 0 to 3, level and
  // upright in turn.
  const std::vector<Vec2> elbow{{0, 0}, {100, 0}, {100, 100}, {200, 100}, {200, 200}};
  struct Case {
    const char* name;
    core::PolylineGeometry polyline;
    std::uint32_t segment;
    Vec2 pointer;
    std::vector<Vec2> expected;
  };
  // An elbow segment takes only the pointer coordinate across its direction. Segment 1 is upright,
  // so pointer (130, 50) moves it to x = 130 and the 50 is ignored. Segment 0 is level and moves
  // to y = 20, but the start must stay at (0, 0), so a point (0, 20) is added. Segment 3 keeps the
  // end (200, 200) in the same way through (170, 200), and a single segment needs both extra
  // points.
  const std::vector<Case> cases = {
      {"an inner elbow segment moves sideways", polyline_of(elbow, true), 1, {130, 50},
       {{0, 0}, {130, 0}, {130, 100}, {200, 100}, {200, 200}}},
      {"the first elbow segment gets a jog at the start", polyline_of(elbow, true), 0, {50, 20},
       {{0, 0}, {0, 20}, {100, 20}, {100, 100}, {200, 100}, {200, 200}}},
      {"the last elbow segment gets a jog at the end", polyline_of(elbow, true), 3, {170, 150},
       {{0, 0}, {100, 0}, {100, 100}, {170, 100}, {170, 200}, {200, 200}}},
      {"an elbow of one segment keeps both ends", polyline_of({{0, 0}, {100, 0}}, true), 0, {50, 20},
       {{0, 0}, {0, 20}, {100, 20}, {100, 0}}},
      {"a free polyline takes the pointer as a new point", polyline_of({{0, 0}, {100, 0}, {100, 100}}), 0, {50, 10},
       {{0, 0}, {50, 10}, {100, 0}, {100, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity e = add_polyline(c.polyline);
    ASSERT_TRUE(commit(e, ConnectorHandle::segment_middle(c.segment), c.pointer));
    // The free polyline uses both pointer coordinates: (50, 10) becomes a point of its own between
    // points 0 and 1, and the old points do not move.
    expect_points(polyline(e).points, c.expected);
    EXPECT_FALSE(polyline(e).handles);
    EXPECT_EQ(bounds(e), box_of(polyline_bounds(polyline(e))));
  }
}

TEST_F(HandleCommit, ASmoothedPolylineGetsAnEmptyEntryWhereItsStoredHandlesWouldBeSplit) {
  core::PolylineGeometry smooth = polyline_of({{0, 0}, {100, 0}, {100, 100}});
  smooth.auto_smooth = true;
  // Each entry holds the incoming and then the outgoing offset, measured from its own point, so
  // {-30, 0} at point (100, 0) means the control point (70, 0).
  smooth.handles = std::vector<core::PolylineHandle>{
      {std::nullopt, Vec2{30, 0}}, {Vec2{-30, 0}, Vec2{0, 30}}, {Vec2{0, -30}, std::nullopt}};
  const Entity e = add_polyline(smooth);
  ASSERT_TRUE(commit(e, ConnectorHandle::segment_middle(0), {50, 10}));

  const core::PolylineGeometry split = polyline(e);
  expect_points(split.points, {{0, 0}, {50, 10}, {100, 0}, {100, 100}});
  ASSERT_TRUE(split.handles);
  // The list must grow together with the points. The new entry goes in at index 1, where the new
  // point is, and the old entry 1 moves to index 2 along with its point; otherwise later handles
  // would belong to the wrong points.
  ASSERT_EQ(split.handles->size(), 4u);
  EXPECT_EQ((*split.handles)[0], (*smooth.handles)[0]);
  // A smoothed polyline gets no offsets from the split, unlike the curve in the next test, whose
  // handles are its own and must be divided.
  EXPECT_EQ((*split.handles)[1], core::PolylineHandle{});
  EXPECT_EQ((*split.handles)[2], (*smooth.handles)[1]);
}

TEST_F(HandleCommit, ACurvedSegmentIsSplitAtThePointerIntoTwoSmoothlyJoinedHalves) {
  core::PolylineGeometry curved = polyline_of({{0, 0}, {100, 0}});
  // The offsets give the control points (0, 50) and (100, 50), so the curve's middle is at y = (3
  // × 50 + 3 × 50) / 8 = 37.5. The release at (50, 50) is above it, so the path is not only split
  // but also pulled to the pointer.
  curved.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{0, 50}}, {Vec2{0, 50}, std::nullopt}};
  const Entity e = add_polyline(curved);
  ASSERT_TRUE(commit(e, ConnectorHandle::segment_middle(0), {50, 50}));

  const core::PolylineGeometry split = polyline(e);
  expect_points(split.points, {{0, 0}, {50, 50}, {100, 0}});
  ASSERT_TRUE(split.handles);
  ASSERT_EQ(split.handles->size(), 3u);
  const core::PolylineHandle middle = (*split.handles)[1];
  // Both offsets are dereferenced next, so a missing one has to end the test here.
  ASSERT_TRUE(middle.in && middle.out);
  // The halves meet without a corner: the new point's two offsets point in opposite directions.
  EXPECT_NEAR(middle.in->x * middle.out->y - middle.in->y * middle.out->x, 0.0f, 0.01f);
  // The cross product above only shows that the offsets lie on one line, which two equal
  // directions would also satisfy; the negative dot product shows that they point apart.
  EXPECT_LT(middle.in->x * middle.out->x + middle.in->y * middle.out->y, 0.0f);
  EXPECT_TRUE((*split.handles)[0].out && (*split.handles)[2].in);
}

TEST_F(HandleCommit, ADraggedLabelSlidesAlongAndOnlyARotatedOneTurns) {
  // The line from (0, 0) to (100, 100) runs at 45 degrees, which is a quarter of pi. The one from
  // (100, 0) to (0, 100) runs at 135 degrees, where text would be upside down, so it is turned by
  // 180 to -45.
  const float quarter = std::numbers::pi_v<float> / 4.0f;
  struct Case {
    const char* name;
    Vec2 start;
    Vec2 end;
    float angle;
    float rotation;
  };
  for (const Case& c : {Case{"level label keeps angle 0", {0, 0}, {100, 100}, 0.0f, 0.0f},
                        Case{"turned label follows the line", {0, 0}, {100, 100}, 0.3f, quarter},
                        Case{"turned label is folded upright", {100, 0}, {0, 100}, 0.3f, -quarter}}) {
    SCOPED_TRACE(c.name);
    const Entity e = add_line(c.start, c.end);
    // The label starts at t = 0.2, away from the middle, so a commit that left t alone would fail
    // the check.
    const Entity label = add_label(e, 0.2f, c.angle);
    // The release is slightly off the line. Its nearest point is at t = (53 + 49) / 200 = 0.51 on
    // the first line and at (47 + 49) / 200 = 0.48 on the other, both within the tolerance.
    ASSERT_TRUE(commit(e, ConnectorHandle::label(), {53, 49}));
    EXPECT_NEAR(world_.get<LineGap>(e)->t, 0.5f, 0.03f);
    const Vec2 middle = (c.start + c.end) * 0.5f;
    EXPECT_NEAR(transform(label).position.x, middle.x, 3.0f);
    EXPECT_NEAR(transform(label).position.y, middle.y, 3.0f);
    // The stored angle only decides whether the label turns at all: with 0.3 the rotation becomes
    // the line's own direction and not 0.3.
    EXPECT_NEAR(transform(label).rotation, c.rotation, 1e-4f);
    EXPECT_EQ(line(e).end, c.end) << "the line itself does not move";
  }
}

TEST_F(HandleCommit, RefusedHandlesAndConnectorsChangeNothing) {
  const Entity polyline_entity = add_polyline(polyline_of({{0, 0}, {100, 0}, {100, 100}}));
  const core::PolylineGeometry kept = polyline(polyline_entity);
  // The bend handle belongs to lines; a polyline is shaped through its points and segment middles,
  // so it refuses.
  EXPECT_FALSE(commit(polyline_entity, ConnectorHandle::bend(), {50, 50}));
  EXPECT_EQ(polyline(polyline_entity), kept);

  const Entity line_entity = add_line({0, 0}, {100, 0});
  // The other way round, a line has neither inner points nor segments to drag.
  EXPECT_FALSE(commit(line_entity, ConnectorHandle::point(1), {50, 50}));
  EXPECT_FALSE(commit(line_entity, ConnectorHandle::segment_middle(0), {50, 50}));

  // Each of the two marker components is tried alone on a fresh line, as either one is enough to
  // refuse the release.
  for (const bool outline : {false, true}) {
    const Entity refused = add_line({0, 0}, {100, 0});
    if (outline) {
      ASSERT_TRUE(world_.insert_component(refused, core::LineElementNoSelection{}));
    } else {
      ASSERT_TRUE(world_.insert_component(refused, core::NonSelectable{}));
    }
    EXPECT_FALSE(commit(refused, ConnectorHandle::end(), {300, 0}));
    EXPECT_EQ(line(refused).end, (Vec2{100, 0}));
  }
  // An entity with no components at all must be answered with false too, not read as if it had a
  // line.
  EXPECT_FALSE(commit(world_.spawn(), ConnectorHandle::end(), {0, 0})) << "no geometry";
}

TEST_F(HandleCommit, ASplitPastTheLastSegmentAnswersFalse) {
  const Entity e = add_polyline(polyline_of({{0, 0}, {100, 0}, {100, 100}}));
  const core::PolylineGeometry kept = polyline(e);
  // Segment n − 1 would read the point after the last one.
  for (const std::size_t segment : {std::size_t{2}, std::size_t{3}}) {
    // Three points have segments 0 and 1, so 2 is the first index out of range and 3 lies beyond
    // it. The split is called directly as well as through the handle, so it has to check the index
    // itself.
    EXPECT_FALSE(split_polyline_segment(world_, e, segment, {50, 50}));
    EXPECT_FALSE(commit(e, ConnectorHandle::segment_middle(static_cast<std::uint32_t>(segment)), {50, 50}));
  }
  EXPECT_EQ(polyline(e), kept);
  EXPECT_FALSE(split_polyline_segment(world_, add_line({0, 0}, {1, 1}), 0, {0, 0})) << "a line has no segments";
}

TEST_F(HandleCommit, BakingFoldsTheTransformIntoThePointsAndHandles) {
  // Move, uneven scale and quarter turn are combined, so leaving out any one of them gives other
  // points.
  const core::Transform turned{{10, 0}, {1, 2}, std::numbers::pi_v<float> / 2, 0};
  const Entity e_line = add_line({0, 0}, {100, 0}, turned);
  // The pivot belongs to the bounds of before the bake. The bake rewrites the bounds, so reading
  // it later would give wrong expected points.
  const Vec2 line_pivot = (bounds(e_line).min + bounds(e_line).max) * 0.5f;
  core::PolylineGeometry curved = polyline_of({{0, 0}, {100, 0}});
  curved.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{0, 50}}, {Vec2{0, 50}, std::nullopt}};
  const Entity e_polyline = add_polyline(curved, turned);
  // The polyline has a pivot of its own, since its curve bulges away from the straight line
  // between the same two points.
  const Vec2 polyline_pivot = (bounds(e_polyline).min + bounds(e_polyline).max) * 0.5f;

  bake_connector_transform(world_, e_line);
  bake_connector_transform(world_, e_polyline);

  for (const Entity e : {e_line, e_polyline}) EXPECT_EQ(transform(e), core::Transform{});
  // Baking must not move anything on the board: each new point has to equal the old one as the old
  // transform showed it around the old pivot.
  const auto board = [&](Vec2 p, Vec2 pivot) { return apply_transform_to_point(p, pivot, turned); };
  expect_points({line(e_line).start, line(e_line).end}, {board({0, 0}, line_pivot), board({100, 0}, line_pivot)});
  EXPECT_EQ(bounds(e_line), box_of(line_bounds(line(e_line))));
  const core::PolylineGeometry baked = polyline(e_polyline);
  expect_points(baked.points, {board({0, 0}, polyline_pivot), board({100, 0}, polyline_pivot)});
  // The handle is an offset and the control point is the point plus that offset. The control point
  // (0, 50) is transformed as a board point, so the baked offset must be scaled and turned but not
  // moved by the position as well.
  const Vec2 control = board({0, 50}, polyline_pivot);
  expect_points({baked.points[0] + *(*baked.handles)[0].out}, {control});
  EXPECT_FALSE((*baked.handles)[0].in);
  EXPECT_EQ(bounds(e_polyline), box_of(polyline_bounds(baked)));
}

TEST_F(HandleCommit, BakingLeavesAnIdentityTransformAndRecordsNothing) {
  const Entity e = add_line({0, 0}, {100, 0});
  const core::LineGeometry before = line(e);
  // Setting up the line recorded changes of its own; clearing them leaves only what the bake might
  // record.
  world_.changes.clear();
  bake_connector_transform(world_, e);
  EXPECT_EQ(line(e), before);
  EXPECT_TRUE(world_.changes.is_clean());
}

TEST_F(HandleCommit, BindingAnEndTwiceAlikeQueuesOnlyTheFirstChange) {
  const Entity target = add_target({400, 0});
  const Entity e = add_line({0, 0}, {100, 0});
  const BindingEndpoint endpoint{std::nullopt, BindingAnchor::FixedSide, BindingSide::Top, 0.25f, 0, target};
  bind_connector_end(world_, e, ConnectorEnd::Start, endpoint);
  // The second call finds the same endpoint already stored, so there is nothing to undo and
  // nothing to send.
  bind_connector_end(world_, e, ConnectorEnd::Start, endpoint);
  ASSERT_EQ(actions().size(), 1u);
  EXPECT_EQ(binding(e)->start, endpoint);

  // Clearing the only bound end leaves a binding without ends, which is set, not removed.
  bind_connector_end(world_, e, ConnectorEnd::Start, std::nullopt);
  // The count includes the first binding, as the queue is not emptied in between, so the clearing
  // is the action at index 1.
  ASSERT_EQ(actions().size(), 2u);
  EXPECT_EQ(actions()[1]["forward"][0]["type"], "set_component");
  // Clearing an end of a connector without a binding changes nothing.
  const Entity free_line = add_line({0, 50}, {100, 50});
  bind_connector_end(world_, free_line, ConnectorEnd::End, std::nullopt);
  EXPECT_EQ(actions().size(), 2u);
  EXPECT_FALSE(binding(free_line));
}

}  // namespace
