// The video blit on a headless GL context (EGL without a surface, Mesa's software rasteriser): what it
// uploads, when it makes a texture, and what it draws where.

#include "kavelo/desktop/gpu/video_blit.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavelo/app/board/media_players.hpp"
#include "quillmere/gpu/readback.hpp"
#include "support/headless_gl.hpp"

namespace kavelo::desktop {
namespace {

namespace gpu = quillmere::gpu;
using VideoRgba = std::array<std::uint8_t, 4>;

// The corner colours are pure and opaque, so a swapped channel, a flipped row or a mirrored column
// shows up as a plainly wrong colour.
constexpr VideoRgba kVideoRed{255, 0, 0, 255};
constexpr VideoRgba kVideoGreen{0, 255, 0, 255};
constexpr VideoRgba kVideoBlue{0, 0, 255, 255};
constexpr VideoRgba kVideoWhite{255, 255, 255, 255};
// Equals the grey of 40/255 that SetUp clears the target to, so an untouched pixel compares
// exactly.
constexpr VideoRgba kVideoBackdrop{40, 40, 40, 255};

// Packs the texels, given row by row from the top left, into four bytes apiece. The caller must
// pass width × height of them, since nothing here checks it; a 2 × 2 picture becomes 16 bytes.
std::shared_ptr<const app::VideoFrame> video_picture(std::uint32_t width, std::uint32_t height,
                                                     std::vector<VideoRgba> texels) {
  app::VideoFrame frame;
  frame.width = width;
  frame.height = height;
  for (const VideoRgba& texel : texels) frame.pixels.insert(frame.pixels.end(), texel.begin(), texel.end());
  // Each call makes a new object, so two pictures with equal contents still differ by pointer.
  return std::make_shared<const app::VideoFrame>(std::move(frame));
}

// Red, green over blue, white.
std::shared_ptr<const app::VideoFrame> video_quarter_frame() {
  return video_picture(2, 2, {kVideoRed, kVideoGreen, kVideoBlue, kVideoWhite});
}

// Holds a headless device, a 64 × 48 target and the pipeline storage that lasts across prepare and
// render calls. A test prepares a frame, renders it and reads the target back to compare pixels;
// it may prepare several times to see what the storage keeps.
class VideoBlitGl : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = kavelo::test::open_headless_gl();
    // The skip returns from SetUp and the test body is not run, so a machine without GL reports
    // skipped tests instead of failed ones.
    if (!opened) GTEST_SKIP() << "no headless GL: " << opened.error().message;
    gl_ = std::move(*opened);
    gpu::TextureDescriptor descriptor;
    descriptor.label = "video_test_target";
    descriptor.size = {64, 48, 1};
    descriptor.format = gpu::TextureFormat::rgba8unorm;
    // The target is drawn to and later copied from by the readback, hence both usages.
    descriptor.usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src;
    target_ = *gl_.device->create_texture(descriptor);
    view_ = *target_->create_view();
    // The target's earlier contents, which the blit must keep outside its rectangle.
    auto encoder = gl_.device->create_command_encoder("backdrop");
    {
      // The pass holds no draws: its clear operation alone paints the backdrop. It has to end
      // before submit finishes the encoder.
      gpu::RenderPassDescriptor pass;
      pass.color_attachments = {{view_, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store,
                                 gpu::Color{40.0 / 255.0, 40.0 / 255.0, 40.0 / 255.0, 1.0}}};
      auto cleared = encoder->begin_render_pass(pass);
      cleared.end();
    }
    submit(*encoder);
  }
  void TearDown() override {
    // GPU objects are released while the device in gl_ is still alive. TearDown also runs after a
    // skipped SetUp, when these members are still empty and the resets do nothing.
    storage_ = PrimitivePipelines{};
    view_.reset();
    target_.reset();
  }

