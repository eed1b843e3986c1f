// How connector geometry is cut into stroke segments and turned into instance records: lines, the three
// polyline branches, junction normals, dash and dot fitting, arrow directions and the curve resolution.

#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Vec2;

// Checks the CPU side of connector drawing in two stages, with no GPU device. First, line or
// polyline geometry is cut into stroke segments; a polyline becomes a stroke description, and the
// builder then adds its pieces to a store and returns their indices. Second, a segment is turned
// into a line instance record and, where it has heads, arrow instances. Pattern phase, clip
// normals, caps and arrows are decided per piece, so many tests compare neighbouring pieces. Tests
// share no state: whoever needs a store makes its own.
constexpr float segments_epsilon = 1e-4f;

float vec_length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float vec_dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// The label names the checked value in a failure message. A tolerance of 0 demands an exact match.
void expect_near_vec(Vec2 actual, Vec2 expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// Thickness is fixed at 2 because default pattern periods depend on it. Other fields keep their
// defaults, and a test overrides what it needs.
core::PolylineGeometry polyline_of(std::vector<Vec2> points) {
  core::PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.thickness = 2.0f;
  return polyline;
}

// The segments a stroke is cut into, in build order.
std::vector<StrokeSegment> built(PolylineStroke stroke) {
  ConnectorGpuStore store;
  // The builder returns indices into the store, not segments. They are copied out in that order
  // because the store dies with this function.
  const auto indices = build_polyline_segments(store, std::move(stroke));
  std::vector<StrokeSegment> segments;
  for (const std::size_t index : indices) segments.push_back(store.segments.at(index));
  return segments;
}

std::vector<StrokeSegment> built(const core::PolylineGeometry& polyline) {
  return built(polyline_stroke_from_geometry(polyline));
}

// A line is curved only when both control points are set. With one of them the point is ignored,
// and the controls are put on the chord at 0.33 and 0.66, so at 33 and 66 here rather than at
// exact thirds.
TEST(StrokeSegments, LineWithOneControlPointIsStraight) {
  core::LineGeometry line;
  line.start = {0, 0};
  line.end = {100, 0};
  line.ctrl1 = Vec2{50, 80};
  const StrokeSegment segment = line_geometry_segment(line);
  EXPECT_EQ(segment.kind, SegmentKind::Straight);
  expect_near_vec(segment.c1, {33, 0}, segments_epsilon, "c1 at 0.33");
  expect_near_vec(segment.c2, {66, 0}, segments_epsilon, "c2 at 0.66");

  line.ctrl2 = Vec2{60, 80};
  line.arrow = 3;
  line.arrow_style = 2;
  line.pattern = 1;
  const StrokeSegment curved = line_geometry_segment(line);
  EXPECT_EQ(curved.kind, SegmentKind::Curved);
  EXPECT_EQ(curved.c1, (Vec2{50, 80}));
  EXPECT_EQ(curved.c2, (Vec2{60, 80}));
  EXPECT_EQ(curved.arrow_mode, 3u);
  EXPECT_EQ(curved.arrow_style, 2u);
  EXPECT_EQ(curved.pattern, 1u);
  EXPECT_EQ(curved.end_caps, EndCapMode::BothEnds);
  EXPECT_FALSE(curved.group);
  // The id belongs to the built segment, not to the line: building twice from the same geometry
  // object gives two ids.
  EXPECT_NE(curved.id, segment.id);
}

TEST(StrokeSegments, HandleListShorterThanThePointsShortensTheStroke) {
  auto polyline = polyline_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  polyline.handles = std::vector<core::PolylineHandle>(3);
  const PolylineStroke stroke = polyline_stroke_from_geometry(polyline);
  // The stroke keeps only points that have a handle entry, so three handles for five points drop
  // (30, 0) and (40, 0).
  EXPECT_EQ(stroke.points.size(), 3u);
  EXPECT_TRUE(stroke.has_handles);
  EXPECT_EQ(stroke.points[2].point, (Vec2{20, 0}));
}

TEST(StrokeSegments, StrokeTakesTheDefaultPeriodOfItsPattern) {
  struct Case {
    std::uint32_t pattern;
    float spacing;
    float expected;
  };
  // A spacing of 0 asks for the pattern's default: 24 for pattern 1 and 6 for pattern 2 at
  // thickness 2. Patterns 0 and 3 have no default and stay at 0, while a given spacing such as 30
  // is kept.
  const Case cases[] = {{1, 0, 24}, {2, 0, 6}, {0, 0, 0}, {3, 0, 0}, {1, 30, 30}};
  for (const Case& c : cases) {
    auto polyline = polyline_of({{0, 0}, {10, 0}});
    polyline.pattern = c.pattern;
    polyline.dash_spacing = c.spacing;
    EXPECT_FLOAT_EQ(polyline_stroke_from_geometry(polyline).pattern_spacing, c.expected) << "pattern " << c.pattern;
  }
}

TEST(StrokeSegments, TwoPointsWithBothArrowsMakeOneUngroupedSegment) {
  auto polyline = polyline_of({{0, 0}, {100, 0}});
  polyline.arrow = 3;
  const auto segments = built(polyline);
  ASSERT_EQ(segments.size(), 1u);
  // With one piece there is nothing to split, so it keeps both heads and both faded ends and needs
  // no group.
  EXPECT_EQ(segments[0].arrow_mode, 3u);
  EXPECT_EQ(segments[0].end_caps, EndCapMode::BothEnds);
  EXPECT_FALSE(segments[0].group);
}

TEST(StrokeSegments, OpenPolylineSplitsItsArrowsAndFadedEndsOverTheEndPieces) {
  auto polyline = polyline_of({{0, 0}, {100, 0}, {100, 100}, {200, 100}});
  polyline.arrow = 3;
  const auto segments = built(polyline);
  ASSERT_EQ(segments.size(), 3u);
  // Arrow mode works as bits: 1 is the head at the end, 2 the head at the start. Mode 3 is
  // therefore split into 2 on the first piece and 1 on the last, and the inner piece gets none.
  EXPECT_EQ(segments[0].arrow_mode, 2u);
  EXPECT_EQ(segments[1].arrow_mode, 0u);
  EXPECT_EQ(segments[2].arrow_mode, 1u);
  EXPECT_EQ(segments[0].end_caps, EndCapMode::StartOnly);
  EXPECT_EQ(segments[1].end_caps, EndCapMode::NoEnds);
  EXPECT_EQ(segments[2].end_caps, EndCapMode::EndOnly);
  ASSERT_TRUE(segments[0].group);
  std::set<std::uint64_t> ids;
  for (const StrokeSegment& segment : segments) {
    EXPECT_EQ(segment.group, segments[0].group);
    ids.insert(segment.id);
  }
  EXPECT_EQ(ids.size(), 3u);
  // The group id is distinct from the ids of its pieces, so one can't be mistaken for the other.
  EXPECT_FALSE(ids.contains(*segments[0].group));
}

TEST(StrokeSegments, ClosedSquareClipsEveryJunctionOnItsBisector) {
  // Repeating the first point at the end closes the path. It then has no free ends: none of the
  // four pieces fades, and the last one meets the first, hence the modulo below.
  const std::vector<Vec2> corners = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  const auto segments = built(polyline_of(corners));
  ASSERT_EQ(segments.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const StrokeSegment& piece = segments[j];
    const StrokeSegment& next = segments[(j + 1) % 4];
    EXPECT_EQ(piece.end_caps, EndCapMode::NoEnds);
    EXPECT_EQ(piece.kind, SegmentKind::Straight);
    // The normal this piece ends with is the one the next starts with, reversed.
    expect_near_vec(piece.end_clip, next.start_clip * -1.0f, segments_epsilon, "shared bisector");
    // It is a unit normal of the bisecting line, pointing back along the arriving piece.
    const Vec2 arriving = (piece.p3 - piece.p0) * 0.01f;
    // The sides are 100 long, so the factor 0.01 makes unit directions. At (100, 0) the path
    // arrives along (1, 0) and leaves along (0, 1); the normal (-0.707, -0.707) has a zero product
    // with their difference (-1, 1) and a negative one with the arriving direction.
    const Vec2 leaving = (next.p3 - next.p0) * 0.01f;
    EXPECT_NEAR(vec_length(piece.end_clip), 1.0f, segments_epsilon);
    EXPECT_NEAR(vec_dot(piece.end_clip, leaving - arriving), 0.0f, segments_epsilon);
    EXPECT_LT(vec_dot(piece.end_clip, arriving), 0.0f);
  }
}

TEST(StrokeSegments, DashedPiecesFitAWholeNumberOfPeriods) {
  auto polyline = polyline_of({{0, 0}, {100, 0}, {100, 37}});
  polyline.pattern = 1;
  const auto segments = built(polyline);
  ASSERT_EQ(segments.size(), 2u);
  // The period is adjusted so that a whole number fits the piece. From the default 24, 100 / 24
  // rounds to 4, giving 25, and 37 / 24 rounds to 2, giving 18.5. The phase starts a quarter
  // period in on both pieces, 6.25 and 4.625, instead of running on from one to the next.
  EXPECT_FLOAT_EQ(segments[0].pattern_spacing, 25.0f);
  EXPECT_FLOAT_EQ(segments[0].pattern_offset, 6.25f);
  EXPECT_FLOAT_EQ(segments[1].pattern_spacing, 18.5f);
  EXPECT_FLOAT_EQ(segments[1].pattern_offset, 4.625f);
  // Dashed pieces are still clipped at their junction, unlike dotted ones.
  EXPECT_NE(segments[0].end_clip, (Vec2{}));
}

TEST(StrokeSegments, DottedPiecesPutADotOnEveryCornerAndAreNeverClipped) {
  auto polyline = polyline_of({{0, 0}, {100, 0}, {100, 37}});
  polyline.pattern = 2;
  const auto segments = built(polyline);
  ASSERT_EQ(segments.size(), 2u);
  // Base period 6: 100 / 6 rounds to 17, 37 / 6 to 6.
  EXPECT_FLOAT_EQ(segments[0].pattern_spacing, -100.0f / 17.0f);
  // Dotted pieces store the fitted period as a negative number and start half a period in, here 50
  // / 17 or about 2.94. The sign has to survive into the record, so code reading the spacing must
  // expect it.
  EXPECT_FLOAT_EQ(segments[0].pattern_offset, 50.0f / 17.0f);
  EXPECT_FLOAT_EQ(segments[1].pattern_spacing, -37.0f / 6.0f);
  // A zero vector means no clip. A clip on the bisector would cut through the dot that sits on the
  // corner.
  for (const StrokeSegment& segment : segments) {
    EXPECT_EQ(segment.start_clip, (Vec2{}));
    EXPECT_EQ(segment.end_clip, (Vec2{}));
  }
}

TEST(StrokeSegments, TwoPointDashesAndSolidPolylinesKeepTheRunningPhase) {
  auto two = polyline_of({{0, 0}, {100, 0}});
  two.pattern = 1;
  const auto single = built(two);
  ASSERT_EQ(single.size(), 1u);
  // A two-point stroke has no corners to meet, so its period stays at 24 and is not fitted to the
  // length, although 100 is no multiple of 24.
  EXPECT_FLOAT_EQ(single[0].pattern_offset, 0.0f);
  EXPECT_FLOAT_EQ(single[0].pattern_spacing, 24.0f);

  auto wavy = polyline_of({{0, 0}, {100, 0}, {100, 37}});
  wavy.pattern = 3;
  const auto waves = built(wavy);
  ASSERT_EQ(waves.size(), 2u);
  // Pattern 3 is not fitted per piece either: the second piece starts at 100, the length already
  // covered, which keeps the pattern continuous around the corner.
  EXPECT_FLOAT_EQ(waves[1].pattern_offset, 100.0f);
}

TEST(StrokeSegments, ZeroThicknessDashesStayFinite) {
  auto polyline = polyline_of({{0, 0}, {100, 0}, {100, 37}});
  polyline.pattern = 1;
  // With no thickness the default period is 0 as well, so fitting would divide the length by zero.
  // The pieces must skip the fit and keep finite values.
  polyline.thickness = 0.0f;
  const auto segments = built(polyline);
  ASSERT_EQ(segments.size(), 2u);
  for (const StrokeSegment& segment : segments) {
    EXPECT_TRUE(std::isfinite(segment.pattern_offset));
    EXPECT_TRUE(std::isfinite(segment.pattern_spacing));
  }
  // Unfitted: the running length and the stroke's own spacing.
  EXPECT_FLOAT_EQ(segments[1].pattern_offset, 100.0f);
  EXPECT_FLOAT_EQ(segments[1].pattern_spacing, 0.0f);
}

TEST(StrokeSegments, CurvedJointsGetACornerOnlyWhenTheTangentsTurn) {
  struct Case {
    const char* name;
    float turn_degrees;
    bool corner;
  };
  // The two angles lie on either side of the turn at which a corner piece is added: 6 degrees gets
  // none and 30 degrees gets one. The exact threshold is not tested.
  const Case cases[] = {{"nearly straight on", 6.0f, false}, {"a clear turn", 30.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float radians = c.turn_degrees * 3.14159265f / 180.0f;
    auto polyline = polyline_of({{0, 0}, {100, 0}, {100 + 100 * std::cos(radians), 100 * std::sin(radians)}});
    // Handles along each piece, so the tangents at the middle point follow the pieces' directions.
    polyline.handles = std::vector<core::PolylineHandle>{
        {std::nullopt, Vec2{30, 0}},
        {Vec2{-30, 0}, Vec2{30 * std::cos(radians), 30 * std::sin(radians)}},
        {Vec2{-30 * std::cos(radians), -30 * std::sin(radians)}, std::nullopt}};
    const auto segments = built(polyline);
    ASSERT_EQ(segments.size(), c.corner ? 3u : 2u);
    EXPECT_EQ(segments[0].kind, SegmentKind::Curved);
    EXPECT_EQ(segments.back().kind, SegmentKind::Curved);
    // Without a corner there are just two segments, so the checks below, which reach index 2, must
    // not run.
    if (!c.corner) continue;
    // A corner piece reuses the segment fields: p0 is the joint, while c1 and c2 hold the arriving
    // and leaving unit directions and not control points.
    const StrokeSegment& corner = segments[1];
    EXPECT_EQ(corner.kind, SegmentKind::MiterCorner);
    EXPECT_EQ(corner.p0, (Vec2{100, 0}));
    expect_near_vec(corner.c1, {1, 0}, segments_epsilon, "arriving");
    expect_near_vec(corner.c2, {std::cos(radians), std::sin(radians)}, segments_epsilon, "leaving");
    EXPECT_EQ(corner.arrow_mode, 0u);
    EXPECT_EQ(corner.end_caps, EndCapMode::NoEnds);
    // Handles are offsets from their points, so (-30, 0) at (100, 0) puts the control at (70, 0).
    // The corner starts at the length of the first curve and adds none of its own, which is why
    // the next piece has the same offset.
    EXPECT_FLOAT_EQ(corner.pattern_offset, cubic_length({0, 0}, {30, 0}, {70, 0}, {100, 0}));
    EXPECT_FLOAT_EQ(segments[2].pattern_offset, corner.pattern_offset);
  }
}

TEST(StrokeSegments, RoundedJointCutsAtMostFourTenthsOfAShortPiece) {
  auto polyline = polyline_of({{0, 0}, {10, 0}, {10, 50}});
  polyline.joint = core::LineJoint::Rounded;
  const auto segments = built(polyline);
  // A rounded joint puts an arc between the shortened pieces. The cut on each side is the radius 8
  // or 0.4 of that piece, whichever is less: min(8, 4) = 4 on the piece of length 10 and min(8,
  // 20) = 8 on the one of length 50.
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].p0, (Vec2{0, 0}));
  expect_near_vec(segments[0].p3, {6, 0}, segments_epsilon, "first piece cut by 4");
  const StrokeSegment& arc = segments[1];
  EXPECT_EQ(arc.kind, SegmentKind::Curved);
  expect_near_vec(arc.p0, {6, 0}, segments_epsilon, "arc start");
  expect_near_vec(arc.p3, {10, 8}, segments_epsilon, "arc end: the long piece is cut by the radius 8");
  expect_near_vec(arc.c1, {6 + 4 * 2.0f / 3.0f, 0}, segments_epsilon, "quadratic raised to a cubic");
  expect_near_vec(segments[2].p0, {10, 8}, segments_epsilon, "second piece starts after the cut");
  EXPECT_EQ(segments[2].p3, (Vec2{10, 50}));
  EXPECT_FLOAT_EQ(arc.pattern_offset, 6.0f);
  // The arc's length is taken as 1.1 times its chord. From (6, 0) to (10, 8) the chord is
  // sqrt(80), about 8.94, so the last piece starts at about 6 + 9.84 = 15.84.
  EXPECT_NEAR(segments[2].pattern_offset, 6.0f + 1.1f * std::sqrt(16.0f + 64.0f), 1e-4f);
}

