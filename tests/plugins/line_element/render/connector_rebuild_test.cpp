// One connector's rebuild as the frame preparation runs it on the null back end, read back from the board
// store: bound ends placed on their shown targets, the dragged handle, the label's anchor, angle and
// override, and the pieces other labels cut out.

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/connector_rebuild.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;

// Runs the renderer's prepare on small worlds and compares the segments it leaves in the board
// store with positions worked out by hand. A test adds shapes and connectors, binds them or gives
// them gaps, sets a drag or a handle preview in interaction_, calls frame and then reads
// segments_of or path_of. Stored components are the input and interaction_ is the temporary layer
// above them, so several tests also check that the components keep their values. The renderer and
// the world live through a whole test, so later frames build on earlier ones.
class ConnectorRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = renderer::headless_gpu_state(device_);
    state_.sample_count = 1;
    ASSERT_TRUE(renderer_.set_up(state_));
    frame_.gpu = &state_;
    // Shows x -800..800 and y -600..600 at zoom 1, which holds all the geometry used below.
    frame_.camera = renderer::Camera{1600.0f, 1200.0f, 0.0f, 0.0f, 1.0f};
  }

  // Connectors sit at the identity transform, so their own frame is the board's.
  Entity add_line(const core::LineGeometry& line) {
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, line));
    // The box comes from the stored geometry; a preview or a drag may later draw outside it.
    const core::Rect box = line_bounds(line);
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}}));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    return entity;
  }

  Entity add_polyline(const core::PolylineGeometry& polyline) {
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, polyline));
    const core::Rect box = polyline_bounds(polyline);
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}}));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    return entity;
  }

  // With the default half size, the left and right sides lie 20 from the centre, which is where
  // the connectors below start and end.
  Entity add_shape(Vec2 at, Vec2 half = {20, 20}) {
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{at}));
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{-half.x, -half.y}, {half.x, half.y}}));
    return entity;
  }

  // Binds both ends with their sides stored: the start leaves on the right and the end arrives on
  // the left.
  void bind(Entity connector, Entity start, Entity end) {
    LineBinding binding;
    // Each pair holds a pointer to one optional slot of the binding, so one loop fills both ends.
    for (auto [slot, target] : {std::pair{&binding.start, start}, std::pair{&binding.end, end}}) {
      BindingEndpoint endpoint;
      endpoint.anchor = BindingAnchor::AutoCenter;
      endpoint.target = target;
      *slot = endpoint;
    }
    binding.start->side = BindingSide::Right;
    binding.end->side = BindingSide::Left;
    ASSERT_TRUE(world_.insert_component(connector, binding));
  }

  // A gap whose label entity is gone: the gap sits on the anchor itself.
  void give_gap(Entity connector, float t, float angle) {
    // Spawning and despawning at once yields an entity value that no longer refers to anything
    // alive.
    const Entity gone = world_.spawn();
    ASSERT_TRUE(world_.despawn(gone));
    LineGap gap;
    gap.label = gone;
    gap.t = t;
    gap.angle = angle;
    gap.half_width = 6;
    gap.half_height = 4;
    ASSERT_TRUE(world_.insert_component(connector, gap));
  }

  void drag(Entity e, Vec2 to) {
    // Copies the stored transform and changes only the position, so the override keeps its other
    // values. The entity must have a Transform.
    core::Transform moved = *world_.get<core::Transform>(e);
    moved.position = to;
    interaction_.transform_overrides[e] = moved;
  }

  // Stands for a handle held at a point; the preview lives in interaction_ and is seen by the next
  // frame.
  void preview(Entity e, ConnectorHandle handle, Vec2 at) {
    renderer::set_handle_edit_preview(interaction_, renderer::HandleEditPreview{e, encode_handle_id(handle), at});
  }

  // The entities in `given` are handed to the renderer directly. With an empty list it has to find
  // out by itself what to rebuild, from changes, overrides and previews.
  void frame(std::vector<Entity> given) {
    frame_.interaction = &interaction_;
    std::vector<renderer::DrawItem> out;
    renderer_.prepare(world_, given, frame_, out);
    // Without this, the next frame would see this frame's changes again and might rebuild for the
    // wrong reason.
    world_.changes.clear();
  }

  std::vector<StrokeSegment> segments_of(Entity e) const {
    std::vector<StrokeSegment> out;
    const auto found = renderer_.segment_ids_by_entity.find(e);
    if (found == renderer_.segment_ids_by_entity.end()) return out;
    // The id list runs from the connector's start to its end, and the tests index the pieces in
    // that order.
    for (const std::uint64_t id : found->second) {
      const auto index = renderer_.board_store->segment_index(id);
      if (index) out.push_back(renderer_.board_store->segments[*index]);
    }
    return out;
  }

  // The straight runs of a sharp-cornered polyline, start to end.
  std::vector<Vec2> path_of(Entity e) const {
    std::vector<Vec2> points;
    for (const StrokeSegment& s : segments_of(e)) {
      if (s.kind != SegmentKind::Straight) continue;
      // Only the first run gives its start; each later one adds its end. Three runs thus give four
      // points, and a break between runs would not show here.
      if (points.empty()) points.push_back(s.p0);
      points.push_back(s.p3);
    }
    return points;
  }

  static void expect_near(Vec2 got, Vec2 want, const std::string& what, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
  }

  static core::LineGeometry straight(Vec2 a, Vec2 b) {
    core::LineGeometry line;
    line.start = a;
    line.end = b;
    line.thickness = 2;
    return line;
  }

  // A cubic: the two control points are board positions, not offsets from the ends.
  static core::LineGeometry curve(Vec2 a, Vec2 c1, Vec2 c2, Vec2 b) {
    core::LineGeometry line = straight(a, b);
    line.ctrl1 = c1;
    line.ctrl2 = c2;
    return line;
  }

  static core::PolylineGeometry elbow(std::vector<Vec2> points) {
    core::PolylineGeometry polyline;
    polyline.points = std::move(points);
    polyline.orthogonal = true;
    polyline.thickness = 2;
    return polyline;
  }

  // Declared before the state and the renderer, and so destroyed after them.
  std::shared_ptr<gpu::null::NullDevice> device_ = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state_;
  LineElementRenderer renderer_;
  renderer::FrameContext frame_;
  core::WorldContext world_;
  core::InteractionState interaction_;
};

