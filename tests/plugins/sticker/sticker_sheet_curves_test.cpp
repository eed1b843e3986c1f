// The top sheet's outline as the sheet shader draws it, through the curves' C++ copies.

#include <gtest/gtest.h>

#include "render/sheet_curves.hpp"

namespace quillmere::plugins::sticker {
namespace {

// Samples the outline of a 96 by 96 card at its resting and its fully lifted curl and checks how
// the curves lie to one another. Each curve takes t from 0 at the left side to 1 at the right and
// returns a y that grows downwards, so a smaller value means higher up. The body curve is the cut
// lower edge, and the distance function joins it with the card's straight sides.
constexpr core::Vec2 sheet_half{48.0f, 48.0f};
constexpr float rest = 0.82f;
constexpr float lifted = 1.0f;

TEST(StickerSheetCurves, AtRestTheFlapTopIsTheBodyCurve) {
  for (float t = 0.0f; t <= 1.0f; t += 0.05f) {
    EXPECT_FLOAT_EQ(sheet_flap_top(t, sheet_half, rest), sheet_body_curve(t, sheet_half, rest)) << t;
  }
  EXPECT_FLOAT_EQ(sheet_hover(rest), 0.0f);
  // At 0.90 the curl has covered 0.08 of the 0.18 between rest and lifted, yet that still counts
  // as no hover at all.
  EXPECT_FLOAT_EQ(sheet_hover(0.90f), 0.0f);
  EXPECT_FLOAT_EQ(sheet_hover(lifted), 1.0f);
}

TEST(StickerSheetCurves, TheBodysLeftEndSits0865HBelowTheCentreAndBendsUpToTheRight) {
  for (const float curl : {rest, 0.9f, lifted}) {
    EXPECT_NEAR(sheet_body_curve(0.0f, sheet_half, curl), 0.865f * sheet_half.y, 1e-5) << curl;
    EXPECT_LT(sheet_body_curve(1.0f, sheet_half, curl), sheet_body_curve(0.0f, sheet_half, curl)) << curl;
  }
}

TEST(StickerSheetCurves, FullyLiftedTheApexStands022HAboveTheFoldLine) {
  const float apex_t = 0.95f;
  // With a half height of 48 the gap is 0.22 × 48 = 10.56, subtracted because up is negative.
  EXPECT_NEAR(sheet_flap_top(apex_t, sheet_half, lifted),
              sheet_fold_line(apex_t, sheet_half, lifted) - 0.22f * sheet_half.y, 1e-4);
  // Right of its anchor the flap stands above the fold line.
  EXPECT_LT(sheet_flap_top(0.8f, sheet_half, lifted), sheet_fold_line(0.8f, sheet_half, lifted));
  // Left of the anchor it keeps to the lower edge.
  EXPECT_FLOAT_EQ(sheet_flap_top(0.3f, sheet_half, lifted), sheet_body_curve(0.3f, sheet_half, lifted));
}

TEST(StickerSheetCurves, TheFoldLineRunsAboveTheLowerEdge) {
  for (const float curl : {rest, lifted}) {
    for (float t = 0.0f; t <= 1.0f; t += 0.1f) {
      EXPECT_LT(sheet_fold_line(t, sheet_half, curl), sheet_body_curve(t, sheet_half, curl)) << t << " " << curl;
    }
  }
}

TEST(StickerSheetCurves, TheDistanceIsNegativeInsideAndPositiveOutside) {
  struct Case {
    const char* name;
    core::Vec2 point;
    bool inside;
  };
  const Case cases[] = {
      {"centre", {0.0f, 0.0f}, true},
      {"near the top edge", {0.0f, -47.0f}, true},
      {"above the card", {0.0f, -49.0f}, false},
      {"left of the card", {-49.0f, 0.0f}, false},
      {"below the lower left edge", {-40.0f, 44.0f}, false},
      {"just above the lower left edge", {-47.0f, 40.0f}, true},
      {"below the lower right curve", {44.0f, 40.0f}, false},
  };
  for (const Case& c : cases) {
    const float d = sheet_distance(c.point, sheet_half, rest);
    EXPECT_EQ(d < 0.0f, c.inside) << c.name << ": " << d;
  }
  // The centre lies nearer the lower edge than the sides: the cut decides its distance.
  EXPECT_NEAR(sheet_distance({0.0f, 0.0f}, sheet_half, rest), -sheet_body_curve(0.5f, sheet_half, rest), 1e-4);
}

// The margin is 1.5 divided by the zoom, with 0.001 as the smallest divisor: 1.5 / 0.001 = 1500
// also answers for a zoom of 0.
TEST(StickerSheetCurves, TheMarginIs15PixelsWithTheZoomHeldAt0001) {
  EXPECT_FLOAT_EQ(sheet_margin(1.0f), 1.5f);
  EXPECT_FLOAT_EQ(sheet_margin(2.0f), 0.75f);
  EXPECT_FLOAT_EQ(sheet_margin(0.001f), 1500.0f);
  EXPECT_FLOAT_EQ(sheet_margin(0.0001f), 1500.0f);
  EXPECT_FLOAT_EQ(sheet_margin(0.0f), 1500.0f);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
