// The guides of a move that snaps by alignment along x and by equal spacing along y, drawn by the editor
// overlay on headless GL.

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/transform_snap.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::renderer {
namespace {

class SnapGuidesGl : public kavelo::test::GlDeviceTest {};

// Pixels of the column range whose colour leans towards `blue` (else towards red).
int leaning_pixels(const gpu::TextureReadback& readback, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                   std::uint32_t y1, bool blue) {
  int count = 0;
  for (std::uint32_t y = y0; y <= y1; ++y) {
    for (std::uint32_t x = x0; x <= x1; ++x) {
      const auto p = kavelo::test::pixel_at(readback, x, y);
      count += blue ? (p.b > p.r + 60) : (p.r > p.b + 60);
    }
  }
  return count;
}

// A 64 × 64 view of world units as pixels. The 17 × 16 selection lands on x 24..41, y 24..40; the element
// above shares its left edge within half a pixel and lies 9.5 units above it, the one below 10.5 units below,
// so the move snaps right by 0.5 and down by 0.5. Every line then runs along the middle of a pixel row or
// column, where the overlay draws it at full strength.
TEST_F(SnapGuidesGl, AlignmentAndDistributionSnapMatchGolden) {
  constexpr std::uint32_t size = 64;
  test::ToolFixture f;
  const core::Entity moving = f.box(0, 0, 17, 16);
  (void)f.box(24.5f, 2, 9.5f, 12.5f);
  (void)f.box(30, 50.5f, 16, 9.6f);
  f.interaction.selection = {moving};
  f.input.viewport_size = {static_cast<float>(size), static_cast<float>(size)};
  f.input.view_center = {32, 32};
  SelectState state;
  state.drag_mode = drag_mode::Move{};
  state.start_frame = core::Rect{0, 0, 17, 16};
  utils::ManualClock clock;
  auto context = f.context();
  const std::vector<core::PreviewItem> guides = snap_move(context, state, {24, 24}, clock);
  ASSERT_TRUE(state.move_snap_x && state.move_snap_y);
  EXPECT_NEAR(*state.move_snap_x, 0.5f, 1e-4f);
  EXPECT_NEAR(*state.move_snap_y, 0.5f, 1e-4f);
  ASSERT_EQ(guides.size(), 7u);

  auto target = make_target(size, size, gpu::TextureFormat::rgba8unorm_srgb);
  auto depth = device().create_texture({"snap_test_depth", {size, size, 1}, 1, 1, gpu::TextureDimension::d2,
                                        gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target && depth);
  GpuState gpu_state = headless_gpu_state(device_);
  gpu_state.config.width = size;
  gpu_state.config.height = size;
  plugins::overlay::OverlayRenderer overlay;
  ASSERT_TRUE(overlay.init_gpu(gpu_state));

  const plugins::overlay::OverlayInteraction interaction{guides, {}};
  plugins::overlay::OverlayFrame input;
  input.gpu = &gpu_state;
  input.interaction = &interaction;
  input.camera = {static_cast<float>(size), static_cast<float>(size), 32.0f, 32.0f, 1.0f};
  input.world = &f.world;
  // The overlay's items ride on a visible entity.
  const std::vector<core::Entity> visible{moving};
  input.visible_entities = visible;
  std::vector<plugins::overlay::OverlayDrawItem> items;
  ASSERT_TRUE(overlay.prepare(input, items));
  ASSERT_FALSE(items.empty());

  auto encoder = device().create_command_encoder("snap_pixels");
  {
    auto pass = encoder->begin_render_pass(white_pass("snap_pass", *target, **depth));
    for (const auto& item : items) overlay.draw(pass, item.group_key_b);
  }
  submit(*encoder);
  const auto readback = read(target);
  // The blue alignment line runs down x = 24.5 to the selection's bottom; the red gap lines down x = 32.5,
  // from 14.5 to 24.5 and from 40.5 to 50.5.
  EXPECT_GT(leaning_pixels(readback, 24, 24, 2, 40, true), 20);
  EXPECT_GT(leaning_pixels(readback, 32, 32, 15, 24, false), 5);
  EXPECT_GT(leaning_pixels(readback, 32, 32, 41, 50, false), 5);
  EXPECT_EQ(leaning_pixels(readback, 50, 63, 0, 63, true) + leaning_pixels(readback, 50, 63, 0, 63, false), 0);
  const auto matched =
      kavelo::test::match_golden(kavelo::test::to_image(readback), "renderer/snap_alignment_distribution.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::renderer