TEST_F(ConnectorRebuild, AStraightBendIsTwoPiecesWithTheArrowsSplit) {
  core::LineGeometry line = straight({0, 0}, {100, 0});
  // Both heads: in the mode, 2 is the head at the start and 1 the head at the end, so 3 splits
  // into one for each piece.
  line.arrow = 3;
  const Entity e = add_line(line);
  preview(e, ConnectorHandle::bend(), {50, 40});
  frame({e});
  const auto pieces = segments_of(e);
  ASSERT_EQ(pieces.size(), 2u);
  expect_near(pieces[0].p0, {0, 0}, "first from the start");
  expect_near(pieces[0].p3, {50, 40}, "first to the pointer");
  expect_near(pieces[1].p3, {100, 0}, "second to the end");
  EXPECT_EQ(pieces[0].arrow_mode, 2u) << "only the start head";
  EXPECT_EQ(pieces[1].arrow_mode, 1u) << "only the end head";
  EXPECT_EQ(*world_.get<core::LineGeometry>(e), line) << "the stored geometry is untouched";
}

// A dragged curve stays one cubic with its ends fixed. The stored middle is (0 + 3·0 + 3·100 +
// 100) / 8 = 50 across and (3·50 + 3·50) / 8 = 37.5 down, so only moved control points can bring
// it to (40, 90).
TEST_F(ConnectorRebuild, ABentCurvePassesThroughThePointer) {
  const Entity e = add_line(curve({0, 0}, {0, 50}, {100, 50}, {100, 0}));
  preview(e, ConnectorHandle::bend(), {40, 90});
  frame({e});
  const auto pieces = segments_of(e);
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_EQ(pieces[0].kind, SegmentKind::Curved);
  expect_near(pieces[0].p0, {0, 0}, "start kept");
  expect_near(pieces[0].p3, {100, 0}, "end kept");
  expect_near(core::cubic_bezier_point(pieces[0].p0, pieces[0].c1, pieces[0].c2, pieces[0].p3, 0.5f), {40, 90},
              "middle");
}

