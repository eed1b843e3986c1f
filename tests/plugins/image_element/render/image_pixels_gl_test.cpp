// The image program on headless GL: a 4 × 4 checker magnified, the same picture turned and scaled, and a
// two-frame GIF at two clock times, compared with a golden picture and probed at texel centres.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image_board.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::image_element {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::uint32_t gl_frame_width = 256;
constexpr std::uint32_t gl_frame_height = 192;
constexpr Rgba8 gl_white{255, 255, 255, 255};
constexpr Rgba8 gl_red{255, 0, 0, 255};
constexpr Rgba8 gl_blue{0, 0, 255, 255};
constexpr Rgba8 gl_green{0, 255, 0, 255};
constexpr Rgba8 gl_magenta{255, 0, 255, 255};

// Within 64 of the colour on every channel: the texel shows, though the software rasteriser's anisotropic
// filter lets some of its neighbours in even where the picture is magnified.
bool near_colour(Rgba8 a, Rgba8 b, int tolerance = 64) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Red and blue texels in a checker, red at the top-left.
RgbaBitmap checker_4x4() {
  RgbaBitmap bitmap;
  bitmap.width = 4;
  bitmap.height = 4;
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const bool red = (x + y) % 2 == 0;
      bitmap.pixels.insert(bitmap.pixels.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255), 255});
    }
  }
  return bitmap;
}

class ImagePixelsGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    render_context_.attach_gpu(state_);
    auto fetch = [requests = requests_](std::string, std::function<void(utils::FetchResult)> done) {
      requests->push_back(std::move(done));
    };
    renderer_ = std::make_unique<ImageRenderer>(std::make_unique<ImageLoads>(fetch), clock_);
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
  }
  void TearDown() override {
    // Awaited downloads answer and their loads end before the loads go (see ImageBoard's destructor).
    for (auto& done : *requests_) done(std::unexpected(std::string("Fetch error: test ended")));
    requests_->clear();
    if (renderer_) renderer_->loads().poll();
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  core::Entity add(const std::string& url, float x, float y, float size, float rotation = 0.0f,
                   core::Vec2 scale = {1.0f, 1.0f}) {
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, y}, scale, rotation, 0.0f}));
    ImageSource source;
    source.url = url;
    source.width = size;
    source.height = size;
    EXPECT_TRUE(world_.insert_component(entity, source));
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{-size / 2, -size / 2}, {size / 2, size / 2}}));
    entities_.push_back(entity);
    visible_.insert(entity);
    return entity;
  }

  std::vector<renderer::DrawItem> prepare() {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.visible = &visible_;
    frame.camera = camera_;
    std::vector<renderer::DrawItem> items;
    renderer_->prepare(world_, entities_, frame, items);
    return items;
  }

  gpu::TextureReadback draw(const std::vector<renderer::DrawItem>& items) {
    auto target = make_target(gl_frame_width, gl_frame_height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, gl_frame_width, gl_frame_height, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("image_pixels");
    {
      auto pass = encoder->begin_render_pass(white_pass("board_pass", *target, *depth->texture));
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "image-element";
      renderer_->draw(render_context_, group, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  void decoded(const std::string& url, ImageContent content) {
    renderer_->loads().decoded_queue().borrow_mut()->push_back(DecodedImage{url, std::move(content)});
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  utils::ManualClock clock_{10'000};
  std::shared_ptr<std::vector<std::function<void(utils::FetchResult)>>> requests_ =
      std::make_shared<std::vector<std::function<void(utils::FetchResult)>>>();
  std::unique_ptr<ImageRenderer> renderer_;
  core::WorldContext world_;
  core::EntitySet visible_;
  std::vector<core::Entity> entities_;
  renderer::Camera camera_{.width = float(gl_frame_width), .height = float(gl_frame_height),
                           .x = gl_frame_width / 2.0f, .y = gl_frame_height / 2.0f, .zoom = 1.0f};
};

TEST_F(ImagePixelsGl, CheckerTurnedCopyAndGifFrameMatchTheGoldenAndTheClock) {
  const std::string checker = "/pictures/checker.png";
  const std::string gif = "/pictures/two.gif";
  add(checker, 48, 56, 64);                            // texels of 16 × 16 from (16, 24)
  add(checker, 128, 56, 64, 0.5f, {0.75f, 0.75f});     // turned about its centre, 48 wide
  add(gif, 208, 56, 48);
  add(checker, 128, 148, 0, 0.0f, {8.0f, 8.0f});       // natural size 4 × 4, scaled to 32 × 32
  ASSERT_TRUE(prepare().empty());

  decoded(checker, StillImage{checker_4x4()});
  AnimatedImage two;
  two.frames = {testing::solid_bitmap(2, 2, {0, 255, 0, 255}), testing::solid_bitmap(2, 2, {255, 0, 255, 255})};
  two.delays_ms = {100, 100};
  decoded(gif, std::move(two));
  clock_.set_unix_ms(10'050);  // 50 into the loop of 200: the first frame
  const auto items = prepare();
  ASSERT_EQ(items.size(), 4u);
  const auto first = draw(items);

  // Texel centres of the magnified checker keep their colours; its corners and the space around are clear.
  EXPECT_TRUE(near_colour(pixel_at(first, 23, 31), gl_red)) << pixel_at(first, 23, 31);
  EXPECT_TRUE(near_colour(pixel_at(first, 40, 31), gl_blue)) << pixel_at(first, 40, 31);
  EXPECT_TRUE(near_colour(pixel_at(first, 40, 48), gl_red)) << pixel_at(first, 40, 48);
  EXPECT_TRUE(near_colour(pixel_at(first, 72, 80), gl_red)) << pixel_at(first, 72, 80);
  EXPECT_EQ(pixel_at(first, 12, 20), gl_white);
  EXPECT_EQ(pixel_at(first, 84, 92), gl_white);
  EXPECT_EQ(pixel_at(first, 250, 186), gl_white);
  // The turned copy covers its centre and leaves the corners of its unturned square clear.
  EXPECT_NE(pixel_at(first, 128, 56), gl_white);
  EXPECT_EQ(pixel_at(first, 106, 34), gl_white);
  // The GIF shows its first frame.
  EXPECT_TRUE(near_colour(pixel_at(first, 208, 56), gl_green)) << pixel_at(first, 208, 56);
  // The natural-size copy: 4 × 4 texels scaled by 8 from (112, 132).
  EXPECT_TRUE(near_colour(pixel_at(first, 115, 135), gl_red)) << pixel_at(first, 115, 135);
  EXPECT_EQ(pixel_at(first, 108, 128), gl_white);

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(first), "image_element/images.png", 8);
  EXPECT_TRUE(matched) << matched.error();

  clock_.set_unix_ms(10'150);  // the second frame
  const auto later = draw(prepare());
  EXPECT_TRUE(near_colour(pixel_at(later, 208, 56), gl_magenta)) << pixel_at(later, 208, 56);
  EXPECT_TRUE(near_colour(pixel_at(later, 23, 31), gl_red)) << "stills stay as they were";
}

}  // namespace
}  // namespace quillmere::plugins::image_element
