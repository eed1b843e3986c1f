// Brush strokes on headless GL: a stroke, an outline whose loops cancel, two overlapping strokes of
// different colours and the tool's preview, compared with a golden and probed where a fault shows first.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/model/stroke_outline.hpp"
#include "quillmere/plugins/freedraw/render/freedraw_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/gpu_context.hpp"
#include "support/png_image.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Renders strokes and a tool preview through FreedrawRenderer into an offscreen texture and reads
// the pixels back. SetUp makes the renderer on the fixture's device, add() puts strokes into the
// world, and draw() runs one whole frame: begin_frame, prepare, draw, then draw_preview. The
// fixture's camera makes world units and pixels coincide, so the coordinates given to add() can be
// probed directly in the image.
constexpr std::uint32_t brush_width = 320;
constexpr std::uint32_t brush_height = 160;
constexpr Rgba8 brush_white{255, 255, 255, 255};

// Compares red, green and blue one by one and leaves alpha out, so a pixel passes when no colour
// channel is off by more than the tolerance.
bool close_to(Rgba8 a, Rgba8 b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class FreedrawPixelsGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the code below would go on with a device that may not exist.
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    // Set before set_up() is given the state, and equal to the format of the target in draw(),
    // since a pipeline's colour format has to agree with the pass it is used in.
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    render_context_.attach_gpu(state_);
    renderer_.emplace();
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
  }
  void TearDown() override {
    // The renderer goes first, so that what it holds on the device is released before the base
    // class tears down.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  void add(std::vector<Vec2> points, utils::Color color) {
    const core::Entity entity = world_.spawn();
    // Taken before the points are moved into the geometry component below; afterwards the vector
    // could no longer be measured.
    const core::BoundingBox box = core::points_bounds(points);
    EXPECT_TRUE(world_.insert_component(entity, freedraw::FreedrawGeometry{std::move(points), color}));
    EXPECT_TRUE(world_.insert_component(entity, box));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    // The order of calls to add() is the order the strokes are handed to prepare(), and the later
    // stroke is expected on top.
    entities_.push_back(entity);
    visible_.insert(entity);
  }

  gpu::TextureReadback draw() {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.visible = &visible_;
    frame.camera = camera_;
    frame.interaction = &interaction_;
    std::vector<renderer::DrawItem> items;
    renderer_->begin_frame();
    renderer_->prepare(world_, entities_, frame, items);
    auto target = make_target(brush_width, brush_height, gpu::TextureFormat::rgba8unorm);
    // The fills are cut out with the stencil, so the pass needs this attachment at the same size
    // as the colour target.
    auto depth = renderer::create_depth_stencil_texture(*device_, brush_width, brush_height, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("freedraw_pixels");
    {
      // The view and the pass live in a scope of their own and are gone before the encoder is
      // submitted.
      auto view = target->create_view();
      gpu::RenderPassDescriptor descriptor{
          "board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1.0, 1.0, 1.0, 1.0}}}, {}};
      descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = camera_;
      draw_context.interaction = &interaction_;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "freedraw";
      renderer_->draw(render_context_, group, draw_context);
      // Drawn after the strokes and in the same pass, so the preview lies over them.
      renderer_->draw_preview(render_context_, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  std::optional<FreedrawRenderer> renderer_;
  core::WorldContext world_;
  core::InteractionState interaction_;
  core::EntitySet visible_;
  std::vector<core::Entity> entities_;
  // Centred on (160, 80) at zoom 1 with a view as large as the target, so world (x, y) falls on
  // pixel (x, y).
  renderer::Camera camera_{.width = float(brush_width), .height = float(brush_height), .x = brush_width / 2.0f,
                           .y = brush_height / 2.0f, .zoom = 1.0f};
};

std::vector<Vec2> wave_outline() {
  std::vector<StrokeSample> samples;
  // The 51 samples run from x = 20 to 120. At x = 70, where i = 25, sin(25 / 8) is about 0.02 and
  // the centre line is at y = 40.2, which is why the test probes (70, 40).
  for (int i = 0; i <= 50; ++i) {
    const float t = static_cast<float>(i);
    samples.push_back({20.0f + t * 2.0f, 40.0f + 15.0f * std::sin(t / 8.0f), 0.5f});
  }
  FreedrawOptions options;
  options.size = 10.0f;
  return *stroke_outline(samples, options);
}

TEST_F(FreedrawPixelsGl, StrokesMatchTheGoldenAndFillAsTheyWind) {
  const utils::Color red{0.9f, 0.1f, 0.1f, 1.0f};
  add(wave_outline(), red);
  // A square with a square hole traced the other way round: where the windings cancel stays empty.
  add({{150, 10}, {210, 10}, {210, 70}, {150, 70}, {150, 10}, {170, 30}, {170, 50}, {190, 50}, {190, 30}, {170, 30},
       {150, 10}},
      {0.1f, 0.6f, 0.2f, 1.0f});
  // Two overlapping strokes: the blue one lies partly inside the red one's rectangle, off its triangle.
  add({{230, 10}, {290, 10}, {230, 70}, {230, 10}}, red);
  // The red triangle's slanted edge is x + y = 300. Of the probes below, (255, 35) sums to 290 and
  // lies in both shapes, while (285, 65) sums to 350 and lies in the red box but outside the
  // triangle.
  add({{250, 30}, {300, 30}, {300, 80}, {250, 80}, {250, 30}}, {0.1f, 0.2f, 0.9f, 1.0f});
  interaction_.set_tool_state(freedraw_preview_state,
                              FreedrawPreview{{{20, 100}, {120, 100}, {120, 140}, {20, 140}, {20, 100}}, {0, 0, 0, 1}});
  const auto image = draw();
  // The golden is compared loosely and covers the whole picture; the probes below check the places
  // that matter against tighter values.
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(image), "freedraw/strokes.png", 24);
  EXPECT_TRUE(matched) << matched.error();

  // The stroke colours as bytes: 0.9 · 255 = 229.5 rounds to 230, 0.1 gives 26 and 0.2 gives 51.
  const Rgba8 red8{230, 26, 26, 255};
  const Rgba8 blue8{26, 51, 230, 255};
  EXPECT_TRUE(close_to(pixel_at(image, 70, 40), red8)) << "the stroke's middle: " << pixel_at(image, 70, 40);
  // This pixel lies on the line from (150, 10) to (170, 30) that joins the outer square to the
  // hole. It is walked once each way, so it adds nothing to the winding and must leave no gap in
  // the fill.
  EXPECT_TRUE(close_to(pixel_at(image, 160, 20), {26, 153, 51, 255})) << pixel_at(image, 160, 20);
  // The centre of the hole, ten units from its sides and so beyond the reach of the rim. The outer
  // loop counts one way round it and the inner loop the other, giving zero.
  EXPECT_EQ(pixel_at(image, 180, 40), brush_white) << "the cancelled region is empty";
  EXPECT_TRUE(close_to(pixel_at(image, 240, 20), red8)) << pixel_at(image, 240, 20);
  EXPECT_TRUE(close_to(pixel_at(image, 255, 35), blue8)) << "the later stroke on top: " << pixel_at(image, 255, 35);
  EXPECT_TRUE(close_to(pixel_at(image, 285, 65), blue8))
      << "inside the red rectangle, off its triangle: " << pixel_at(image, 285, 65);
  EXPECT_EQ(pixel_at(image, 240, 75), brush_white);

  // The preview's top edge at y = 100: full inside, fading over two pixels outside, white beyond.
  EXPECT_TRUE(close_to(pixel_at(image, 70, 120), {0, 0, 0, 255}));
  EXPECT_TRUE(close_to(pixel_at(image, 70, 100), {0, 0, 0, 255}));
  // Pixel centres are half a unit in, so row 99 is 0.5 outside the edge and row 98 is 1.5 outside.
  // A straight fade over two units leaves alpha 0.75 and 0.25, about 64 and 191 over white, well
  // within the loose bounds used here.
  const int near_edge = pixel_at(image, 70, 99).r;
  const int far_edge = pixel_at(image, 70, 98).r;
  EXPECT_GT(near_edge, 20) << "the rim is soft";
  EXPECT_LT(near_edge, far_edge) << "alpha falls away from the edge";
  EXPECT_LT(far_edge, 250);
  EXPECT_EQ(pixel_at(image, 70, 96), brush_white);
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