// The reach is 0.35 of the distance between the placed ends, held within 48..200. A target at 310
// gives 290 - 20 = 270 and 94.5; at 700 it gives 660 and 231, cut to 200; at 140 it gives 100 and
// 35, raised to 48.
TEST_F(ConnectorRebuild, AMovedAutoCenterEndSticksItsControlPointOutOfItsSide) {
  struct Row {
    std::string name;
    Vec2 end_target;
    float expected_reach;
  };
  // Ends placed at x = 20 and x = target − 20.
  const Row rows[] = {
      {"0.35 of the length", {310, 0}, 0.35f * 270.0f},
      {"at most 200", {700, 0}, 200.0f},
      {"at least 48", {140, 0}, 48.0f},
  };
  for (const Row& row : rows) {
    const Entity a = add_shape({0, 0});
    const Entity b = add_shape({300, 0});
    // The stored controls point down by 30, so the level ones expected below can only come from a
    // refit.
    const Entity e = add_line(curve({20, 0}, {20, 30}, {280, 30}, {280, 0}));
    bind(e, a, b);
    drag(b, row.end_target);
    frame({e});
    const auto pieces = segments_of(e);
    ASSERT_EQ(pieces.size(), 1u) << row.name;
    const StrokeSegment& s = pieces[0];
    expect_near(s.p3, row.end_target - Vec2{20, 0}, row.name + ": end on the left side");
    expect_near(s.c1, s.p0 + Vec2{row.expected_reach, 0}, row.name + ": start control along the right side");
    expect_near(s.c2, s.p3 - Vec2{row.expected_reach, 0}, row.name + ": end control along the left side");
    // The overrides outlive a frame; clearing them keeps this row's drag out of the next one.
    interaction_.transform_overrides.clear();
  }
}

// The drag moves the end by only 0.005. A refit would put the first control near (111, 0), 0.35 of
// 260 along the side's direction, instead of the stored (20, 30).
TEST_F(ConnectorRebuild, AnEndWithinAHundredthDoesNotRefitTheCurve) {
  const Entity a = add_shape({0, 0});
  const Entity b = add_shape({300, 0});
  const Entity e = add_line(curve({20, 0}, {20, 30}, {280, 30}, {280, 0}));
  bind(e, a, b);
  drag(b, {300.005f, 0});
  frame({e});
  const auto pieces = segments_of(e);
  ASSERT_EQ(pieces.size(), 1u);
  expect_near(pieces[0].c1, {20, 30}, "stored first control");
  expect_near(pieces[0].c2, {280, 30}, "stored second control");
}

TEST_F(ConnectorRebuild, TheLabelGapSitsAQuarterAlongByChordAndByArc) {
  const Entity line = add_line(straight({0, 0}, {100, 0}));
  give_gap(line, 0.25f, 0);
  // Bows 60 away from its chord, so a point measured on the curve differs clearly from one on the
  // chord.
  const core::LineGeometry bowed = curve({0, 0}, {0, 80}, {100, 80}, {100, 0});
  const Entity arc = add_line(bowed);
  give_gap(arc, 0.25f, 0);
  frame({line, arc});
  const auto straight_pieces = segments_of(line);
  ASSERT_EQ(straight_pieces.size(), 1u);
  // A quarter of the chord from 0 to 100.
  EXPECT_NEAR(straight_pieces[0].gap[0], 25.0f, 1e-3f);
  EXPECT_NEAR(straight_pieces[0].gap[1], 0.0f, 1e-3f);
  EXPECT_EQ(straight_pieces[0].gap[2], 6.0f);
  EXPECT_EQ(straight_pieces[0].gap[3], 4.0f);
  const auto curve_pieces = segments_of(arc);
  ASSERT_EQ(curve_pieces.size(), 1u);
  const Vec2 quarter = line_point_at_position(bowed, 0.25f);
  EXPECT_NEAR(curve_pieces[0].gap[0], quarter.x, 1e-3f);
  EXPECT_NEAR(curve_pieces[0].gap[1], quarter.y, 1e-3f);
  // The chord's own quarter point is (25, 0), so a y above 20 shows that the anchor lies on the
  // curve.
  EXPECT_GT(quarter.y, 20.0f) << "a quarter of the arc, not of the parameter along the chord";
}

TEST_F(ConnectorRebuild, TheGapTurnsWithTheLineOnlyWhenItIsTurnedAndStaysReadable) {
  struct Row {
    std::string name;
    float angle;
    float expected;
  };
  // The line runs from (100, 100) to (0, 0), an angle of -135 degrees. Turned by half a circle to
  // stay readable, that is 45 degrees, or pi / 4. The stored 0.3 only marks the gap as turned; its
  // value does not enter the result.
  const Row rows[] = {
      {"an upright gap stays upright", 0.0f, 0.0f},
      {"a turned gap follows the line, never upside down", 0.3f, std::numbers::pi_v<float> / 4},
  };
  for (const Row& row : rows) {
    const Entity e = add_line(straight({100, 100}, {0, 0}));
    give_gap(e, 0.5f, row.angle);
    frame({e});
    const auto pieces = segments_of(e);
    ASSERT_EQ(pieces.size(), 1u) << row.name;
    EXPECT_NEAR(pieces[0].gap_rotation, row.expected, 1e-4f) << row.name;
  }
}

