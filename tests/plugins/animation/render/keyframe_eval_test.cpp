/*
 * Checks how animated values, transforms and clamped integers are worked out from parsed data. An
 * animated value is either a constant or a list of keyframes; evaluation finds the pair around the
 * time, eases the progress between them and blends each component by it. The transform tests pin
 * the order in which matrices apply, and the last test pins float-to-integer conversion at its
 * limits.
 */
#include "document/value/keyframe_eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/value/saturating_int.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

// The struct takes easing before hold; the parameters swap them, so a hold can be set without
// naming an easing.
ScalarKeyframe key(float time, float value, bool hold = false, std::optional<KeyframeEasing> easing = std::nullopt) {
  return {time, value, easing, hold};
}

TEST(KeyframeEvaluation, ScalarTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const KeyframeEasing linear_handles{0, 0, 1, 1};
  const KeyframeEasing overshoot{0.5f, 1.5f, 0.5f, 1.0f};
  struct Case {
    std::string name;
    AnimatedScalar value;
    float t;
    float expected;
  };
  // With equal times, 10 lies halfway between the second key at 5 and the key at 15, so 8 and 18
  // give 13. With times out of order, 5 is before the first key's time of 10, which settles the
  // value at once. A hold lasts up to the next key's own time: 9.99 still gives 0, and 10 gives
  // 10.
  const std::vector<Case> cases = {
      {"static value", 7.0f, 3.0f, 7.0f},
      {"empty list is zero", std::vector<ScalarKeyframe>{}, 3.0f, 0.0f},
      {"one keyframe before", std::vector{key(5, 4)}, -10.0f, 4.0f},
      {"one keyframe after", std::vector{key(5, 4)}, 100.0f, 4.0f},
      {"hold just before next", std::vector{key(0, 0, true), key(10, 10)}, 9.99f, 0.0f},
      {"hold ends at next", std::vector{key(0, 0, true), key(10, 10)}, 10.0f, 10.0f},
      {"hold ignores easing", std::vector{key(0, 0, true, overshoot), key(10, 10)}, 5.0f, 0.0f},
      {"at inner keyframe", std::vector{key(0, 0), key(10, 20), key(20, 0)}, 10.0f, 20.0f},
      {"at last keyframe", std::vector{key(0, 0), key(10, 20)}, 10.0f, 20.0f},
      {"equal times skip to next pair", std::vector{key(0, 0), key(5, 3), key(5, 8), key(15, 18)}, 10.0f, 13.0f},
      {"linear midpoint", std::vector{key(0, 0), key(10, 10)}, 5.0f, 5.0f},
      {"times out of order give the first", std::vector{key(10, 1), key(0, 2), key(20, 3)}, 5.0f, 1.0f},
      {"NaN time gives the first", std::vector{key(0, 1), key(10, 2)}, nan, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eval_scalar(c.value, c.t), c.expected);
  }
  // Handles on the diagonal are linear; y1 above 1 overshoots the end value.
  for (float t = 0.5f; t < 10.0f; t += 0.5f) {
    EXPECT_NEAR(eval_scalar(std::vector{key(0, 0, false, linear_handles), key(10, 10)}, t), t, 1e-4f) << t;
  }
  float highest = 0.0f;
  for (float t = 0.5f; t < 10.0f; t += 0.5f) {
    highest = std::max(highest, eval_scalar(std::vector{key(0, 0, false, overshoot), key(10, 10)}, t));
  }
  // With y1 at 1.5 the curve gives 0.5625 + 0.375 + 0.125 = 1.0625 at t 5, so the value there is
  // 10.625. Clamping the eased progress to 1 would fail here.
  EXPECT_GT(highest, 10.0f);
}

