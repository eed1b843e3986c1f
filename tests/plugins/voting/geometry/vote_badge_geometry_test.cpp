/*
 * Checks the numbers behind a vote badge: where the circle sits and how large it is at a given
 * zoom, how its label is placed for a text, and which colours and text the vote calls for. The
 * geometry functions take the zoom and return world units, while the style depends only on the
 * vote's state and counts. Expected values are written out as numbers, so a changed constant shows
 * up here.
 */
#include "geometry/vote_badge_geometry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/vote_badge_style.hpp"

namespace quillmere::plugins::voting {
namespace {

TEST(VoteBadgeGeometry, AtZoomTwoTheBadgeIsThirteenWorldUnitsAcross) {
  const BadgeGeometry badge = badge_geometry({120.0f, 40.0f}, 2.0f);
  // The badge's centre lies 3.5 units from the given point on both axes, less in x and more in y:
  // 120 - 3.5 and 40 + 3.5. The bounds checked below are relative to this centre.
  EXPECT_FLOAT_EQ(badge.position.x, 116.5f);
  EXPECT_FLOAT_EQ(badge.position.y, 43.5f);
  EXPECT_EQ(badge.geometry.kind, core::Geometry::rounded_rect);
  EXPECT_FLOAT_EQ(badge.geometry.values[0], 13.0f);
  EXPECT_FLOAT_EQ(badge.geometry.values[1], 13.0f);
  // Half of 13, the largest radius that fits the square.
  EXPECT_FLOAT_EQ(badge.geometry.values[2], 6.5f) << "the corner radius makes it a circle";
  EXPECT_EQ(badge.stroke.color, (utils::Color{1.0f, 1.0f, 1.0f, 0.95f}));
  EXPECT_FLOAT_EQ(badge.stroke.width, 0.91f);
  EXPECT_EQ(badge.shadow.color, (utils::Color{0.0f, 0.0f, 0.0f, 0.22f}));
  EXPECT_FLOAT_EQ(badge.shadow.offset_x, 0.0f);
  EXPECT_FLOAT_EQ(badge.shadow.offset_y, 0.52f);
  EXPECT_FLOAT_EQ(badge.shadow.blur_radius, 1.04f);
  EXPECT_FLOAT_EQ(badge.shadow.top_width, 1.0f);
  EXPECT_FLOAT_EQ(badge.shadow.bottom_width, 1.2f);
  EXPECT_EQ(badge.bounds, (core::BoundingBox{{-6.5f, -6.5f}, {6.5f, 6.5f}}));
}

TEST(VoteBadgeGeometry, LabelsFollowTheirTextAndTheZoom) {
  struct Case {
    const char* text;
    float zoom;
    float x, y, font_size, half_width, half_height;
  };
  // The text starts at -w / 2, with w as the character count times the font size times 0.62. An
  // empty text is measured as one character: 14 · 0.62 / 2 = 4.34. The half width is half of the
  // larger of w and the font size, so "3" gets 3.5 and "128" gets 13.02. The font size is divided
  // by the zoom, which is why a digit has 14 at zoom 1 and 7 at zoom 2.
  const std::vector<Case> cases = {
      // w = 1 · 7 · 0.62 = 4.34 is below the font size, which then gives the box its width.
      {"3", 2.0f, -2.17f, 2.52f, 7.0f, 3.5f, 4.2f},
      {"+", 1.0f, -6.2f, 7.2f, 20.0f, 10.0f, 12.0f},
      // w = 3 · 14 · 0.62 = 26.04 passes the font size.
      {"128", 1.0f, -13.02f, 5.04f, 14.0f, 13.02f, 8.4f},
      {"", 1.0f, -4.34f, 5.04f, 14.0f, 7.0f, 8.4f},
  };
  for (const Case& c : cases) {
    const LabelGeometry label = label_geometry(c.text, c.zoom);
    EXPECT_FLOAT_EQ(label.position.x, c.x) << c.text;
    EXPECT_FLOAT_EQ(label.position.y, c.y) << c.text;
    EXPECT_FLOAT_EQ(label.font_size, c.font_size) << c.text;
    EXPECT_FLOAT_EQ(label.bounds.max.x, c.half_width) << c.text;
    EXPECT_FLOAT_EQ(label.bounds.min.x, -c.half_width) << c.text;
    EXPECT_FLOAT_EQ(label.bounds.max.y, c.half_height) << c.text;
    EXPECT_FLOAT_EQ(label.bounds.min.y, -c.half_height) << c.text;
  }
}

TEST(VoteBadgeStyle, FollowsTheVoteAndTheCount) {
  constexpr utils::Color white{1.0f, 1.0f, 1.0f, 1.0f};
  constexpr utils::Color accent{0.36f, 0.40f, 0.95f, 1.0f};
  constexpr std::array<float, 4> white_text{1.0f, 1.0f, 1.0f, 1.0f};
  constexpr std::array<float, 4> accent_text{0.36f, 0.40f, 0.95f, 1.0f};
  constexpr std::array<float, 4> dark_text{0.2f, 0.15f, 0.1f, 1.0f};
  struct Case {
    const char* name;
    bool ended, can_vote;
    std::uint32_t count, highest;
    BadgeStyle expected;
  };
  // An ended vote blends its fill by count / highest between (0.99, 0.89, 0.72) and (0.86, 0.24,
  // 0.11). For 2 of 4 the red is 0.99 - 0.13 · 0.5 = 0.925, and for 3 of 4 it is 0.8925. The text
  // is dark at one half and white at three quarters. No votes gives a grey outside that blend. A
  // click needs a running vote as well as the right to vote.
  const std::vector<Case> cases = {
      {"running, no votes yet", false, true, 0, 0, {white, "+", accent_text, true}},
      {"running, with votes", false, true, 2, 0, {accent, "2", white_text, true}},
      {"running, may not vote", false, false, 2, 0, {accent, "2", white_text, false}},
      {"ended, the highest", true, false, 4, 4, {{0.86f, 0.24f, 0.11f, 1.0f}, "4", white_text, false}},
      {"ended, half the highest stays pale", true, false, 2, 4, {{0.925f, 0.565f, 0.415f, 1.0f}, "2", dark_text, false}},
      {"ended, no votes", true, false, 0, 4, {{0.62f, 0.64f, 0.70f, 1.0f}, "0", white_text, false}},
      {"ended, clicks never cast", true, true, 3, 4, {{0.8925f, 0.40250003f, 0.26250002f, 1.0f}, "3", white_text, false}},
  };
  for (const Case& c : cases) {
    const BadgeStyle style = badge_style(c.ended, c.can_vote, c.count, c.highest);
    EXPECT_EQ(style.text, c.expected.text) << c.name;
    EXPECT_EQ(style.clickable, c.expected.clickable) << c.name;
    // The blended fills come from float arithmetic and get a small tolerance; the text colours are
    // fixed values and are compared exactly.
    EXPECT_NEAR(style.fill.r, c.expected.fill.r, 1e-6) << c.name;
    EXPECT_NEAR(style.fill.g, c.expected.fill.g, 1e-6) << c.name;
    EXPECT_NEAR(style.fill.b, c.expected.fill.b, 1e-6) << c.name;
    EXPECT_EQ(style.fill.a, 1.0f) << c.name;
    EXPECT_EQ(style.text_color, c.expected.text_color) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::plugins::voting
