/*
 * Checks how decoded frames become a loading animation: one crop box is found around the content
 * pixels of all frames together, the frames are cut to it, and their delays add up to end times
 * that a lookup by elapsed time uses. The tests paint single pixels on white frames and compare
 * exact boxes, times and indices.
 */
#include "kavelo/app/view/loading_animation.hpp"

#include <gtest/gtest.h>

namespace kavelo::app {
namespace {

DecodedFrame white_frame(std::uint32_t w, std::uint32_t h, std::uint32_t delay_ms = 100) {
  return DecodedFrame{RgbaFrame{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)}, delay_ms, 1};
}

// Pixels lie row by row, four bytes each. Nothing checks the bounds, so x and y must be inside the
// frame.
void paint(DecodedFrame& frame, std::uint32_t x, std::uint32_t y, std::uint8_t grey = 0, std::uint8_t alpha = 255) {
  std::uint8_t* px = frame.image.pixels.data() + (std::size_t{y} * frame.image.width + x) * 4;
  px[0] = px[1] = px[2] = grey;
  px[3] = alpha;
}

TEST(AnimationCrop, SquareAroundContentOfEveryFrame) {
  // Either pixel alone would give a 9 by 9 box, so the side of 19 shows that the frames are
  // measured together.
  std::vector<DecodedFrame> frames{white_frame(100, 80), white_frame(100, 80)};
  paint(frames[0], 40, 30);
  paint(frames[1], 50, 36);  // the box spans x 40..50, y 30..36
  // cx 45, cy 33, half 5: x from 36 to 55, y from 24 to 43 (side 19).
  EXPECT_EQ(animation_crop(frames), (CropBox{36, 24, 19, 19}));
}

TEST(AnimationCrop, ContentAtAnEdgeGivesARectangle) {
  std::vector<DecodedFrame> frames{white_frame(60, 40)};
  paint(frames[0], 0, 18);
  paint(frames[0], 10, 22);
  // cx 5, half 5: x from max(0, -4) = 0 to 15; y from 11 to 30.
  EXPECT_EQ(animation_crop(frames), (CropBox{0, 11, 15, 19}));
}

TEST(AnimationCrop, NearWhiteAndFaintPixelsAreBackground) {
  std::vector<DecodedFrame> frames{white_frame(20, 20)};
  paint(frames[0], 3, 3, 245);      // near-white
  paint(frames[0], 5, 5, 0, 16);    // almost transparent
  EXPECT_EQ(animation_crop(frames), std::nullopt);
  EXPECT_EQ(build_loading_animation(frames, {}), std::nullopt);
  // One step past both limits: grey 245 or alpha 16 is background, 244 with alpha 17 is content. A
  // single pixel has half 0, so the box runs from 7 - 4 = 3 to 7 + 5 = 12.
  paint(frames[0], 7, 7, 244, 17);  // just content
  EXPECT_EQ(animation_crop(frames), (CropBox{3, 3, 9, 9}));
  EXPECT_EQ(build_loading_animation({}, {}), std::nullopt);
}

TEST(FrameDelay, ShortDelaysBecomeTwentyAndZeroDenominatorEighty) {
  EXPECT_EQ(frame_delay_ms(0, 1), 20U);
  EXPECT_EQ(frame_delay_ms(10, 1), 20U);
  EXPECT_EQ(frame_delay_ms(20, 1), 20U);
  EXPECT_EQ(frame_delay_ms(21, 1), 21U);
  EXPECT_EQ(frame_delay_ms(100, 0), 80U);
  EXPECT_EQ(frame_delay_ms(1000, 10), 100U);
}

TEST(LoadingAnimation, CropsEveryFrameAndKeepsEndTimes) {
  // Delays 0 and 10 are raised to 20, so the ends are 20, 40 and 40 + 50 = 90.
  std::vector<DecodedFrame> frames{white_frame(30, 30, 0), white_frame(30, 30, 10), white_frame(30, 30, 50)};
  paint(frames[1], 15, 15, 10);
  const auto decoded_at = std::chrono::steady_clock::time_point{} + std::chrono::seconds(3);
  const auto animation = build_loading_animation(std::move(frames), decoded_at);
  ASSERT_TRUE(animation.has_value());
  EXPECT_EQ(animation->end_times_ms, (std::vector<std::uint32_t>{20, 40, 90}));
  EXPECT_EQ(animation->total_ms, 90U);
  EXPECT_EQ(animation->decoded_at, decoded_at);
  ASSERT_EQ(animation->frames.size(), 3U);
  EXPECT_EQ(animation->width, 9U);
  EXPECT_EQ(animation->frames[1].width, 9U);
  // The content pixel sits at the crop's centre (15 − 11 = 4).
  const auto& px = animation->frames[1].pixels;
  EXPECT_EQ(px[(4 * 9 + 4) * 4], 10);
  EXPECT_EQ(px[0], 255);
}

TEST(LoadingAnimation, FrameByElapsedTimeWraps) {
  std::vector<DecodedFrame> frames{white_frame(10, 10, 0), white_frame(10, 10, 10), white_frame(10, 10, 50)};
  paint(frames[0], 5, 5);
  const auto animation = build_loading_animation(std::move(frames), {});
  ASSERT_TRUE(animation.has_value());
  // The ends are 20, 40 and 90, and an end belongs to the next frame: 19 is frame 0, 20 is frame
  // 1. Time wraps at 90, so 9045 counts as 45.
  const std::pair<std::uint64_t, std::size_t> rows[] = {{0, 0}, {19, 0}, {20, 1}, {39, 1}, {40, 2},
                                                        {89, 2}, {90, 0}, {110, 1}, {9000 + 45, 2}};
  for (const auto& [elapsed, index] : rows) EXPECT_EQ(animation_frame_at(*animation, elapsed), index) << elapsed;
}

}  // namespace
}  // namespace kavelo::app