  // Finishes the encoder and queues its commands. A failed ASSERT leaves this helper only; the
  // calling test goes on with the failure recorded.
  void submit(gpu::CommandEncoder& encoder) {
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().message;
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(std::move(*commands));
    auto submitted = gl_.device->queue()->submit(std::move(buffers));
    ASSERT_TRUE(submitted) << submitted.error().message;
  }
  gpu::Result<void> prepare(const std::shared_ptr<const app::VideoFrame>& frame, std::uint64_t generation) {
    return VideoBlit::prepare(*gl_.device, *gl_.device->queue(), gpu::TextureFormat::rgba8unorm, storage_, frame,
                              generation);
  }
  // The viewport is where the whole picture would lie, the clip the part of the target that may be
  // touched. The result is visible to read() once the commands are submitted.
  void render(const BlitRect& clip, const BlitRect& viewport) {
    auto encoder = gl_.device->create_command_encoder(std::string(VideoBlit::debug_name));
    auto rendered = VideoBlit::render(*encoder, storage_, view_, clip, viewport);
    ASSERT_TRUE(rendered) << rendered.error().message;
    submit(*encoder);
  }
  // With the clip as its own viewport the picture fits exactly and nothing is cut off.
  void render(const BlitRect& clip) { render(clip, clip); }
  gpu::TextureReadback read() {
    auto read = gpu::read_texture(*gl_.device, target_);
    EXPECT_TRUE(read) << read.error().message;
    return read ? std::move(*read) : gpu::TextureReadback{};
  }
  static VideoRgba at(const gpu::TextureReadback& image, std::uint32_t x, std::uint32_t y) {
    // Rows are stepped by bytes_per_row and not by width × 4, since a readback may pad them. Pixel
    // (24, 20) starts at 20 × bytes_per_row + 96.
    const std::size_t offset = std::size_t{y} * image.bytes_per_row + std::size_t{x} * 4;
    VideoRgba out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(image.bytes.at(offset + i));
    return out;
  }
  // Every pixel of [x0, x1) × [y0, y1) has `colour`; the first that has not is named.
  static ::testing::AssertionResult filled(const gpu::TextureReadback& image, std::uint32_t x0, std::uint32_t y0,
                                          std::uint32_t x1, std::uint32_t y1, VideoRgba colour) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const VideoRgba got = at(image, x, y);
        if (got != colour) {
          return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(got[0]) << " " << int(got[1])
                                               << " " << int(got[2]) << " " << int(got[3]);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Everything outside the rectangle keeps the backdrop.
  static ::testing::AssertionResult untouched_outside(const gpu::TextureReadback& image, std::uint32_t x0,
                                                     std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        // The bounds are half-open, so 0, 0, 0, 0 is an empty rectangle: no pixel is passed over
        // and the whole target must be backdrop.
        if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
        if (at(image, x, y) != kVideoBackdrop) {
          return ::testing::AssertionFailure() << "(" << x << ", " << y << ") was drawn";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  const VideoBlitPipeline& state() {
    const VideoBlitPipeline* found = VideoBlit::state(storage_);
    EXPECT_NE(found, nullptr);
    // Gives the function something to refer to when no state exists: the failure is recorded and
    // the caller reads an empty state instead of following a null pointer.
    static const VideoBlitPipeline none;
    return found != nullptr ? *found : none;
  }

  kavelo::test::HeadlessGl gl_;
  PrimitivePipelines storage_;
  std::shared_ptr<gpu::Texture> target_;
  std::shared_ptr<gpu::TextureView> view_;
};

TEST_F(VideoBlitGl, StretchesThePictureOverTheClipTopLeftFirst) {
  ASSERT_TRUE(prepare(video_quarter_frame(), 1));
  // Rectangles are x, y, width, height, so this one covers x 8 to 40 and y 8 to 32.
  render({8, 8, 32, 24});
  const auto image = read();
  // The clip is 32 × 24, so each texel covers 16 × 12; its outer half is the texel's own colour under
  // linear filtering and clamped edges, the rest blends towards its neighbours.
  EXPECT_TRUE(filled(image, 8, 8, 16, 14, kVideoRed)) << "top left";
  EXPECT_TRUE(filled(image, 32, 8, 40, 14, kVideoGreen)) << "top right";
  EXPECT_TRUE(filled(image, 8, 26, 16, 32, kVideoBlue)) << "bottom left";
  EXPECT_TRUE(filled(image, 32, 26, 40, 32, kVideoWhite)) << "bottom right";
  EXPECT_TRUE(untouched_outside(image, 8, 8, 40, 32));
  // (24, 20) is the centre of the rectangle, 8 + 16 and 8 + 12, where the four texels meet and
  // linear filtering mixes them.
  const VideoRgba middle = at(image, 24, 20);
  EXPECT_NE(middle, kVideoRed);
  EXPECT_NE(middle, kVideoWhite);
}

TEST_F(VideoBlitGl, BeforeAnyPictureNothingIsDrawn) {
  // A null frame counts as success: the pipeline is set up, but there is no texture to draw from
  // yet.
  ASSERT_TRUE(prepare(nullptr, 0));
  EXPECT_EQ(state().texture, nullptr);
  EXPECT_NE(state().pipeline, nullptr) << "the pipeline is made at the first prepare";
  render({8, 8, 32, 24});
  EXPECT_TRUE(untouched_outside(read(), 0, 0, 0, 0));
  // A render without any prepare has no state at all, and draws nothing either.
  PrimitivePipelines empty;
  auto encoder = gl_.device->create_command_encoder("empty");
  EXPECT_TRUE(VideoBlit::render(*encoder, empty, view_, {0, 0, 64, 48}));
  submit(*encoder);
  EXPECT_TRUE(untouched_outside(read(), 0, 0, 0, 0));
}

TEST_F(VideoBlitGl, UploadsOnlyAnotherPictureAndMakesATextureOnlyForAnotherSize) {
  const auto first = video_quarter_frame();
  ASSERT_TRUE(prepare(first, 1));
  // Copying the shared pointer keeps the first texture alive, so a later one cannot reuse its
  // address and pass for it in the comparisons below.
  const std::shared_ptr<gpu::Texture> texture = state().texture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->label(), "video_tex");
  EXPECT_EQ(state().bind->label(), "video_blit_bind");
  ASSERT_TRUE(prepare(first, 1));
  EXPECT_EQ(state().uploads, 1u) << "the same picture and count twice: one upload";

  ASSERT_TRUE(prepare(video_picture(2, 2, std::vector<VideoRgba>(4, kVideoWhite)), 2));
  EXPECT_EQ(state().uploads, 2u);
  EXPECT_EQ(state().texture, texture) << "a picture of the same size reuses the texture";
  EXPECT_EQ(state().textures_made, 1u);

  ASSERT_TRUE(prepare(video_picture(4, 2, std::vector<VideoRgba>(8, kVideoBlue)), 3));
  EXPECT_NE(state().texture, texture) << "another size: a new texture";
  EXPECT_EQ(state().width, 4u);
  EXPECT_EQ(state().height, 2u);
  EXPECT_EQ(state().textures_made, 2u);
  render({0, 0, 64, 48});
  EXPECT_TRUE(filled(read(), 0, 0, 64, 48, kVideoBlue));

  // A new run counts from the start again: its picture is another one even at a count seen before.
  ASSERT_TRUE(prepare(video_picture(4, 2, std::vector<VideoRgba>(8, kVideoRed)), 3));
  // The uploads so far are the quarter frame, white, blue and now red. Red shares its size and the
  // count 3 with blue, so the count alone cannot decide whether to upload.
  EXPECT_EQ(state().uploads, 4u);
}

TEST_F(VideoBlitGl, TheCarriedPictureOfASeekIsStillDrawn) {
  const auto shown = video_quarter_frame();
  ASSERT_TRUE(prepare(shown, 5));
  render({8, 8, 32, 24});
  // The new run has no picture of its own yet: the player still hands over the old one, same count.
  ASSERT_TRUE(prepare(shown, 5));
  render({0, 0, 64, 48});
  const auto image = read();
  // Stretched over 64 × 48, a texel covers 32 × 24, and the pure part at its outer corner is 16 ×
  // 12.
  EXPECT_TRUE(filled(image, 0, 0, 16, 12, kVideoRed));
  EXPECT_TRUE(filled(image, 48, 36, 64, 48, kVideoWhite));
  EXPECT_EQ(state().uploads, 1u);
}

TEST_F(VideoBlitGl, AShortPictureIsNotUploadedAndTheLastGoodOneStays) {
  ASSERT_TRUE(prepare(video_picture(2, 2, {kVideoGreen, kVideoGreen, kVideoGreen, kVideoGreen}), 1));
  app::VideoFrame short_frame;
  short_frame.width = 2;
  short_frame.height = 2;
  short_frame.pixels.assign(12, 0);  // three pixels of four
  // Two by two texels need 16 bytes and the frame has 12. The call must still succeed, so such a
  // frame is passed over without stopping the drawing.
  ASSERT_TRUE(prepare(std::make_shared<const app::VideoFrame>(short_frame), 2));
  app::VideoFrame empty_frame;  // no size at all
  ASSERT_TRUE(prepare(std::make_shared<const app::VideoFrame>(empty_frame), 3));
  EXPECT_EQ(state().uploads, 1u);
  // Green over the whole target shows that neither the short frame nor the empty one replaced the
  // picture.
  render({0, 0, 64, 48});
  EXPECT_TRUE(filled(read(), 0, 0, 64, 48, kVideoGreen));
}

TEST_F(VideoBlitGl, APictureReachingPastTheClipShowsOnlyItsPartInside) {
  ASSERT_TRUE(prepare(video_quarter_frame(), 1));
  // The picture spans x -32 .. 32 of the target, the clip its visible half: green over white.
  render({0, 8, 32, 24}, {-32, 8, 64, 24});
  const auto image = read();
  // Over 64 pixels a texel is 32 wide, so the right column runs from x 0 to 32 and is pure from 16
  // on.
  EXPECT_TRUE(filled(image, 16, 8, 32, 14, kVideoGreen));
  EXPECT_TRUE(filled(image, 16, 26, 32, 32, kVideoWhite));
  // Were the picture squeezed into the clip instead, red would fill x 0 to 8 and this pixel would
  // show it.
  EXPECT_NE(at(image, 1, 10), kVideoRed) << "the picture's left half lies outside the clip";
  EXPECT_TRUE(untouched_outside(image, 0, 8, 32, 32));
}

TEST_F(VideoBlitGl, AStateOfAnotherTypeIsAnInternalError) {
  // Fills the blit's own slot in the storage with a string, so prepare finds an entry of the wrong
  // type there.
  storage_.insert<VideoBlit>(std::string("not a pipeline"));
  const auto prepared = prepare(video_quarter_frame(), 1);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message, "renderer should have the proper type");
  // Asks VideoBlit directly, because the fixture's state() counts a null result as a failure.
  EXPECT_EQ(VideoBlit::state(storage_), nullptr);
}

}  // namespace
}  // namespace kavelo::desktop
