/*
 * Checks the geometry that ties a connector's end to a shape: the shape's outline, whether a point
 * lies inside it, the nearest point on it and the anchor for each side. Shapes are centred on the
 * origin, and the top side is the one with the larger y. Helpers near the start build shapes and
 * measure the distance to an outline independently, so that anchors of all kinds can be held to
 * one measure. Later tests resolve stored endpoints through those anchors, check the time this
 * adds to a shared timer, and cover the snap record and sizes that are not numbers.
 */
#include "quillmere/plugins/line_element/geometry/contour.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "geometry/contour_parts.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::Geometry;
using core::Vec2;

Geometry shape(std::uint32_t kind, float a, float b = 0) {
  Geometry g;
  g.kind = kind;
  g.values = {a, b, 0};
  return g;
}

// The shape's own box, around its centre.
core::Rect box_of(const Geometry& g) {
  // The box is symmetric about the origin, so its maximum values are also the half sizes, which
  // the ellipse measure below uses as radii.
  const Vec2 size = shape_size(g);
  return {-size.x / 2, -size.y / 2, size.x / 2, size.y / 2};
}

float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 e = b - a;
  const float e_sq = e.x * e.x + e.y * e.y;
  // u is the share of the way from a to b at which p projects, clamped so that the nearest point
  // stays on the segment. For p (5, 3) and a segment from (0, 0) to (10, 0) it is 50 / 100, giving
  // the point (5, 0) and the distance 3. A segment of length zero uses a itself and avoids a
  // division by zero.
  const float u = e_sq > 0 ? std::clamp(((p.x - a.x) * e.x + (p.y - a.y) * e.y) / e_sq, 0.0f, 1.0f) : 0.0f;
  const Vec2 q = a + e * u;
  return std::hypot(p.x - q.x, p.y - q.y);
}

// How far the point lies from the shape's outline: its polygon's edges, its ellipse, or its box.
float distance_to_outline(const Geometry& g, Vec2 p) {
  if (const auto polygon = shape_contour_polygon(g)) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < polygon->size(); ++i) {
      // The remainder joins the last point to the first, closing the outline. Where a polygon
      // already repeats its first point, that edge has length zero, which the helper accepts. An
      // empty polygon leaves the distance infinite, so it can't pass as a hit.
      best = std::min(best, distance_to_segment(p, (*polygon)[i], (*polygon)[(i + 1) % polygon->size()]));
    }
    return best;
  }
  const core::Rect box = box_of(g);
  if (g.kind == Geometry::circle || g.kind == Geometry::ellipse) {
    const float rx = box.max_x, ry = box.max_y;
    // Exact on the ellipse, where it is zero, but elsewhere only an estimate scaled by the smaller
    // radius: with radii 60 and 40, both (0, 44) and (66, 0) give 4. That is enough for checks
    // that expect nearly zero.
    return std::abs(std::sqrt(p.x * p.x / (rx * rx) + p.y * p.y / (ry * ry)) - 1) * std::min(rx, ry);
  }
  const float dx = std::min(std::abs(p.x - box.min_x), std::abs(p.x - box.max_x));
  const float dy = std::min(std::abs(p.y - box.min_y), std::abs(p.y - box.max_y));
  // Being level with an edge is not enough. On a 120 × 80 box the point (60, 500) has dx 0 yet
  // lies far from the outline, so points beyond the box count as infinitely far.
  const bool within_x = p.x >= box.min_x - 1e-3f && p.x <= box.max_x + 1e-3f;
  const bool within_y = p.y >= box.min_y - 1e-3f && p.y <= box.max_y + 1e-3f;
  if (within_x && within_y) return std::min(dx, dy);
  return std::numeric_limits<float>::infinity();
}

// Every kind at a size of 120 × 80 (a circle of radius 40, an ellipse of radii 60 and 40).
Geometry sized_kind(std::uint32_t kind) {
  if (kind == Geometry::circle) return shape(kind, 40);
  if (kind == Geometry::ellipse) return shape(kind, 60, 40);
  return shape(kind, 120, 80);
}

constexpr BindingSide all_sides[] = {BindingSide::Top, BindingSide::Right, BindingSide::Bottom, BindingSide::Left};

