#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/grid/components.hpp"
#include "quillmere/plugins/grid/render/grid_renderer.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::grid {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::uint32_t size = 200;
// 245 / 255 written unchanged into an 8-bit linear target.
constexpr Rgba8 background{245, 245, 245, 255};

// Draws one 200 × 200 frame of the grid at zoom 1 centred on the world origin, so world x = 0 falls between
// columns 99 and 100 and world y = 0 between rows 99 and 100.
class GridGl : public kavelo::test::GlDeviceTest {
 protected:
  gpu::TextureReadback render(const nlohmann::json& settings) {
    auto state = renderer::headless_gpu_state(device_);
    state.config.format = gpu::TextureFormat::rgba8unorm;  // plain 8-bit values, no sRGB encoding to undo
    GridRenderer renderer;
    renderer.configure(settings);
    renderer.init(state);
    EXPECT_TRUE(renderer.initialised());

    core::WorldContext world;
    const auto background_entity = world.spawn();
    EXPECT_TRUE(world.insert_component(background_entity, Grid{}));
    renderer::FrameContext frame;
    frame.gpu = &state;
    frame.camera = renderer::Camera{.width = float(size), .height = float(size), .x = 0, .y = 0, .zoom = 1};
    renderer::DrawGroup group;
    group.renderer = "grid";
    const std::array entities{background_entity};
    renderer.prepare(world, entities, frame, group.items);
    EXPECT_EQ(group.items.size(), 1u);

    auto target = make_target(size, size, state.config.format);
    auto depth = renderer::create_depth_stencil_texture(device(), size, size, 1);
    EXPECT_TRUE(depth);
    auto encoder = device().create_command_encoder("grid_frame");
    {
      auto view = target->create_view();
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = depth->view;
      auto pass = encoder->begin_render_pass(
          {"board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {0, 0, 0, 0}}}, depth_attachment});
      renderer::HeadlessRenderContext context;
      std::uint32_t draws = 0;
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws;
      renderer.draw(context, group, draw_context);
      EXPECT_EQ(draws, 1u);
    }
    submit(*encoder);
    return read(target);
  }

  static bool darker(Rgba8 pixel) { return pixel.r < background.r && pixel.r == pixel.g && pixel.g == pixel.b; }
};

TEST_F(GridGl, LinesDarkenTheWorldAxesOnly) {
  const auto frame = render(nlohmann::json{{"gridType", "lines"}});
  for (std::uint32_t i = 0; i < size; i += 7) {
    for (const std::uint32_t axis : {99u, 100u}) {
      EXPECT_TRUE(darker(pixel_at(frame, axis, i))) << "column " << axis << " row " << i;
      EXPECT_TRUE(darker(pixel_at(frame, i, axis))) << "row " << axis << " column " << i;
    }
  }
  // Away from every multiple of the minor step (100: the axes and the frame's edges) only the fill shows.
  for (std::uint32_t y = 2; y < size - 2; ++y) {
    if (y >= 98 && y <= 101) continue;
    for (std::uint32_t x = 2; x < size - 2; ++x) {
      if (x >= 98 && x <= 101) continue;
      ASSERT_EQ(pixel_at(frame, x, y), background) << x << ", " << y;
    }
  }
  // The major line at 0 is darker than the minor line at ±100 on the frame's edges.
  EXPECT_LT(pixel_at(frame, 100, 50).r, pixel_at(frame, 0, 50).r);
}

TEST_F(GridGl, DotsMatchGolden) {
  const auto frame = render(nlohmann::json{{"gridType", "dots"}});
  EXPECT_EQ(pixel_at(frame, 50, 50), background);
  EXPECT_TRUE(darker(pixel_at(frame, 100, 100)));
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "grid/dots_zoom1.png", 2);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(GridGl, NoneMatchesGolden) {
  const auto frame = render(nlohmann::json{{"gridType", "none"}, {"backgroundColor", "#336699"}});
  EXPECT_EQ(pixel_at(frame, 100, 100), (Rgba8{0x33, 0x66, 0x99, 255}));
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "grid/none_zoom1.png", 2);
  EXPECT_TRUE(matched) << matched.error();
}

// Over a transparent clear, alpha blending leaves the shader's alpha: the background's own.
TEST_F(GridGl, TranslucentBackgroundKeepsItsAlpha) {
  const auto frame = render(nlohmann::json{{"backgroundColor", "#ffffff80"}});
  EXPECT_EQ(pixel_at(frame, 50, 50).a, 128);
  EXPECT_EQ(pixel_at(frame, 100, 50).a, 128);  // grid ink included
}

}  // namespace
}  // namespace quillmere::plugins::grid