TEST(StrokeSegments, AngleHeadClipsNothingYetItsArrowFollowsTheCurve) {
  core::LineGeometry line;
  line.start = {0, 0};
  line.ctrl1 = Vec2{0, 100};
  line.ctrl2 = Vec2{100, 100};
  line.end = {100, 0};
  line.arrow = 1;
  line.arrow_style = 1;
  line.thickness = 4.0f;
  const StrokeSegment segment = line_geometry_segment(line);
  const LineInstance instance = segment_to_line_instance(segment, 60);
  // With arrow style 1 the line record gets no end direction and the stroke is left uncut. The
  // arrow instance below still gets its direction from the curve.
  EXPECT_EQ(instance.arrow_dir_end, (std::array<float, 2>{0, 0}));
  std::vector<ArrowInstance> arrows;
  ASSERT_EQ(append_arrow_instances(segment, arrows), 1u);
  const Vec2 expected = arrow_direction_at_end({0, 0}, {0, 100}, {100, 100}, {100, 0}, 16.0f);
  EXPECT_NEAR(arrows[0].direction[0], expected.x, segments_epsilon);
  EXPECT_NEAR(arrows[0].direction[1], expected.y, segments_epsilon);
  // The head points down and slightly right, along the curve's last stretch, not straight along the chord.
  EXPECT_LT(arrows[0].direction[1], -0.5f);
  // The tangent at the very tip is straight down, so the positive x shows that the direction is
  // taken over a stretch before the tip.
  EXPECT_GT(arrows[0].direction[0], 0.0f);
  EXPECT_EQ(arrows[0].tip, (std::array<float, 2>{100, 0}));

  // Style 0 writes the same direction into the line record too, where style 1 left zeros.
  line.arrow_style = 0;
  const LineInstance filled = segment_to_line_instance(line_geometry_segment(line), 60);
  EXPECT_NEAR(filled.arrow_dir_end[0], expected.x, segments_epsilon);
  EXPECT_NEAR(filled.arrow_dir_end[1], expected.y, segments_epsilon);
}

