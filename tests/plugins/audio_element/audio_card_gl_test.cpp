// The card program on headless GL: a paused card at 0 %, a playing one at 40 % and a turned, scaled one,
// compared with a golden picture and probed where the CPU twin says each part lies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "layout/audio_card_layout.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/audio_card_twin.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// With the camera centred on (160, 120) at zoom 1, world units and picture pixels coincide, the
// origin being the top-left corner. Changing the size means moving the cards and the corner probes
// too.
constexpr std::uint32_t frame_width = 320;
constexpr std::uint32_t frame_height = 240;
// Two cards fit side by side: centred on x = 82 and x = 238 they cover 12 to 152 and 168 to 308.
constexpr float card_width = 140.0f;

// Compares alpha as well as colour. The tolerance has to stay below the gap between the colours
// probed: the track's red is 219 and white's is 255, a difference of 36, so 24 still tells them
// apart.
bool near_colour(Rgba8 got, Rgba8 want, int tolerance = 24) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

// Rounds to the nearest step, so the accent becomes (107, 92, 232) and the track (219, 222, 235).
// Inputs must lie between 0 and 1.
Rgba8 eight_bit(float r, float g, float b) {
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
  return Rgba8{byte(r), byte(g), byte(b), 255};
}

class AudioCardsGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the code below would go on with a device that may not exist.
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    render_context_.attach_gpu(state_);
    renderer_ = std::make_unique<AudioElementRenderer>();
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
  }
  void TearDown() override {
    renderer_.reset();  // its GL objects go while the context is still current
    GlDeviceTest::TearDown();
  }

  // Spawns a card as prepare() expects to find it. The fixture doesn't call update_world, so the
  // height is taken from the layout for one title line and the bounding box is centred on the
  // origin to match. Without a playback the card gets no AudioPlayback component.
  core::Entity add(float x, float y, float scale, float rotation, std::optional<AudioPlayback> playback) {
    const float height = audio_card_layout(card_width, 1).height;
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, y}, {scale, scale}, rotation, 0.0f}));
    EXPECT_TRUE(world_.insert_component(entity, AudioSource{.url = "u", .width = card_width, .height = height,
                                                            .duration = 10.0f}));
    EXPECT_TRUE(world_.insert_component(
        entity, core::BoundingBox{{-card_width / 2, -height / 2}, {card_width / 2, height / 2}}));
    if (playback) {
      EXPECT_TRUE(world_.insert_component(entity, *playback));
    }
    entities_.push_back(entity);
    visible_.insert(entity);
    return entity;
  }

  // Hands the renderer the cards in the order they were added, with the visible set and the
  // camera, and returns the draw items it appends. The uniforms the test later reads through
  // cards() exist only after this call.
  std::vector<renderer::DrawItem> prepare() {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.visible = &visible_;
    frame.camera = camera_;
    std::vector<renderer::DrawItem> items;
    renderer_->prepare(world_, entities_, frame, items);
    return items;
  }

  // Records one pass into a fresh colour and depth target, submits it and reads the picture back.
  // The pass is ended inside the inner block, before the encoder is submitted.
  gpu::TextureReadback draw(const std::vector<renderer::DrawItem>& items) {
    auto target = make_target(frame_width, frame_height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, frame_width, frame_height, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("audio_cards");
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      // Cleared to alpha 0, so any pixel left uncovered reads as transparent in the corner probes.
      descriptor.color_attachments.push_back(
          {*target->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {0, 0, 0, 0}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *depth->texture->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "audio-element";
      renderer_->draw(render_context_, group, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  // The pixel under a point of an unturned, unscaled card's own frame (top-left origin).
  static Rgba8 at(const gpu::TextureReadback& picture, const AudioUniform& card, core::Vec2 p) {
    // world_pos is the card's top-left corner. For the card centred on x = 82 it is 12, so a point
    // 120 units into the card falls in column 132. The casts drop the fraction, which picks the
    // pixel containing the point.
    return pixel_at(picture, static_cast<std::uint32_t>(card.world_pos[0] + p.x),
                    static_cast<std::uint32_t>(card.world_pos[1] + p.y));
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  std::unique_ptr<AudioElementRenderer> renderer_;
  core::WorldContext world_;
  core::EntitySet visible_;
  std::vector<core::Entity> entities_;
  renderer::Camera camera_{.width = float(frame_width), .height = float(frame_height), .x = frame_width / 2.0f,
                           .y = frame_height / 2.0f, .zoom = 1.0f};
};

TEST_F(AudioCardsGl, PausedPlayingAndTurnedCardsMatchTheGoldenAndTheTwin) {
  // The second playback value is the playing flag and the first the position. Over a duration of
  // 10, positions 0, 4 and 7.5 give progress 0, 0.4 and 0.75.
  const core::Entity paused = add(82, 45, 1.0f, 0.0f, AudioPlayback{0.0f, 0});
  const core::Entity playing = add(238, 45, 1.0f, 0.0f, AudioPlayback{4.0f, 1});
  // Turned and scaled, so at() cannot address its parts. Its centre and the golden picture are
  // what check it.
  add(160, 165, 1.5f, 0.3f, AudioPlayback{7.5f, 0});
  const auto items = prepare();
  ASSERT_EQ(items.size(), 3u);
  renderer_->on_camera_changed(camera_, state_);
  const auto picture = draw(items);

  const Rgba8 accent = eight_bit(0.42f, 0.36f, 0.91f);
  const Rgba8 white{255, 255, 255, 255};
  const Rgba8 track = eight_bit(0.86f, 0.87f, 0.92f);

  // Probe positions come from the uniform the renderer wrote for this card, passed through the
  // twin. A disagreement between shader and twin therefore shows up as a wrong colour at a named
  // part.
  const AudioUniform first = renderer_->cards().find(paused)->written;
  const AudioCardShapes a = audio_card_shapes(first);
  // Four fifths of the radius below the centre is still inside the disc but clear of the icon.
  EXPECT_TRUE(near_colour(at(picture, first, {a.button.x, a.button.y + 0.8f * a.radius}), accent))
      << at(picture, first, {a.button.x, a.button.y + 0.8f * a.radius});
  EXPECT_TRUE(near_colour(at(picture, first, a.button), white)) << "the play triangle";
  EXPECT_TRUE(near_colour(at(picture, first, {card_width - 20, 12}), white)) << "the card";
  // At 0 % the thumb sits at the left end of the track, far from this point near the right end.
  EXPECT_TRUE(near_colour(at(picture, first, {a.track_end - 8, a.bar_y}), track)) << "no fill at 0 %";

  const AudioUniform second = renderer_->cards().find(playing)->written;
  const AudioCardShapes b = audio_card_shapes(second);
  // The probe is off centre because the middle of the pause icon is a gap in the accent colour.
  EXPECT_TRUE(near_colour(at(picture, second, {b.button.x + 0.26f * b.radius, b.button.y}), white))
      << "a pause bar " << at(picture, second, {b.button.x + 0.26f * b.radius, b.button.y});
  // The fill ends at 0.4 of the track, so a probe at 0.2 falls on it and one at 0.8 beyond it,
  // both away from the thumb.
  EXPECT_TRUE(near_colour(at(picture, second, {b.pad + 0.2f * (b.track_end - b.pad), b.bar_y}), accent))
      << "the fill";
  EXPECT_TRUE(near_colour(at(picture, second, {b.pad + 0.8f * (b.track_end - b.pad), b.bar_y}), track))
      << "the track past the fill";
  EXPECT_TRUE(near_colour(at(picture, second, {b.fill_end, b.bar_y}), white)) << "the thumb";

  // The first card starts at x = 12, so this corner must keep the clear value.
  EXPECT_EQ(pixel_at(picture, 2, 2).a, 0) << "clear outside";
  EXPECT_EQ(pixel_at(picture, 317, 237).a, 0);
  EXPECT_NE(pixel_at(picture, 160, 165).a, 0) << "the turned card covers its centre";

  // Compared after the probes, whose failures name the part that is wrong, while the golden also
  // covers whatever no probe touches.
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(picture), "audio_element/cards.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
