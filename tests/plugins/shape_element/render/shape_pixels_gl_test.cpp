// The shape program on headless GL: every kind filled and stroked, a gradient, shadows and a clipping
// shape's stencil, probed pixel by pixel.

#include <gtest/gtest.h>

#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/gpu_context.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::shape_element;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// With the camera centred and at zoom 1, world units and pixels coincide, so the grid in the first
// test must fit in here: its last column is centred at x 465 and probed up to 506, and three rows
// reach down to 376.
constexpr std::uint32_t pixels_frame_width = 512;
constexpr std::uint32_t pixels_frame_height = 384;
constexpr Rgba8 pixels_white{255, 255, 255, 255};
constexpr Rgba8 pixels_red{255, 0, 0, 255};
constexpr Rgba8 pixels_blue{0, 0, 255, 255};
constexpr Rgba8 black{0, 0, 0, 255};

// Alpha is left out of the comparison, and the tolerance holds for red, green and blue separately
// rather than for their sum. Probes that must show untouched background use exact equality
// instead.
bool pixel_near(Rgba8 a, Rgba8 b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Paints black wherever the stencil holds 1: shows what a clipped child may cover.
class StencilProbe {
 public:
  // Builds a pipeline without vertex buffers: the shader picks its corners by gl_VertexID, two
  // triangles that cover the whole target. If the module or the layout cannot be made, the
  // constructor returns early, pipeline_ stays null and record() does nothing.
  explicit StencilProbe(gpu::Device& device) {
    const std::string vertex =
        "#version 330 core\nconst vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), "
        "vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));\nvoid main() { gl_Position = vec4(corners[gl_VertexID], "
        "0.5, 1.0); }\n";
    const std::string fragment =
        "#version 330 core\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    auto module = device.create_shader_module(
        {"stencil_probe_shader",
         {{"vs_main", gpu::ShaderStage::vertex, vertex}, {"fs_main", gpu::ShaderStage::fragment, fragment}},
         {},
         {}});
    EXPECT_TRUE(module) << (module ? "" : module.error().message);
    auto layout = device.create_pipeline_layout({"stencil_probe_layout", {}});
    if (!module || !layout) return;
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = "stencil_probe_pipeline";
    descriptor.layout = *layout;
    descriptor.vertex = {*module, "vs_main", {}};
    // The colour target's format has to agree with the rgba8unorm texture that draw() renders
    // into.
    descriptor.fragment =
        gpu::FragmentState{*module, "fs_main", {{gpu::TextureFormat::rgba8unorm, std::nullopt, gpu::ColorWrite::all}}};
    gpu::DepthStencilState depth;
    // The quad lies at a fixed depth, so the depth test has to pass whatever the shapes left in
    // the depth buffer; the stencil comparison alone decides which pixels turn black.
    depth.depth_compare = gpu::CompareFunction::always;
    // A pixel passes where the stored value equals the reference, which record() sets to 1. The
    // keep operations and the zero write mask leave the stencil as the shapes wrote it.
    const gpu::StencilFaceState face{gpu::CompareFunction::equal, gpu::StencilOperation::keep,
                                     gpu::StencilOperation::keep, gpu::StencilOperation::keep};
    depth.stencil_front = face;
    depth.stencil_back = face;
    depth.stencil_read_mask = 0xff;
    depth.stencil_write_mask = 0;
    descriptor.depth_stencil = depth;
    auto pipeline = device.create_render_pipeline(descriptor);
    EXPECT_TRUE(pipeline) << (pipeline ? "" : pipeline.error().message);
    if (pipeline) pipeline_ = *pipeline;
  }
  // Has to run in the pass that drew the shapes, after them, since it reads the stencil attached
  // to that pass. The six vertices are the two triangles of the full-target quad.
  void record(gpu::RenderPass& pass) const {
    if (!pipeline_) return;
    pass.set_pipeline(pipeline_);
    pass.set_stencil_reference(1);
    pass.draw(6, 1, 0, 0);
  }

 private:
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

// Gives each test a renderer on a headless device and a world of its own. A test places shapes
// with add(), then calls draw() once they are all in place and probes the pixels that come back.
class ShapePixelsGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // set-up would go on with no usable device.
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    // The format is changed before state_ is handed on, so that the renderer is set up for the
    // same format as the texture draw() creates.
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    render_context_.attach_gpu(state_);
    renderer_.emplace();
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
  }
  void TearDown() override {
    // The renderer was set up on the fixture's device, so it is destroyed before the base class
    // takes its own state down.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  // Spawns a shape centred on (x, y) with scale 1 and no rotation. Fill, stroke and shadow are
  // inserted only when given, so a shape with none of them can be made, as the clipping test
  // needs. The entity is both listed for prepare() and put in view.
  core::Entity add(core::Geometry geometry, float x, float y, std::optional<core::Fill> fill,
                   std::optional<core::Stroke> stroke = std::nullopt, std::optional<core::Shadow> shadow = std::nullopt) {
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world_.insert_component(entity, geometry));
    if (fill) { EXPECT_TRUE(world_.insert_component(entity, *fill)); }
    if (stroke) { EXPECT_TRUE(world_.insert_component(entity, *stroke)); }
    if (shadow) { EXPECT_TRUE(world_.insert_component(entity, *shadow)); }
    entities_.push_back(entity);
    visible_.insert(entity);
    return entity;
  }

  // Runs one whole frame: prepare() turns the listed entities into draw items, a single group
  // draws them in one pass, and the target is read back after the submit. The probe, when asked
  // for, paints over the finished shapes, so such an image shows the stencil rather than the
  // shapes' colours alone.
  gpu::TextureReadback draw(bool probe_stencil = false) {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.visible = &visible_;
    frame.camera = camera_;
    std::vector<renderer::DrawItem> items;
    // The order matters: begin_frame() resets the per-frame state, and prepare() fills the items
    // and the cached records that draw() relies on below.
    renderer_->begin_frame();
    renderer_->prepare(world_, entities_, frame, items);
    auto target = make_target(pixels_frame_width, pixels_frame_height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, pixels_frame_width, pixels_frame_height, 1);
    EXPECT_TRUE(depth);
    const StencilProbe probe(*device_);
    auto encoder = device_->create_command_encoder("shape_pixels");
    {
      // Clearing to opaque white is what lets the tests read pixels_white as "nothing was drawn
      // here".
      auto view = target->create_view();
      gpu::RenderPassDescriptor descriptor{
          "board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1.0, 1.0, 1.0, 1.0}}}, {}};
      descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "shape-element";
      renderer_->draw(render_context_, group, draw_context);
      // Recorded before the pass ends, while the stencil written by the shapes is still attached.
      if (probe_stencil) probe.record(pass);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  std::optional<ShapeElementRenderer> renderer_;
  core::WorldContext world_;
  core::EntitySet visible_;
  std::vector<core::Entity> entities_;
  // The camera looks at the middle of the frame, (256, 192), at zoom 1. A shape placed at world
  // (45, 64) therefore has its centre at pixel (45, 64), and the tests use one set of numbers for
  // both.
  renderer::Camera camera_{.width = float(pixels_frame_width), .height = float(pixels_frame_height), .x = pixels_frame_width / 2.0f, .y = pixels_frame_height / 2.0f,
                           .zoom = 1.0f};
};

TEST_F(ShapePixelsGl, EveryKindShowsItsFillInsideAndNothingFarOutside) {
  const core::Fill fill = core::Fill::solid_color({1.0f, 0.0f, 0.0f, 1.0f});
  const core::Stroke stroke{{0.0f, 0.0f, 1.0f, 1.0f}, 4.0f};
  for (std::uint32_t kind = 0; kind < core::Geometry::kind_count; ++kind) {
    // Six kinds to a row, 84 apart across and 128 apart down: kind 7 falls in column 1 of row 1,
    // at (129, 192). The probe loop below repeats this sum in integers and must change along with
    // it.
    const float x = 45.0f + 84.0f * static_cast<float>(kind % 6);
    const float y = 64.0f + 128.0f * static_cast<float>(kind / 6);
    core::Geometry geometry{kind, {60.0f, 60.0f, 8.0f}};
    // Circle and ellipse take radii where the other kinds take width and height, so 30 here gives
    // the same 60 by 60 box and one set of probe points serves every kind.
    if (kind == core::Geometry::circle) geometry.values = {30.0f, 0.0f, 0.0f};
    if (kind == core::Geometry::ellipse) geometry.values = {30.0f, 30.0f, 0.0f};
    if (kind == core::Geometry::document) geometry.values = {60.0f, 60.0f, 30.0f};
    add(geometry, x, y, fill, stroke);
  }
  const auto image = draw();
  for (std::uint32_t kind = 0; kind < core::Geometry::kind_count; ++kind) {
    const auto x = static_cast<std::uint32_t>(45 + 84 * (kind % 6));
    const auto y = static_cast<std::uint32_t>(64 + 128 * (kind / 6));
    // A point well inside: the document's lines cross its centre, and the cloud's centre lies in a small lobe.
    std::uint32_t px = x, py = y + 2;
    if (kind == core::Geometry::document) py = y + 7;
    if (kind == core::Geometry::cloud) {
      px = x + 6;
      py = y - 11;
    }
    EXPECT_TRUE(pixel_near(pixel_at(image, px, py), pixels_red)) << "kind " << kind << ": " << pixel_at(image, px, py);
    // A shape reaches 30 from its centre, and its neighbours begin 54 away across and 98 away
    // down. Points 56 below and 41 out on the diagonal thus lie in the gaps between shapes, where
    // exact white shows that no quad spills colour.
    EXPECT_EQ(pixel_at(image, x, y + 56), pixels_white) << "kind " << kind;
    EXPECT_EQ(pixel_at(image, x + 41, y + 41), pixels_white) << "kind " << kind;
  }
  // The inner band of the rectangle (kind 1) and of the circle (kind 0) is the stroke colour.
  EXPECT_TRUE(pixel_near(pixel_at(image, 45 + 84 - 28, 64), pixels_blue)) << pixel_at(image, 45 + 84 - 28, 64);
  // The circle's left edge is at 45 - 30 = 15 and the stroke is 4 wide, so x = 17 lies in the
  // middle of the band from 15 to 19. The rectangle is probed at the same distance from its own
  // edge.
  EXPECT_TRUE(pixel_near(pixel_at(image, 45 - 28, 64), pixels_blue)) << pixel_at(image, 45 - 28, 64);
}

TEST_F(ShapePixelsGl, GradientRunsFromStartToEndAndDrawsNoStroke) {
  // Angle 0 runs the gradient from left to right, red to blue.
  const core::Fill gradient{{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, core::Fill::linear_gradient};
  add({core::Geometry::rect, {200.0f, 100.0f, 0.0f}}, 256.0f, 192.0f, gradient,
      core::Stroke{{0.0f, 1.0f, 0.0f, 1.0f}, 10.0f});
  const auto image = draw();
  // The rectangle spans x 156 to 356 and y 142 to 242. The two side probes lie 4 pixels inside its
  // ends, and y = 146 lies 4 below its top edge, where a stroke 10 wide would show green.
  const Rgba8 left = pixel_at(image, 160, 192);
  const Rgba8 right = pixel_at(image, 352, 192);
  EXPECT_GT(left.r, 200) << left;
  EXPECT_GT(right.b, 200) << right;
  EXPECT_LT(pixel_at(image, 256, 146).g, 20) << "no green stroke band";
}

TEST_F(ShapePixelsGl, ShadowsStayBelowTheTopEdgeAndFollowTheirWidths) {
  // The fill is white like the background, so a darkened pixel can come only from a shadow.
  const core::Fill fill = core::Fill::solid_color({1.0f, 1.0f, 1.0f, 1.0f});
  // The two shadows differ only in their last two values, the top and bottom widths. Both are
  // moved 12 down with a blur of 6.
  const core::Shadow full{{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 12.0f, 6.0f, 1.0f, 1.0f};
  const core::Shadow narrow{{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 12.0f, 6.0f, 0.0f, 0.0f};
  add({core::Geometry::rect, {100.0f, 80.0f, 0.0f}}, 128.0f, 192.0f, fill, std::nullopt, full);
  add({core::Geometry::rect, {100.0f, 80.0f, 0.0f}}, 384.0f, 192.0f, fill, std::nullopt, narrow);
  const auto image = draw();
  // Both rectangles have their top edge at y = 152, so these are the twelve rows directly above
  // it, probed at the centre of each rectangle and 38 to either side.
  for (const std::uint32_t x : {90u, 128u, 166u, 346u, 384u, 422u}) {
    for (std::uint32_t y = 140; y < 152; ++y) EXPECT_EQ(pixel_at(image, x, y), pixels_white) << x << ", " << y;
  }
  // Below the bottom edge (232): the full-width shadow darkens across, the narrow one only near its centre.
  EXPECT_LT(pixel_at(image, 100, 238).r, 200) << pixel_at(image, 100, 238);
  // Both shapes are probed 28 left of centre, at x = 100 and x = 356, six rows below the bottom
  // edge. The same distance is dark under the full width and white under the narrow one.
  EXPECT_LT(pixel_at(image, 384, 238).r, 200) << pixel_at(image, 384, 238);
  EXPECT_EQ(pixel_at(image, 356, 238), pixels_white);
}

TEST_F(ShapePixelsGl, TransparentClippingShapeMarksOnlyItsAreaInTheStencil) {
  // With neither fill nor stroke, ClipChildren is the only thing that gives this shape anything to
  // draw.
  const core::Entity clip = add({core::Geometry::circle, {60.0f, 0.0f, 0.0f}}, 256.0f, 192.0f, std::nullopt);
  ASSERT_TRUE(world_.insert_component(clip, core::ClipChildren{}));
  const auto image = draw(true);
  EXPECT_EQ(pixel_at(image, 256, 192), black);
  // The point is 48 out on both axes, about 67.9 from the centre: beyond the radius of 60, yet
  // within the quad of half-width 60. It would turn black if the quad marked the stencil instead
  // of the circle.
  EXPECT_EQ(pixel_at(image, 256 + 48, 192 + 48), pixels_white) << "outside the circle, inside its box";
  EXPECT_EQ(pixel_at(image, 10, 10), pixels_white);
  std::uint32_t outside = 0;
  for (std::uint32_t y = 0; y < pixels_frame_height; ++y) {
    for (std::uint32_t x = 0; x < pixels_frame_width; ++x) {
      // Distances are taken from pixel centres, hence the half. The limit of 62 leaves two pixels
      // beyond the radius for the edge, and everything farther out has to be untouched white.
      const float dx = float(x) + 0.5f - 256.0f, dy = float(y) + 0.5f - 192.0f;
      if (dx * dx + dy * dy > 62.0f * 62.0f && pixel_at(image, x, y) != pixels_white) ++outside;
    }
  }
  EXPECT_EQ(outside, 0u);
}

}  // namespace
