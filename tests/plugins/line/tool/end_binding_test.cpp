/*
 * Checks how a pointer position becomes a connector end: which element is hit, whether the end
 * binds to an anchor, to the outline or not at all, and how the result is drawn and stored.
 * find_bind_candidate searches the whole world, while retest_hovered_target measures one known
 * element with a longer reach, so a hover is not lost at once. Both are fed world positions and a
 * zoom, and their pixel limits are divided by that zoom. The geometry helpers beneath them are
 * tested on their own with boxes and transforms built by hand. A candidate that binds yields an
 * endpoint, which the last test writes to JSON and reads back.
 */
#include "quillmere/plugins/line/tool/end_binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>
#include <variant>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/model/binding_codec.hpp"
#include "plugins/line/tool/tool_world.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using nlohmann::json;
using test::connectable_box;

struct Probe {
  const char* name;
  float zoom;
  Vec2 pointer;
  bool dragging;
  std::optional<BindKind> expected;  // none: no candidate
  // Compared only when the candidate binds, so rows that expect a free hover or no candidate can
  // leave it at its default.
  BindingSide side = BindingSide::Top;
};

// One 100 × 100 box without a shape geometry at the origin: its outline runs along ±50.
TEST(FindBindCandidate, ReachFollowsTheZoomAndTheDragFlag) {
  // The limits are pixels over zoom: 60 for the reach, 22 for binding on hover and 14 for an
  // anchor. At zoom 2 the reach is 60 / 2 = 30, at the lowest counted zoom of 0.01 it is 6000. For
  // the pointer (75, 20) the outline at x 50 is 25 away, which is enough although the anchor is 32
  // away.
  const Probe probes[] = {
      // Zoom 2: far is 30. 25 outside and 32 from the right anchor stays in reach as a free hover...
      {"zoom 2 in reach", 2.0f, {75, 20}, false, BindKind::Free},
      // ...35 outside and 40 from every anchor is out of it.
      {"zoom 2 out of reach", 2.0f, {85, 20}, false, std::nullopt},
      // Zoom 0.001 counts as 0.01: far 6000, hover near 2200, anchor reach 1400.
      {"tiny zoom in reach", 0.001f, {5950, 0}, false, BindKind::Free},
      {"tiny zoom out of reach", 0.001f, {6150, 3000}, false, std::nullopt},
      {"tiny zoom anchor", 0.001f, {1400, 0}, false, BindKind::AutoCenter, BindingSide::Right},
      // Zoom 1, 30 outside, 36 from the right anchor: dragging binds to the outline, hovering stays free.
      {"30 px outside dragging", 1.0f, {80, 20}, true, BindKind::FixedSide, BindingSide::Right},
      {"30 px outside hovering", 1.0f, {80, 20}, false, BindKind::Free},
      {"outside near anchor", 1.0f, {60, 5}, false, BindKind::AutoCenter, BindingSide::Right},
      // Inside, 28 from the right anchor and 20 from the outline (below 0.35 × 100): the outline.
      {"inside near outline", 1.0f, {30, 20}, false, BindKind::FixedSide, BindingSide::Right},
      // Inside, 40 from the outline: the nearest anchor's side.
      {"deep inside", 1.0f, {5, 10}, false, BindKind::AutoCenter, BindingSide::Top},
      {"deep inside near a corner", 1.0f, {-3, -10}, true, BindKind::AutoCenter, BindingSide::Bottom},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    // Each probe gets its own world, so the box built here is the only possible target.
    core::WorldContext world;
    const core::Entity box = connectable_box(world, 0, 0, 100, 100);
    const auto candidate = find_bind_candidate(world, probe.pointer, probe.zoom, probe.dragging);
    ASSERT_EQ(candidate.has_value(), probe.expected.has_value());
    if (!candidate) continue;
    EXPECT_EQ(candidate->kind, *probe.expected);
    EXPECT_EQ(candidate->target, box);
    if (candidate->binds()) {
      EXPECT_EQ(candidate->side, probe.side);
    }
    // A marker is highlighted only when the end would bind to that very anchor; outline and free
    // candidates leave all four plain.
    EXPECT_EQ(candidate->highlighted.has_value(), candidate->kind == BindKind::AutoCenter);
  }
}

