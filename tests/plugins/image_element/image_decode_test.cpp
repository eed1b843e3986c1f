// decode_image over pictures written by the tests.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "image_fixture.hpp"
#include "loader/image_loader.hpp"
#include "support/gif_writer.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::image_element {
namespace {

using kavelo::test::GifTestFile;
using kavelo::test::GifTestFrame;
using kavelo::test::solid_gif_frame;
using kavelo::test::write_gif;

// Palette: 0 red, 1 green, 2 blue, 3 black.
GifTestFile image_gif(std::uint16_t width, std::uint16_t height) {
  // Frames start out empty; each test adds its own, and the width and height here are the whole
  // screen's, which a frame need not fill.
  return GifTestFile{width, height, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}, {}};
}

// Null covers both a failed decode and content of the other kind, so the assertions print
// error_of_decode beside it. The pointer leads into content, which must therefore be a named
// object that outlives it, not a temporary.
const StillImage* still_of(const std::expected<ImageContent, std::string>& content) {
  return content ? std::get_if<StillImage>(&*content) : nullptr;
}
const AnimatedImage* animation_of(const std::expected<ImageContent, std::string>& content) {
  return content ? std::get_if<AnimatedImage>(&*content) : nullptr;
}

// The "(decoded)" text tells a picture of the wrong kind apart from a decode that failed, as both
// give the test a null pointer.
std::string error_of_decode(const std::expected<ImageContent, std::string>& content) {
  return content ? std::string("(decoded)") : content.error();
}

TEST(DecodeImageContent, PngOfEveryFormBecomesRgba8) {
  // Red, green, blue and white; full and empty channels only, which every form stores exactly.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // The same four pixels are expected back from each form, so 16-bit samples must be narrowed to 8
  // bits and palette indices expanded to full RGBA.
  for (const auto form : {testing::PngForm::Rgba8, testing::PngForm::Rgba16, testing::PngForm::Palette}) {
    SCOPED_TRACE(static_cast<int>(form));
    const auto content = decode_image(testing::png_bytes(2, 2, rgba, form));
    const StillImage* still = still_of(content);
    ASSERT_NE(still, nullptr) << error_of_decode(content);
    EXPECT_EQ(still->bitmap.width, 2u);
    EXPECT_EQ(still->bitmap.height, 2u);
    EXPECT_EQ(still->bitmap.pixels, rgba);
  }
}

// One frame has nothing to play, so it must come back as a StillImage, not as an animation of
// length one. Palette entry 2 is blue, and the decoder adds the alpha of 255 to both pixels.
TEST(DecodeImageContent, GifWithOneFrameIsStill) {
  GifTestFile file = image_gif(2, 1);
  file.frames = {solid_gif_frame(2, 1, 2)};
  const auto content = decode_image(write_gif(file));
  const StillImage* still = still_of(content);
  ASSERT_NE(still, nullptr) << error_of_decode(content);
  EXPECT_EQ(still->bitmap.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
}

// GIF stores delays in hundredths of a second, so 5 becomes 50 ms and 250 becomes 2500 ms. Delays
// of 0 and 1 fall under 20 ms and are replaced by 100 ms, while 2 is exactly 20 ms and is kept.
TEST(DecodeImageContent, GifFrameDelaysBecomeMilliseconds) {
  GifTestFile file = image_gif(1, 1);
  for (const int centiseconds : {0, 1, 2, 5, 250}) file.frames.push_back(solid_gif_frame(1, 1, 0, centiseconds));
  const auto content = decode_image(write_gif(file));
  const AnimatedImage* animation = animation_of(content);
  ASSERT_NE(animation, nullptr) << error_of_decode(content);
  EXPECT_EQ(animation->delays_ms, (std::vector<std::uint32_t>{100, 100, 20, 50, 2500}));
  EXPECT_EQ(animation->frames.size(), 5u);
}

TEST(DecodeImageContent, FrameDelayRule) {
  struct Case {
    utils::GifFrameDelay delay;
    std::uint32_t ms;
  };
  // The delay is a fraction of milliseconds, and results under 20 become 100. 19/1 is just under
  // and 20/1 just on the limit; 90/2 gives 45; 50/3 is about 16.7 and so becomes 100. A zero
  // denominator must also give 100 instead of dividing.
  const Case cases[] = {{{0, 1}, 100}, {{19, 1}, 100}, {{20, 1}, 20}, {{30, 0}, 100}, {{90, 2}, 45}, {{50, 3}, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(frame_delay_ms(c.delay), c.ms) << c.delay.numerator << "/" << c.delay.denominator;
  }
}

// The budget is width × height × frames, with 64,000,000 itself still allowed. 1000 × 1000 × 64
// meets it exactly and a 65th frame goes over; 320 × 320 × 600 is 61,440,000 and fits. The last
// two cases put the edge at a single pixel.
TEST(DecodeImageContent, AnimationBudgetAllowsExactlyItsPixels) {
  EXPECT_TRUE(gif_animates(1000, 1000, 64));
  EXPECT_FALSE(gif_animates(1000, 1000, 65));
  EXPECT_TRUE(gif_animates(320, 320, 600));
  EXPECT_TRUE(gif_animates(64'000'000, 1, 1));
  EXPECT_FALSE(gif_animates(64'000'001, 1, 1));
}

// Frames of one pixel on a 1000 × 1000 screen: cheap to write, but the screen decides the budget.
TEST(DecodeImageContent, GifOverTheBudgetShowsItsFirstFrameAndSaysWhy) {
  GifTestFile file = image_gif(1000, 1000);
  // 65 frames on this screen count as 65,000,000 pixels, one frame over the budget. Dot i sits in
  // column i of the top row, so each frame marks a different pixel and a later frame drawn by
  // mistake would show.
  for (int i = 0; i < 65; ++i) {
    GifTestFrame dot = solid_gif_frame(1, 1, static_cast<std::uint8_t>(i % 3));
    dot.left = static_cast<std::uint16_t>(i);
    file.frames.push_back(dot);
  }
  // The capture has to exist before the decode, because the warning is logged during it.
  kavelo::testing::LogCapture log("warn");
  const auto content = decode_image(write_gif(file));
  const StillImage* still = still_of(content);
  ASSERT_NE(still, nullptr) << error_of_decode(content);
  EXPECT_EQ(still->bitmap.width, 1000u);
  EXPECT_EQ(still->bitmap.height, 1000u);
  // Pixels are four bytes each, so index 3 is the alpha of column 0, where the first dot lies, and
  // index 7 is the alpha of column 1, where the second dot would be.
  EXPECT_EQ(still->bitmap.pixels[3], 255) << "the first frame's dot";
  EXPECT_EQ(still->bitmap.pixels[7], 0) << "no later frame composed in";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning quillmere_plugin_image_element::renderer: image-element: GIF too large to animate "
                             "(1000×1000×65 frames) — showing first frame"}));
}