TEST(StrokeSegments, BothHeadsGoEndFirstAndPointAwayFromTheLine) {
  StrokeSegment segment = straight_segment({0, 0}, {100, 0}, {}, 2.0f);
  segment.arrow_mode = 3;
  std::vector<ArrowInstance> arrows;
  // The return value is the number of heads appended. The end head comes first, then the start
  // head, and the start's direction is reversed so that it also points outwards.
  ASSERT_EQ(append_arrow_instances(segment, arrows), 2u);
  EXPECT_EQ(arrows[0].tip, (std::array<float, 2>{100, 0}));
  EXPECT_NEAR(arrows[0].direction[0], 1.0f, segments_epsilon);
  EXPECT_EQ(arrows[1].tip, (std::array<float, 2>{0, 0}));
  EXPECT_NEAR(arrows[1].direction[0], -1.0f, segments_epsilon);
  const LineInstance instance = segment_to_line_instance(segment, 1);
  EXPECT_NEAR(instance.arrow_dir_start[0], -1.0f, segments_epsilon);
  EXPECT_NEAR(instance.arrow_dir_end[0], 1.0f, segments_epsilon);
}

TEST(StrokeSegments, InstanceRecordCarriesCapsKindAndSpacing) {
  struct Case {
    const char* name;
    SegmentKind kind;
    EndCapMode caps;
    bool round;
    float spacing;
    float expected_caps;
    float expected_mode;
    float expected_spacing;
  };
  // The caps value adds 2 for a fading start and 4 for a fading end, so both make 6. Round caps
  // replace that sum: EndOnly with round caps gives 1, not 5.
  const Case cases[] = {
      {"both ends fade", SegmentKind::Straight, EndCapMode::BothEnds, false, 0, 6, 0, 0},
      {"start fades", SegmentKind::Straight, EndCapMode::StartOnly, false, 0, 2, 0, 0},
      {"no end fades", SegmentKind::Straight, EndCapMode::NoEnds, false, 0, 0, 0, 0},
      {"end fades", SegmentKind::Straight, EndCapMode::EndOnly, false, 12, 4, 0, 12},
      {"round caps win", SegmentKind::Straight, EndCapMode::EndOnly, true, 0, 1, 0, 0},
      {"a solid curve is continuous", SegmentKind::Curved, EndCapMode::BothEnds, false, 0, 6, 0, -1},
      {"a curve keeps a given spacing", SegmentKind::Curved, EndCapMode::BothEnds, false, -36, 6, 0, -36},
      {"a corner", SegmentKind::MiterCorner, EndCapMode::NoEnds, false, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // A straight segment serves as the base in all cases. Overwriting its kind is enough, because
    // these checks read just the flags and values copied into the record.
    StrokeSegment segment = straight_segment({0, 0}, {10, 0}, {0.1f, 0.2f, 0.3f, 0.4f}, 3.0f);
    segment.kind = c.kind;
    segment.end_caps = c.caps;
    segment.round_caps = c.round;
    segment.pattern_spacing = c.spacing;
    segment.gap = {5, 0, 2, 3};
    segment.gap_rotation = 0.5f;
    const LineInstance instance = segment_to_line_instance(segment, 7);
    EXPECT_FLOAT_EQ(instance.caps_stroke[0], c.expected_caps) << c.name;
    EXPECT_FLOAT_EQ(instance.caps_stroke[1], 0.5f) << c.name;
    EXPECT_FLOAT_EQ(instance.arrow_mode, c.expected_mode) << c.name;
    // A curve with spacing 0 is recorded as -1, while a straight piece or a corner keeps 0. A
    // nonzero spacing on a curve passes through, even a negative one such as -36. The corner is
    // marked by arrow mode -1 instead.
    EXPECT_FLOAT_EQ(instance.pattern_spacing, c.expected_spacing) << c.name;
    EXPECT_FLOAT_EQ(instance.segment_count, 7.0f) << c.name;
    EXPECT_EQ(instance.gap_data, (std::array<float, 4>{5, 0, 2, 3})) << c.name;
    EXPECT_EQ(instance.color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f})) << c.name;
  }
}

