// The guide geometry of a moved selection: alignment lines, the equal-spacing search and its measuring lines.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/renderer/tools/snap_guides.hpp"

namespace quillmere::renderer {
namespace {

using core::preview::GuideLine;
using core::preview::Point;

// The entity stays default-constructed because the tests that use this helper check only the
// geometry of the resulting lines.
SnapCandidate rect(float min_x, float min_y, float max_x, float max_y) {
  return SnapCandidate{core::Entity{}, min_x, min_y, max_x, max_y};
}

// Keeps the input order, so the comparisons below also pin the order of the guides. std::get
// throws when an item holds another alternative, so an unexpected kind of preview fails the test
// instead of being skipped.
std::vector<GuideLine> lines_of(const std::vector<core::PreviewItem>& items) {
  std::vector<GuideLine> lines;
  for (const auto& item : items) lines.push_back(std::get<GuideLine>(item));
  return lines;
}

// The colour is part of the expected line: alignment guides are built with this helper,
// distribution guides with the red one.
GuideLine blue(float x0, float y0, float x1, float y1) { return GuideLine{{x0, y0}, {x1, y1}, alignment_guide_color}; }
GuideLine red(float x0, float y0, float x1, float y1) { return GuideLine{{x0, y0}, {x1, y1}, distribution_guide_color}; }

TEST(SnapPoints, CornersThenCentre) {
  // The corners run min-min, max-min, min-max, max-max; the centre is ((1 + 5) / 2, (2 + 10) / 2)
  // = (3, 6).
  const SnapPoints points = snap_points(1, 2, 5, 10);
  const SnapPoints expected{Point{1, 2}, Point{5, 2}, Point{1, 10}, Point{5, 10}, Point{3, 6}};
  EXPECT_EQ(points, expected);
}

// The moved box spans x 10..20 (centre 15) and y 50..60 throughout.
const SnapPoints moved = snap_points(10, 50, 20, 60);

TEST(AlignmentGuides, LeftEdgesWithinToleranceShareTheFirstCandidatesLine) {
  // Left edges at 10 and 10.1: one line at the first one's x, from the lowest to the highest matched y.
  const std::vector<SnapCandidate> candidates{rect(10, 0, 40, 5), rect(10.1f, 100, 50, 110)};
  // The third argument is the moved box's centre after the offset, here 15 + 0. The second
  // candidate's 10.1 lies 0.1 from the line at 10, inside the tolerance of 0.25, so it lengthens
  // that line to y 110 without adding another.
  const auto lines = lines_of(alignment_guides(SnapAxis::x, 0.0f, 15.0f, moved, candidates, 0.25f));
  EXPECT_EQ(lines, (std::vector<GuideLine>{blue(10, 0, 10, 110)}));
}

TEST(AlignmentGuides, CentreLineDroppedOnlyWhenBothEdgesAlign) {
  // Each of the three boxes meets the moved box at one x only. This one has 10, 10.5 and 11, and
  // only 10 comes within 0.25 of the moved 10, 15 or 20.
  const SnapCandidate left = rect(10, 0, 11, 5);          // its min x meets the moved min x
  const SnapCandidate right = rect(19, 100, 20, 105);     // its max x meets the moved max x
  const SnapCandidate centre = rect(14, 200, 16, 205);    // its centre meets the moved centre
  struct Case {
    std::string name;
    std::vector<SnapCandidate> candidates;
    std::vector<GuideLine> expected;
  };
  // Edge lines come before the centre line. An edge line reaches over the corners of both boxes,
  // as in y 0 to 60 on the left, while a centre line joins the two centres, from y 55 to 202.5.
  const std::vector<Case> cases{
      {"both edges and centre", {left, right, centre}, {blue(10, 0, 10, 60), blue(20, 50, 20, 105)}},
      {"left edge and centre", {left, centre}, {blue(10, 0, 10, 60), blue(15, 55, 15, 202.5f)}},
      {"centre alone", {centre}, {blue(15, 55, 15, 202.5f)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(alignment_guides(SnapAxis::x, 0.0f, 15.0f, moved, c.candidates, 0.25f)), c.expected) << c.name;
  }
}

TEST(AlignmentGuides, YAxisShiftsOnlyAlongTheAxisAndDrawsHorizontalLines) {
  // The moved box snaps down by 2: its top (50) meets the candidate's top at 52. The cross coordinates are
  // those of the unshifted points, and the line lies at the candidate's y.
  const std::vector<SnapCandidate> candidates{rect(30, 52, 40, 80)};
  // 57 is the moved centre 55 plus the offset 2. The shifted box has y 52, 57 and 62, the
  // candidate 52, 66 and 80, so one line results, spanning x 10 to 40 over both boxes.
  const auto lines = lines_of(alignment_guides(SnapAxis::y, 2.0f, 57.0f, moved, candidates, 0.25f));
  EXPECT_EQ(lines, (std::vector<GuideLine>{blue(10, 52, 40, 52)}));
}

TEST(AlignmentGuides, NoCandidatesNoLines) {
  EXPECT_TRUE(alignment_guides(SnapAxis::x, 0.0f, 15.0f, moved, {}, 0.25f).empty());
  // Without neighbours there is no spacing to match, and the result is nullopt, not a guide with a
  // zero offset.
  EXPECT_FALSE(distribution_guides(AxisBox{100, 120, 0, 10}, {}, 1.0f).has_value());
}

// The moved box along the axis: 100..120, across 0..10.
constexpr AxisBox m{100, 120, 0, 10};

TEST(DistributionGuides, Cases) {
  struct Case {
    std::string name;
    AxisBox moved;
    std::vector<AxisBox> candidates;
    // Largest shift accepted in either direction: -2.5 is refused at 1 and accepted at 3.
    float tolerance;
    std::optional<DistributionGuide> expected;
  };
  // A centred proposal halves the free space: (130.4 - 90 - 20) / 2 = 10.2, so the box starts at
  // 100.2, a shift of 0.2. A pair on one side repeats its own gap: 69.8 to 80 is 10.2, which puts
  // the start at 90 + 10.2 = 100.2, a shift of -0.3 from 100.5. In the 100.0005 case that box
  // becomes the nearest one before, and both the centred and the pair proposal need a shift of
  // about 5, beyond the tolerance.
  const std::vector<Case> cases{
      {"centred between neighbours", m, {{80, 90, 0, 10}, {130.4f, 140, 0, 10}}, 1.0f,
       DistributionGuide{90, 100.2f, 120.2f, 130.4f, 0.2f}},
      {"neighbour only touching across the axis is left out", m, {{80, 90, 10, 20}, {130, 140, 0, 10}}, 1.0f,
       std::nullopt},
      {"neighbour sharing a sliver across the axis counts", m, {{80, 90, 9.5f, 20}, {130, 140, 0, 10}}, 1.0f,
       DistributionGuide{90, 100, 120, 130, 0}},
      {"overlap along the axis beyond 0.001 is in neither list", m,
       {{80, 90, 0, 10}, {95, 100.002f, 0, 10}, {130, 140, 0, 10}}, 1.0f, DistributionGuide{90, 100, 120, 130, 0}},
      {"overlap within 0.001 still counts as before", m,
       {{80, 90, 0, 10}, {95, 100.0005f, 0, 10}, {130, 140, 0, 10}}, 1.0f, std::nullopt},
      {"before list is taken nearest end first, not in given order", m,
       {{10, 20, 0, 10}, {80, 90, 0, 10}, {130, 140, 0, 10}}, 1.0f, DistributionGuide{90, 100, 120, 130, 0}},
      {"centred gaps below 1 dropped even at zero offset", m, {{90, 99.5f, 0, 10}, {120.5f, 130, 0, 10}}, 1.0f,
       std::nullopt},
      {"before pair at spacing exactly 1", {96, 120, 0, 10}, {{80, 89, 0, 10}, {90, 95, 0, 10}}, 1.0f,
       DistributionGuide{89, 90, 95, 96, 0}},
      {"before pair at spacing 0.999", {96, 120, 0, 10}, {{80, 89.001f, 0, 10}, {90, 95, 0, 10}}, 1.0f,
       std::nullopt},
      {"after pair continues its spacing", {100, 119.5f, 0, 10}, {{130, 140, 0, 10}, {150, 160, 0, 10}}, 1.0f,
       DistributionGuide{120, 130, 140, 150, 0.5f}},
      {"offset above the tolerance is never returned", m, {{80, 90, 0, 10}, {125, 135, 0, 10}}, 1.0f, std::nullopt},
      {"the same offset within a wider tolerance", m, {{80, 90, 0, 10}, {125, 135, 0, 10}}, 3.0f,
       DistributionGuide{90, 97.5f, 117.5f, 125, -2.5f}},
      // Both the centred and the before-pair proposal shift by -0.5: the centred one wins, and its gaps end
      // and start at the moved box's shifted edges.
      {"tie goes to the centred proposal", {100.5f, 120.5f, 0, 10},
       {{60, 70, 0, 10}, {80, 90, 0, 10}, {130, 140, 0, 10}}, 1.0f, DistributionGuide{90, 100, 120, 130, -0.5f}},
      {"smaller shift wins over an earlier proposal", {100.5f, 120.5f, 0, 10},
       {{59.8f, 69.8f, 0, 10}, {80, 90, 0, 10}, {130, 140, 0, 10}}, 1.0f,
       DistributionGuide{69.8f, 80, 90, 100.2f, -0.3f}},
  };
  for (const Case& c : cases) {
    const auto got = distribution_guides(c.moved, c.candidates, c.tolerance);
    // Must stop the test on a mismatch, since the checks below dereference both optionals. Once
    // the two agree, an empty result means the case is done.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    // Compared field by field with a margin, because inputs such as 130.4f and 69.8f have no exact
    // float value and the derived positions carry rounding.
    EXPECT_NEAR(got->first_gap_start, c.expected->first_gap_start, 1e-4f) << c.name;
    EXPECT_NEAR(got->first_gap_end, c.expected->first_gap_end, 1e-4f) << c.name;
    EXPECT_NEAR(got->second_gap_start, c.expected->second_gap_start, 1e-4f) << c.name;
    EXPECT_NEAR(got->second_gap_end, c.expected->second_gap_end, 1e-4f) << c.name;
    EXPECT_NEAR(got->offset, c.expected->offset, 1e-4f) << c.name;
  }
}

TEST(DistributionGuidePreviews, SixLinesGapThenItsTicksPerGap) {
  const DistributionGuide guide{10, 20, 30, 40, 0};
  // The ticks reach 2 to each side of the cross position 5, hence 3 to 7, at the start and then at
  // the end of each gap.
  EXPECT_EQ(lines_of(distribution_guide_previews(SnapAxis::x, guide, 5, 2)),
            (std::vector<GuideLine>{red(10, 5, 20, 5), red(10, 3, 10, 7), red(20, 3, 20, 7), red(30, 5, 40, 5),
                                    red(30, 3, 30, 7), red(40, 3, 40, 7)}));
  // Same guide along y: the coordinates swap places, while the order of gaps and ticks stays.
  EXPECT_EQ(lines_of(distribution_guide_previews(SnapAxis::y, guide, 5, 2)),
            (std::vector<GuideLine>{red(5, 10, 5, 20), red(3, 10, 7, 10), red(3, 20, 7, 20), red(5, 30, 5, 40),
                                    red(3, 30, 7, 30), red(3, 40, 7, 40)}));
  // Gaps of zero length still yield all their lines, so the count does not depend on the guide's
  // values.
  EXPECT_EQ(distribution_guide_previews(SnapAxis::x, DistributionGuide{7, 7, 7, 7, 0}, 0, 1).size(), 6u);
}

}  // namespace
}  // namespace quillmere::renderer