TEST(KeyframeEvaluation, EasedProgressEndsAndLinearHandles) {
  // Progress below 0 gives 0, and both ends are compared exactly, so easing adds no error at a
  // keyframe.
  EXPECT_EQ(ease_cubic_bezier(0.4f, 0.0f, 0.2f, 1.0f, -0.5f), 0.0f);
  EXPECT_EQ(ease_cubic_bezier(0.4f, 0.0f, 0.2f, 1.0f, 0.0f), 0.0f);
  EXPECT_EQ(ease_cubic_bezier(0.4f, 0.0f, 0.2f, 1.0f, 1.0f), 1.0f);
  for (float p = 0.05f; p < 1.0f; p += 0.05f) EXPECT_NEAR(ease_cubic_bezier(0, 0, 1, 1, p), p, 1e-5f) << p;
  // An ease-in-out is slow at its ends and symmetric about the middle.
  EXPECT_LT(ease_cubic_bezier(0.42f, 0, 0.58f, 1, 0.2f), 0.2f);
  EXPECT_NEAR(ease_cubic_bezier(0.42f, 0, 0.58f, 1, 0.5f), 0.5f, 1e-4f);
}

TEST(KeyframeEvaluation, TwoAndThreeComponentValues) {
  const AnimatedVec2 position = std::vector<Vec2Keyframe>{{0, {0, 10}, std::nullopt, false}, {10, {10, 30}, std::nullopt, false}};
  // Progress is 2.5 / 10 = 0.25, so y is 10 + 0.25 × 20 = 15.
  EXPECT_EQ(eval_vec2(position, 2.5f), (Vec2{2.5f, 15.0f}));
  const AnimatedVec3 colour = std::vector<Vec3Keyframe>{{0, {0, 1, 0}, std::nullopt, true}, {10, {1, 0, 1}, std::nullopt, false}};
  EXPECT_EQ(eval_vec3(colour, 5.0f), (Vec3{0, 1, 0}));
  EXPECT_EQ(eval_vec3(colour, 10.0f), (Vec3{1, 0, 1}));
}

TEST(TransformMatrix, IdentityAndRotationAboutTheAnchor) {
  const ParsedTransform still{Vec2{30, 40}, Vec2{30, 40}, Vec2{100, 100}, 0.0f};
  EXPECT_EQ(transform_matrix(still, 0.0f), AffineMatrix::identity());

  const ParsedTransform turned{Vec2{5, 5}, Vec2{50, 60}, Vec2{100, 100}, 90.0f};
  // The point is one unit to the right of the anchor (5, 5). A quarter turn makes that offset (0,
  // 1), and adding the position gives (50, 61).
  const Vec2 mapped = apply(transform_matrix(turned, 0.0f), 6.0f, 5.0f);
  EXPECT_NEAR(mapped.x, 50.0f, 1e-5f);
  EXPECT_NEAR(mapped.y, 61.0f, 1e-5f);

  // Scale is in percent: 200 doubles x and 50 halves y.
  const ParsedTransform scaled{Vec2{0, 0}, Vec2{0, 0}, Vec2{200, 50}, 0.0f};
  EXPECT_EQ(apply(transform_matrix(scaled, 0.0f), 3.0f, 4.0f), (Vec2{6.0f, 2.0f}));
}

TEST(TransformMatrix, ConcatAppliesTheRightOperandFirst) {
  const AffineMatrix move = AffineMatrix::translation(10, 0);
  const AffineMatrix doubled{2, 0, 0, 2, 0, 0};
  // Doubling first gives (2, 2), then the move gives (12, 2). The other way round the move gives
  // (11, 1), which doubles to (22, 2).
  EXPECT_EQ(apply(concat(move, doubled), 1.0f, 1.0f), (Vec2{12.0f, 2.0f}));
  EXPECT_EQ(apply(concat(doubled, move), 1.0f, 1.0f), (Vec2{22.0f, 2.0f}));
}

TEST(SaturatingInt, OutOfRangeAndNaN) {
  EXPECT_EQ(saturating_i32(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(saturating_i32(1e20f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_i32(-std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::min());
  // The largest int32, 2147483647, has no float of its own and rounds to this value, so a range
  // check must count equality as too large before it casts.
  EXPECT_EQ(saturating_i32(2147483648.0f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_i32(-2.7f), -2);
  EXPECT_EQ(saturating_u32(-1.0f), 0u);
  EXPECT_EQ(saturating_u32(5e9f), std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
