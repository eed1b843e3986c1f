// The grey bars a page shows for its text when it is small on screen, from its glyph boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/skeleton_bars.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Glyph boxes of one text line at `top`: `count` boxes of 10 × h side by side, 2 apart, from `left`.
std::vector<SkeletonBox> skeleton_word(float left, float top, int count, float h = 12) {
  std::vector<SkeletonBox> boxes;
  for (int i = 0; i < count; ++i) boxes.push_back({left + 12.0f * i, top, left + 12.0f * i + 10, top + h});
  return boxes;
}

// Two words a line, 40 units apart, on lines at the given tops.
std::vector<SkeletonBox> skeleton_two_columns(const std::vector<float>& tops) {
  std::vector<SkeletonBox> boxes;
  for (const float top : tops) {
    for (auto word : {skeleton_word(0, top, 3), skeleton_word(34 + 40, top, 3)}) {
      boxes.insert(boxes.end(), word.begin(), word.end());
    }
  }
  return boxes;
}

struct SkeletonCase {
  std::string name;
  std::vector<SkeletonBox> boxes;
  std::vector<SkeletonBox> bars;
};

class SkeletonBarsTable : public ::testing::TestWithParam<SkeletonCase> {};

TEST_P(SkeletonBarsTable, BoxesBecomeTheseBars) {
  const SkeletonCase& c = GetParam();
  EXPECT_EQ(c.bars, skeleton_bars(c.boxes));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SkeletonBarsTable,
    ::testing::Values(
        SkeletonCase{"NoBoxes", {}, {}},
        // Lines 20 apart: the left runs stack into one block 32 tall, the right runs into another.
        SkeletonCase{"TwoLinesTwoColumns", skeleton_two_columns({0, 20}), {{0, 0, 34, 32}, {74, 0, 108, 32}}},
        // A third line 80 lower is more than 1.5 H below both blocks: two more.
        SkeletonCase{"AThirdLineFarBelow",
                     skeleton_two_columns({0, 20, 100}),
                     {{0, 0, 34, 32}, {74, 0, 108, 32}, {0, 100, 34, 112}, {74, 100, 108, 112}}},
        // Lines 30 apart would make blocks 42 tall, over 3.2 H: every run stays a bar of its own.
        SkeletonCase{"LinesTooFarApartToStack",
                     skeleton_two_columns({0, 30}),
                     {{0, 0, 34, 12}, {74, 0, 108, 12}, {0, 30, 34, 42}, {74, 30, 108, 42}}},
        // A gap under 1.2 H keeps one run; a wider one splits it.
        SkeletonCase{"AGapUnderOnePointTwoHKeepsTheRun", {{0, 0, 10, 12}, {24, 0, 34, 12}}, {{0, 0, 34, 12}}},
        SkeletonCase{"AWiderGapSplitsTheRun",
                     {{0, 0, 10, 12}, {25, 0, 35, 12}},
                     {{0, 0, 10, 12}, {25, 0, 35, 12}}},
        // A box whose centre lies within 0.7 H of the line's first joins it, whatever their order.
        SkeletonCase{"ABaselineShiftStaysOnTheLine", {{12, 8, 22, 20}, {0, 0, 10, 12}}, {{0, 0, 22, 20}}},
        // H is the median height: one tall box neither joins the line nor widens its gaps (at its height
        // the three would be one run).
        SkeletonCase{"OneTallBoxDoesNotSetH",
                     {{0, 0, 10, 12}, {12, 0, 22, 12}, {24, -60, 34, 12}, {50, 0, 60, 12}},
                     {{24, -60, 34, 12}, {0, 0, 22, 12}, {50, 0, 60, 12}}}),
    [](const ::testing::TestParamInfo<SkeletonCase>& info) { return info.param.name; });

TEST(SkeletonBars, LinesOutOfOrderAreSortedShortOrLong) {
  for (const int count : {5, 40, 300}) {
    std::vector<SkeletonBox> line = skeleton_word(0, 0, count);
    std::reverse(line.begin(), line.end());
    std::swap(line.front(), line[line.size() / 2]);
    // A word far to the right, stored first: its own run.
    line.insert(line.begin(), {12.0f * count + 100, 0, 12.0f * count + 110, 12});
    const std::vector<SkeletonBox> expected{{0, 0, 12.0f * (count - 1) + 10, 12},
                                            {12.0f * count + 100, 0, 12.0f * count + 110, 12}};
    EXPECT_EQ(expected, skeleton_bars(line)) << count;
  }
}

TEST(GlyphUseBoxes, UsesAreBoxedThroughTheirTransformAndQuadAffine) {
  // The quad affine makes the unit square the glyph's 4 × 2 box at (1, 1); the use doubles and moves it.
  const std::vector<Affine2x3> quads{{4, 0, 0, 2, 1, 1}};
  std::vector<GlyphUse> uses(4);
  uses[0].transform = {2, 0, 0, 2, 10, 20};
  uses[1].transform = {0, 1, -1, 0, 0, 0};   // a quarter turn
  uses[2].transform = {1, 0, 0, 1, 5, 5};
  uses[2].glyph = 7;                          // past the outlines: the unit square itself
  uses[3].transform = {1, 0, 0, 0, 0, 0};     // flattened to no height: left out
  const auto boxes = glyph_use_boxes(uses, quads);
  ASSERT_EQ(3u, boxes.size());
  EXPECT_EQ((SkeletonBox{12, 22, 20, 26}), boxes[0]);
  EXPECT_EQ((SkeletonBox{-3, 1, -1, 5}), boxes[1]);
  EXPECT_EQ((SkeletonBox{5, 5, 6, 6}), boxes[2]);
}

TEST(GlyphUseBoxes, BarsComeStraightFromTheUses) {
  const std::vector<Affine2x3> quads{{10, 0, 0, 12, 0, 0}};
  std::vector<GlyphUse> uses(3);
  for (int i = 0; i < 3; ++i) uses[i].transform = {1, 0, 0, 1, 12.0f * i, 0};
  EXPECT_EQ((std::vector<SkeletonBox>{{0, 0, 34, 12}}), skeleton_bars(uses, quads));
}

}  // namespace
}  // namespace quillmere::plugins::pdf