// Covers the cut along a line from x 0 to 90, where each remaining piece must keep the dash phase
// and the head it had in the whole line.
TEST_F(ConnectorRebuild, OtherLabelsCutPiecesOutOfStraightSegments) {
  struct Row {
    std::string name;
    std::vector<GapBox> gaps;
    std::vector<std::pair<float, float>> pieces;
  };
  // A box is centre, half sizes and rotation. The first covers 45 - 15 = 30 to 60; the overlapping
  // two cover 30..46 and 44..60, together the same hole. The turned one swaps its half sizes 5 and
  // 15, and the one beside the line spans y 25..35 and misses y 0.
  const Row rows[] = {
      {"the middle third", {{45, 0, 15, 5, 0}}, {{0, 30}, {60, 90}}},
      {"two overlapping boxes make one hole", {{38, 0, 8, 5, 0}, {52, 0, 8, 5, 0}}, {{0, 30}, {60, 90}}},
      {"a turned box is cut by its hull", {{45, 0, 5, 15, std::numbers::pi_v<float> / 2}}, {{0, 30}, {60, 90}}},
      {"a box beside the line cuts nothing", {{45, 30, 15, 5, 0}}, {{0, 90}}},
      {"a box over everything leaves nothing", {{45, 0, 100, 5, 0}}, {}},
  };
  for (const Row& row : rows) {
    core::LineGeometry line = straight({0, 0}, {90, 0});
    line.pattern = core::LineGeometry::dashed;
    line.arrow = 1;
    const Entity e = add_line(line);
    // These boxes are a component of their own, apart from the connector's LineGap; they split the
    // segment instead of filling its gap field.
    ASSERT_TRUE(world_.insert_component(e, LineGapList{row.gaps}));
    frame({e});
    const auto pieces = segments_of(e);
    // Fatal, since the loop indexes the expected list by the actual pieces. When everything is
    // cut, both are empty and the loop does not run.
    ASSERT_EQ(pieces.size(), row.pieces.size()) << row.name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      expect_near(pieces[i].p0, {row.pieces[i].first, 0}, row.name + " piece start");
      expect_near(pieces[i].p3, {row.pieces[i].second, 0}, row.name + " piece end");
      // The offset is the distance already travelled: the piece from 60 to 90 starts its dashes at
      // phase 60, as if the line had never been cut.
      EXPECT_NEAR(pieces[i].pattern_offset, row.pieces[i].first, 1e-3f) << row.name << ": the dashes run on";
      EXPECT_EQ(pieces[i].pattern, core::LineGeometry::dashed) << row.name;
      EXPECT_EQ(pieces[i].arrow_mode, i + 1 == pieces.size() ? 1u : 0u) << row.name << ": the head on the last piece";
    }
  }
}

TEST_F(ConnectorRebuild, SegmentMiddleDragsOnElbowsAddJogsThatKeepTheEnds) {
  struct Row {
    std::string name;
    ConnectorHandle handle;
    Vec2 pointer;
    std::vector<Vec2> path;
  };
  // Three runs: along y 0, down x 100 and along y 100. Valid segment indices are therefore 0 to 2
  // and valid points 0 to 3.
  const std::vector<Vec2> base{{0, 0}, {100, 0}, {100, 100}, {200, 100}};
  // Only the pointer's coordinate across the segment counts. The first run follows it to y 20 and
  // needs the extra point (0, 20), since the start may not move; the last gains (200, 80) for the
  // same reason. The inner run has no fixed end, so both its points go to x 130 and none is added.
  // Point 1 takes y 40 and keeps x 100.
  const Row rows[] = {
      {"first segment", ConnectorHandle::segment_middle(0), {50, 20},
       {{0, 0}, {0, 20}, {100, 20}, {100, 100}, {200, 100}}},
      {"last segment", ConnectorHandle::segment_middle(2), {150, 80},
       {{0, 0}, {100, 0}, {100, 80}, {200, 80}, {200, 100}}},
      {"inner segment moves sideways", ConnectorHandle::segment_middle(1), {130, 50},
       {{0, 0}, {130, 0}, {130, 100}, {200, 100}}},
      {"an inner corner moves across its incoming segment", ConnectorHandle::point(1), {130, 40},
       {{0, 0}, {100, 40}, {100, 100}, {200, 100}}},
      {"a segment past the points changes nothing", ConnectorHandle::segment_middle(3), {50, 50}, base},
      {"a point past the points changes nothing", ConnectorHandle::point(7), {50, 50}, base},
  };
  for (const Row& row : rows) {
    const Entity e = add_polyline(elbow(base));
    preview(e, row.handle, row.pointer);
    frame({e});
    const auto path = path_of(e);
    ASSERT_EQ(path.size(), row.path.size()) << row.name;
    for (std::size_t i = 0; i < path.size(); ++i) expect_near(path[i], row.path[i], row.name + " point " + std::to_string(i));
    EXPECT_EQ(world_.get<core::PolylineGeometry>(e)->points, base) << row.name << ": stored points untouched";
  }
}

