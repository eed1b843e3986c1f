#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/plugins/grid/grid_plugin.hpp"
#include "quillmere/plugins/grid/render/grid_renderer.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::grid {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using nlohmann::json;

constexpr std::uint32_t runtime_frame_size = 200;
constexpr Rgba8 runtime_background{245, 245, 245, 255};
// The texture frame's clear pass, which shows wherever the grid did not paint.
constexpr Rgba8 cleared{255, 255, 255, 255};

// The grid as the engine runs it: the plug-in's factory builds the background entity from its JSON, the
// runtime registers and initialises the renderer on the GL back end, prepares the frame and draws it in the
// board pass of a 200 × 200 texture frame.
class GridRuntimeGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    registry_.register_plugin(std::make_unique<GridPlugin>());
    runtime_.register_renderer(std::make_unique<GridRenderer>());
    auto state = renderer::headless_gpu_state(device_);
    state.config.format = gpu::TextureFormat::rgba8unorm;  // plain 8-bit values, no sRGB encoding to undo
    state.config.width = runtime_frame_size;
    state.config.height = runtime_frame_size;
    runtime_.attach_gpu(std::move(state));
  }

  void TearDown() override {
    runtime_.renderers.clear();  // GL objects go while the context is still current
    runtime_.camera_gpu.reset();
    runtime_.render_context.reset();
    GlDeviceTest::TearDown();
  }

  void spawn_background() {
    const auto entity = world_.spawn();
    const std::vector<json> components{json{{"type", "grid"}},
                                       json{{"type", "bounds"}, {"size", {10000000, 10000000}}},
                                       json{{"type", "layer.back"}}};
    ASSERT_TRUE(registry_.components.apply_components(world_, entity, components));
  }

  struct Drawn {
    gpu::TextureReadback pixels;
    std::uint32_t draw_count = 0;
  };

  Drawn render(const renderer::Camera& camera) {
    renderer::FrameRenderOutput output;
    renderer::render_frame(output, runtime_, world_, camera, runtime_.render_context->gpu(), &interaction_, 1.0f);
    world_.changes.clear();
    auto target = make_target(runtime_frame_size, runtime_frame_size, gpu::TextureFormat::rgba8unorm);
    auto view = target->create_view();
    EXPECT_TRUE(view);
    auto frame = renderer::texture_frame_encoder(*runtime_.render_context, *view, runtime_frame_size, runtime_frame_size);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error());
    if (!frame) return {};
    Drawn drawn;
    drawn.draw_count = renderer::merged_board_pass(runtime_, *runtime_.render_context, *frame, output.group_list(),
                                                   camera, &interaction_, 1.0f, false);
    EXPECT_TRUE(renderer::finish_texture_frame(runtime_.render_context->gpu()->queue.get(), std::move(*frame)));
    drawn.pixels = read(target);
    return drawn;
  }

  static renderer::Camera camera_at(float x, float y) {
    return {.width = float(runtime_frame_size), .height = float(runtime_frame_size), .x = x, .y = y, .zoom = 1};
  }

  static bool darker(Rgba8 pixel) { return pixel.r < runtime_background.r && pixel.r == pixel.g && pixel.g == pixel.b; }

  core::PluginRegistry registry_;
  renderer::RenderRuntime runtime_;
  core::WorldContext world_;
  core::InteractionState interaction_;
};

TEST_F(GridRuntimeGl, RegisteredAndInitialisedUnderItsName) {
  auto* found = runtime_.find_renderer("grid");
  ASSERT_NE(found, nullptr);
  auto* grid = dynamic_cast<GridRenderer*>(found);
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->initialised());
}

TEST_F(GridRuntimeGl, BoardPassDrawsLinesOnTheWorldAxes) {
  spawn_background();
  const auto drawn = render(camera_at(0, 0));
  EXPECT_EQ(drawn.draw_count, 1u);
  for (std::uint32_t i = 0; i < runtime_frame_size; i += 7) {
    for (const std::uint32_t axis : {99u, 100u}) {
      EXPECT_TRUE(darker(pixel_at(drawn.pixels, axis, i))) << "column " << axis << " row " << i;
      EXPECT_TRUE(darker(pixel_at(drawn.pixels, i, axis))) << "row " << axis << " column " << i;
    }
  }
  for (const auto& [x, y] : {std::pair{50u, 50u}, {150u, 30u}, {20u, 170u}, {140u, 140u}}) {
    EXPECT_EQ(pixel_at(drawn.pixels, x, y), runtime_background) << x << ", " << y;
  }
}

// The renderer's buffers follow the runtime's camera: after a pan of 50 world units to the right and down,
// the axes stand 50 pixels further left and up.
TEST_F(GridRuntimeGl, PanMovesTheLines) {
  spawn_background();
  render(camera_at(0, 0));
  const auto drawn = render(camera_at(50, 50));
  EXPECT_EQ(drawn.draw_count, 1u);
  EXPECT_TRUE(darker(pixel_at(drawn.pixels, 49, 120)));
  EXPECT_TRUE(darker(pixel_at(drawn.pixels, 120, 49)));
  EXPECT_EQ(pixel_at(drawn.pixels, 100, 120), runtime_background);
  EXPECT_EQ(pixel_at(drawn.pixels, 120, 100), runtime_background);
}

// Settings reach the renderer through the runtime and show on the next frame, with the camera unmoved.
TEST_F(GridRuntimeGl, ConfiguredSettingsShowOnTheNextFrame) {
  spawn_background();
  render(camera_at(0, 0));
  runtime_.configure_renderer("grid", json{{"gridType", "none"}, {"backgroundColor", "#336699"}});
  const auto drawn = render(camera_at(0, 0));
  EXPECT_EQ(drawn.draw_count, 1u);
  for (const std::uint32_t at : {0u, 99u, 100u, 150u}) {
    EXPECT_EQ(pixel_at(drawn.pixels, at, at), (Rgba8{0x33, 0x66, 0x99, 255})) << at;
  }
}

TEST_F(GridRuntimeGl, BoardWithoutGridEntityGetsNoBackground) {
  const auto drawn = render(camera_at(0, 0));
  EXPECT_EQ(drawn.draw_count, 0u);
  EXPECT_EQ(pixel_at(drawn.pixels, 100, 100), cleared);
}

TEST_F(GridRuntimeGl, BackgroundIsNotContent) {
  spawn_background();
  render(camera_at(0, 0));
  EXPECT_EQ(runtime_.content_bounds(world_), std::nullopt);
}

}  // namespace
}  // namespace quillmere::plugins::grid
