// One picture of everything the shape program draws, on headless GL: every kind filled with a stroke band
// and its label area outlined, both gradients, shadows of full and zero width, and a transparent clipping
// circle holding a text element. Compared with a golden, then probed where a fault would show first.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/gpu_context.hpp"
#include "support/png_image.hpp"

namespace {

using namespace quillmere;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
namespace text = quillmere::plugins::text;

// The sheet's size in pixels, shared by the render target, the camera and the upper bounds of the
// clip scan. The last grid column ends at 45 + 84 * 5 + 30 = 495, so the width leaves little room
// to spare.
constexpr std::uint32_t width = 512;
constexpr std::uint32_t height = 384;
constexpr Rgba8 white{255, 255, 255, 255};
constexpr Rgba8 red{255, 0, 0, 255};
constexpr Rgba8 blue{0, 0, 255, 255};

// The kinds' grid: six columns of 84, three rows of 64; each shape 60 x 48.
constexpr float shape_w = 60.0f;
constexpr float shape_h = 48.0f;
// Gives the centre of the cell, not its left edge. Kind 8 falls in column 2, row 1, so it sits at
// (45 + 168, 34 + 64) = (213, 98); the row relies on the integer division happening before the
// cast.
float kind_x(std::uint32_t kind) { return 45.0f + 84.0f * static_cast<float>(kind % 6); }
float kind_y(std::uint32_t kind) { return 34.0f + 64.0f * static_cast<float>(kind / 6); }

// The shadowed pair and the clipping circle.
constexpr float shadow_y = 255.0f;
// Half the height, since shapes are placed by their centres: the pair spans y 230 to 280, and the
// probes derive both edges from these constants.
constexpr float shadow_half_h = 25.0f;
constexpr float clip_x = 440.0f, clip_y = 290.0f, clip_r = 50.0f;

// Compares channel by channel and leaves alpha out. Checks for untouched background use exact
// equality with white instead.
bool near(Rgba8 a, Rgba8 b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The meaning of the three values depends on the kind: a circle takes a radius, here 24 for 48
// across, and an ellipse two half axes, here 30 and 24. build_sheet calls this once for the shape
// and again for its label area, so both start from the same size.
core::Geometry kind_geometry(std::uint32_t kind) {
  core::Geometry geometry{kind, {shape_w, shape_h, 8.0f}};
  if (kind == core::Geometry::circle) geometry.values = {shape_h / 2.0f, 0.0f, 0.0f};
  if (kind == core::Geometry::ellipse) geometry.values = {shape_w / 2.0f, shape_h / 2.0f, 0.0f};
  if (kind == core::Geometry::document) geometry.values = {shape_w, shape_h, 20.0f};
  return geometry;
}

// Holds one world and both renderers: build_sheet fills the world and the entity lists, then draw
// prepares and renders them. draw expects exactly one text item and a clipped label_, so
// build_sheet has to run first.
class ContactSheetGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before device_ is used.
    if (HasFatalFailure()) return;
    fonts_.start("contact-sheet");
    state_ = renderer::headless_gpu_state(device_);
    // Set before either renderer sees the state, and equal to the format of the target made in
    // draw.
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    render_context_.attach_gpu(state_);
    shapes_.emplace();
    auto made = shapes_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
    texts_.emplace(text::TaskSpawner(tasks_));
    made = texts_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
    // run() returns once no work is left, so what set_up queued has finished before the first
    // prepare. The font server has to be started by then.
    tasks_.run();  // the fonts' start-up load
    // camera_ never changes during the test, so one write to the text renderer's buffer is enough.
    const auto camera = renderer::CameraUniform::from_camera(camera_);
    ASSERT_TRUE(device_->queue()->write_buffer(*texts_->camera_buffer(), 0, camera.to_bytes()));
  }
  // Undoes SetUp backwards, with both renderers released before the base teardown runs. This also
  // runs after a failed SetUp, where reset on an empty optional does nothing.
  void TearDown() override {
    texts_.reset();
    shapes_.reset();
    fonts_.stop();
    GlDeviceTest::TearDown();
  }

