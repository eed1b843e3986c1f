/*
 * Gives pixel tests a ready renderer and one way to draw and read back a picture. SetUp makes the
 * GPU state, then the renderer, then sets the camera, an order the later steps depend on. A test
 * may call look_at again before render, which opens the pass, hands it to the caller's function
 * and returns the pixels.
 */
#pragma once

// A connector renderer set up on headless GL with an offscreen target and depth-stencil of the board pass,
// for the pixel tests of the connector programs.

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/gpu_context.hpp"

namespace kavelo::test {

class ConnectorGlScene : public GlDeviceTest {
 protected:
  static constexpr std::uint32_t scene_width = 512;
  static constexpr std::uint32_t scene_height = 256;

  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    state_ = quillmere::renderer::headless_gpu_state(device_);
    // Matches the target made in render; the format has to be set before set_up, which receives
    // this state.
    state_.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    render_context_.attach_gpu(state_);
    renderer_.emplace();
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
    look_at(scene_camera(1.0f));
  }

  void TearDown() override {
    // The renderer goes before the base class tears down, so its resources are released first.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  // The view where world units are pixels: centre (256, 128) at zoom 1; other zooms keep `centre`.
  static quillmere::renderer::Camera scene_camera(float zoom, float centre_x = 256.0f, float centre_y = 128.0f) {
    return {float(scene_width), float(scene_height), centre_x, centre_y, zoom};
  }

  // Keeps the camera for later draw contexts and tells the renderer, so both use the same view.
  // Needs a renderer that is set up.
  void look_at(const quillmere::renderer::Camera& camera) {
    camera_ = camera;
    renderer_->on_camera_changed(camera, state_);
  }

  // Runs `record` inside a white board pass and reads the target back.
  quillmere::gpu::TextureReadback render(
      const std::function<void(quillmere::gpu::RenderPass&, quillmere::renderer::DrawContext&)>& record) {
    using namespace quillmere;
    auto target = make_target(scene_width, scene_height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, scene_width, scene_height, 1);
    EXPECT_TRUE(depth);
    // The caller gets an empty readback, so a failed target shows up in its pixel checks too.
    if (!target || !depth) return {};
    auto encoder = device_->create_command_encoder("connector_scene");
    {
      // This scope ends the view and the pass before the encoder is submitted.
      auto view = target->create_view();
      gpu::RenderPassDescriptor descriptor{
          "board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1.0, 1.0, 1.0, 1.0}}}, {}};
      descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = camera_;
      draw_context.draw_counter = &draw_counter_;
      draw_context.width = scene_width;
      draw_context.height = scene_height;
      record(pass, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  quillmere::renderer::GpuState state_;
  quillmere::renderer::HeadlessRenderContext render_context_;
  std::optional<quillmere::plugins::line_element::LineElementRenderer> renderer_;
  quillmere::renderer::Camera camera_;
  std::uint32_t draw_counter_ = 0;
};

// Alpha is ignored and the limit is inclusive: with tolerance 40, a channel of 215 still counts as
// near 255, and 214 does not.
inline bool channels_near(Rgba8 actual, Rgba8 expected, int tolerance) {
  return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
         std::abs(actual.b - expected.b) <= tolerance;
}

}  // namespace kavelo::test