TEST(FindBindCandidate, EdgeBindingSnapsToTheOutlineAndAutoCenterToTheAnchor) {
  core::WorldContext world;
  connectable_box(world, 200, 100, 100, 100);
  // Relative to the centre this is (30, 20): 20 from the right edge, within 0.35 × 100 = 35, and
  // 28 from the anchor, beyond its 14. The share counts from the side's lower end: (20 + 50) / 100
  // = 0.7.
  const auto edge = find_bind_candidate(world, {230, 120}, 1.0f, false);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->kind, BindKind::FixedSide);
  EXPECT_FLOAT_EQ(edge->t, 0.7f);
  EXPECT_EQ(edge->snapped, (Vec2{250, 120}));
  // Now (5, 10) from the centre, 40 from the nearest edge and so too deep for the outline. The end
  // jumps to the top anchor at y 100 + 50.
  const auto centre = find_bind_candidate(world, {205, 110}, 1.0f, false);
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->kind, BindKind::AutoCenter);
  EXPECT_EQ(centre->snapped, (Vec2{200, 150}));
  EXPECT_EQ(centre->highlighted, BindingSide::Top);
}

TEST(FindBindCandidate, ShapeEdgeBindsAFixedPoint) {
  core::WorldContext world;
  connectable_box(world, 0, 0, 100, 100, core::Geometry::rect);
  // The same place as on a plain box, but an element with a shape geometry stores the point
  // itself: t holds the local x 50 on the edge, not a share, and local_y the 20.
  const auto edge = find_bind_candidate(world, {30, 20}, 1.0f, false);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->kind, BindKind::FixedPoint);
  EXPECT_EQ(edge->side, BindingSide::Right);
  EXPECT_FLOAT_EQ(edge->t, 50.0f);
  EXPECT_FLOAT_EQ(edge->local_y, 20.0f);
}

TEST(FindBindCandidate, SmallShapeAlwaysBindsAutoCenter) {
  // On a 10 × 10 box an anchor is near wherever the pointer is: the centre is 5 from all four, and
  // (-4.9, 4.9) about 4.9 from two. The anchor therefore wins even at (4, -4), just 1 unit from
  // the outline.
  for (const Vec2 p : {Vec2{4, -4}, Vec2{-4.9f, 4.9f}, Vec2{0, 0}, Vec2{2, 1}}) {
    core::WorldContext world;
    connectable_box(world, 0, 0, 10, 10);
    const auto candidate = find_bind_candidate(world, p, 1.0f, false);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->kind, BindKind::AutoCenter) << p.x << ", " << p.y;
  }
}

TEST(FindBindCandidate, InsideTwoElementsTheLaterExaminedWins) {
  core::WorldContext world;
  connectable_box(world, 0, 0, 200, 200);
  const core::Entity later = connectable_box(world, 20, 0, 100, 100);
  // The pointer is inside both boxes, so the outline distance does not decide. The box added last
  // is taken, here also the smaller one.
  const auto candidate = find_bind_candidate(world, {10, 5}, 1.0f, false);
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->target, later);
  // Outside both, the closer outline wins whatever the order.
  core::WorldContext apart;
  const core::Entity near = connectable_box(apart, 0, 0, 100, 100);
  connectable_box(apart, 200, 0, 100, 100);
  // The first box's outline at x 50 is 10 away and the second's at x 150 is 90 away, so being
  // added later does not help the second.
  const auto between = find_bind_candidate(apart, {60, 30}, 1.0f, true);
  ASSERT_TRUE(between);
  EXPECT_EQ(between->target, near);
}