TEST(StrokeSegments, JunctionClipsBecomeTheInstanceDirectionsWithoutArrows) {
  StrokeSegment segment = straight_segment({0, 0}, {10, 0}, {}, 2.0f);
  segment.start_clip = {0.6f, 0.8f};
  segment.end_clip = {-0.8f, 0.6f};
  const LineInstance plain = segment_to_line_instance(segment, 1);
  EXPECT_EQ(plain.arrow_dir_start, (std::array<float, 2>{0.6f, 0.8f}));
  EXPECT_EQ(plain.arrow_dir_end, (std::array<float, 2>{-0.8f, 0.6f}));
  // Clip normals and arrow directions share the same two record fields. A head takes over the
  // field at its own end only: the end becomes (1, 0), and the start keeps its clip normal.
  segment.arrow_mode = 1;
  const LineInstance with_end_head = segment_to_line_instance(segment, 1);
  EXPECT_EQ(with_end_head.arrow_dir_start, (std::array<float, 2>{0.6f, 0.8f}));
  EXPECT_NEAR(with_end_head.arrow_dir_end[0], 1.0f, segments_epsilon);
}

TEST(StrokeSegments, JunctionNormalVanishesWhenThePathRunsStraightOn) {
  // A turn of about 0.06 degrees counts as straight on and gives the zero vector, so no clip is
  // made.
  EXPECT_EQ(junction_clip_normal({1, 0}, {1, 0.001f}), (Vec2{}));
  const Vec2 normal = junction_clip_normal({1, 0}, {0, 1});
  expect_near_vec(normal, {-std::sqrt(0.5f), -std::sqrt(0.5f)}, segments_epsilon, "right-angle turn");
}

