/*
 * Checks how dash_polyline cuts a screen-space polyline into separate line instances, one for each
 * visible stretch of dash. Each test passes points, a dash length, a colour and a width, then
 * compares the endpoints or style of the resulting lines. Together they fix where the pattern
 * starts, how it carries over corners and tiny segments, and that inputs without length draw
 * nothing.
 */
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/plugins/overlay/render/overlay_geometry.hpp"

namespace quillmere::plugins::overlay {
namespace {

struct Dash {
  float from;
  float to;
};

// Dash extents along a horizontal line starting at x = 0.
std::vector<Dash> extents(const std::vector<OverlayInstance>& lines) {
  std::vector<Dash> out;
  for (const auto& line : lines) out.push_back({line.p0[0], line.p1[0]});
  return out;
}

TEST(DashPolyline, StraightLinesStartInsideADash) {
  struct Case {
    std::string name;
    float length;
    float dash;
    std::vector<Dash> expected;
  };
  // The gap is 4 px for both dash lengths, so guide dashes start every 6 + 4 = 10 px and box
  // dashes every 8 + 4 = 12 px. A dash reaching the line's end is cut there: the third guide dash
  // would run from 20 to 26 but stops at 25.
  const std::vector<Case> cases = {
      {"guide of 25 px", 25.0f, guide_dash_px, {{0, 6}, {10, 16}, {20, 25}}},
      {"ends inside a gap", 8.0f, guide_dash_px, {{0, 6}}},
      {"shorter than a dash", 3.0f, guide_dash_px, {{0, 3}}},
      {"box dashes", 30.0f, box_dash_px, {{0, 8}, {12, 20}, {24, 30}}},
  };
  for (const auto& c : cases) {
    std::vector<OverlayInstance> out;
    const std::array<ScreenPoint, 2> points = {{{0, 0}, {c.length, 0}}};
    dash_polyline(points, c.dash, {1, 0, 0, 1}, 1.5f, out);
    const auto got = extents(out);
    // Fatal, because the loop below indexes the expected list by the actual count.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].from, c.expected[k].from, 1e-4) << c.name << " dash " << k;
      EXPECT_NEAR(got[k].to, c.expected[k].to, 1e-4) << c.name << " dash " << k;
    }
  }
}

TEST(DashPolyline, LinesAreScreenLinesOfTheGivenColourAndWidth) {
  std::vector<OverlayInstance> out;
  const std::array<ScreenPoint, 2> points = {{{0, 0}, {25, 0}}};
  dash_polyline(points, 6.0f, {0.1f, 0.2f, 0.3f, 0.4f}, 1.5f, out);
  // Without this, an empty result would skip the loop and pass.
  ASSERT_FALSE(out.empty());
  for (const auto& line : out) {
    EXPECT_EQ(line.shape_type, 2.0f);
    EXPECT_EQ(line.stroke_width, 1.5f);
    EXPECT_EQ(line.fill_color, (Rgba{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(line.stroke_color, Rgba{});
    EXPECT_EQ(line.radius, 0.0f);
  }
}

// The pattern runs on round a corner: a 5 px first edge leaves 1 px of dash for the second edge.
TEST(DashPolyline, PatternRunsAcrossCorners) {
  std::vector<OverlayInstance> out;
  const std::array<ScreenPoint, 3> points = {{{0, 0}, {5, 0}, {5, 20}}};
  dash_polyline(points, 6.0f, {1, 1, 1, 1}, 1.0f, out);
  // Four lines for three dashes: the first dash is split in two at the corner, as one straight
  // line cannot bend. The last begins at 15 and would end at 21, but the edge stops at 20.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].p0, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(out[0].p1, (std::array<float, 2>{5, 0}));
  EXPECT_NEAR(out[1].p0[1], 0.0f, 1e-5);
  EXPECT_NEAR(out[1].p1[1], 1.0f, 1e-5);  // the dash's last pixel turns the corner
  EXPECT_NEAR(out[2].p0[1], 5.0f, 1e-5);  // after a 4 px gap
  EXPECT_NEAR(out[2].p1[1], 11.0f, 1e-5);
  EXPECT_NEAR(out[3].p0[1], 15.0f, 1e-5);
  EXPECT_NEAR(out[3].p1[1], 20.0f, 1e-5);
}

TEST(DashPolyline, DegenerateInputsDrawNothingAndTinySegmentsKeepTheState) {
  std::vector<OverlayInstance> out;
  const std::array<ScreenPoint, 1> one = {{{3, 3}}};
  dash_polyline(one, 6.0f, {1, 1, 1, 1}, 1.0f, out);
  EXPECT_TRUE(out.empty());
  const std::array<ScreenPoint, 2> zero = {{{3, 3}, {3, 3}}};
  dash_polyline(zero, 6.0f, {1, 1, 1, 1}, 1.0f, out);
  EXPECT_TRUE(out.empty());

  // A 0.0005 px hop in the middle neither draws nor advances the pattern.
  const std::array<ScreenPoint, 4> hop = {{{0, 0}, {3, 0}, {3.0005f, 0}, {10, 0}}};
  dash_polyline(hop, 6.0f, {1, 1, 1, 1}, 1.0f, out);
  // The first line uses 3 of the dash's 6 px and the second draws the other 3 from the hop's far
  // end. The gap then lasts until 10.0005, just past the end at 10, so no third line appears.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[1].p0[0], 3.0005f, 1e-5);
  EXPECT_NEAR(out[1].p1[0], 6.0005f, 1e-4);
}

}  // namespace
}  // namespace quillmere::plugins::overlay