// The stored elbow lies flat on y 0, so each drag off that line forces new corners.
TEST_F(ConnectorRebuild, AMovedBoundElbowEndLeavesEverySegmentAxisAligned) {
  const Entity a = add_shape({0, 0});
  const Entity b = add_shape({300, 0});
  const Entity e = add_polyline(elbow({{20, 0}, {150, 0}, {280, 0}}));
  bind(e, a, b);
  // The same connector goes through all three positions; each override replaces the last, and the
  // route must hold from any of them.
  for (const Vec2 to : {Vec2{300, 90}, Vec2{320, -140}, Vec2{260, 200}}) {
    drag(b, to);
    frame({e});
    const auto path = path_of(e);
    ASSERT_GE(path.size(), 2u);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      const Vec2 d = path[i + 1] - path[i];
      // One of the two differences has to vanish, up to half a unit, for a run to be level or
      // upright.
      EXPECT_TRUE(std::abs(d.x) <= 0.5f || std::abs(d.y) <= 0.5f)
          << "segment " << i << " to " << to.x << ", " << to.y << ": " << d.x << ", " << d.y;
    }
    // The end is on the shown target's box.
    const Vec2 last = path.back();
    // Either 20 from the centre across with y inside the box, or the other way round. For the
    // target at (300, 90), an end at (280, 90) gives 20 and 0 and passes.
    const bool on_box = (std::abs(std::abs(last.x - to.x) - 20) < 0.5f && std::abs(last.y - to.y) <= 20.5f) ||
                        (std::abs(std::abs(last.y - to.y) - 20) < 0.5f && std::abs(last.x - to.x) <= 20.5f);
    EXPECT_TRUE(on_box) << last.x << ", " << last.y;
  }
}

TEST_F(ConnectorRebuild, AMovedCurvedPolylineTakesTheChosenSidesAndHandles) {
  const Entity a = add_shape({0, 0});
  const Entity b = add_shape({300, 0});
  core::PolylineGeometry curved;
  curved.points = {{20, 0}, {280, 0}};
  // Handles that bow the stored curve by 90 to one side; the redrawn connector must not keep them.
  curved.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{0, 90}}, {Vec2{0, 90}, std::nullopt}};
  curved.thickness = 2;
  const Entity e = add_polyline(curved);
  bind(e, a, b);
  drag(b, {360, 40});
  frame({e});
  const auto pieces = segments_of(e);
  // Facing sides with the straight path: shortest, aligned and clear of both boxes.
  ASSERT_EQ(pieces.size(), 1u);
  // A straight piece, although the stored handles bend the line: while the target is dragged, the
  // handles are chosen afresh.
  EXPECT_EQ(pieces[0].kind, SegmentKind::Straight);
  expect_near(pieces[0].p0, {20, 0}, "the right side of the start shape");
  // The dragged centre is (360, 40), so its left side is at 360 - 20 = 340.
  expect_near(pieces[0].p3, {340, 40}, "the left side of the dragged shape");
  EXPECT_EQ(*world_.get<core::PolylineGeometry>(e), curved) << "stored geometry untouched";

  // The drag is cancelled: nothing in the world changed, and the stored curve is drawn again.
  interaction_.transform_overrides.clear();
  // No entity is given and no change is recorded, so the renderer must notice by itself that the
  // override has gone.
  frame({});
  const auto stored = segments_of(e);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0].kind, SegmentKind::Curved);
}