TEST(StrokeSegments, ArrowDirectionOfADegenerateCurve) {
  // Equal points have no direction; the result must be exactly zero, with no division by the zero
  // length. A curve only 0.0005 long still yields the full unit vector (0, 1).
  expect_near_vec(arrow_direction_at_end({0, 0}, {0, 0}, {0, 0}, {0, 0}, 8.0f), {0, 0}, 0.0f, "all points equal");
  expect_near_vec(arrow_direction_at_end({0, 0}, {0, 0}, {0, 0}, {0, 0.0005f}, 8.0f), {0, 1}, segments_epsilon,
                  "shorter than 0.001");
}

TEST(StrokeSegments, CurveResolutionFollowsTheZoom) {
  struct Case {
    float zoom;
    std::uint32_t count;
  };
  // The counts fit 50 times the square root of the zoom, held between 60 and 300: zoom 4 gives 100
  // and 9 gives 150, zoom 1 would give 50 and is raised to 60, and zoom 49 would give 350 and is
  // cut to 300.
  const Case cases[] = {{0.25f, 60}, {1.0f, 60}, {4.0f, 100}, {9.0f, 150}, {36.0f, 300}, {49.0f, 300}, {0.0f, 60}};
  for (const Case& c : cases) EXPECT_EQ(curve_segment_count(c.zoom), c.count) << "zoom " << c.zoom;
  // Comparisons with NaN are false, so a plain clamp could let it through. The result must still
  // be the lower limit.
  EXPECT_EQ(curve_segment_count(std::nanf("")), 60u);
}

TEST(StrokeSegments, FewerThanTwoPointsBuildNothing) {
  ConnectorGpuStore store;
  // A single point has no direction or length to draw. The builder must also leave the store
  // untouched, not merely return an empty list.
  EXPECT_TRUE(build_polyline_segments(store, polyline_stroke_from_geometry(polyline_of({{5, 5}}))).empty());
  EXPECT_TRUE(store.segments.empty());
}

}  // namespace