TEST(FindBindCandidate, OnlyConnectableElementsWithBoxAndTransformAreTargets) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 0, 0, 100, 100);
  (void)world.remove_component<core::Connectable>(box);
  EXPECT_FALSE(find_bind_candidate(world, {0, 0}, 1.0f, true));
  const core::Entity other = connectable_box(world, 0, 0, 100, 100);
  (void)world.remove_component<core::Transform>(other);
  EXPECT_FALSE(find_bind_candidate(world, {0, 0}, 1.0f, true));
  // The re-test is handed its entity directly and must therefore check the components itself
  // instead of relying on the search.
  EXPECT_FALSE(retest_hovered_target(world, other, {0, 0}, 1.0f));
}

TEST(AnchorMarkers, CircleAndRectangleAnchorsAreSideMiddles) {
  core::Transform transform;
  transform.position = {100, 50};
  transform.scale = {2, 1};
  // The markers come in the order top, right, bottom, left. The scale stretches x only: the right
  // one lies at 100 + 20 × 2 = 140, the top one at 50 + 20 = 70.
  for (const std::uint32_t kind : {core::Geometry::circle, core::Geometry::rect}) {
    core::Geometry geometry;
    geometry.kind = kind;
    geometry.values = {20, 20, 0};
    const core::BoundingBox box{{-20, -20}, {20, 20}};
    const AnchorMarkers markers = anchor_markers(box, transform, &geometry);
    EXPECT_EQ(markers[0].world, (Vec2{100, 70}));
    EXPECT_EQ(markers[1].world, (Vec2{140, 50}));
    EXPECT_EQ(markers[2].world, (Vec2{100, 30}));
    EXPECT_EQ(markers[3].world, (Vec2{60, 50}));
    EXPECT_EQ(markers[3].side, BindingSide::Left);
  }
}

// How far the local point lies from the shape's outline polygon.
float outline_distance(const core::Geometry& geometry, Vec2 p) {
  // The geometry must be of a kind that has a contour polygon, since the result is used without a
  // check.
  const auto polygon = line_element::shape_contour_polygon(geometry);
  // A start value this large makes a polygon without points fail the closeness check instead of
  // passing as distance 0.
  float best = 1e30f;
  for (std::size_t i = 0; i < polygon->size(); ++i) {
    // The modulo joins the last point back to the first, so the closing edge is measured too.
    const Vec2 a = (*polygon)[i], b = (*polygon)[(i + 1) % polygon->size()];
    const Vec2 e = b - a;
    // u is the foot of the perpendicular as a share of the edge. Holding it to 0..1 makes a point
    // beyond either end measure to the corner and not to the endless line.
    const float u = std::clamp(((p.x - a.x) * e.x + (p.y - a.y) * e.y) / (e.x * e.x + e.y * e.y), 0.0f, 1.0f);
    best = std::min(best, std::hypot(p.x - (a.x + e.x * u), p.y - (a.y + e.y * u)));
  }
  return best;
}

TEST(AnchorMarkers, StarAndArrowAnchorsLieOnTheirOutlines) {
  core::Transform transform;
  transform.position = {-30, 10};
  for (const std::uint32_t kind : {core::Geometry::star, core::Geometry::arrow_right}) {
    SCOPED_TRACE(kind);
    core::Geometry geometry;
    geometry.kind = kind;
    geometry.values = {100, 60, 0};
    const core::BoundingBox box{{-50, -30}, {50, 30}};
    const AnchorMarkers markers = anchor_markers(box, transform, &geometry);
    for (const AnchorMarker& marker : markers) {
      // Measured in local coordinates, since the polygon knows nothing of the transform. The
      // transform only shifts, which is why plain addition gives the world point in the next
      // check.
      EXPECT_LT(outline_distance(geometry, marker.local), 1e-3f) << static_cast<int>(marker.side);
      EXPECT_EQ(marker.world, marker.local + transform.position);
    }
    // The top anchor sits on the outline inside the box, not at the box's edge.
    EXPECT_LT(markers[0].local.y, 29.0f);
  }
}