// Both targets move by (0, 50), so the stored curve is shifted as a whole, from (20, 30) to (20,
// 80) at its first control. A refit to the sides would give about (111, 50) instead.
TEST_F(ConnectorRebuild, TargetsDraggedTogetherMoveTheConnectorRigidly) {
  const Entity a = add_shape({0, 0});
  const Entity b = add_shape({300, 0});
  const Entity e = add_line(curve({20, 0}, {20, 30}, {280, 30}, {280, 0}));
  bind(e, a, b);
  drag(a, {0, 50});
  drag(b, {300, 50});
  frame({e});
  const auto pieces = segments_of(e);
  ASSERT_EQ(pieces.size(), 1u);
  expect_near(pieces[0].p0, {20, 50}, "start");
  expect_near(pieces[0].c1, {20, 80}, "stored control, moved");
  expect_near(pieces[0].p3, {280, 50}, "end");
}

TEST_F(ConnectorRebuild, TheLabelFollowsThroughItsOverrideOnlyWhileItIsElsewhere) {
  const Entity label = world_.spawn();
  // Exactly the middle of the line added below, where t 0.5 puts the label.
  ASSERT_TRUE(world_.insert_component(label, core::Transform{{50, 0}}));
  ASSERT_TRUE(world_.insert_component(label, core::BoundingBox{{-10, -5}, {10, 5}}));
  const Entity e = add_line(straight({0, 0}, {100, 0}));
  LineGap gap;
  gap.label = label;
  gap.t = 0.5f;
  ASSERT_TRUE(world_.insert_component(e, gap));
  frame({e});
  EXPECT_FALSE(interaction_.transform_overrides.contains(label)) << "already in place";
  {
    // The inner scope ends the mutable access before the next frame runs.
    auto moved = world_.get_mut<core::Transform>(label);
    moved->position = {10, 10};
  }
  // Marks the connector as changed although its geometry is the same, so the frame has a reason to
  // look at it after only the label moved.
  world_.changes.mark_changed<core::LineGeometry>(e);
  frame({e});
  EXPECT_FALSE(interaction_.transform_overrides.contains(label)) << "elsewhere, but nothing is previewed";

  // With the end held at (100, 100) the middle becomes (50, 50), while the stored label is at (10,
  // 10); now it is elsewhere and a preview is running.
  preview(e, ConnectorHandle::end(), {100, 100});
  frame({});
  // Here prepare writes to interaction_ itself: the override on the label comes from the renderer,
  // not from the test.
  ASSERT_TRUE(interaction_.transform_overrides.contains(label));
  expect_near(interaction_.transform_overrides.at(label).position, {50, 50}, "the label at the new middle");
  const auto pieces = segments_of(e);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NEAR(pieces[0].gap[0], 50.0f, 1e-3f) << "the gap under the label's shown box";
  EXPECT_NEAR(pieces[0].gap[1], 50.0f, 1e-3f);
  EXPECT_EQ(world_.get<core::Transform>(label)->position, (Vec2{10, 10})) << "its Transform is not written";
}

// Calls the cutting function directly, without a world or a renderer, to check heads, phase and
// the empty result.
TEST(CutGapPieces, KeepsArrowsOnlyAtTrueEnds) {
  StrokeSegment segment = straight_segment({0, 0}, {100, 0}, {0, 0, 0, 1}, 2);
  segment.arrow_mode = 3;
  segment.pattern_offset = 7;
  const std::vector<GapBox> middle{{50, 0, 10, 5, 0}};
  const auto pieces = cut_gap_pieces(segment, middle);
  // The result is optional: a value means that something was cut, and no value tells the caller to
  // keep the segment whole.
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 2u);
  EXPECT_EQ((*pieces)[0].arrow_mode, 2u);
  EXPECT_EQ((*pieces)[1].arrow_mode, 1u);
  // The box covers x 40..60, so the second piece starts at 60 and its phase is 7 + 60 = 67.
  EXPECT_NEAR((*pieces)[1].pattern_offset, 67.0f, 1e-3f) << "the segment's own phase is carried too";
  // This box spans y 45..55 and never reaches the segment at y 0.
  EXPECT_FALSE(cut_gap_pieces(segment, std::vector<GapBox>{{50, 50, 10, 5, 0}})) << "nothing cut: kept whole";
  // Covers x -20..20, so only the piece from 20 to 100 remains, with the true end but not the true
  // start.
  const auto front = cut_gap_pieces(segment, std::vector<GapBox>{{0, 0, 20, 5, 0}});
  ASSERT_TRUE(front);
  ASSERT_EQ(front->size(), 1u);
  EXPECT_EQ((*front)[0].arrow_mode, 1u) << "the start head went with the cut start";
}

}  // namespace