TEST(ShapeContourPolygon, TriangleOutlineAndItsInside) {
  const Geometry triangle = shape(Geometry::triangle, 100, 60);
  EXPECT_EQ(shape_contour_polygon(triangle), (ContourPolygon{{0, -30}, {50, 30}, {-50, 30}}));
  EXPECT_TRUE(contour_contains_point(triangle, {0, 29}));
  EXPECT_FALSE(contour_contains_point(triangle, {0, -31}));
}

TEST(ShapeContourPolygon, PointCountsPerKind) {
  struct Case {
    std::uint32_t kind;
    std::optional<std::size_t> points;  // none: the kind has no polygon
  };
  const Case cases[] = {{Geometry::circle, std::nullopt},       {Geometry::rect, std::nullopt},
                        {Geometry::rounded_rect, std::nullopt}, {Geometry::ellipse, std::nullopt},
                        {Geometry::document, std::nullopt},     {Geometry::triangle, 3},
                        {Geometry::diamond, 4},                 {Geometry::pentagon, 5},
                        {Geometry::hexagon, 6},                 {Geometry::star, 10},
                        {Geometry::octagon, 8},                 {Geometry::arrow_right, 7},
                        {Geometry::arrow_left, 7},              {Geometry::arrow_both, 10},
                        {Geometry::speech_bubble, 40},          {Geometry::cloud, 66},
                        {Geometry::db, 53},                     {Geometry::cross, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto polygon = shape_contour_polygon(sized_kind(c.kind));
    // Both sides have to agree on whether there is a polygon before either optional is read.
    ASSERT_EQ(polygon.has_value(), c.points.has_value());
    if (polygon) {
      EXPECT_EQ(polygon->size(), *c.points);
    }
  }
  // No geometry at all gives no polygon, just like a kind that has none.
  EXPECT_FALSE(contour_polygon(nullptr));
}

TEST(ShapeContourPolygon, CloudReachesBeyondItsBox) {
  const auto cloud = shape_contour_polygon(shape(Geometry::cloud, 200, 100));
  ASSERT_TRUE(cloud);
  ASSERT_EQ(cloud->size(), 66u);
  // The outline is closed explicitly, so its 66 points include the first one twice.
  EXPECT_EQ(cloud->front(), cloud->back());
  const auto [min_x, max_x] = std::minmax_element(cloud->begin(), cloud->end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
  // Half the box's width is 100, so the outline stands out by about 12 on either side, while
  // vertically it stays within the box's half height of 50.
  EXPECT_NEAR(min_x->x, -112, 0.5);
  EXPECT_NEAR(max_x->x, 112.8, 0.5);
  const auto [min_y, max_y] = std::minmax_element(cloud->begin(), cloud->end(), [](Vec2 a, Vec2 b) { return a.y < b.y; });
  EXPECT_NEAR(min_y->y, -43, 0.5);
  EXPECT_NEAR(max_y->y, 38.5, 0.5);
}

TEST(ShapeContourPolygon, DegenerateSizesGiveEmptyOutlines) {
  for (const std::uint32_t kind : {Geometry::speech_bubble, Geometry::cloud, Geometry::db, Geometry::arrow_both,
                                   Geometry::cross}) {
    SCOPED_TRACE(kind);
    const Geometry flat = shape(kind, 0, 50);
    const auto polygon = shape_contour_polygon(flat);
    // An empty polygon is not the same as none: these kinds do have one, but at width 0 it holds
    // no points. Nothing is then inside it or nearest to it.
    ASSERT_TRUE(polygon);
    EXPECT_TRUE(polygon->empty());
    EXPECT_FALSE(contour_contains_point(flat, {0, 0}));
    EXPECT_FALSE(contour_nearest_point(flat, {5, 5}));
    // Wider than the flat shape on purpose, so that the anchor (10, 0) can only come from the box.
    const core::Rect box{-10, -25, 10, 25};
    EXPECT_EQ(side_anchor_point(box, BindingSide::Right, &flat), (Vec2{10, 0}));
  }
  // A negative width is clamped for the bubble and the cylinder but makes a mirrored cloud.
  EXPECT_TRUE(shape_contour_polygon(shape(Geometry::db, -10, 50))->empty());
  EXPECT_TRUE(shape_contour_polygon(shape(Geometry::cloud, -10, 50))->empty());
}

TEST(ContourContainsPoint, AnalyticKinds) {
  struct Case {
    const char* name;
    Geometry geometry;
    Vec2 point;
    bool inside;
  };
  // The edge counts as inside: (6, 8) on a circle of radius 10 gives 36 + 64 = 100, exactly the
  // radius squared, while (7, 8) gives 113. The rounded rectangle and the document are tested as
  // their full box, so their corners are inside too. A zero radius is raised to 0.001, which keeps
  // the ellipse's division defined.
  const Case cases[] = {
      {"circle edge", shape(Geometry::circle, 10), {6, 8}, true},
      {"circle beyond", shape(Geometry::circle, 10), {7, 8}, false},
      {"rounded rect corner", shape(Geometry::rounded_rect, 100, 60), {50, 30}, true},
      {"document fold corner", shape(Geometry::document, 100, 60), {50, -30}, true},
      {"rect outside", shape(Geometry::rect, 100, 60), {50.1f, 0}, false},
      {"ellipse", shape(Geometry::ellipse, 50, 20), {49, 0}, true},
      {"ellipse beyond", shape(Geometry::ellipse, 50, 20), {40, 15}, false},
      {"zero ellipse as 0.001", shape(Geometry::ellipse, 0, 0), {0.0009f, 0}, true},
      {"zero ellipse beyond 0.001", shape(Geometry::ellipse, 0, 0), {0.0011f, 0}, false},
      {"star's inner notch", shape(Geometry::star, 100, 100), {0, -45}, true},
      {"between star points", shape(Geometry::star, 100, 100), {35, -35}, false},
      {"cross arm", shape(Geometry::cross, 100, 100), {45, 0}, true},
      {"cross corner", shape(Geometry::cross, 100, 100), {45, 45}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contour_contains_point(c.geometry, c.point), c.inside) << c.name;
  }
}

TEST(ContourNearestPoint, RadialOnEllipsesNoneOnBoxes) {
  // The centre has no direction along which it could be pushed outwards, so there is no nearest
  // point.
  EXPECT_FALSE(contour_nearest_point(shape(Geometry::circle, 20), {0, 0}));
  // The point is pushed out along its ray: (3, 4) has length 5, and scaling by 20 / 5 gives (12,
  // 16). That is nearest to the top of the 40 wide box, at (12 + 20) / 40 = 0.8 of its width.
  const auto on_circle = contour_nearest_point(shape(Geometry::circle, 20), {3, 4});
  ASSERT_TRUE(on_circle);
  EXPECT_NEAR(on_circle->point.x, 12, 1e-4);
  EXPECT_NEAR(on_circle->point.y, 16, 1e-4);
  EXPECT_EQ(on_circle->side, BindingSide::Top);
  EXPECT_NEAR(on_circle->t, 0.8, 1e-5);
  for (const std::uint32_t kind : {Geometry::rect, Geometry::rounded_rect, Geometry::document}) {
    EXPECT_FALSE(contour_nearest_point(shape(kind, 100, 60), {10, 10})) << kind;
  }
  // A diamond's nearest point from outside its right tip is the tip.
  const auto tip = contour_nearest_point(shape(Geometry::diamond, 100, 60), {80, 0});
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->point, (Vec2{50, 0}));
  EXPECT_EQ(tip->side, BindingSide::Right);
  EXPECT_FLOAT_EQ(tip->t, 0.5f);
}

// t is the share along the side, counted from the smaller coordinate: y 10 on the right side gives
// (10 + 50) / 100 = 0.6. A point outside the box, such as (80, 0), still gets its nearest side.
TEST(NearestSideAndT, SideAndShareOnA100Box) {
  struct Case {
    Vec2 point;
    BindingSide side;
    float t;
  };
  const Case cases[] = {{{50, 10}, BindingSide::Right, 0.6f},
                        {{10, 50}, BindingSide::Top, 0.6f},
                        {{50, 50}, BindingSide::Top, 1.0f},  // a corner: top wins over right
                        {{-50, -20}, BindingSide::Left, 0.3f},
                        {{20, -50}, BindingSide::Bottom, 0.7f},
                        {{80, 0}, BindingSide::Right, 0.5f}};
  for (const Case& c : cases) {
    const NearestOutline n = nearest_side_and_t(100, 100, c.point.x, c.point.y);
    EXPECT_EQ(n.side, c.side) << c.point.x << ", " << c.point.y;
    EXPECT_FLOAT_EQ(n.t, c.t) << c.point.x << ", " << c.point.y;
  }
}

TEST(ContourSidePoint, DiamondAndEllipse) {
  const Geometry diamond = shape(Geometry::diamond, 100, 60);
  const auto middle = contour_side_point(diamond, BindingSide::Right, 0.5f);
  ASSERT_TRUE(middle);
  EXPECT_NEAR(middle->x, 50, 1e-4);
  EXPECT_NEAR(middle->y, 0, 1e-4);
  // t 0 on the right side is the box corner (50, -30). Its ray from the centre meets the diamond's
  // edge halfway, at (25, -15).
  const auto low = contour_side_point(diamond, BindingSide::Right, 0);
  ASSERT_TRUE(low);
  EXPECT_NEAR(low->x, 25, 1e-4);
  EXPECT_NEAR(low->y, -15, 1e-4);
  // An ellipse: the box point at t, pulled onto the ellipse along its ray from the centre.
  const auto on_ellipse = contour_side_point(shape(Geometry::ellipse, 40, 20), BindingSide::Top, 1);
  ASSERT_TRUE(on_ellipse);
  // The box point is the corner (40, 20). Measured in radii it lies √2 from the centre, so both
  // coordinates are divided by √2.
  EXPECT_NEAR(on_ellipse->x, 40 / std::sqrt(2.0f), 1e-4);
  EXPECT_NEAR(on_ellipse->y, 20 / std::sqrt(2.0f), 1e-4);
  // t is clamped to 1: the top-left corner's ray.
  const auto clamped = contour_side_point(shape(Geometry::circle, 10), BindingSide::Left, 7);
  ASSERT_TRUE(clamped);
  EXPECT_NEAR(clamped->x, -10 / std::sqrt(2.0f), 1e-4);
  EXPECT_NEAR(clamped->y, 10 / std::sqrt(2.0f), 1e-4);
  for (const std::uint32_t kind : {Geometry::rect, Geometry::rounded_rect, Geometry::document}) {
    EXPECT_FALSE(contour_side_point(shape(kind, 100, 60), BindingSide::Top, 0.5f)) << kind;
  }
}

TEST(RayPolygonHit, CountsOnlyCrossingsAheadOfTheOrigin) {
  // The origin is a corner of this square: the edge that ends there meets the ray at distance 0.
  const ContourPolygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Expecting (10, 0) shows that the touch at distance 0 is passed over in favour of the far edge.
  EXPECT_EQ(ray_polygon_hit(square, 1, 0), (Vec2{10, 0}));
  EXPECT_EQ(ray_polygon_hit(square, 0.5f, 0.5f), (Vec2{10, 10}));
  // Nothing lies ahead in this direction except the touch at the origin itself, so there is no
  // hit.
  EXPECT_FALSE(ray_polygon_hit(square, -1, 0));
  EXPECT_FALSE(ray_polygon_hit(ContourPolygon{{1, 1}}, 1, 0));
  // The direction's length scales nothing: the hit is where the ray meets the edge.
  const ContourPolygon diamond{{0, 30}, {50, 0}, {0, -30}, {-50, 0}};
  EXPECT_EQ(ray_polygon_hit(diamond, 3, 0), (Vec2{50, 0}));
  EXPECT_EQ(side_direction_hit(diamond, BindingSide::Bottom), (Vec2{0, -30}));
  // A value naming no side counts as top.
  EXPECT_EQ(side_direction_hit(diamond, static_cast<BindingSide>(9)), (Vec2{0, 30}));
}

TEST(SideAnchors, EveryKindsAnchorsLieOnItsOutline) {
  // Running up to kind_count brings a newly added kind under this check without a change here,
  // with sized_kind giving it 120 × 80.
  for (std::uint32_t kind = 0; kind < Geometry::kind_count; ++kind) {
    SCOPED_TRACE(kind);
    const Geometry g = sized_kind(kind);
    const core::Rect box = box_of(g);
    for (const BindingSide side : all_sides) {
      EXPECT_LT(distance_to_outline(g, side_anchor_point(box, side, &g)), 1e-3f) << static_cast<int>(side);
      for (const float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // Kinds that are treated as plain boxes return nothing here, and their anchors are covered
        // by the check above.
        if (const auto p = contour_side_point(g, side, t)) {
          EXPECT_LT(distance_to_outline(g, *p), 1e-3f) << t;
        }
      }
    }
    // The probes lie both within the 120 × 80 box and beyond it, so the search is tried from
    // inside and from outside.
    for (const Vec2 probe : {Vec2{10, 5}, Vec2{-90, 30}, Vec2{0, -70}, Vec2{55, 35}}) {
      if (const auto n = contour_nearest_point(g, probe)) {
        EXPECT_LT(distance_to_outline(g, n->point), 1e-3f);
      }
    }
  }
}

TEST(SideAnchors, BoxFallbacksAndClampedSidePoints) {
  const core::Rect circle_box{-20, -20, 20, 20};
  const Geometry circle = shape(Geometry::circle, 20);
  EXPECT_EQ(side_anchor_point(circle_box, BindingSide::Top, &circle), (Vec2{0, 20}));
  const core::Rect off_centre{0, 0, 100, 50};
  // The fallback takes the side's own coordinate and leaves the other at 0, the shape's centre, so
  // this box gives (100, 0) and not (100, 25).
  EXPECT_EQ(side_midpoint_fallback(off_centre, BindingSide::Right), (Vec2{100, 0}));
  EXPECT_EQ(side_midpoint_fallback(off_centre, BindingSide::Bottom), (Vec2{0, 0}));
  // t is held to the range 0 to 1: 1.5 ends at the top of the left side, and -1 below at the start
  // of the bottom side.
  EXPECT_EQ(side_point_at(off_centre, BindingSide::Left, 1.5f), (Vec2{0, 50}));
  EXPECT_EQ(side_point_at(off_centre, BindingSide::Top, 0.25f), (Vec2{25, 50}));
  EXPECT_EQ(side_point_at(off_centre, BindingSide::Bottom, -1), (Vec2{0, 0}));
  // A star's top anchor is its outline's crossing, not the box's middle.
  const Geometry star = shape(Geometry::star, 100, 100);
  const Vec2 top = side_anchor_point({-50, -50, 50, 50}, BindingSide::Top, &star);
  EXPECT_NEAR(top.x, 0, 1e-4);
  EXPECT_LT(top.y, 45);
}

// A clock whose steady reading moves 2 ms each time it is read.
class TickingClock final : public utils::Clock {
 public:
  std::uint64_t now_unix_ms() const override { return 0; }
  // The counter goes up before it is used, giving 2, 4, 6 ms and so on, which puts 2 ms between
  // neighbouring readings.
  SteadyTime steady_now() const override { return SteadyTime{} + std::chrono::milliseconds(2 * ++reads_); }

 private:
  // Mutable because steady_now is const and still has to count its calls.
  mutable int reads_ = 0;
};

TEST(ResolveEndpointPoint, ByAnchorKind) {
  const core::Rect box{-50, -30, 50, 30};
  const Geometry rect = shape(Geometry::rect, 100, 60);
  const Geometry diamond = shape(Geometry::diamond, 100, 60);
  BindingEndpoint end;
  end.anchor = BindingAnchor::FixedPoint;
  // For a fixed point, t and local_y are the local x and y. For a fixed side, t is instead a share
  // along that side, as in the 0.25 set further down.
  end.t = 20;
  end.local_y = 5;
  // A rect keeps a fixed point where it was stored; a diamond pulls it onto its outline.
  EXPECT_EQ(resolve_endpoint_point(end, box, BindingSide::Right, &rect), (Vec2{20, 5}));
  EXPECT_EQ(resolve_endpoint_point(end, box, BindingSide::Right, nullptr), (Vec2{20, 5}));
  EXPECT_LT(distance_to_outline(diamond, resolve_endpoint_point(end, box, BindingSide::Right, &diamond)), 1e-3f);
  end.anchor = BindingAnchor::FixedSide;
  end.t = 0.25f;
  // A quarter of the way along the top, from x -50 over a width of 100, is x -25.
  EXPECT_EQ(resolve_endpoint_point(end, box, BindingSide::Top, &rect), (Vec2{-25, 30}));
  const Vec2 on_diamond = resolve_endpoint_point(end, box, BindingSide::Right, &diamond);
  EXPECT_LT(distance_to_outline(diamond, on_diamond), 1e-3f);
  // t 0.25 on the right side is y -15 on the box, and pulling it towards the centre cannot change
  // its sign.
  EXPECT_LT(on_diamond.y, 0);
  end.anchor = BindingAnchor::AutoCenter;
  EXPECT_EQ(resolve_endpoint_point(end, box, BindingSide::Left, &rect), (Vec2{-50, 0}));
  EXPECT_EQ(resolve_endpoint_point(end, box, BindingSide::Bottom, &diamond), (Vec2{0, -30}));
}

TEST(ResolveEndpointPoint, AddsItsTimeToTheResolveTimer) {
  // The timers are shared by the whole process, so they are reset before the calls to start from
  // zero and again at the end to leave nothing for other tests.
  prepare_timers() = PrepareTimers{};
  const TickingClock clock;
  BindingEndpoint end;
  end.anchor = BindingAnchor::AutoCenter;
  (void)resolve_endpoint_point(end, {-1, -1, 1, 1}, BindingSide::Top, nullptr, clock);
  (void)resolve_endpoint_point(end, {-1, -1, 1, 1}, BindingSide::Top, nullptr, clock);
  // Two calls, each lasting 2 ms between its two clock readings, add up to 4; the second call must
  // add to the first and not overwrite it.
  EXPECT_DOUBLE_EQ(prepare_timers().resolve_ms, 4.0);
  EXPECT_DOUBLE_EQ(prepare_timers().route_ms, 0.0);
  prepare_timers() = PrepareTimers{};
}

TEST(SetLineSnapState, ReplacesTheRecordAndAsksForARedraw) {
  core::InteractionState state;
  // Puts a value of another type under the key first, so the call has to replace it and not merely
  // fill an empty slot.
  state.set_tool_state(renderer::kLineSnapState, 7);
  LineSnap snap;
  snap.anchor = static_cast<std::uint8_t>(BindingAnchor::FixedPoint);
  snap.side = BindingSide::Left;
  snap.t = 3;
  snap.local_y = 4;
  snap.handle = 2;
  set_line_snap_state(state, snap);
  EXPECT_TRUE(state.needs_redraw);
  const LineSnap* stored = state.tool_state<LineSnap>(renderer::kLineSnapState);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, snap);
  // Asking for the earlier type now gives null, as the record holds a LineSnap.
  EXPECT_EQ(state.tool_state<int>(renderer::kLineSnapState), nullptr);
  set_line_snap_state(state, LineSnap{});
  // A default snap stands for no snap: the record stays in place, but its anchor says there is
  // none.
  EXPECT_EQ(state.tool_state<LineSnap>(renderer::kLineSnapState)->anchor, LineSnap::no_anchor);
}

// Comparisons with not-a-number are false, so such a size must end in "no answer" for containment
// and nearest point, for each kind. The anchor still has to be usable, and it comes from the
// caller's box, whose numbers are finite.
TEST(Contours, SizesThatAreNotNumbersFallBackToTheBox) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::uint32_t kind = 0; kind < Geometry::kind_count; ++kind) {
    SCOPED_TRACE(kind);
    const Geometry g = shape(kind, nan, nan);
    EXPECT_FALSE(contour_contains_point(g, {0.1f, 0.1f}));
    EXPECT_FALSE(contour_nearest_point(g, {1, 1}));
    for (const BindingSide side : all_sides) {
      const Vec2 anchor = side_anchor_point({-1, -1, 1, 1}, side, &g);
      EXPECT_EQ(anchor, side_midpoint_fallback({-1, -1, 1, 1}, side));
    }
  }
}

}  // namespace
}  // namespace quillmere::plugins::line_element