TEST(WorldToLocal, InvertsTheTransformAndLeavesTinyScalesUndivided) {
  core::Transform transform;
  transform.position = {10, -20};
  transform.scale = {2, 0.5f};
  transform.rotation = std::numbers::pi_v<float> / 3;
  // Sends a local point out through scale, rotation and position and expects it back. The
  // tolerance covers the rounding in the sine and cosine steps.
  const Vec2 world = line_element::rect_point_to_world(7, -3, transform);
  const Vec2 local = world_to_local(world, transform);
  EXPECT_NEAR(local.x, 7, 1e-4);
  EXPECT_NEAR(local.y, -3, 1e-4);
  core::Transform flat;
  // Dividing by a scale of 0 would give infinity. Both 0 and 0.00001 are passed over, so the point
  // comes back unchanged.
  flat.scale = {0, 1e-5f};
  EXPECT_EQ(world_to_local({3, 4}, flat), (Vec2{3, 4}));
}

TEST(NearestOutlinePoint, CornerPointsGoToTheSideOfTheLargerShare) {
  const core::BoundingBox box{{-50, -25}, {50, 25}};
  core::Transform transform;
  // 10 from the top and 10 from the right: near a corner, so the larger share of the half size decides:
  // x 40/50 beats y 15/25, the right side.
  const OutlinePoint right = nearest_outline_point(box, transform, nullptr, {40, 15}, {40, 15});
  EXPECT_EQ(right.side, BindingSide::Right);
  // The share runs from the lower end of the right side: (15 + 25) / 50 = 0.8.
  EXPECT_FLOAT_EQ(right.t, 0.8f);
  // A point outside works as well: 5 below the bottom edge at y -25, and half way along it.
  const OutlinePoint bottom = nearest_outline_point(box, transform, nullptr, {0, -30}, {0, -30});
  EXPECT_EQ(bottom.side, BindingSide::Bottom);
  EXPECT_FLOAT_EQ(bottom.t, 0.5f);
  EXPECT_FLOAT_EQ(bottom.distance, 5.0f);
}

TEST(EdgeSnapRadius, SmallerOfPixelsAndAThirdOfTheShortSide) {
  const core::BoundingBox box{{-50, -50}, {50, 50}};
  // The factor is 0.35: a short side of 100 gives 35, which is below the 44 pixels, while 20
  // pixels in the next check are below the 35.
  EXPECT_FLOAT_EQ(edge_snap_radius(box, nullptr, 44), 35);
  EXPECT_FLOAT_EQ(edge_snap_radius(box, nullptr, 20), 20);
  core::Geometry circle;
  circle.kind = core::Geometry::circle;
  circle.values = {10, 0, 0};
  // For a circle the size comes from the geometry and not from the box: radius 10, so 0.35 × 20 =
  // 7.
  EXPECT_FLOAT_EQ(edge_snap_radius(box, &circle, 44), 7);
  // A box without height counts as 1 unit, so the radius does not shrink to nothing: 0.35 × 1.
  const core::BoundingBox line_thin{{0, 0}, {100, 0}};
  EXPECT_FLOAT_EQ(edge_snap_radius(line_thin, nullptr, 44), 0.35f);
}

TEST(RetestHoveredTarget, ReachesNinetyPixelsAndFreesBeyondTwentyTwo) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 0, 0, 100, 100);
  // The outline is at x 50, so this is 85 outside and within the 90, while 145 in the check below
  // is 95 outside.
  const auto far_hover = retest_hovered_target(world, box, {135, 0}, 1.0f);
  ASSERT_TRUE(far_hover);
  EXPECT_EQ(far_hover->kind, BindKind::Free);
  EXPECT_FALSE(retest_hovered_target(world, box, {145, 0}, 1.0f));
  // 20 outside, within the 22 that still bind, and 36 from the right anchor, so the outline is
  // taken.
  const auto close = retest_hovered_target(world, box, {70, 30}, 1.0f);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->kind, BindKind::FixedSide);
  // 25 outside: the search binds while dragging, the re-test keeps it free.
  EXPECT_EQ(find_bind_candidate(world, {75, 30}, 1.0f, true)->kind, BindKind::FixedSide);
  EXPECT_EQ(retest_hovered_target(world, box, {75, 30}, 1.0f)->kind, BindKind::Free);
  // At zoom 2 the reach halves.
  EXPECT_FALSE(retest_hovered_target(world, box, {100, 0}, 2.0f));
}

