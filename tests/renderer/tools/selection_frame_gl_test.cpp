// The frame the select tool computes for two rotated rectangles, drawn by the editor overlay on headless GL.

#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "renderer/tools/tool_fixture.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::renderer {
namespace {

class SelectionFrameGl : public kavelo::test::GlDeviceTest {};

// Two 12 × 8 rectangles rotated by 0.4 in a 64 × 64 view of world units as pixels: the frame shares their
// rotation and encloses both.
TEST_F(SelectionFrameGl, TwoRotatedRectanglesMatchGolden) {
  constexpr std::uint32_t size = 64;
  test::ToolFixture f;
  f.interaction.selection = {f.box(14, 22, 12, 8, 0.4f), f.box(34, 30, 12, 8, 0.4f)};
  SelectTool tool;
  auto context = f.context();
  tool.update(context);
  ASSERT_EQ(f.interaction.preview_items.size(), 1u);
  EXPECT_FLOAT_EQ(std::get<core::preview::SelectionFrame>(f.interaction.preview_items[0]).angle, 0.4f);

  auto target = make_target(size, size, gpu::TextureFormat::rgba8unorm_srgb);
  auto depth = device().create_texture({"frame_test_depth", {size, size, 1}, 1, 1, gpu::TextureDimension::d2,
                                        gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target && depth);
  GpuState state = headless_gpu_state(device_);
  state.config.width = size;
  state.config.height = size;
  plugins::overlay::OverlayRenderer overlay;
  ASSERT_TRUE(overlay.init_gpu(state));

  const std::vector<core::Entity> visible(f.interaction.selection.begin(), f.interaction.selection.end());
  const plugins::overlay::OverlayInteraction interaction{f.interaction.preview_items, {}};
  plugins::overlay::OverlayFrame input;
  input.gpu = &state;
  input.interaction = &interaction;
  input.camera = {static_cast<float>(size), static_cast<float>(size), 32.0f, 32.0f, 1.0f};
  input.visible_entities = visible;
  input.world = &f.world;
  std::vector<plugins::overlay::OverlayDrawItem> items;
  ASSERT_TRUE(overlay.prepare(input, items));
  ASSERT_FALSE(items.empty());

  auto encoder = device().create_command_encoder("frame_pixels");
  {
    auto pass = encoder->begin_render_pass(white_pass("frame_pass", *target, **depth));
    overlay.draw(pass, items[0].group_key_b);
  }
  submit(*encoder);
  const auto readback = read(target);
  // The frame is tilted: the view's corners stay untouched, its middle (on the thin frame) is drawn blue.
  EXPECT_EQ(kavelo::test::pixel_at(readback, 2, 2), (kavelo::test::Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(kavelo::test::pixel_at(readback, 61, 61), (kavelo::test::Rgba8{255, 255, 255, 255}));
  EXPECT_GT(kavelo::test::pixel_at(readback, 32, 30).b, 240);
  EXPECT_LT(kavelo::test::pixel_at(readback, 32, 30).r, 200);
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(readback), "renderer/rotated_selection_frame.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::renderer
