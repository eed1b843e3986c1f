// Highlighter strokes drawn on headless GL: a loop that crosses itself is blended once, strokes of one batch
// blend over each other, strokes of separate batches both show where they cross, and the 256th stroke of a
// batch is drawn; the picture is compared with a golden.

#include <gtest/gtest.h>

#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/highlighter/render/highlighter_renderer.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Vec2;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Draws highlighter strokes on a real GL device into a 256 × 256 target and compares single pixels
// with colours computed on the CPU. Strokes are added to a world with add(); render() then
// prepares them all together, draws them batch by batch in one pass over white and reads the
// target back. World units equal pixels, because the camera has the target's size, sits at the
// origin and has zoom 1. The stencil and blending decide the outcome: a stroke must tint a pixel
// once however often it covers it, while different strokes must add up.
constexpr std::uint32_t marker_side = 256;

// Compares red, green and blue only; alpha is ignored. The bytes are promoted to int before the
// subtraction, so a negative difference does not wrap.
bool marker_close(Rgba8 a, Rgba8 b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Straight-alpha colour c at alpha a blended once, or twice, over white.
Rgba8 over_white(std::array<float, 3> c, float a, int times = 1) {
  std::array<float, 3> out{1, 1, 1};
  for (int i = 0; i < times; ++i) {
    // A zero channel at alpha 0.4 falls from 1 to 0.6 (byte 153) after one blend and to 0.36 (byte
    // 92) after two, far beyond the tolerance of 3, so a double blend cannot pass for a single
    // one.
    for (int k = 0; k < 3; ++k) out[k] = c[k] * a + out[k] * (1 - a);
  }
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
  return {byte(out[0]), byte(out[1]), byte(out[2]), 255};
}

class HighlighterGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp() only returns from that function, so it has to be tested
    // here before device_ is used.
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    gpu_context_.attach_gpu(state_);
    renderer_.emplace();
    renderer_->init(state_);
    ASSERT_TRUE(renderer_->initialised()) << "the programs compile and link";
  }
  void TearDown() override {
    // The renderer goes first, so that what it holds on the device is released before the base
    // class tears down.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  core::Entity add(std::vector<Vec2> points, float thickness, utils::Color color) {
    pen::HighlighterGeometry geometry;
    geometry.points = std::move(points);
    geometry.thickness = thickness;
    geometry.color = color;
    const core::Entity entity = world_.spawn();
    // The box is worked out from points and thickness, so both must be set by now.
    EXPECT_TRUE(world_.insert_component(entity, core::stroke_local_bounds(geometry)));
    EXPECT_TRUE(world_.insert_component(entity, geometry));
    // With an identity Transform the points passed in are world positions, which the probes rely
    // on.
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    return entity;
  }

  // Each inner list is one batch, drawn in order into one pass over white.
  gpu::TextureReadback render(const std::vector<std::vector<core::Entity>>& batches) {
    const renderer::Camera camera{static_cast<float>(marker_side), static_cast<float>(marker_side), 0, 0, 1};
    std::vector<core::Entity> all;
    for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.camera = camera;
    std::vector<renderer::DrawItem> items;
    // One prepare for all batches gives one flat list of items; they are sorted into groups
    // further down.
    renderer_->prepare(world_, all, frame, items);
    auto target = make_target(marker_side, marker_side, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, marker_side, marker_side, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("highlighter_gl");
    {
      auto pass = encoder->begin_render_pass(white_pass("board_pass", *target, *depth->texture));
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = camera;
      draw_context.width = marker_side;
      draw_context.height = marker_side;
      for (const auto& batch : batches) {
        renderer::DrawGroup group;
        group.renderer = renderer_->name();
        for (const core::Entity entity : batch) {
          for (const auto& item : items) {
            // Items are looked up by entity, so the drawing order is that of the batch list,
            // whatever order prepare produced. A stroke without an item is left out silently.
            if (item.entity == entity) group.items.push_back(item);
          }
        }
        // The renderer narrows the scissor to its chunks, and that state outlives a draw call;
        // without the reset a batch would start with the last rectangle of the one before.
        pass.set_scissor_rect(0, 0, marker_side, marker_side);
        renderer_->draw(gpu_context_, group, draw_context);
      }
      // The pass has to end before the encoder is submitted.
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  // Screen pixel of a world point (the camera is centred on the origin at zoom 1).
  static std::pair<std::uint32_t, std::uint32_t> at(float x, float y) {
    // World (−70, −80) becomes pixel (58, 48). Coordinates must lie from −128 to just below 128,
    // as a negative float cannot be cast to an unsigned value.
    return {static_cast<std::uint32_t>(x + marker_side / 2.0f), static_cast<std::uint32_t>(y + marker_side / 2.0f)};
  }
  static Rgba8 probe(const gpu::TextureReadback& picture, float x, float y) {
    const auto [px, py] = at(x, y);
    return pixel_at(picture, px, py);
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext gpu_context_;
  std::optional<HighlighterRenderer> renderer_;
  core::WorldContext world_;
};

constexpr std::array<float, 3> yellow{1.0f, 0.85f, 0.0f};
constexpr std::array<float, 3> pink{1.0f, 0.2f, 0.6f};
constexpr std::array<float, 3> cyan{0.1f, 0.7f, 1.0f};

TEST_F(HighlighterGl, OverlapsBlendOncePerStrokeAndStrokesBlendOverEachOther) {
  // A loop that crosses its own first segment at (−70, −80), long enough to be cut into several chunks.
  const core::Entity loop =
      add({{-110, -80}, {-30, -80}, {-30, -30}, {-70, -30}, {-70, -115}}, 16.0f, {yellow[0], yellow[1], yellow[2], 0.4f});
  // These two cross at (60, −70) within the first batch, the cyan one on top.
  const core::Entity across = add({{10, -70}, {110, -70}}, 16.0f, {pink[0], pink[1], pink[2], 0.4f});
  const core::Entity down = add({{60, -115}, {60, -25}}, 16.0f, {cyan[0], cyan[1], cyan[2], 0.4f});
  // Two more crossing strokes, each drawn in a batch of its own, as when another kind is drawn between.
  const core::Entity later_across = add({{10, 60}, {110, 60}}, 16.0f, {pink[0], pink[1], pink[2], 0.4f});
  const core::Entity later_down = add({{60, 15}, {60, 110}}, 16.0f, {cyan[0], cyan[1], cyan[2], 0.4f});
  // No probe looks at this stroke; only the golden covers it.
  const core::Entity thin = add({{-110, 40}, {-30, 100}}, 3.0f, {0.0f, 0.3f, 0.9f, 0.6f});

  const auto picture = render({{loop, across, down, thin}, {later_across}, {later_down}});
  const Rgba8 single = over_white(yellow, 0.4f);
  EXPECT_TRUE(marker_close(probe(picture, -90, -80), single)) << probe(picture, -90, -80);
  // A second blend here would take blue from 153 down to 92.
  EXPECT_TRUE(marker_close(probe(picture, -70, -80), single))
      << "where the loop crosses itself: " << probe(picture, -70, -80) << " expected " << single;
  // Neighbouring chunks both cover their joint, so it would show as a darker spot if each of them
  // blended there.
  EXPECT_TRUE(marker_close(probe(picture, -30, -55), single)) << "where two chunks meet: " << probe(picture, -30, -55);

  Rgba8 both = over_white(pink, 0.4f);
  {
    std::array<float, 3> base{both.r / 255.0f, both.g / 255.0f, both.b / 255.0f};
    // Cyan over pink over white, rounded to bytes in between as in an 8-bit target: pink gives
    // (255, 173, 214), then cyan gives (163, 175, 230). The other order would leave red near 200,
    // so the probe also checks which stroke is on top.
    for (int k = 0; k < 3; ++k) base[k] = cyan[k] * 0.4f + base[k] * 0.6f;
    both = {static_cast<std::uint8_t>(std::lround(base[0] * 255)), static_cast<std::uint8_t>(std::lround(base[1] * 255)),
            static_cast<std::uint8_t>(std::lround(base[2] * 255)), 255};
  }
  EXPECT_TRUE(marker_close(probe(picture, 60, -70), both)) << "one batch: " << probe(picture, 60, -70) << " expected " << both;
  // The two strokes come from separate draw calls; stencil marks left by the pink one must not
  // keep the cyan one out of the crossing.
  EXPECT_TRUE(marker_close(probe(picture, 60, 60), both))
      << "separate batches: " << probe(picture, 60, 60) << " expected " << both;
  // Past the crossing only the cyan stroke covers the pixel.
  EXPECT_TRUE(marker_close(probe(picture, 60, 90), over_white(cyan, 0.4f))) << probe(picture, 60, 90);
  EXPECT_TRUE(marker_close(probe(picture, 0, 0), Rgba8{255, 255, 255, 255}));

  // The golden allows a difference of 6, twice that of the probes.
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(picture), "pen/highlighter.png", 6);
  EXPECT_TRUE(matched) << (matched ? "" : matched.error());
}

TEST_F(HighlighterGl, The256thStrokeOfABatchIsDrawn) {
  std::vector<core::Entity> batch;
  // A 16 × 16 grid at a step of 15. A stroke is 8 long plus 3 at either end, so 14 × 6 in all, and
  // no two touch: a missing one cannot be hidden by its neighbour.
  for (int i = 0; i < 256; ++i) {
    const float x = -120.0f + static_cast<float>(i % 16) * 15.0f;
    const float y = -120.0f + static_cast<float>(i / 16) * 15.0f;
    batch.push_back(add({{x, y}, {x + 8, y}}, 6.0f, {0.0f, 0.0f, 1.0f, 0.5f}));
  }
  const auto picture = render({batch});
  // Blue at half opacity over white is (128, 128, 255).
  const Rgba8 expected = over_white({0, 0, 1}, 0.5f);
  // The probe is the middle of the first stroke, which runs from x = −120 to −112.
  EXPECT_TRUE(marker_close(probe(picture, -116, -120), expected)) << "first: " << probe(picture, -116, -120);
  // The last stroke starts at (105, 105) and shares reference 1 with the first.
  EXPECT_TRUE(marker_close(probe(picture, 109, 105), expected)) << "256th: " << probe(picture, 109, 105);
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
