// An animation element through the renderer's own prepare and draw on headless GL (Mesa's llvmpipe): the
// hand-written test document taken in, baked, placed by its element and drawn at the frame its element
// names, against the goldens of the pipeline's direct draws.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/animation_renderer.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::animation {
namespace {

// Equal to the side of the elements' boxes, -128 to 128. At zoom 1 a single element therefore
// fills the whole picture.
constexpr std::uint32_t view_side = 256;

// Reads the whole file through its stream buffer. The folder comes from a macro set at build time.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/animation/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class AnimationPlayGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only. Without this check the
    // lines below would go on to use a device that may not exist.
    if (HasFatalFailure()) return;
    state_.device = device_;
    state_.queue = device().queue();
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    state_.backend = device().backend_code();
    state_.sample_count = 1;
    // The fetch function drops every request and never answers, so no document can come from
    // outside. The one under test is put directly into the list of fetched texts below, where the
    // next prepare takes it in.
    renderer_.emplace(std::make_unique<AnimationLoads>(
                          [](std::string, std::function<void(utils::FetchResult)>) {}),
                      clock_);
    renderer_->init(state_);
    ASSERT_TRUE(renderer_->pipeline_state());
    context_.attach_gpu(state_);
    renderer_->loads().fetched().borrow_mut()->push_back({"shapes.json", fixture("shapes.json")});
  }

  void TearDown() override {
    // The renderer goes first, so that its pipeline and buffers are released before the base class
    // takes down the device setup they came from.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  // The element is centred on (x, 128) and covers x - 128 to x + 128. It is paused, so the frame
  // it names is the one drawn, whatever the clock says.
  core::Entity add(float x, float frame) {
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, 128.0f}, {1, 1}, 0, 0}));
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{-128, -128}, {128, 128}}));
    Animation animation;
    animation.file_path = "shapes.json";
    animation.frame = frame;
    animation.playing = false;
    EXPECT_TRUE(world_.insert_component(entity, animation));
    entities_.push_back(entity);
    return entity;
  }

  // Prepare and draw with the view centred on (centre x, 128), over white.
  gpu::TextureReadback frame(float centre_x) {
    // One world unit is one pixel here. With a centre of 128 the view covers 0 to 256, and with
    // 1128 it covers 1000 to 1256.
    const renderer::Camera camera{float(view_side), float(view_side), centre_x, 128.0f, 1};
    auto buffer = device().create_buffer_init("test_camera", gpu::BufferUsage::uniform,
                                              renderer::CameraUniform::from_camera(camera).to_bytes());
    EXPECT_TRUE(buffer);
    // Built on the renderer's own camera layout, so that the draw accepts it as the shared camera.
    auto group = device().create_bind_group(
        {"shared_camera_bind_group", renderer_->camera_layout(), {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
    EXPECT_TRUE(group);
    renderer::FrameContext frame_context;
    frame_context.gpu = &state_;
    frame_context.camera = camera;
    renderer::DrawGroup items;
    items.renderer = "animation";
    renderer_->begin_frame();
    // Prepare comes after begin_frame and before draw: it fills the items and the instances the
    // draw works from. Both elements are passed in, but they stand 1000 units apart and the view
    // is 256 wide, so one item comes back.
    renderer_->prepare(world_, entities_, frame_context, items.items);
    EXPECT_EQ(items.items.size(), 1u);

    auto target = make_target(view_side, view_side, gpu::TextureFormat::rgba8unorm);
    auto depth = device().create_texture({"test_depth", {view_side, view_side, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8,
                                          gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(depth);
    auto encoder = device().create_command_encoder("animation");
    std::uint32_t draws = 0;
    {
      // The inner block ends the pass before its commands are submitted, since an encoder cannot
      // be finished while a pass is still open.
      auto pass = encoder->begin_render_pass(white_pass("merged_board_pass", *target, **depth));
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws;
      draw_context.camera_bind_group = *group;
      renderer_->draw(context_, items, draw_context);
    }
    submit(*encoder);
    EXPECT_EQ(draws, 1u);
    return read(target);
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext context_;
  // Moved by nobody in these tests, so the pictures cannot depend on how long the run takes.
  utils::ManualClock clock_{1'000'000};
  std::optional<AnimationElementRenderer> renderer_;
  core::WorldContext world_;
  std::vector<core::Entity> entities_;
};

// Both pictures come from one renderer and one intake of the document. The second call to frame()
// sees the other element, so the instance list has to be rebuilt and uploaded again. If that were
// missed, frame 0 would appear in place of frame 30.
TEST_F(AnimationPlayGl, ElementsAreDrawnAtTheirFramesThroughPrepareAndDraw) {
  add(128.0f, 0.0f);
  add(1128.0f, 30.0f);
  for (const auto& [centre, golden] : {std::pair{128.0f, "animation/sdf_frame0.png"},
                                       std::pair{1128.0f, "animation/sdf_frame30.png"}}) {
    const auto image = frame(centre);
    // Four bytes per pixel: 256 * 256 * 4 = 262144.
    ASSERT_EQ(view_side * view_side * 4u, image.bytes.size());
    const auto matched = kavelo::test::match_golden(kavelo::test::to_image(image), golden, 8);
    EXPECT_TRUE(matched) << golden << ": " << matched.error();
  }
  EXPECT_EQ(renderer_->loaded_animations().at("shapes.json").frame_count, 60u);
}

}  // namespace
}  // namespace quillmere::plugins::animation
