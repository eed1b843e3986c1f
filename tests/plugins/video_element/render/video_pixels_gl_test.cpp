// The card program on headless GL: a 320 × 180 card of a solid poster compared with a golden picture and
// probed where the poster, the play button, its triangle and the duration pill lie; then the same card
// mirrored, whose pill and button stay on it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/renderer/runtime/camera.hpp"
#include "support/gpu_context.hpp"
#include "video_board.hpp"

namespace quillmere::plugins::video_element {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Leaves a margin of 40 pixels on every side of the 320 × 180 card: (400 - 320) / 2 and (260 -
// 180) / 2.
constexpr std::uint32_t frame_width = 400;
constexpr std::uint32_t frame_height = 260;
constexpr Rgba8 poster{200, 40, 40, 255};
constexpr Rgba8 white{255, 255, 255, 255};

// The colour that remains when black is laid over it: factor 0.55 turns (200, 40, 40) into (110,
// 22, 22). Adding 0.5 makes the cast round to nearest; the factor must lie between 0 and 1 to stay
// within a byte.
Rgba8 scaled(Rgba8 colour, float factor) {
  return {static_cast<std::uint8_t>(colour.r * factor + 0.5f), static_cast<std::uint8_t>(colour.g * factor + 0.5f),
          static_cast<std::uint8_t>(colour.b * factor + 0.5f), 255};
}

// Compares red, green and blue one by one and leaves alpha out. The bytes widen to int before the
// subtraction, so a negative difference doesn't wrap.
bool near_colour(Rgba8 a, Rgba8 b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class VideoPixelsGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would go on without a usable device.
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    render_context_.attach_gpu(state_);
    // Keeps each callback without answering it, so no poster arrives by itself; draw_card hands
    // the picture in.
    auto fetch = [requests = requests_](std::string, std::function<void(utils::FetchResult)> done) {
      requests->push_back(std::move(done));
    };
    renderer_ = std::make_unique<VideoRenderer>(std::make_unique<PosterLoads>(fetch));
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
  }
  void TearDown() override {
    // The order matters: answer the waiting downloads, poll so their loads run to the end, then
    // free the renderer while the base class still has its device. The renderer is checked because
    // SetUp may have stopped before making it.
    for (auto& done : *requests_) done(std::unexpected(std::string("Fetch error: test ended")));
    requests_->clear();
    if (renderer_) renderer_->loads().poll();
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  // A 320 × 180 card centred in the frame, its poster already uploaded.
  core::Entity add_card(core::Vec2 scale) {
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{200.0f, 130.0f}, scale, 0.0f, 0.0f}));
    VideoSource source;
    source.url = "https://media.example/clip.mp4";
    source.poster_url = "/posters/solid.png";
    EXPECT_TRUE(world_.insert_component(entity, source));
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{-160, -90}, {160, 90}}));
    return entity;
  }

  gpu::TextureReadback draw_card(core::Entity card) {
    core::EntitySet visible;
    visible.insert(card);
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.visible = &visible;
    frame.camera = camera_;
    std::vector<renderer::DrawItem> items;
    renderer_->prepare(world_, std::vector<core::Entity>{card}, frame, items);
    // With no poster yet, the first prepare only asks for it and gives no item. The decoded
    // picture is then handed in under the same address, and the second prepare takes it up and
    // produces the card's item.
    if (items.empty()) {
      renderer_->loads().pending_uploads().borrow_mut()->push_back(
          PendingTextureUpload{"/posters/solid.png", testing::solid_pixels(64, 36, {200, 40, 40, 255}), 64, 36});
      renderer_->prepare(world_, std::vector<core::Entity>{card}, frame, items);
    }
    EXPECT_EQ(items.size(), 1u);

    auto target = make_target(frame_width, frame_height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, frame_width, frame_height, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("video_pixels");
    {
      auto pass = encoder->begin_render_pass(white_pass("board_pass", *target, *depth->texture));
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "video-element";
      renderer_->draw(render_context_, group, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  // Shared with the fetch lambda, which lives on inside the renderer, so TearDown sees the same
  // callbacks the loads handed over.
  std::shared_ptr<std::vector<std::function<void(utils::FetchResult)>>> requests_ =
      std::make_shared<std::vector<std::function<void(utils::FetchResult)>>>();
  std::unique_ptr<VideoRenderer> renderer_;
  core::WorldContext world_;
  // Centred on (200, 130) at zoom 1, so world coordinates equal pixel coordinates and the probes
  // can be read straight from the card's geometry.
  renderer::Camera camera_{.width = float(frame_width), .height = float(frame_height), .x = frame_width / 2.0f,
                           .y = frame_height / 2.0f, .zoom = 1.0f};
};

// The card spans (40, 40)–(360, 220). The play circle has radius 0.14 × 180 = 25.2 around (200, 130), its
// triangle's base at 0.4 × 25.2 left of the centre; the pill is 45.54 × 19.8 with its centre 9 + 22.77 in
// from the right edge and 9 + 9.9 up from the bottom.
TEST_F(VideoPixelsGl, TheCardShowsItsPosterButtonAndPillAsTheGoldenDoes) {
  const auto shown = draw_card(add_card({1.0f, 1.0f}));
  EXPECT_EQ(pixel_at(shown, 20, 20), white) << "outside the card";
  EXPECT_TRUE(near_colour(pixel_at(shown, 45, 45), poster)) << pixel_at(shown, 45, 45);
  EXPECT_TRUE(near_colour(pixel_at(shown, 200, 130), white)) << pixel_at(shown, 200, 130);
  // 18 left of the centre is inside the circle of radius 25.2 but outside the triangle, whose base
  // is at 200 - 10.08 = 189.92. Here only the button's dark disc covers the poster.
  EXPECT_TRUE(near_colour(pixel_at(shown, 182, 130), scaled(poster, 0.55f))) << pixel_at(shown, 182, 130);
  // The pill's centre is at 360 - 31.77 = 328.23 and 220 - 18.9 = 201.1.
  EXPECT_TRUE(near_colour(pixel_at(shown, 328, 201), scaled(poster, 0.45f))) << pixel_at(shown, 328, 201);
  EXPECT_TRUE(near_colour(pixel_at(shown, 72, 201), poster)) << "no pill at the bottom left";

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(shown), "video/card.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(VideoPixelsGl, AMirroredCardKeepsItsPillAndButtonOnIt) {
  const auto shown = draw_card(add_card({-1.0f, 1.0f}));
  EXPECT_TRUE(near_colour(pixel_at(shown, 45, 45), poster)) << pixel_at(shown, 45, 45);
  EXPECT_TRUE(near_colour(pixel_at(shown, 200, 130), white)) << pixel_at(shown, 200, 130);
  // Mirrored with the card (and with its duration label, a child): the pill is in the bottom-left corner.
  EXPECT_TRUE(near_colour(pixel_at(shown, 72, 201), scaled(poster, 0.45f))) << pixel_at(shown, 72, 201);
  // The right-hand corner, where the unmirrored card has its pill, must show bare poster; 72 and
  // 328 lie equally far from the centre at 200.
  EXPECT_TRUE(near_colour(pixel_at(shown, 328, 201), poster)) << pixel_at(shown, 328, 201);
  // The triangle is mirrored too, so its base is now at 210.08 and the bare part of the disc is
  // probed 18 to the right of the centre.
  EXPECT_TRUE(near_colour(pixel_at(shown, 218, 130), scaled(poster, 0.55f))) << pixel_at(shown, 218, 130);
}

}  // namespace
}  // namespace quillmere::plugins::video_element
