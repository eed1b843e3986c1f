// The sticker sheet renderer on the GL back end (EGL surfaceless, llvmpipe): three stacks' top sheets against
// a golden picture, and probes of the card's gradient, its cut lower edge and its lifted corner.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/sticker_sheet_renderer.hpp"
#include "support/gpu_context.hpp"
#include "system/stack_parts.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Draws stacks through the real path of init, prepare, begin_frame and draw into an offscreen
// target, then reads the pixels back and judges them. The fixture's render helper builds a fresh
// world and renderer for each call, so tests share no drawn state. The pixel helper turns a point
// on a card into a frame pixel, which lets the probes be written in card units. One test compares
// the whole picture; the others probe single points whose colour follows from the gradient, the
// cut edge or the lift.
constexpr std::uint32_t frame_width = 256;
constexpr std::uint32_t frame_height = 192;
// 320 × 240 board units in view, centred on the origin.
constexpr float frame_zoom = 0.8f;
// On screen a side is 96 × 0.8 = 76.8 pixels. Cards placed 104 units apart therefore keep a gap of
// 8 units, 6.4 pixels, between them.
constexpr float card_side = 96.0f;
constexpr Rgba8 clear_pixel{0, 0, 0, 0};

struct SheetSetup {
  float x;
  float progress;
  const char* colour;
};

class StickerSheetGl : public kavelo::test::GlDeviceTest {
 protected:
  gpu::TextureReadback render(const std::vector<SheetSetup>& setups) {
    auto state = renderer::headless_gpu_state(device_);
    // Set before init, and used again for the target below, so the renderer is set up with the
    // format it will draw into.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    renderer::HeadlessRenderContext context;
    context.attach_gpu(state);
    StickerSheetRenderer sheets;
    sheets.init(state);
    // Checks in this helper are EXPECT rather than ASSERT, because a fatal gtest assertion returns
    // without a value and this function has one to return.
    EXPECT_TRUE(sheets.initialised());

    core::WorldContext world;
    std::vector<Entity> stacks;
    for (const SheetSetup& setup : setups) {
      const Entity stack = world.spawn();
      (void)world.insert_component(stack, StickerStackMarker{});
      (void)world.insert_component(stack, core::Transform{.position = {setup.x, 0.0f}});
      (void)world.insert_component(stack, StickerStack{setup.colour, card_side, card_side});
      StickerStackAnimation animation;
      animation.progress = setup.progress;
      (void)world.insert_component(stack, animation);
      (void)world.insert_component(stack, StickerStackVisualLink{});
      // Runs after the stack's own components are in place; it creates the parts, among them the
      // top sheet that prepare looks up through the link.
      write_stack_parts(world, stack, card_side, card_side, parse_stack_colour(setup.colour));
      stacks.push_back(stack);
    }
    renderer::FrameContext frame;
    frame.gpu = &state;
    renderer::DrawGroup group;
    group.renderer = "sticker";
    sheets.prepare(world, stacks, frame, group.items);
    EXPECT_EQ(group.items.size(), setups.size());

    auto target = make_target(frame_width, frame_height, state.config.format);
    auto depth = renderer::create_depth_stencil_texture(device(), frame_width, frame_height, 1);
    EXPECT_TRUE(depth);
    auto encoder = device().create_command_encoder("sticker_sheet_frame");
    {
      // The inner scope ends the pass before the encoder is submitted; the attachment views live
      // just as long.
      auto view = target->create_view();
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = depth->view;
      auto pass = encoder->begin_render_pass(
          {"board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {0, 0, 0, 0}}}, depth_attachment});
      // Counts draw calls, not sheets: however many stacks are passed in, one instanced call is
      // expected.
      std::uint32_t draws = 0;
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws;
      draw_context.camera = renderer::Camera{
          .width = float(frame_width), .height = float(frame_height), .x = 0.0f, .y = 0.0f, .zoom = frame_zoom};
      sheets.begin_frame();
      sheets.draw(context, group, draw_context);
      EXPECT_EQ(draws, 1u);
    }
    submit(*encoder);
    return read(target);
  }

  // The pixel at a point of a card given in its own frame (origin at its centre, y down).
  static Rgba8 card_pixel(const gpu::TextureReadback& frame, float card_x, float local_x, float local_y) {
    // Zoom first, then shift the board's origin to the middle of the frame. For the middle card, x
    // = 44 gives 44 × 0.8 + 128 = 163.2, and the cast cuts that to column 163. There is no y for
    // the card since render places each one at y = 0.
    const float screen_x = (card_x + local_x) * frame_zoom + frame_width / 2.0f;
    const float screen_y = local_y * frame_zoom + frame_height / 2.0f;
    return pixel_at(frame, static_cast<std::uint32_t>(screen_x), static_cast<std::uint32_t>(screen_y));
  }

  // A sum from 0 to 765 that leaves alpha out.
  static int brightness(Rgba8 pixel) { return pixel.r + pixel.g + pixel.b; }
};

const std::vector<SheetSetup> golden_sheets{
    {-104.0f, 0.0f, "#FFF7AE"}, {0.0f, 1.0f, "#A0D8FF"}, {104.0f, 0.0f, "yellow"}};

TEST_F(StickerSheetGl, ThreeSheetsMatchTheGolden) {
  const auto frame = render(golden_sheets);
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "sticker/stack_sheets.png", 3);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(StickerSheetGl, TheCardCentreShowsTheGradientMidway) {
  const auto frame = render(golden_sheets);
  // "#A0D8FF" 12 % towards white at the end, 5 % more at the start; the centre is halfway between them.
  const float end[3] = {160.0f / 255.0f, 216.0f / 255.0f, 1.0f};
  for (int channel = 0; channel < 3; ++channel) {
    const float finish = end[channel] + (1.0f - end[channel]) * 0.12f;
    const float start = finish + (1.0f - finish) * 0.05f;
    // For red: 160 / 255 = 0.627 becomes 0.672 at the end and 0.689 at the start, so the middle is
    // about 173.5 of 255. Blue is already full and stays at 255.
    const float expected = 255.0f * (start + finish) / 2.0f;
    const Rgba8 centre = card_pixel(frame, 0.0f, 0.5f, 0.5f);
    const int value = channel == 0 ? centre.r : channel == 1 ? centre.g : centre.b;
    EXPECT_NEAR(value, expected, 3.0) << "channel " << channel;
  }
  EXPECT_EQ(card_pixel(frame, 0.0f, 0.5f, 0.5f).a, 255);
}

TEST_F(StickerSheetGl, BelowTheLowerRightCurveAndOutsideTheQuadsIsClear) {
  const auto frame = render(golden_sheets);
  for (const SheetSetup& setup : golden_sheets) {
    // The same 44 units from the centre that are card on the left are cut away on the right, where
    // the lower edge has bent upwards.
    EXPECT_EQ(card_pixel(frame, setup.x, 44.0f, 44.0f), clear_pixel) << setup.colour;
    EXPECT_NE(card_pixel(frame, setup.x, -44.0f, 36.0f), clear_pixel) << "the lower left corner is card";
  }
  // Two opposite frame corners, then points above and below the middle card, which covers rows
  // 57.6 to 134.4.
  for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{255u, 191u}, std::pair{128u, 10u}, std::pair{128u, 180u}}) {
    EXPECT_EQ(pixel_at(frame, x, y), clear_pixel) << x << ", " << y;
  }
}