TEST(PushAnchorMarkers, FourDotsInSideOrderWithTheHighlightBlue) {
  core::InteractionState state;
  // A leftover item from an earlier preview; the count of four below shows that pushing the
  // markers replaces it.
  state.push_preview_item(core::preview::Dot{});
  AnchorMarkers markers{};
  for (std::size_t i = 0; i < 4; ++i) markers[i] = {{}, {static_cast<float>(i), 0}, static_cast<BindingSide>(i)};
  push_anchor_markers(state, markers, BindingSide::Bottom);
  ASSERT_EQ(state.preview_items.size(), 4u);
  EXPECT_TRUE(state.needs_redraw);
  const core::preview::Rgba blue{0.231f, 0.51f, 0.965f, 1.0f};
  const core::preview::Rgba white{1, 1, 1, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* dot = std::get_if<core::preview::Dot>(&state.preview_items[i]);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->center.x, static_cast<float>(i));
    EXPECT_EQ(dot->radius, 6.0f);
    EXPECT_EQ(dot->border_width, 1.0f);
    EXPECT_EQ(dot->border, blue);
    // Index 2 is the bottom side, the one passed as highlighted; the other dots keep a white fill
    // inside the blue border.
    EXPECT_EQ(dot->fill, i == 2 ? blue : white);
  }
}

TEST(BindingEndpointJson, EdgeCentreAndPointEnds) {
  core::WorldContext world;
  const core::Entity plain = connectable_box(world, 0, 0, 100, 100);
  const core::Entity shape = connectable_box(world, 400, 0, 100, 100, core::Geometry::rect);
  const json edge = line_element::write_binding_endpoint(*find_bind_candidate(world, {30, 20}, 1, false)->endpoint());
  // The float is widened with a cast because 0.7f is not equal to the double 0.7, and JSON numbers
  // compare as doubles.
  EXPECT_EQ(edge, (json{{"target", plain.to_bits()}, {"anchor", "fixedSide"}, {"side", "right"}, {"t", static_cast<double>(0.7f)}}));
  const json point = line_element::write_binding_endpoint(*find_bind_candidate(world, {430, 20}, 1, false)->endpoint());
  // A fixed point is written under the anchor name fixedSide with an extra local pair. Its t of
  // 0.5 does not hold the position, since y 20 would be a share of 0.7; the pair does.
  EXPECT_EQ(point, (json{{"target", shape.to_bits()}, {"anchor", "fixedSide"}, {"side", "right"}, {"t", 0.5},
                         {"local", {50.0, 20.0}}}));
  const json centre = line_element::write_binding_endpoint(*find_bind_candidate(world, {5, 10}, 1, false)->endpoint());
  EXPECT_EQ(centre, (json{{"target", plain.to_bits()}, {"anchor", "autoCenter"}, {"side", "top"}}));
  // The fixed point reads back as one.
  const auto read = line_element::read_binding_endpoint(point);
  ASSERT_TRUE(read);
  // The text says fixedSide, so it is the local pair that makes the reader return a fixed point.
  EXPECT_EQ(read->anchor, line_element::BindingAnchor::FixedPoint);
  // 25 outside is only a hover while not dragging, and a free candidate has no endpoint to store.
  EXPECT_FALSE(find_bind_candidate(world, {75, 30}, 1, false)->endpoint());
}

}  // namespace
}  // namespace quillmere::plugins::line
