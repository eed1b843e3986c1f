#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "support/gpu_context.hpp"
#include "support/png_image.hpp"

namespace quillmere::plugins::overlay {
namespace {

using kavelo::test::pixel_at;

class OverlayPixels : public kavelo::test::GlDeviceTest {};

// A 64 × 64 view whose world units are screen pixels (centre (32, 32), zoom 1), cleared to white. The
// golden shows an axis-aligned selection frame from (24, 8) to (56, 36): four 2 px blue edges, eight white
// handles of radius 6 with a blue rim at the corners and edge midpoints, and the black two-arrow rotate
// icon centred 24 px diagonally beyond the bottom-left corner, at about (7, 53).
TEST_F(OverlayPixels, SelectionFrameWithHandlesMatchesGolden) {
  constexpr std::uint32_t size = 64;
  auto target = make_target(size, size, gpu::TextureFormat::rgba8unorm_srgb);
  auto depth = device().create_texture({"overlay_test_depth", {size, size, 1}, 1, 1, gpu::TextureDimension::d2,
                                        gpu::TextureFormat::depth24plus_stencil8,
                                        gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target && depth);

  renderer::GpuState state = renderer::headless_gpu_state(device_);
  state.config.width = size;
  state.config.height = size;
  OverlayRenderer overlay;
  ASSERT_TRUE(overlay.init_gpu(state));

  core::WorldContext world;
  const std::vector<core::Entity> visible = {world.spawn()};
  core::preview::SelectionFrame frame;
  frame.handle_mode = 0;
  frame.rotate_handle = true;
  frame.x0 = 24, frame.y0 = 8, frame.x1 = 56, frame.y1 = 36;
  const std::vector<core::PreviewItem> previews = {frame};
  const OverlayInteraction interaction{previews, {}};
  OverlayFrame input;
  input.gpu = &state;
  input.interaction = &interaction;
  input.camera = {static_cast<float>(size), static_cast<float>(size), 32.0f, 32.0f, 1.0f};
  input.visible_entities = visible;
  input.world = &world;
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(overlay.prepare(input, items));
  ASSERT_EQ(items.size(), 1u);

  auto encoder = device().create_command_encoder("overlay_pixels");
  {
    auto pass = encoder->begin_render_pass(white_pass("overlay_pass", *target, **depth));
    EXPECT_EQ(overlay.draw(pass, items[0].group_key_b), 2u);  // chrome, then the icon
  }
  submit(*encoder);
  const auto readback = read(target);

  // Spot checks that hold whatever the golden: a handle's centre is white, the frame's edge blue, the
  // inside of the frame untouched, and the icon darkens its rectangle somewhere.
  const auto centre = pixel_at(readback, 24, 8);
  EXPECT_GT(centre.r, 240);
  EXPECT_GT(centre.b, 240);
  const auto edge = pixel_at(readback, 32, 36);
  // The 2 px edge's anti-aliasing ramp spans its whole half-width, so its pixels are a light blue.
  EXPECT_LT(edge.r, 230);
  EXPECT_GT(edge.b, 240);
  EXPECT_EQ(pixel_at(readback, 40, 22), (kavelo::test::Rgba8{255, 255, 255, 255}));
  int darkest = 255;
  for (std::uint32_t y = 42; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 19; ++x) darkest = std::min<int>(darkest, pixel_at(readback, x, y).g);
  }
  EXPECT_LT(darkest, 60);

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(readback), "overlay/selection_frame.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::overlay
