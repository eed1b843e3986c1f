#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/gpu_context.hpp"

namespace kavelo::test {

// Board frames drawn on headless GL through every built-in plug-in, as the host draws them: the element
// kinds' pixel tests share it. Each test names its font server, the frame's size, the camera and, when the
// board should not be the context's default colour, the clear colour; and the fixture font folder when the
// mixed-script one lacks its characters.
class BoardFrameGlTest : public GlDeviceTest {
 protected:
  BoardFrameGlTest(std::string fonts_name, std::uint32_t width, std::uint32_t height,
                   quillmere::renderer::Camera camera, std::optional<quillmere::renderer::ClearColor> clear = std::nullopt,
                   std::string font_fixture = "mixed")
      : fonts_name_(std::move(fonts_name)),
        frame_width_(width),
        frame_height_(height),
        clear_(clear),
        fonts_(std::move(font_fixture)),
        camera_(camera) {}

  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    fonts_.start(fonts_name_);
    set_ = quillmere::plugins::builtin::build_plugin_set();
    auto state = quillmere::renderer::headless_gpu_state(device_);
    state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    state.config.width = frame_width_;
    state.config.height = frame_height_;
    for (auto& renderer : set_.renderers) runtime_.register_renderer(std::move(renderer));
    for (auto& system : set_.late_systems) runtime_.late_systems.push_back(std::move(system));
    runtime_.attach_gpu(std::move(state));  // the text renderer's set-up starts the font load here
    if (clear_) runtime_.render_context->set_clear_color(*clear_);
  }

  void TearDown() override {
    target_.reset();
    runtime_.renderers.clear();
    runtime_.camera_gpu.reset();
    runtime_.render_context.reset();
    fonts_.stop();
    GlDeviceTest::TearDown();
  }

  // The systems, then one frame into the test's target, which keeps what a steady frame does not redraw.
  quillmere::gpu::TextureReadback run_frame() {
    for (auto& system : set_.systems) system->run(world_, &interaction_);
    if (!target_) target_ = make_target(frame_width_, frame_height_, quillmere::gpu::TextureFormat::rgba8unorm);
    auto view = target_->create_view();
    EXPECT_TRUE(view);
    if (!view) return {};
    (void)quillmere::renderer::host_frame(runtime_, world_, camera_, interaction_, 1.0f, *view, frame_width_,
                                          frame_height_);
    return read(target_);
  }

  std::string fonts_name_;
  std::uint32_t frame_width_;
  std::uint32_t frame_height_;
  std::optional<quillmere::renderer::ClearColor> clear_;
  std::shared_ptr<quillmere::gpu::Texture> target_;
  FixtureFontServer fonts_;
  quillmere::scene::PluginSet set_;
  quillmere::renderer::RenderRuntime runtime_;
  quillmere::core::WorldContext world_;
  quillmere::core::InteractionState interaction_;
  quillmere::renderer::Camera camera_;
};

}  // namespace kavelo::test
