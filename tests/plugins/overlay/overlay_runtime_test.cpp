// The overlay as the render runtime drives it: its plug-in, its items in a prepared frame, its laser
// animation, and a selection frame drawn through the board pass on the GL back end.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/laser_trails.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/overlay/overlay_plugin.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/gpu_context.hpp"
#include "support/png_image.hpp"

namespace quillmere::plugins::overlay {
namespace {

namespace preview = core::preview;
using core::Entity;

TEST(OverlayPlugin, KindOverlayRegistersNothingAndOwnsNothing) {
  core::PluginRegistry registry;
  const std::size_t factories = registry.components.factories().size();
  const std::size_t behaviours = registry.behaviors.size();
  registry.register_plugin(std::make_unique<OverlayPlugin>());
  EXPECT_EQ(registry.components.factories().size(), factories);
  EXPECT_EQ(registry.behaviors.size(), behaviours);
  const core::ElementPlugin* plugin = registry.get("overlay");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->kind(), "overlay");

  core::WorldContext world;
  const Entity entity = world.spawn();
  (void)world.insert_component(entity, core::BoundingBox{{0, 0}, {10, 10}});
  EXPECT_FALSE(plugin->owns(world, entity));
  EXPECT_EQ(registry.plugin_for_entity(world, entity), nullptr);
}

TEST(OverlayRendererInterface, AnswersAsTheChromeRenderer) {
  std::unique_ptr<renderer::ElementRenderer> made = std::make_unique<OverlayRenderer>();
  EXPECT_EQ(made->name(), "overlay");
  EXPECT_TRUE(made->supports(gpu::BackendCode::webgpu));
  EXPECT_TRUE(made->supports(gpu::BackendCode::webgl2));
  EXPECT_TRUE(made->watched_components().empty());
  EXPECT_FALSE(made->assigns_z_keys());
  EXPECT_TRUE(made->clears_when_empty());
  EXPECT_TRUE(made->redraws_on_camera_change());
  EXPECT_TRUE(made->redraws_on_interaction());
  EXPECT_FALSE(made->keep_animating());
  core::WorldContext world;
  EXPECT_FALSE(made->owns(world, world.spawn()));
}

// A runtime holding the overlay alone, on the null back end, with a manual wall clock.
class OverlayInRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_shared<gpu::null::NullDevice>();
    auto overlay = std::make_unique<OverlayRenderer>(clock_);
    overlay_ = overlay.get();
    runtime_.register_renderer(std::move(overlay));
    runtime_.attach_gpu(renderer::headless_gpu_state(device_));
  }

  Entity element(float x, float y) {
    const Entity entity = world_.spawn();
    (void)world_.insert_component(entity, core::BoundingBox{{0, 0}, {10, 10}});
    (void)world_.insert_component(entity, core::Transform{{x, y}, {1, 1}, 0, 0});
    return entity;
  }

  renderer::FrameRenderOutput frame() {
    renderer::FrameRenderOutput out;
    renderer::render_frame(out, runtime_, world_, camera_, runtime_.render_context->gpu(), &interaction_, 1.0f);
    world_.changes.clear();
    return out;
  }

  static std::vector<renderer::DrawItem> overlay_items(const renderer::FrameRenderOutput& out) {
    std::vector<renderer::DrawItem> items;
    for (const auto& group : out.group_list()) {
      for (const auto& item : group.items) {
        if (item.renderer == "overlay") items.push_back(item);
      }
    }
    return items;
  }

  utils::ManualClock clock_{100'000};
  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::RenderRuntime runtime_;
  OverlayRenderer* overlay_ = nullptr;
  core::WorldContext world_;
  core::InteractionState interaction_;
  renderer::Camera camera_{800, 600, 0, 0, 1};
};

TEST_F(OverlayInRuntime, SelectionChromeRidesOnTheSelectionWithItsOwnKeys) {
  element(0, 0);
  const Entity selected = element(5000, 5000);  // far outside the view: the chrome is drawn all the same
  interaction_.selection = {selected};
  preview::SelectionFrame selection_frame;
  selection_frame.x0 = 5000, selection_frame.y0 = 5000, selection_frame.x1 = 5010, selection_frame.y1 = 5010;
  interaction_.preview_items = {selection_frame, preview::DropZone{{0, 0}, {5, 5}}};
  interaction_.needs_redraw = true;

  auto out = frame();
  auto items = overlay_items(out);
  ASSERT_EQ(items.size(), 2u);
  // Ordered by layer: the normal-layer part (drop zone) first, sorting after every element of its layer.
  EXPECT_EQ(items[0].entity, selected);
  EXPECT_EQ(items[0].layer, 1);
  EXPECT_EQ(items[0].group_key_b, lower_group_key);
  EXPECT_EQ(items[0].z_order, lower_z_order);
  EXPECT_EQ(items[0].z_value, 0);
  EXPECT_EQ(items[1].entity, selected);
  EXPECT_EQ(items[1].layer, 2);
  EXPECT_EQ(items[1].group_key_b, upper_group_key);
  EXPECT_EQ(items[1].z_order, upper_z_order);
  EXPECT_EQ(overlay_->lists().upper.size(), 12u);  // four edges and eight handles

  // A steady frame keeps drawing the cached chrome.
  out = frame();
  EXPECT_EQ(overlay_items(out).size(), 2u);

  // The tool clears its previews: the chrome goes.
  interaction_.clear_preview_items();
  out = frame();
  EXPECT_TRUE(overlay_items(out).empty());
  EXPECT_EQ(runtime_.cached_items(selected, "overlay"), nullptr);
}

