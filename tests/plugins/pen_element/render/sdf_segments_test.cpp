// The segment rules of both stroke kinds, the highlighter's cutting and chunking, and stroke placement.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {
namespace {

using core::StrokeHandle;
using core::Vec2;

void expect_point(const std::array<float, 2>& actual, Vec2 expected, const char* what) {
  EXPECT_NEAR(actual[0], expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual[1], expected.y, 1e-4f) << what;
}

// A chord of 30 keeps the two rules apart: 0.33 of it is 9.9, a third is 10.
const std::vector<Vec2> two_points{{0, 0}, {30, 0}};

// Without handles both pen controls are measured from the start, so p2 is 0.66 * 30 = 19.8. The
// pen sets no cap.
TEST(StrokeSegments, TwoPenPointsPutTheControlsAtThirtyThreeAndSixtySixHundredths) {
  StrokeSegments out;
  pen_stroke_segments(two_points, std::nullopt, identity_placement(), out);
  ASSERT_EQ(out.segments.size(), 1u);
  expect_point(out.segments[0].p1, {9.9f, 0}, "p1");
  expect_point(out.segments[0].p2, {19.8f, 0}, "p2");
  EXPECT_EQ(out.segments[0].start_cap, 0.0f);
  EXPECT_EQ(out.box, (core::Rect{0, 0, 30, 0}));
}

TEST(StrokeSegments, TwoHighlighterPointsPutTheControlsAtThirdsWithBothCaps) {
  StrokeSegments out;
  highlighter_stroke_segments(two_points, std::nullopt, identity_placement(), out);
  ASSERT_EQ(out.segments.size(), 1u);
  expect_point(out.segments[0].p1, {10, 0}, "p1");
  expect_point(out.segments[0].p2, {20, 0}, "p2");
  EXPECT_EQ(out.segments[0].start_cap, 1.0f);
  EXPECT_EQ(out.segments[0].end_cap, 1.0f);
}

// Four points make three segments, and only the outermost ends carry a cap; a cap at an inner
// joint would mark a stroke end where the stroke goes on. The box is that of the points.
TEST(StrokeSegments, HighlighterCapsOnlyAtTheStrokeEnds) {
  StrokeSegments out;
  highlighter_stroke_segments(std::vector<Vec2>{{0, 0}, {10, 0}, {20, 5}, {30, 0}}, std::nullopt, identity_placement(), out);
  ASSERT_EQ(out.segments.size(), 3u);
  EXPECT_EQ(out.segments[0].start_cap, 1.0f);
  EXPECT_EQ(out.segments[0].end_cap, 0.0f);
  EXPECT_EQ(out.segments[1].start_cap, 0.0f);
  EXPECT_EQ(out.segments[1].end_cap, 0.0f);
  EXPECT_EQ(out.segments[2].end_cap, 1.0f);
  EXPECT_EQ(out.box, (core::Rect{0, 0, 30, 5}));
}

// A handle offset is relative to its own point: (-5, 8) at (30, 0) puts p2 at (25, 8). Where the
// offset is missing, the pen takes 0.33 of the chord, while the preview leaves the control on the
// end point.
TEST(StrokeSegments, MissingHandleOffsetsFallBackPerKind) {
  // Point 0 has no "out"; point 1 has an "in".
  const std::optional<std::vector<StrokeHandle>> handles{{StrokeHandle{std::nullopt, std::nullopt},
                                                          StrokeHandle{Vec2{-5, 8}, std::nullopt}}};
  StrokeSegments pen;
  pen_stroke_segments(two_points, handles, identity_placement(), pen);
  ASSERT_EQ(pen.segments.size(), 1u);
  expect_point(pen.segments[0].p1, {9.9f, 0}, "pen p1: 0.33 of the chord");
  expect_point(pen.segments[0].p2, {25, 8}, "pen p2: the in offset");
  EXPECT_EQ(pen.box, (core::Rect{0, 0, 30, 8})) << "with handles the controls join the box";

  StrokeSegments preview;
  highlighter_preview_segments(two_points, handles, 4.0f, preview);
  ASSERT_EQ(preview.segments.size(), 1u);
  expect_point(preview.segments[0].p1, {0, 0}, "preview p1 on its end point");
  expect_point(preview.segments[0].p2, {25, 8}, "preview p2");
  // The points and controls span (0, 0) to (30, 8); half of the thickness 4 is added on each side.
  EXPECT_EQ(preview.box, (core::Rect{-2, -2, 32, 10})) << "padded by half the thickness";

  // An engaged optional holding an empty list is not the same as no handles. Here p2 is measured
  // back from the end, 30 - 9.9 = 20.1, instead of the 19.8 that a stroke without a list gets.
  const std::optional<std::vector<StrokeHandle>> short_list{std::vector<StrokeHandle>{}};
  // The same output object is used again, so the call has to replace the earlier segment rather
  // than append after it.
  pen_stroke_segments(two_points, short_list, identity_placement(), pen);
  expect_point(pen.segments[0].p2, {20.1f, 0}, "a list shorter than the points: 0.33 back from the end");
}

TEST(StrokeSegments, FewerThanTwoPointsGiveNothing) {
  StrokeSegments out;
  pen_stroke_segments(std::vector<Vec2>{{4, 4}}, std::nullopt, identity_placement(), out);
  EXPECT_TRUE(out.segments.empty());
  // The box stays the default one; the lone point at (4, 4) must not show up in it.
  EXPECT_EQ(out.box, core::Rect{});
  highlighter_preview_segments(std::vector<Vec2>{{4, 4}}, std::nullopt, 10.0f, out);
  EXPECT_TRUE(out.segments.empty());
}

// A point is taken relative to the centre, scaled, turned, then moved by the centre and the
// position: (2, 0) becomes (4, 0), then (0, 4), then (110, 14).
TEST(StrokePlacementTest, PointsTurnAndScaleAboutTheCentreAndOffsetsOnlyTurn) {
  const StrokePlacement placement{core::Transform{{100, 0}, {2, 2}, std::numbers::pi_v<float> / 2, 0}, {10, 10}};
  const Vec2 p = placement.map_point({12, 10});  // 2 right of the centre: 4 right, turned to 4 below
  EXPECT_NEAR(p.x, 110.0f, 1e-4f);
  EXPECT_NEAR(p.y, 14.0f, 1e-4f);
  // Offsets are scaled and turned but not moved: (1, 0) becomes (2, 0), then (0, 2), with no trace
  // of the centre or the position.
  const Vec2 h = placement.map_offset({1, 0});
  EXPECT_NEAR(h.x, 0.0f, 1e-5f);
  EXPECT_NEAR(h.y, 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(placement.scale_thickness(3.0f), 6.0f);
  // Negative scales would give a width of -6, so the scale's size is used without its sign.
  const StrokePlacement mirrored{core::Transform{{0, 0}, {-2, -2}, 0, 0}, {}};
  EXPECT_FLOAT_EQ(mirrored.scale_thickness(3.0f), 6.0f) << "a mirrored stroke keeps its width";
  // When one axis of the scale is not a number the other decides alone: 2 * 3 = 6.
  const StrokePlacement half_unknown{core::Transform{{0, 0}, {std::nanf(""), 3}, 0, 0}, {}};
  EXPECT_FLOAT_EQ(half_unknown.scale_thickness(2.0f), 6.0f);
}

// The side grows by 12 for every 10 of thickness between 10 and 30. A zero or NaN thickness gets
// 48, the same as a width of 10, so the cutting always has a usable side to divide by in these
// cases.
TEST(HighlighterChunks, ChunkSideFollowsTheThickness) {
  struct Case {
    float thickness;
    float side;
  };
  for (const Case c : {Case{10, 48}, Case{20, 60}, Case{30, 72}, Case{0, 48}, Case{std::nanf(""), 48}}) {
    EXPECT_FLOAT_EQ(highlighter_chunk_side(c.thickness), c.side) << "thickness " << c.thickness;
  }
}

// Controls at exact thirds make the cubic run evenly along the line, so equal steps of the
// parameter give equal lengths. Both caps are set to show which of them survive the cutting.
SdfSegment straight(float x0, float x1, float y = 0) {
  SdfSegment s;
  s.p0 = {x0, y};
  s.p1 = {x0 + (x1 - x0) / 3, y};
  s.p2 = {x1 - (x1 - x0) / 3, y};
  s.p3 = {x1, y};
  s.start_cap = 1.0f;
  s.end_cap = 1.0f;
  return s;
}

TEST(HighlighterChunks, LongSegmentsAreCutIntoStraightPiecesKeepingTheEndCaps) {
  struct Case {
    float length;
    std::size_t pieces;
  };
  // 40 fits in one side of 48. 500 / 48 is 10.4, so 11 pieces. 2000 / 48 would ask for 42, but the
  // count stops at 16, which leaves pieces of 125, longer than the side.
  for (const Case c : {Case{40, 1}, Case{500, 11}, Case{2000, 16}}) {
    const std::vector<SdfSegment> one{straight(0, c.length)};
    const auto pieces = subdivide_highlighter_segments(one, 48.0f);
    ASSERT_EQ(pieces.size(), c.pieces) << c.length;
    EXPECT_EQ(pieces.front().start_cap, 1.0f);
    EXPECT_EQ(pieces.back().end_cap, 1.0f);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(pieces[i].start_cap, 0.0f);
        // Compared exactly, not within a tolerance: neighbouring pieces must share the very same
        // joint, or a gap could open between them.
        EXPECT_EQ(pieces[i].p0, pieces[i - 1].p3) << "pieces join";
      }
      if (i + 1 < pieces.size()) {
        EXPECT_EQ(pieces[i].end_cap, 0.0f);
      }
    }
    EXPECT_NEAR(pieces.back().p3[0], c.length, 1e-3f);
  }
}