TEST_F(StickerSheetGl, TheHoveredCornerIsLiftedAndTheRestingOneIsNot) {
  // Two sheets of one colour that differ only by their hover progress.
  const auto frame = render({{-80.0f, 0.0f, "#FFF7AE"}, {80.0f, 1.0f, "#FFF7AE"}});
  // Exact equality can be asked for because the cards stand 160 × 0.8 = 128 whole pixels apart, so
  // both probes fall on the same spot within their card.
  EXPECT_EQ(card_pixel(frame, -80.0f, 0.5f, 0.5f), card_pixel(frame, 80.0f, 0.5f, 0.5f)) << "the centres agree";
  // Within the lifted flap near the right edge: darker than the card there while hovered, plain card at rest.
  const Rgba8 resting = card_pixel(frame, -80.0f, 38.4f, 21.0f);
  const Rgba8 hovered = card_pixel(frame, 80.0f, 38.4f, 21.0f);
  EXPECT_NE(resting, hovered);
  EXPECT_LT(brightness(hovered), brightness(resting) - 20);
  // Guards the comparison above: the resting corner must look like its own centre, so the
  // difference comes from the lift and not from the gradient.
  EXPECT_LT(std::abs(brightness(resting) - brightness(card_pixel(frame, -80.0f, 0.5f, 0.5f))), 20);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
