/*
 * Checks a GIF decoder that returns each frame as a whole composed screen together with its delay.
 * The tests describe a file as a GifTestFile, let write_gif turn it into bytes, sometimes cut
 * those bytes short, and compare the decoded pixels, frame counts or error stages with what is
 * expected. The screen and palette come from gif_screen, and patch places smaller frames on it, so
 * pixels can be compared as a few named colours. Composition, limits and damaged input are covered
 * separately.
 */
#include "quillmere/utils/gif_image.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/gif_writer.hpp"

namespace {

using kavelo::test::GifTestFile;
using kavelo::test::GifTestFrame;
using kavelo::test::solid_gif_frame;
using kavelo::test::write_gif;
using quillmere::utils::decode_gif_frames;
using quillmere::utils::GifDecodeOptions;
using quillmere::utils::GifError;
using quillmere::utils::GifFrameDelay;
using quillmere::utils::RgbaImage;

using Pixel = std::array<std::uint8_t, 4>;

// The default budget is the largest 64-bit value, so a test that passes only max_frames is bounded
// by the frame count alone.
GifDecodeOptions gif_options_with(std::size_t max_frames, std::uint64_t budget = ~std::uint64_t{0}) {
  GifDecodeOptions options;
  options.max_frames = max_frames;
  options.animation_pixel_budget = budget;
  return options;
}
// Comparisons cover all four bytes, so an undrawn pixel has to be zero in its colour channels too,
// not just in alpha.
constexpr Pixel clear_pixel{0, 0, 0, 0};
constexpr Pixel red{255, 0, 0, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel blue{0, 0, 255, 255};

// Palette of every file here: 0 red, 1 green, 2 blue, 3 white (the transparent index where one is set).
GifTestFile gif_screen(std::uint16_t width, std::uint16_t height) {
  // The frame list starts empty; a test assigns its frames afterwards, or leaves it so to get a
  // file with none.
  return GifTestFile{width, height, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, {}};
}

Pixel pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Rows are packed without padding: on a screen 3 wide, pixel (1, 1) starts at byte (1 * 3 + 1) *
  // 4 = 16. Coordinates are not checked, so x and y must lie inside the image.
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The picture as rows of pixels, for comparisons that print readably.
std::vector<std::vector<Pixel>> rows_of(const RgbaImage& image) {
  std::vector<std::vector<Pixel>> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) rows[y].push_back(pixel_at(image, x, y));
  }
  return rows;
}

// Builds a one-colour frame and then moves it to its place on the screen. Nothing is clipped here,
// so a patch may reach past the screen's edge.
GifTestFrame patch(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                   std::uint8_t index, int disposal) {
  GifTestFrame frame = solid_gif_frame(width, height, index);
  frame.left = left;
  frame.top = top;
  frame.disposal = disposal;
  return frame;
}

TEST(GifFrames, FramesAreWholeScreensWithTheirDelays) {
  GifTestFile file = gif_screen(3, 2);
  // The last argument is the stored delay in hundredths of a second. The values 0, 1 and 7 are
  // expected back as 0, 10 and 70 milliseconds, so a zero delay is passed on as zero and not
  // raised to a minimum.
  file.frames = {solid_gif_frame(3, 2, 0, 0), solid_gif_frame(3, 2, 1, 1), solid_gif_frame(3, 2, 2, 7)};
  const auto gif = decode_gif_frames(write_gif(file));
  ASSERT_TRUE(gif) << gif.error().message;
  EXPECT_EQ(gif->frame_count, 3u);
  ASSERT_EQ(gif->frames.size(), 3u);
  const Pixel expected[] = {red, green, blue};
  const GifFrameDelay delays[] = {{0, 1}, {10, 1}, {70, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gif->frames[i].image.width, 3u);
    EXPECT_EQ(gif->frames[i].image.height, 2u);
    EXPECT_EQ(rows_of(gif->frames[i].image), (std::vector<std::vector<Pixel>>(2, std::vector<Pixel>(3, expected[i]))));
    EXPECT_EQ(gif->frames[i].delay, delays[i]);
  }
}

