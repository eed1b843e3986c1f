/*
 * Checks the easing curves against values worked out by hand, then the rules at the edges of the
 * range: exact ends, clamped progress and NaN passing through. Each test calls apply with a curve
 * and a progress value, and the tests share no state.
 */
#include "quillmere/core/spatial/easing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using quillmere::core::apply;
using quillmere::core::Easing;

TEST(Easing, ValuesAtQuarters) {
  struct Case {
    Easing curve;
    float t;
    float expected;
  };
  // The curves are cubic. At 0.25, EaseIn gives 0.25^3 = 0.015625, EaseOut gives 1 - 0.75^3 =
  // 0.578125, and the first half of EaseInOut gives 4 * 0.25^3 = 0.0625.
  const Case cases[] = {
      {Easing::Linear, 0.25f, 0.25f},     {Easing::EaseIn, 0.25f, 0.015625f}, {Easing::EaseOut, 0.25f, 0.578125f},
      {Easing::EaseInOut, 0.25f, 0.0625f}, {Easing::Linear, 0.5f, 0.5f},       {Easing::EaseIn, 0.5f, 0.125f},
      {Easing::EaseOut, 0.5f, 0.875f},     {Easing::EaseInOut, 0.5f, 0.5f},     {Easing::Linear, 0.75f, 0.75f},
      {Easing::EaseIn, 0.75f, 0.421875f},  {Easing::EaseOut, 0.75f, 0.984375f}, {Easing::EaseInOut, 0.75f, 0.9375f},
  };
  for (const auto& c : cases) {
    // Powers of two: single precision gives these exactly.
    EXPECT_EQ(apply(c.curve, c.t), c.expected) << static_cast<int>(c.curve) << " at " << c.t;
  }
}

TEST(Easing, EndsAreExactAndProgressIsClamped) {
  for (const auto curve : {Easing::Linear, Easing::EaseIn, Easing::EaseOut, Easing::EaseInOut}) {
    EXPECT_EQ(apply(curve, 0.0f), 0.0f);
    EXPECT_EQ(apply(curve, 1.0f), 1.0f);
    EXPECT_EQ(apply(curve, -3.5f), 0.0f);
    EXPECT_EQ(apply(curve, 7.0f), 1.0f);
    EXPECT_EQ(apply(curve, -std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(apply(curve, std::numeric_limits<float>::infinity()), 1.0f);
  }
}

TEST(Easing, NanProgressGivesNan) {
  for (const auto curve : {Easing::Linear, Easing::EaseIn, Easing::EaseOut, Easing::EaseInOut}) {
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(apply(curve, std::numeric_limits<float>::quiet_NaN()))) << static_cast<int>(curve);
  }
}

TEST(Easing, InOutIsSymmetricAboutTheMiddle) {
  // The step is 1/32, which binary floats hold exactly, so the loop does reach t = 0.5.
  for (float t = 0.0f; t <= 0.5f; t += 0.03125f) {
    EXPECT_NEAR(apply(Easing::EaseInOut, t) + apply(Easing::EaseInOut, 1.0f - t), 1.0f, 1e-6f) << t;
  }
}

}  // namespace
