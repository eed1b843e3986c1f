/*
 * Checks the life of a headless render context: attaching a GPU state, resizing, beginning a frame
 * and submitting it. Most tests run on a null device that records its calls as text, so they can
 * check which passes and textures were requested. A small surface class supplies the texture or
 * the failure that a frame starts from. The last tests use a GL fixture to create depth textures
 * and read a cleared pixel back.
 */
#include "quillmere/renderer/runtime/render_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/gpu/null.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::renderer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(HeadlessRenderContext, FreshContextHasNoGpuAndNoFrame) {
  HeadlessRenderContext context;
  EXPECT_EQ(nullptr, context.gpu());
  EXPECT_EQ(gpu::BackendCode::webgpu, context.backend());
  EXPECT_EQ((ClearColor{1, 1, 1, 1}), context.clear_color());
  // The result has two layers: the outer one tells failure from success, the inner one whether
  // there is a frame. Without a GPU the call succeeds with no frame, so a caller must test both
  // before using it.
  auto frame = context.begin_frame();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->has_value());
  context.resize(10, 10);  // nothing to resize
  EXPECT_FALSE(context.depth_target());
}

TEST(HeadlessRenderContext, WithoutSurfaceBeginFrameFails) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  HeadlessRenderContext context;
  context.attach_gpu(headless_gpu_state(device));
  // Unlike a context with no GPU at all, one with a GPU but no surface reports an error.
  auto frame = context.begin_frame();
  ASSERT_FALSE(frame);
  EXPECT_EQ("headless context has no surface", frame.error());
}

TEST(HeadlessRenderContext, AttachTakesTheDeviceBackEndAndBuildsTheDepthTarget) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  HeadlessRenderContext context;
  context.attach_gpu(headless_gpu_state(device));
  ASSERT_NE(nullptr, context.gpu());
  // A fresh context answers webgpu, so webgl2 here shows that the value came with the attached
  // state.
  EXPECT_EQ(gpu::BackendCode::webgl2, context.backend());
  EXPECT_EQ(gpu::TextureFormat::rgba8unorm, context.gpu()->config.format);
  EXPECT_EQ(1280u, context.gpu()->config.width);
  EXPECT_EQ(720u, context.gpu()->config.height);
  ASSERT_TRUE(context.depth_target());
  EXPECT_EQ(1280u, context.depth_target()->width);
  // The depth texture is the last thing attaching asks of the device, so its description is the
  // final recorded call.
  EXPECT_EQ("create_texture depth_stencil_texture 1280x720x1 depth24plus-stencil8 mips=1 samples=1 "
            "usage=render_attachment",
            device->calls().back());
}

TEST(HeadlessRenderContext, ResizeKeepsTheLastNonZeroSize) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  HeadlessRenderContext context;
  context.attach_gpu(headless_gpu_state(device));
  // One zero side rejects the whole resize: the height stays 720 and does not become 600.
  context.resize(0, 600);
  EXPECT_EQ(1280u, context.gpu()->config.width);
  EXPECT_EQ(720u, context.gpu()->config.height);
  // A valid size updates both the configuration and the depth target, which has to be rebuilt to
  // match.
  context.resize(300, 200);
  EXPECT_EQ(300u, context.gpu()->config.width);
  EXPECT_EQ(200u, context.depth_target()->height);
}

// A surface that hands out one texture, or a failure status.
class TestSurface final : public gpu::Surface {
 public:
  TestSurface(std::shared_ptr<gpu::Texture> texture, gpu::SurfaceStatus status)
      : texture_(std::move(texture)), status_(status) {}
  // Keeps just the width of each configuration, enough to tell how often and for which size the
  // surface was configured.
  void configure(gpu::Device&, const gpu::SurfaceConfiguration& config) override { configured.push_back(config.width); }
  // Hands out the same texture and status on every call, so a test fixes the outcome when it
  // builds the surface.
  gpu::SurfaceTexture get_current_texture() override { return {status_, texture_}; }
  void present(const std::shared_ptr<gpu::Texture>&) override { ++presented; }

  std::vector<std::uint32_t> configured;
  int presented = 0;

 private:
  std::shared_ptr<gpu::Texture> texture_;
  gpu::SurfaceStatus status_;
};

TEST(HeadlessRenderContext, SurfaceFailuresAreNamedByStatus) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  struct Case {
    gpu::SurfaceStatus status;
    const char* text;
  };
  // The suboptimal status is absent because it still yields a frame, as the next test shows.
  const Case cases[] = {{gpu::SurfaceStatus::timeout, "Timeout"},
                        {gpu::SurfaceStatus::occluded, "Occluded"},
                        {gpu::SurfaceStatus::outdated, "Outdated"},
                        {gpu::SurfaceStatus::lost, "Lost"},
                        {gpu::SurfaceStatus::validation, "Validation"}};
  for (const auto& c : cases) {
    HeadlessRenderContext context;
    auto state = headless_gpu_state(device);
    // These statuses end the frame before a texture is needed, so null will do.
    state.surface = std::make_shared<TestSurface>(nullptr, c.status);
    context.attach_gpu(std::move(state));
    auto frame = context.begin_frame();
    ASSERT_FALSE(frame) << c.text;
    EXPECT_EQ(c.text, frame.error());
  }
}