// A 4 × 1 screen: frame 0 paints it red; frame 1 paints x = 1..2 in green with the disposal under test;
// frame 2 paints x = 3 in blue. What frame 2 shows at x = 1..2 tells the disposal apart.
TEST(GifFrames, DisposalDecidesWhatTheNextFrameStartsFrom) {
  struct Case {
    const char* name;
    int disposal;
    Pixel under_second_patch;
  };
  const Case cases[] = {
      {"unspecified keeps", 0, green},
      {"do not dispose keeps", 1, green},
      {"background clears to transparent", 2, clear_pixel},
      {"previous restores the frame before", 3, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifTestFile file = gif_screen(4, 1);
    // With disposal 2, the screen after frame 1 is red, green, green, red; clearing the patch
    // leaves red, clear, clear, red; frame 2 then gives red, clear, clear, blue. Frame 2 stays off
    // x = 1..2 so that it cannot hide the result.
    file.frames = {patch(0, 0, 4, 1, 0, 1), patch(1, 0, 2, 1, 1, c.disposal), patch(3, 0, 1, 1, 2, 1)};
    const auto gif = decode_gif_frames(write_gif(file));
    ASSERT_TRUE(gif) << gif.error().message;
    ASSERT_EQ(gif->frames.size(), 3u);
    // This row is the same in every case, because a frame's disposal takes effect only after that
    // frame has been shown.
    EXPECT_EQ(rows_of(gif->frames[1].image), (std::vector<std::vector<Pixel>>{{red, green, green, red}}));
    EXPECT_EQ(rows_of(gif->frames[2].image),
              (std::vector<std::vector<Pixel>>{{red, c.under_second_patch, c.under_second_patch, blue}}));
  }
}

TEST(GifFrames, AScreenWithAZeroSideIsRefusedWhateverItsFrames) {
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{0, 2}, {3, 0}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    GifTestFile file = gif_screen(width, height);
    // The frame has a proper size of its own, so the refusal can only come from the screen's
    // sides.
    file.frames = {solid_gif_frame(3, 2, 0, 0)};
    const auto gif = decode_gif_frames(write_gif(file));
    ASSERT_FALSE(gif);
    EXPECT_EQ(gif.error().stage, GifError::Stage::Open);
    EXPECT_EQ(gif.error().message, "GIF without a size");
  }
}

TEST(GifFrames, TransparentIndexLeavesWhatIsBelow) {
  GifTestFile file = gif_screen(3, 1);
  GifTestFrame top = solid_gif_frame(3, 1, 1);
  // Index 3 is white in the palette, so a decoder that ignored the transparent index would show
  // white at both ends instead of the red below.
  top.indices = {3, 1, 3};
  top.transparent_index = 3;
  file.frames = {solid_gif_frame(3, 1, 0), top};
  const auto gif = decode_gif_frames(write_gif(file));
  ASSERT_TRUE(gif) << gif.error().message;
  ASSERT_EQ(gif->frames.size(), 2u);
  EXPECT_EQ(rows_of(gif->frames[1].image), (std::vector<std::vector<Pixel>>{{red, green, red}}));
}

TEST(GifFrames, NothingDrawnIsTransparentAndFramesAreClippedToTheScreen) {
  GifTestFile file = gif_screen(2, 2);
  // The 3 × 3 patch starts at (1, 1) on a 2 × 2 screen, so only its top left pixel is visible and
  // the other three screen pixels stay undrawn.
  file.frames = {patch(1, 1, 3, 3, 2, 0)};
  const auto gif = decode_gif_frames(write_gif(file));
  ASSERT_TRUE(gif) << gif.error().message;
  ASSERT_EQ(gif->frames.size(), 1u);
  EXPECT_EQ(rows_of(gif->frames[0].image),
            (std::vector<std::vector<Pixel>>{{clear_pixel, clear_pixel}, {clear_pixel, blue}}));
}

TEST(GifFrames, InterlacedRowsLandInTheirPlaces) {
  GifTestFile file = gif_screen(1, 10);
  GifTestFrame frame = solid_gif_frame(1, 10, 0);
  // Interlacing stores ten rows in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. If that order were not
  // undone, row 1 would show the blue of row 8 (8 % 3 = 2) instead of green.
  for (std::uint8_t row = 0; row < 10; ++row) frame.indices[row] = row % 3;
  frame.interlaced = true;
  file.frames = {frame};
  const auto gif = decode_gif_frames(write_gif(file));
  ASSERT_TRUE(gif) << gif.error().message;
  for (std::uint32_t row = 0; row < 10; ++row) {
    const Pixel expected[] = {red, green, blue};
    EXPECT_EQ(pixel_at(gif->frames[0].image, 0, row), expected[row % 3]) << row;
  }
}

