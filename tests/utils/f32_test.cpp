#include "quillmere/utils/f32.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using quillmere::utils::narrow_to_f32;

constexpr float largest = std::numeric_limits<float>::max();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct NarrowCase {
  double value;
  float expected;
};

// Values around the edge of the float range, where a plain conversion is undefined.
const NarrowCase narrow_cases[] = {
    {0.1, 0.1f},
    {-2.5, -2.5f},
    {static_cast<double>(largest), largest},
    {0x1.fffffefffffffp127, largest},  // just under half a unit above the largest float: rounds down
    {0x1.ffffffp127, infinity},        // half a unit above: rounds to even, which is past the range
    {1e39, infinity},
    {-1e39, -infinity},
    {1e308, infinity},
    {-std::numeric_limits<double>::infinity(), -infinity},
    {1e-50, 0.0f},
};

TEST(NarrowToF32, RoundsToNearestAtTheEdgesOfTheRange) {
  for (const auto& c : narrow_cases) EXPECT_EQ(narrow_to_f32(c.value), c.expected) << c.value;
  EXPECT_TRUE(std::isnan(narrow_to_f32(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