TEST_F(OverlayInRuntime, NoInteractionStateDrawsNothing) {
  const Entity selected = element(0, 0);
  interaction_.selection = {selected};
  interaction_.preview_items = {preview::SelectionFrame{}};
  renderer::FrameRenderOutput out;
  renderer::render_frame(out, runtime_, world_, camera_, runtime_.render_context->gpu(), nullptr, 1.0f);
  EXPECT_TRUE(overlay_items(out).empty());
  EXPECT_TRUE(overlay_->lists().empty());
}

// The laser keeps frames coming while a point is younger than the trail lifetime, read from the clock
// that stamps the points; once the last point expires the overlay stops animating and its beam goes.
TEST_F(OverlayInRuntime, LaserAnimatesUntilItsLastPointExpires) {
  element(0, 0);
  core::LaserTrails trails;
  const double now = static_cast<double>(clock_.now_unix_ms());
  trails.push_point("local", {1, 0, 0}, 0, 0, now - 100);
  trails.push_point("local", {1, 0, 0}, 20, 0, now - 50);
  world_.insert_resource(std::move(trails));

  auto out = frame();
  EXPECT_TRUE(overlay_->keep_animating());
  EXPECT_EQ(overlay_->laser_vertices().size(), 18u);
  ASSERT_EQ(overlay_items(out).size(), 1u);  // head dot and beam are overlay-layer chrome

  clock_.advance(std::chrono::milliseconds(1000));
  out = frame();  // nothing else changed; the animation alone prepares the overlay again
  EXPECT_TRUE(overlay_->keep_animating());
  EXPECT_EQ(overlay_items(out).size(), 1u);

  clock_.advance(std::chrono::milliseconds(1000));
  out = frame();
  EXPECT_FALSE(overlay_->keep_animating());
  EXPECT_TRUE(overlay_->laser_vertices().empty());
  EXPECT_TRUE(overlay_items(out).empty());
}

// The chrome's own camera uniform follows a pan even when nothing else changed: the runtime prepares the
// overlay again on every camera change.
TEST_F(OverlayInRuntime, PanRewritesTheChromeCameraAndKeepsTheChrome) {
  const Entity selected = element(0, 0);
  interaction_.selection = {selected};
  interaction_.preview_items = {preview::SelectionFrame{}};
  interaction_.needs_redraw = true;
  frame();
  frame();
  device_->clear();
  camera_.x = 40;
  const auto out = frame();
  EXPECT_EQ(device_->count_calls("write_buffer overlay_camera_buffer"), 1u);
  EXPECT_EQ(overlay_items(out).size(), 1u);
}

class OverlayInRuntimeGl : public kavelo::test::GlDeviceTest {};

// The same golden as the renderer drawn directly: the selection frame of (24, 8)-(56, 36) with eight
// handles and the rotate icon, here prepared by render_frame and drawn by the merged board pass into a
// texture frame cleared to white.
TEST_F(OverlayInRuntimeGl, SelectionFrameThroughTheBoardPassMatchesGolden) {
  constexpr std::uint32_t size = 64;
  auto target = make_target(size, size, gpu::TextureFormat::rgba8unorm_srgb);
  ASSERT_TRUE(target);

  renderer::RenderRuntime runtime;
  runtime.register_renderer(std::make_unique<OverlayRenderer>());
  renderer::GpuState state = renderer::headless_gpu_state(device_);
  state.config.width = size;
  state.config.height = size;
  runtime.attach_gpu(state);

  core::WorldContext world;
  const Entity selected = world.spawn();
  (void)world.insert_component(selected, core::BoundingBox{{0, 0}, {32, 28}});
  (void)world.insert_component(selected, core::Transform{{24, 8}, {1, 1}, 0, 0});
  core::InteractionState interaction;
  interaction.selection = {selected};
  preview::SelectionFrame selection_frame;
  selection_frame.handle_mode = 0;
  selection_frame.rotate_handle = true;
  selection_frame.x0 = 24, selection_frame.y0 = 8, selection_frame.x1 = 56, selection_frame.y1 = 36;
  interaction.push_preview_item(selection_frame);

  const renderer::Camera camera{static_cast<float>(size), static_cast<float>(size), 32.0f, 32.0f, 1.0f};
  renderer::FrameRenderOutput out;
  renderer::render_frame(out, runtime, world, camera, runtime.render_context->gpu(), &interaction, 1.0f);
  ASSERT_EQ(out.group_list().size(), 1u);

  auto view = target->create_view();
  ASSERT_TRUE(view);
  auto texture_frame = renderer::texture_frame_encoder(*runtime.render_context, *view, size, size);
  ASSERT_TRUE(texture_frame) << texture_frame.error();
  const std::uint32_t draws = renderer::merged_board_pass(runtime, *runtime.render_context, *texture_frame,
                                                          out.group_list(), camera, &interaction, 1.0f, false);
  EXPECT_EQ(draws, 2u);  // the chrome, then the icon
  ASSERT_TRUE(renderer::finish_texture_frame(device_->queue().get(), std::move(*texture_frame)));

  const auto readback = read(target);
  EXPECT_EQ(kavelo::test::pixel_at(readback, 40, 22), (kavelo::test::Rgba8{255, 255, 255, 255}));
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(readback), "overlay/selection_frame.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::overlay