TEST(GifFrames, FramesBeyondTheMaximumAreNeverRead) {
  GifTestFile file = gif_screen(4, 4);
  for (int i = 0; i < 700; ++i) file.frames.push_back(solid_gif_frame(4, 4, static_cast<std::uint8_t>(i % 3)));
  std::vector<std::uint8_t> bytes = write_gif(file);
  // Whatever follows frame 600 is never looked at, so damage there goes unnoticed.
  bytes.resize(bytes.size() - 40);
  const auto gif = decode_gif_frames(bytes, gif_options_with(600));
  ASSERT_TRUE(gif) << gif.error().message;
  EXPECT_EQ(gif->frame_count, 600u);
  EXPECT_EQ(gif->frames.size(), 600u);
}

TEST(GifFrames, OverTheBudgetOnlyTheFirstFrameIsComposedButAllAreCounted) {
  GifTestFile file = gif_screen(10, 10);
  for (int i = 0; i < 5; ++i) file.frames.push_back(solid_gif_frame(10, 10, static_cast<std::uint8_t>(i % 3)));
  const auto bytes = write_gif(file);
  // Five frames of 10 × 10 make 500 pixels. A budget of exactly 500 still composes them all, while
  // 499 falls back to the first frame only; the limit is inclusive and counts pixels, not bytes.
  const auto at_budget = decode_gif_frames(bytes, gif_options_with(600, 500));
  ASSERT_TRUE(at_budget) << at_budget.error().message;
  EXPECT_EQ(at_budget->frames.size(), 5u);
  const auto over = decode_gif_frames(bytes, gif_options_with(600, 499));
  ASSERT_TRUE(over) << over.error().message;
  EXPECT_EQ(over->frame_count, 5u);
  ASSERT_EQ(over->frames.size(), 1u);
  // The last pixel of the screen shows that the one remaining frame was composed completely.
  EXPECT_EQ(pixel_at(over->frames[0].image, 9, 9), red);
}

// The screen is checked before anything is allocated: a 65535 × 65535 screen is 16 GiB of RGBA.
TEST(GifFrames, ScreenBeyondTheLimitsIsRefusedFirst) {
  GifTestFile file = gif_screen(65535, 65535);
  file.frames = {solid_gif_frame(1, 1, 0)};
  GifDecodeOptions options;
  // Both side limits are 1048576, well above 65535, so it is the 512 MiB pixel limit that has to
  // refuse this screen.
  options.limits = {.max_width = 1u << 20, .max_height = 1u << 20, .max_pixel_bytes = 512u << 20, .max_chunk_bytes = 0};
  const auto gif = decode_gif_frames(write_gif(file), options);
  ASSERT_FALSE(gif);
  EXPECT_EQ(gif.error().stage, GifError::Stage::TooLarge);
  EXPECT_EQ(gif.error().message, "image too large");
}

TEST(GifFrames, DamageIsReportedWithItsStage) {
  GifTestFile file = gif_screen(8, 8);
  for (int i = 0; i < 4; ++i) file.frames.push_back(solid_gif_frame(8, 8, static_cast<std::uint8_t>(i % 3)));
  const auto whole = write_gif(file);
  GifTestFile two = file;
  two.frames.resize(2);
  // Up to its one-byte trailer the shorter file equals the start of the whole one, so this size is
  // also the offset at which the third frame begins.
  const std::size_t two_frames_size = write_gif(two).size() - 1;  // without the trailer
  // Cut in the middle of the third frame's data.
  std::vector<std::uint8_t> third_broken(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(two_frames_size + 14));
  const auto broken = decode_gif_frames(third_broken);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().stage, GifError::Stage::Frames);
  EXPECT_FALSE(broken.error().message.empty());

  // The signature is complete but only one byte of the screen's description follows, so decoding
  // fails at Open, before any frame is reached.
  const std::vector<std::uint8_t> header_only{'G', 'I', 'F', '8', '9', 'a', 1};
  const auto unopened = decode_gif_frames(header_only);
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().stage, GifError::Stage::Open);
  EXPECT_FALSE(unopened.error().message.empty());

  // Complete frames without the trailer: the file counts as ended there.
  std::vector<std::uint8_t> no_trailer(whole.begin(), whole.end() - 1);
  const auto ended = decode_gif_frames(no_trailer);
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_EQ(ended->frames.size(), 4u);
}

TEST(GifFrames, AFileWithoutFramesHasNone) {
  const auto gif = decode_gif_frames(write_gif(gif_screen(2, 2)));
  ASSERT_TRUE(gif) << gif.error().message;
  // Having no frames counts as success, so a caller has to check for an empty list before it takes
  // the first frame.
  EXPECT_EQ(gif->frame_count, 0u);
  EXPECT_TRUE(gif->frames.empty());
}

}  // namespace