TEST(HeadlessRenderContext, SurfaceFrameClearsAndPresents) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  // The texture is 640 by 480 while the context is resized to 800 by 600 below; the mismatch shows
  // which size the frame follows.
  auto texture = device->create_texture({"surface", {640, 480, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(texture);
  // The test keeps its own pointer to the surface so it can read the counters after the state has
  // been moved into the context.
  auto surface = std::make_shared<TestSurface>(*texture, gpu::SurfaceStatus::suboptimal);
  HeadlessRenderContext context;
  auto state = headless_gpu_state(device);
  state.surface = surface;
  context.attach_gpu(std::move(state));
  context.set_clear_color({0, 0, 0, 0});
  context.resize(800, 600);
  // The single entry comes from the resize; attaching the state did not configure the surface.
  EXPECT_THAT(surface->configured, ElementsAre(800u));

  // Drops the calls recorded during set-up, so the counts below cover this frame alone.
  device->clear();
  auto frame = context.begin_frame();
  ASSERT_TRUE(frame) << frame.error();
  ASSERT_TRUE(frame->has_value());
  EXPECT_EQ(640u, (*frame)->width);
  EXPECT_EQ(640u, context.depth_target()->width);  // rebuilt for the surface texture's size
  // Submitting consumes the frame, hence the move; its sizes are checked beforehand.
  context.submit_frame(std::move(*frame));
  EXPECT_EQ(1, surface->presented);
  EXPECT_EQ(1u, device->count_calls("submit"));
  // Nothing is drawn in this test, so the one pass is the clear pass, and it spans the surface
  // texture rather than the 800 by 600 configuration.
  EXPECT_EQ(1u, device->count_calls("begin_render_pass"));
  EXPECT_THAT(device->calls(), ::testing::Contains(HasSubstr("begin_render_pass clear_pass 640x480")));
}

class RenderContextOnGl : public kavelo::test::GlDeviceTest {};

TEST_F(RenderContextOnGl, ZeroSizedStateGetsAOnePixelDepthTarget) {
  HeadlessRenderContext context;
  auto state = headless_gpu_state(device_);
  // A texture needs at least one texel and one sample, so the zeros for width, height and sample
  // count must each be raised to 1 when the depth target is built.
  state.config.width = 0;
  state.config.height = 0;
  state.sample_count = 0;
  context.attach_gpu(std::move(state));
  ASSERT_TRUE(context.depth_target()) << (context.last_error() ? context.last_error()->message : "");
  const auto& depth = *context.depth_target();
  EXPECT_EQ(1u, depth.width);
  EXPECT_EQ(1u, depth.height);
  EXPECT_EQ(1u, depth.texture->width());
  EXPECT_EQ(1u, depth.texture->height());
  EXPECT_EQ(1u, depth.texture->sample_count());
  EXPECT_EQ(gpu::TextureFormat::depth24plus_stencil8, depth.texture->format());
  EXPECT_EQ("depth_stencil_texture", depth.texture->label());
}

TEST_F(RenderContextOnGl, DepthTexturesOfEveryFrameClearTogetherWithTheTarget) {
  // A texture frame's pass: colour cleared to the clear colour, depth to 1 and stencil to 0.
  auto target = make_target(32, 32, gpu::TextureFormat::rgba8unorm_srgb);
  // Each turn makes a new depth texture for the same colour target, so the two must fit together
  // in a pass on the later turns as well as the first.
  for (int frame = 0; frame < 3; ++frame) {
    auto depth = create_export_depth_texture(device(), 32, 32);
    ASSERT_TRUE(depth);
    EXPECT_EQ("export_depth_texture", depth->texture->label());
    auto encoder = device().create_command_encoder("texture_frame_encoder");
    auto view = target->create_view();
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    // Only the view is filled in; the load operations and clear values stay at the defaults of the
    // struct.
    depth_attachment.view = depth->view;
    encoder
        ->begin_render_pass({"texture_clear_pass",
                             {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {0, 0, 0, 0}}},
                             depth_attachment})
        .end();
    // The work is submitted inside the loop, while this turn's depth texture is still in scope.
    submit(*encoder);
  }
  // The clear covers the whole 32 by 32 target, so one pixel inside it stands for the rest.
  EXPECT_EQ((kavelo::test::Rgba8{0, 0, 0, 0}), kavelo::test::pixel_at(read(target), 5, 5));
}

}  // namespace
}  // namespace quillmere::renderer
