/*
 * Follows a GIF from raw bytes to the screen: the delays read from it, its decoding into cropped
 * images with running end times, and the view that picks an image by a clock. The fixture
 * edge_content.gif recurs, so its numbers (7 × 11 pixels, end times 20 and 40 ms) appear in
 * several tests. The view is driven by a manual clock that is advanced before tick() is called, so
 * no test waits for real time.
 */
#include "kavelo/desktop/widgets/loading_animation_view.hpp"

#include <QFile>

#include <gtest/gtest.h>

#include "kavelo/desktop/controls/view_helpers.hpp"

namespace kavelo::desktop {
namespace {

// A file that cannot be opened gives empty bytes rather than an error.
QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(KAVELO_FIXTURES_DIR "/desktop/") + QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LoadingAnimation, ContentTouchingAnEdgeGivesARectangularCropAndShortDelaysBecomeTwenty) {
  const QByteArray gif = fixture("edge_content.gif");
  ASSERT_FALSE(gif.isEmpty());
  const std::optional<LoadingFrames> frames = decode_loading_animation(gif, {});
  ASSERT_TRUE(frames.has_value());
  // Content at x 0..3, y 4..7 of 20 × 12: the square of side 11 around it is cut by the left edge.
  EXPECT_EQ(frames->animation.width, 7U);
  // Only the width is cut: 11 rows still fit in the height of 12.
  EXPECT_EQ(frames->animation.height, 11U);
  ASSERT_EQ(frames->images.size(), 2U);
  EXPECT_EQ(frames->images[0].size(), QSize(7, 11));
  // Delays of 0 and 10 ms both play for 20 ms.
  EXPECT_EQ(frames->animation.end_times_ms, (std::vector<std::uint32_t>{20, 40}));
  // End times are running sums, so the last one equals the total: 20 + 20 = 40.
  EXPECT_EQ(frames->animation.total_ms, 40U);
}

TEST(LoadingAnimation, AnAllWhitePictureOrNoPictureGivesNone) {
  EXPECT_FALSE(decode_loading_animation(fixture("all_white.gif"), {}).has_value());
  // Starts with a GIF signature, so recognising the first bytes must not be enough to give a
  // result.
  EXPECT_FALSE(decode_loading_animation(QByteArray("GIF89a not really"), {}).has_value());
  EXPECT_FALSE(decode_loading_animation(QByteArray(), {}).has_value());
}

TEST(LoadingAnimationView, ShowsTheFrameDueAtTheClockAndWraps) {
  quillmere::utils::ManualClock clock;
  auto frames = std::make_shared<const LoadingFrames>(*decode_loading_animation(fixture("edge_content.gif"),
                                                                                 clock.steady_now()));
  LoadingAnimationView view(frames, clock);
  EXPECT_EQ(view.size(), QSize(7, 11));
  EXPECT_EQ(view.frame_index(), 0U);
  // 25 ms lies between the end times 20 and 40, which makes the second image due.
  clock.advance(std::chrono::milliseconds(25));
  view.tick();
  EXPECT_EQ(view.frame_index(), 1U);
  clock.advance(std::chrono::milliseconds(20));  // 45 ms: past the end, round again
  view.tick();
  // 45 - 40 leaves 5 ms into the second round, before the first end time of 20.
  EXPECT_EQ(view.frame_index(), 0U);
}

TEST(EmbeddedPictures, TheWordmarkAndTheAnimationLoadOnceFromTheResources) {
  EXPECT_EQ(wordmark_pixmap().size(), QSize(432, 120));
  // Compares addresses, not pixels: both calls must return the same object.
  EXPECT_EQ(&wordmark_pixmap(), &wordmark_pixmap());
  const std::shared_ptr<const LoadingFrames> frames = load_animation_frames();
  ASSERT_NE(frames, nullptr);
  // Equal shared pointers mean the same decoded frames are handed out again, not an equal copy.
  EXPECT_EQ(frames, load_animation_frames());
  EXPECT_EQ(frames->animation.width, frames->animation.height);  // the spinner sits inside the canvas: a square
  EXPECT_EQ(frames->images.size(), 12U);
}

}  // namespace
}  // namespace kavelo::desktop

namespace kavelo::desktop {
namespace {

TEST(GifFrameDelays, ReadsEachImagesDelayAndStopsAtTruncatedData) {
  const QByteArray gif = fixture("edge_content.gif");
  // These are the raw values in hundredths of a second, so 1 is 10 ms; the 20 ms minimum seen in
  // the decoded end times is not applied here.
  EXPECT_EQ(gif_frame_delays_cs(gif), (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(gif_frame_delays_cs(fixture("all_white.gif")), (std::vector<std::uint16_t>{5}));
  // Cut inside the second image: only the first is whole.
  EXPECT_EQ(gif_frame_delays_cs(gif.left(gif.size() - 20)), (std::vector<std::uint16_t>{0}));
  EXPECT_TRUE(gif_frame_delays_cs(QByteArray("GIF")).empty());
}

}  // namespace
}  // namespace kavelo::desktop