// 4 × 4 × 700 is only 11,200 pixels, far inside the pixel budget, so the cut to 600 comes from the
// frame limit alone. The delays must be cut with the frames so that both lists stay the same
// length.
TEST(DecodeImageContent, GifAnimatesItsFirst600FramesOnly) {
  GifTestFile file = image_gif(4, 4);
  for (int i = 0; i < 700; ++i) file.frames.push_back(solid_gif_frame(4, 4, static_cast<std::uint8_t>(i % 3), 4));
  const auto content = decode_image(write_gif(file));
  const AnimatedImage* animation = animation_of(content);
  ASSERT_NE(animation, nullptr) << error_of_decode(content);
  EXPECT_EQ(animation->frames.size(), 600u);
  EXPECT_EQ(animation->delays_ms.size(), 600u);
}

// Frame 0 fills a 3 × 1 screen red; frame 1 paints the middle green with the disposal under test; frame 2
// paints the right pixel blue.
TEST(DecodeImageContent, GifDisposalsComposeTheNextFrame) {
  struct Case {
    int disposal;
    std::vector<std::uint8_t> third_frame;
  };
  // Disposal 2 clears the middle pixel to transparent before frame 2 is drawn; disposal 3 puts
  // back what was there before frame 1, which is red. The outer pixels are the same in both cases.
  const Case cases[] = {
      {2, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255}},
      {3, {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposal);
    GifTestFile file = image_gif(3, 1);
    GifTestFrame middle = solid_gif_frame(1, 1, 1);
    middle.left = 1;
    middle.disposal = c.disposal;
    GifTestFrame right = solid_gif_frame(1, 1, 2);
    right.left = 2;
    file.frames = {solid_gif_frame(3, 1, 0), middle, right};
    const auto content = decode_image(write_gif(file));
    const AnimatedImage* animation = animation_of(content);
    ASSERT_NE(animation, nullptr) << error_of_decode(content);
    ASSERT_EQ(animation->frames.size(), 3u);
    // A disposal takes effect after its own frame has been shown, so frame 1 looks the same in
    // both cases: red, green, red.
    EXPECT_EQ(animation->frames[1].pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(animation->frames[2].pixels, c.third_frame);
  }
}

TEST(DecodeImageContent, FailuresCarryTheirStage) {
  GifTestFile none = image_gif(2, 2);
  GifTestFile four = image_gif(8, 8);
  for (int i = 0; i < 4; ++i) four.frames.push_back(solid_gif_frame(8, 8, static_cast<std::uint8_t>(i % 3)));
  GifTestFile two = four;
  two.frames.resize(2);
  std::vector<std::uint8_t> third_broken = write_gif(four);
  // Both files begin with the same header and first two frames. Dropping the last byte of the
  // shorter one, the GIF trailer, gives the offset where the third frame starts, and 14 bytes more
  // cut the data off inside that frame. The two whole frames before it do not rescue the decode.
  third_broken.resize(write_gif(two).size() - 1 + 14);
  // The screen alone is 4,294,836,225 pixels although its one frame is a single pixel, so the
  // refusal has to come from the screen size.
  GifTestFile huge = image_gif(65535, 65535);
  huge.frames = {solid_gif_frame(1, 1, 0)};
  const std::string html = "<!doctype html><title>Sign in</title>";

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"no frames", write_gif(none), "gif: no frames"},
      {"broken third frame", third_broken, "gif frames: "},
      {"unreadable header", {'G', 'I', 'F', '8', '7', 'a', 1, 0}, "gif decode: "},
      {"screen too large", write_gif(huge), "decode: image too large"},
      {"no picture", std::vector<std::uint8_t>(html.begin(), html.end()), "decode: unsupported image format"},
      {"damaged png", std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, "decode: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto content = decode_image(c.bytes);
    ASSERT_FALSE(content);
    EXPECT_TRUE(content.error().starts_with(c.prefix)) << content.error();
    // A prefix ending in a colon and space only names the stage. Without the size check, an error
    // with an empty reason would pass.
    if (c.prefix.ends_with(": ")) {
      EXPECT_GT(content.error().size(), c.prefix.size()) << "the decoder's own reason follows";
    }
  }
}

}  // namespace
}  // namespace quillmere::plugins::image_element