  // Places the shape by its centre, and a style left as nullopt adds no component at all. The
  // entity joins both the list handed to prepare and the visible set, and the order of calls is
  // the order of that list, which build_sheet uses to put outlines after the shapes they cover.
  core::Entity add_shape(core::Geometry geometry, float x, float y, std::optional<core::Fill> fill,
                         std::optional<core::Stroke> stroke = std::nullopt,
                         std::optional<core::Shadow> shadow = std::nullopt) {
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world_.insert_component(entity, geometry));
    if (fill) {
      EXPECT_TRUE(world_.insert_component(entity, *fill));
    }
    if (stroke) {
      EXPECT_TRUE(world_.insert_component(entity, *stroke));
    }
    if (shadow) {
      EXPECT_TRUE(world_.insert_component(entity, *shadow));
    }
    shape_entities_.push_back(entity);
    visible_.insert(entity);
    return entity;
  }

  void build_sheet() {
    const core::Fill fill = core::Fill::solid_color({1.0f, 0.0f, 0.0f, 1.0f});
    const core::Stroke band{{0.0f, 0.0f, 1.0f, 1.0f}, 4.0f};
    const core::Stroke thin{{0.0f, 0.6f, 0.0f, 1.0f}, 1.0f};
    for (std::uint32_t kind = 0; kind < core::Geometry::kind_count; ++kind) {
      const core::Geometry geometry = kind_geometry(kind);
      add_shape(geometry, kind_x(kind), kind_y(kind), fill, band);
    }
    // The label areas go on top, unfilled, so the band and the fill show around and through them.
    for (std::uint32_t kind = 0; kind < core::Geometry::kind_count; ++kind) {
      const auto area = plugins::shape::shape_text_area(kind_geometry(kind));
      // A kind without room for a label gets no outline.
      if (area.width <= 0.0f || area.height <= 0.0f) continue;
      add_shape({core::Geometry::rect, {area.width, area.height, 0.0f}}, kind_x(kind) + area.offset.x,
                kind_y(kind) + area.offset.y, std::nullopt, thin);
    }
    const utils::Color start{1.0f, 0.0f, 0.0f, 1.0f}, end{0.0f, 0.0f, 1.0f, 1.0f};
    // Spans x 15 to 85, so the probes at 20 and 80 lie 5 units from either end, about 7% into the
    // gradient, where one colour still dominates.
    add_shape({core::Geometry::rect, {70.0f, 60.0f, 0.0f}}, 50.0f, 250.0f,
              core::Fill{start, end, 0.0f, core::Fill::linear_gradient});
    add_shape({core::Geometry::circle, {32.0f, 0.0f, 0.0f}}, 140.0f, 250.0f,
              core::Fill{start, end, 0.0f, core::Fill::radial_gradient});
    const core::Fill grey = core::Fill::solid_color({0.8f, 0.8f, 0.8f, 1.0f});
    // The two shadows differ only in their last two values, so any difference between the pair
    // below their bottom edges comes from those.
    const core::Shadow full{{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 12.0f, 6.0f, 1.0f, 1.0f};
    const core::Shadow none{{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 12.0f, 6.0f, 0.0f, 0.0f};
    add_shape({core::Geometry::rect, {70.0f, 2.0f * shadow_half_h, 0.0f}}, 240.0f, shadow_y, grey, std::nullopt, full);
    add_shape({core::Geometry::rect, {70.0f, 2.0f * shadow_half_h, 0.0f}}, 330.0f, shadow_y, grey, std::nullopt, none);

    // No fill and no stroke: the circle is there only to clip, so every coloured pixel around it
    // must come from the text.
    const core::Entity clip = add_shape({core::Geometry::circle, {clip_r, 0.0f, 0.0f}}, clip_x, clip_y, std::nullopt);
    EXPECT_TRUE(world_.insert_component(clip, core::ClipChildren{}));
    // Wider than the circle: the clip has to cut both ends of the line.
    label_ = world_.spawn();
    core::text::TextContent content("Привет, World", 24.0f);
    // Relative to the parent circle: -75 puts the start of the line at x 365 on the sheet, left of
    // the circle's edge at 390.
    EXPECT_TRUE(world_.insert_component(label_, core::Transform{{-75.0f, 8.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world_.insert_component(label_, std::move(content)));
    EXPECT_TRUE(world_.insert_component(label_, core::Parent{clip}));
    text_entities_.push_back(label_);
    visible_.insert(label_);
  }

  // Renders the whole sheet once and reads it back. Both renderers prepare their items before the
  // pass opens, then draw into that one pass, shapes first, so the text meets the colour and
  // depth-stencil contents the shapes left.
  gpu::TextureReadback draw() {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.interaction = &interaction_;
    frame.visible = &visible_;
    frame.camera = camera_;
    frame.rebuild_all = true;
    std::vector<renderer::DrawItem> shape_items, text_items;
    shapes_->begin_frame();
    shapes_->prepare(world_, shape_entities_, frame, shape_items);
    texts_->prepare(world_, text_entities_, frame, text_items);
    EXPECT_EQ(text_items.size(), 1u);
    EXPECT_TRUE(texts_->clipped.contains(label_));
    auto target = make_target(width, height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, width, height, 1);
    EXPECT_TRUE(depth);
    auto view = target->create_view();
    auto encoder = device_->create_command_encoder("contact_sheet");
    {
      // Clears to opaque white, the background that the exact comparisons in the test rely on.
      gpu::RenderPassDescriptor descriptor{
          "board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1.0, 1.0, 1.0, 1.0}}}, {}};
      descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      auto pass = encoder->begin_render_pass(descriptor);
      {
        renderer::DrawContext context;
        context.pass = &pass;
        renderer::DrawGroup group;
        group.items = shape_items;
        group.renderer = "shape-element";
        shapes_->draw(render_context_, group, context);
      }
      {
        renderer::DrawContext context;
        context.pass = &pass;
        // Only the text draw is handed a camera bind group; it wraps the buffer filled in SetUp.
        context.camera_bind_group = texts_->camera_bind_group();
        renderer::DrawGroup group;
        group.items = text_items;
        group.renderer = "text-element";
        texts_->draw(render_context_, group, context);
      }
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  kavelo::test::FixtureFontServer fonts_;
  boost::asio::io_context tasks_;
  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  std::optional<plugins::shape_element::ShapeElementRenderer> shapes_;
  // Built with a spawner on tasks_, which is declared earlier and so is destroyed later.
  std::optional<plugins::text_element::TextElementRenderer> texts_;
  core::WorldContext world_;
  core::InteractionState interaction_;
  core::EntitySet visible_;
  std::vector<core::Entity> shape_entities_;
  std::vector<core::Entity> text_entities_;
  core::Entity label_;
  // Centred on the sheet at zoom 1, so one world unit is one pixel and world (0, 0) is the image's
  // top left corner. That is why the probes can use shape positions directly as pixel coordinates.
  renderer::Camera camera_{.width = float(width), .height = float(height), .x = width / 2.0f, .y = height / 2.0f,
                           .zoom = 1.0f};
};

TEST_F(ContactSheetGl, MatchesTheGoldenAndEachPartShowsWhereItShould) {
  build_sheet();
  const auto image = draw();
  // A mismatch does not stop the test, so the probes below still run and can tell which part is
  // wrong.
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(image), "shapes/contact_sheet.png", 24);
  EXPECT_TRUE(matched) << matched.error();

  for (std::uint32_t kind = 0; kind < core::Geometry::kind_count; ++kind) {
    const auto x = static_cast<std::uint32_t>(kind_x(kind));
    const auto y = static_cast<std::uint32_t>(kind_y(kind));
    // A point inside the fill clear of the label outline, the document's lines and the cloud's dips.
    std::uint32_t px = x + 3, py = y + 3;
    if (kind == core::Geometry::document) py = y + 5;
    if (kind == core::Geometry::cloud) {
      px = x + 6;
      py = y - 9;
    }
    EXPECT_TRUE(near(pixel_at(image, px, py), red)) << "kind " << kind << ": " << pixel_at(image, px, py);
    // One unit inside the corner of the 84 x 64 cell, whose half size is 42 x 32. The shape's
    // nominal half size is 30 x 24, so colour here means a kind spills far past its box.
    EXPECT_EQ(pixel_at(image, x + 41, y + 31), white) << "kind " << kind << ": the cell's corner";
  }
  // Inside the band: two units in from the left edge of the rectangle and of the circle, and from the top
  // of the rectangle.
  EXPECT_TRUE(near(pixel_at(image, 45 + 84 - 28, 34), blue)) << pixel_at(image, 45 + 84 - 28, 34);
  // The circle's left edge is at 45 - 24 = 21, so x 23 is halfway into a band 4 units wide.
  EXPECT_TRUE(near(pixel_at(image, 45 - 22, 34), blue)) << pixel_at(image, 45 - 22, 34);
  EXPECT_TRUE(near(pixel_at(image, 45 + 84, 34 - 22), blue)) << pixel_at(image, 45 + 84, 34 - 22);

  // The linear gradient runs red to blue from left to right; the radial one is red at its centre.
  EXPECT_GT(pixel_at(image, 20, 250).r, 200) << pixel_at(image, 20, 250);
  EXPECT_GT(pixel_at(image, 80, 250).b, 200) << pixel_at(image, 80, 250);
  EXPECT_GT(pixel_at(image, 140, 250).r, 200) << pixel_at(image, 140, 250);

  // Nothing above either shadowed shape's top edge (the row just above is the edge's own smoothing); below it the full-width shadow darkens across the
  // bottom edge while the zero-width one leaves its corners clear.
  const auto top = static_cast<std::uint32_t>(shadow_y - shadow_half_h);
  // Three columns over each shape, the first spanning x 205 to 275 and the second 295 to 365. With
  // top at 230 the rows run from 218 to 228, leaving out 229.
  for (const std::uint32_t x : {210u, 240u, 270u, 300u, 330u, 360u}) {
    for (std::uint32_t y = top - 12; y + 1 < top; ++y) EXPECT_EQ(pixel_at(image, x, y), white) << x << ", " << y;
  }
  // Row 285, five units under the bottom edge, so the grey fill cannot be what darkens it.
  const auto below = static_cast<std::uint32_t>(shadow_y + shadow_half_h) + 5;
  // x 212 is 7 units in from the first shape's left edge, and x 302 is the same place under the
  // second, so the pair is compared like for like.
  EXPECT_LT(pixel_at(image, 212, below).r, 200) << pixel_at(image, 212, below);
  EXPECT_LT(pixel_at(image, 330, below).r, 200) << pixel_at(image, 330, below);
  EXPECT_EQ(pixel_at(image, 302, below), white) << pixel_at(image, 302, below);

  // The clipping circle itself is transparent; its text shows inside and not a pixel of it outside.
  std::uint32_t inside = 0, outside = 0;
  // The scan starts right of the shadowed pair and below the last row of kinds, so only the circle
  // and its text can colour it.
  for (std::uint32_t y = 225; y < height; ++y) {
    for (std::uint32_t x = 385; x < width; ++x) {
      // Distance is measured from the pixel's centre, hence the half.
      const float dx = float(x) + 0.5f - clip_x, dy = float(y) + 0.5f - clip_y;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (pixel_at(image, x, y) == white) continue;
      // Pixels within 1.5 units of the edge count for neither side, since smoothing may tint them.
      if (d > clip_r + 1.5f) ++outside;
      if (d < clip_r - 1.5f) ++inside;
    }
  }
  EXPECT_EQ(outside, 0u);
  // Without this, a label that was never drawn would pass the check for pixels outside.
  EXPECT_GT(inside, 100u) << "the text shows inside the circle";
}

}  // namespace
