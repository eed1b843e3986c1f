#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "quillmere/plugins/grid/render/grid_params.hpp"

namespace quillmere::plugins::grid {
namespace {

struct ParamsCase {
  const char* name;
  float zoom;
  float line_step;
  float line_major_step;
  float fade;  // to two places
  float dot_spacing;
};

class GridParamsTable : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(GridParamsTable, GivesSpacingsAndFade) {
  const auto& c = GetParam();
  const auto params = grid_params(c.zoom);
  EXPECT_FLOAT_EQ(params.line_step, c.line_step);
  EXPECT_FLOAT_EQ(params.line_major_step, c.line_major_step);
  EXPECT_NEAR(params.line_fade, c.fade, 0.005);
  EXPECT_FLOAT_EQ(params.dot_spacing, c.dot_spacing);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, GridParamsTable,
    ::testing::Values(ParamsCase{"zoom_1", 1.0f, 100, 1000, 0.80f, 20}, ParamsCase{"zoom_2", 2.0f, 100, 1000, 1.00f, 20},
                      ParamsCase{"zoom_0_5", 0.5f, 100, 1000, 0.19f, 50},
                      ParamsCase{"zoom_0_25", 0.25f, 100, 1000, 0.00f, 100},
                      ParamsCase{"zoom_2_5", 2.5f, 10, 100, 0.00f, 10}, ParamsCase{"zoom_4", 4.0f, 10, 100, 0.06f, 10},
                      ParamsCase{"zoom_0_02", 0.02f, 10000, 100000, 1.00f, 2000},
                      // at or below 0 the zoom counts as 0.0001
                      ParamsCase{"zoom_0", 0.0f, 1000000, 10000000, 0.80f, 200000},
                      ParamsCase{"zoom_negative", -3.0f, 1000000, 10000000, 0.80f, 200000},
                      // 40 / zoom = 5 and 50: log10 gives a fraction of 0.69897, under the 0.699 threshold,
                      // so the multiplier is 2 although 5·10^k itself is not above 40 / zoom
                      ParamsCase{"dots_at_five", 8.0f, 10, 100, 0.61f, 2},
                      ParamsCase{"dots_at_fifty", 0.8f, 100, 1000, 0.61f, 20},
                      // above zoom 40, d is negative and its fraction (d − trunc d) too: multiplier 1
                      ParamsCase{"dots_high_zoom", 80.0f, 1, 10, 0.61f, 0.1f}),
    [](const auto& info) { return std::string(info.param.name); });

// The minor lines are invisible up to 200·10^-0.8 ≈ 31.7 px apart on screen and fully shown from
// 200·10^-0.1 ≈ 158.9 px.
TEST(GridParams, FadeWindowOnScreen) {
  for (const float screen_spacing : {25.0f, 31.0f}) {
    const float zoom = screen_spacing / 100.0f;  // line_step stays 100 for these
    EXPECT_EQ(grid_params(zoom).line_fade, 0.0f) << screen_spacing;
  }
  for (const float screen_spacing : {160.0f, 199.0f}) {
    const float zoom = screen_spacing / 100.0f;
    EXPECT_EQ(grid_params(zoom).line_fade, 1.0f) << screen_spacing;
  }
}

TEST(GridSettingsUniform, BytesFollowTheBlockLayout) {
  const auto bytes =
      GridSettingsUniform::make(GridType::dots, {0.25f, 0.5f, 0.75f, 1.0f}, {100.0f, 1000.0f, 0.5f, 20.0f}).to_bytes();
  auto u32_at = [&](std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  };
  auto f32_at = [&](std::size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  };
  EXPECT_EQ(u32_at(0), 2u);
  EXPECT_EQ(u32_at(4), 0u);
  EXPECT_EQ(u32_at(8), 0u);
  EXPECT_EQ(u32_at(12), 0u);
  EXPECT_EQ(f32_at(16), 0.25f);
  EXPECT_EQ(f32_at(28), 1.0f);
  EXPECT_EQ(f32_at(32), 100.0f);
  EXPECT_EQ(f32_at(36), 1000.0f);
  EXPECT_EQ(f32_at(40), 0.5f);
  EXPECT_EQ(f32_at(44), 20.0f);
}

}  // namespace
}  // namespace quillmere::plugins::grid