// All nine segments together are 18 wide, far below the side of 48, so it is the limit of eight
// segments that closes the first chunk.
TEST(HighlighterChunks, NineShortSegmentsMakeChunksOfEightAndOne) {
  std::vector<SdfSegment> segments;
  for (int i = 0; i < 9; ++i) segments.push_back(straight(i * 2.0f, i * 2.0f + 2.0f));
  const auto chunks = chunk_highlighter_segments(segments, 48.0f, {1, 1, 0, 0.4f}, 10.0f);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].segments.size(), 8u);
  EXPECT_EQ(chunks[1].segments.size(), 1u);
  EXPECT_EQ(chunks[0].info.segment_count, 8u);
  EXPECT_EQ(chunks[0].info.bbox_min, (std::array<float, 2>{0, 0}));
  // Eight segments of 2 units reach x = 16; the chunk's box is not widened by the thickness of 10.
  EXPECT_EQ(chunks[0].info.bbox_max, (std::array<float, 2>{16, 0}));
  EXPECT_FLOAT_EQ(chunks[1].info.thickness, 10.0f);
  EXPECT_EQ(chunks[1].info.grid_width, 1u) << "placeholder grid until the upload";
}

TEST(HighlighterChunks, AChunkClosesBeforeItWouldOutgrowTheSide) {
  // Three 20-unit pieces along x: the third would make the box 60 wide, beyond 48.
  const std::vector<SdfSegment> segments{straight(0, 20), straight(20, 40), straight(40, 60)};
  const auto chunks = chunk_highlighter_segments(segments, 48.0f, {1, 1, 0, 1}, 10.0f);
  ASSERT_EQ(chunks.size(), 2u);
  // Two pieces are 40 wide and still fit, so the piece that would break the limit starts the next
  // chunk instead of being added first.
  EXPECT_EQ(chunks[0].segments.size(), 2u);
  EXPECT_EQ(chunks[1].segments.size(), 1u);
  // No segments give no chunks at all, not one empty chunk.
  EXPECT_TRUE(chunk_highlighter_segments({}, 48.0f, {1, 1, 0, 1}, 10.0f).empty());
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
