// A hand-written document of both fill rules, three caps, a dash and two track mattes, baked and drawn by
// the animation pipeline on headless GL (Mesa's llvmpipe), against goldens and at probes whose colours the
// rules fix.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "quillmere/renderer/runtime/camera.hpp"
#include "render/animation_gpu_records.hpp"
#include "render/animation_renderer.hpp"
#include "render/compose/compose_frame.hpp"
#include "render_test_support.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::animation {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Target size in pixels and view size in world units at once, so a probe's coordinates are also
// document coordinates. Another value would put the probes and goldens out of place.
constexpr std::uint32_t side = 256;

// A file that can't be opened gives empty text and no error here.
std::string fixture_text(const std::string& name) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/animation/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class AnimationDrawGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be looked
    // for before the device is used.
    if (HasFatalFailure()) return;
    document_ = test::model_of(fixture_text("shapes.json"));
    ASSERT_FALSE(document_.layers.empty());
    renderer::GpuState state;
    state.device = device_;
    state.queue = device().queue();
    state.config.format = gpu::TextureFormat::rgba8unorm;
    state.backend = device().backend_code();
    renderer_->init(state);
    ASSERT_TRUE(renderer_->pipeline_state()) << "the pipeline did not build";
    // Baking needs the pipeline state that `init` builds, which is why that is asserted first. The
    // 60 frames run from 0 to 59, so frames 0 and 30, which the tests draw, both exist.
    loaded_ = bake_animation(document_, *renderer_->pipeline_state(), device(), *device().queue(), "shapes.json");
    ASSERT_EQ(loaded_.frame_count, 60u);
    // World units are pixels: the view shows (0, 0)–(256, 256).
    const renderer::Camera camera{float(side), float(side), side / 2.0f, side / 2.0f, 1};
    auto buffer = device().create_buffer_init("test_camera", gpu::BufferUsage::uniform,
                                              renderer::CameraUniform::from_camera(camera).to_bytes());
    ASSERT_TRUE(buffer);
    // Built on the renderer's own camera layout so that the group fits slot 0 of its pipeline.
    auto group = device().create_bind_group(
        {"test_camera_group", renderer_->camera_layout(), {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
    ASSERT_TRUE(group);
    camera_group_ = *group;
  }

  // The objects made from the device are released before the base class tears down, with the
  // renderer last among them.
  void TearDown() override {
    camera_group_.reset();
    loaded_ = {};
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  // One instance covering the whole view at `frame`, drawn over white.
  gpu::TextureReadback draw(std::uint32_t frame) {
    const AnimationPipelineState& state = *renderer_->pipeline_state();
    SdfAnimationInstance instance;
    instance.size = {float(side), float(side)};
    instance.frame_index = frame;
    // Goes to the start of the renderer's shared instance buffer and replaces the last draw's
    // record, so each call must submit before the next one writes.
    EXPECT_TRUE(device().queue()->write_buffer(*state.instance_buffer, 0, gpu::as_bytes_of(instance)));
    auto target = make_target(side, side, gpu::TextureFormat::rgba8unorm);
    auto depth = device().create_texture({"test_depth", {side, side, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(depth);
    auto encoder = device().create_command_encoder("animation");
    {
      // The inner scope ends the pass before the encoder is submitted. Six vertices make the two
      // triangles of one quad, drawn for a single instance.
      auto pass = encoder->begin_render_pass(white_pass("animation_pass", *target, **depth));
      pass.set_pipeline(state.pipeline);
      pass.set_bind_group(0, camera_group_);
      pass.set_bind_group(1, loaded_.bind_group);
      pass.set_vertex_buffer(0, state.instance_buffer);
      pass.draw(6, 1);
    }
    submit(*encoder);
    return read(target);
  }

  // Within a few levels per channel: edges are antialiased, interiors exact.
  static bool near(Rgba8 actual, Rgba8 expected) {
    // Channels are promoted to int before the subtraction, so a difference below zero does not
    // wrap. A red of 217 accepts 213 to 221. Alpha is not compared.
    constexpr int tolerance = 4;
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
  }

  lottie::ParsedAnimation document_;
  std::optional<AnimationElementRenderer> renderer_{std::in_place};
  LoadedAnimation loaded_;
  std::shared_ptr<gpu::BindGroup> camera_group_;
};

const Rgba8 white{255, 255, 255, 255};
const Rgba8 red{217, 51, 51, 255};
const Rgba8 blue{51, 77, 217, 255};
const Rgba8 green{26, 153, 51, 255};
const Rgba8 orange{242, 140, 26, 255};
const Rgba8 purple{128, 51, 179, 255};
const Rgba8 dark{38, 38, 38, 255};

TEST_F(AnimationDrawGl, FramesMatchTheGoldens) {
  for (const auto& [frame, golden] : {std::pair{0u, "animation/sdf_frame0.png"}, std::pair{30u, "animation/sdf_frame30.png"}}) {
    const auto image = draw(frame);
    // 256 × 256 pixels of four bytes are 262144. A short readback stops the test here, while a
    // golden that does not match still lets the other frame be compared.
    ASSERT_EQ(side * side * 4u, image.bytes.size());
    const auto matched = kavelo::test::match_golden(kavelo::test::to_image(image), golden, 8);
    EXPECT_TRUE(matched) << matched.error();
  }
}

TEST_F(AnimationDrawGl, FillRulesAtTheStarsCentres) {
  const auto image = draw(0);
  ASSERT_FALSE(image.bytes.empty());
  // The two stars lie 128 pixels apart, so each pair of probes hits the same spot of both shapes
  // and only the fill rule can explain a difference.
  EXPECT_PRED2(near, pixel_at(image, 64, 66), red) << "nonzero fills the pentagon inside";
  EXPECT_PRED2(near, pixel_at(image, 192, 66), white) << "even-odd leaves it open";
  EXPECT_PRED2(near, pixel_at(image, 64, 20), red) << "a point of the nonzero star";
  EXPECT_PRED2(near, pixel_at(image, 192, 20), blue) << "a point of the even-odd star";
}

TEST_F(AnimationDrawGl, CapsAtTheLineEnds) {
  const auto image = draw(0);
  ASSERT_FALSE(image.bytes.empty());
  // Width 12 lines from x 30 to 100 at y 130 (butt), 155 (round) and 180 (square).
  for (std::uint32_t y : {130u, 155u, 180u}) EXPECT_PRED2(near, pixel_at(image, 65, y), green) << y;
  // The pixel's centre is 3.5 units before the line's start, within the half width of 6. The
  // corner probe below is 4.5 out and 5.5 off the axis, about 7.1 away, and so stays white.
  EXPECT_PRED2(near, pixel_at(image, 26, 130), green) << "a butt end is rounded along its axis";
  EXPECT_PRED2(near, pixel_at(image, 25, 135), white) << "but not at its corner";
  EXPECT_PRED2(near, pixel_at(image, 24, 160), white) << "a round end has no corner";
  EXPECT_PRED2(near, pixel_at(image, 26, 184), green) << "a square end keeps its corner";
  // The centre is 7.5 units before the start, past the 6 by which the cap extends the line.
  EXPECT_PRED2(near, pixel_at(image, 22, 180), white) << "and ends half the width out";
}

TEST_F(AnimationDrawGl, DashGapIsClear) {
  // The first gap of the dashed line, from its composed pieces.
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
  // Composes the same frame that `draw(0)` shows, so the gap is measured from the geometry and not
  // written down as a fixed position.
  compose_frame(document_.layers, document_, 0.0f, lottie::AffineMatrix::identity(), 1.0f, curves, paths,
                document_.width, document_.height);
  std::vector<const PathGpu*> dashes;
  for (const PathGpu& path : paths) {
    // Curves take three points each, and positions are fractions of the document, hence the
    // factors 3 and `side`. Fills have no stroke width, and the bound of 220 leaves out strokes
    // that begin higher up.
    if (path.stroke_width > 0.0f && curves[static_cast<std::size_t>(path.curve_start) * 3].y * side > 220.0f) {
      dashes.push_back(&path);
    }
  }
  ASSERT_GE(dashes.size(), 2u);
  // The last point of the first dash: with a start of 4 and a count of 2 its points are 12 to 17,
  // and the index is (4 + 2) × 3 - 1 = 17.
  const float first_end = curves[static_cast<std::size_t>(dashes[0]->curve_start + dashes[0]->curve_count) * 3 - 1].x;
  const float second_start = curves[static_cast<std::size_t>(dashes[1]->curve_start) * 3].x;
  // A gap of more than four pixels leaves the probe in its middle at least two pixels from either
  // dash, clear of the antialiased edges.
  ASSERT_GT(second_start - first_end, 4.0f / side);
  const auto image = draw(0);
  ASSERT_FALSE(image.bytes.empty());
  const auto gap_x = static_cast<std::uint32_t>((first_end + second_start) * 0.5f * side);
  EXPECT_PRED2(near, pixel_at(image, gap_x, 225), white) << gap_x;
  EXPECT_PRED2(near, pixel_at(image, static_cast<std::uint32_t>(second_start * side) + 3, 225), dark);
}

TEST_F(AnimationDrawGl, MattesOnBothSidesOfTheirEdges) {
  const auto image = draw(0);
  ASSERT_FALSE(image.bytes.empty());
  // Plain: the bar (135–235 × 127–163) shows only inside the disc of radius 30 about (185, 145).
  EXPECT_PRED2(near, pixel_at(image, 185, 145), orange);
  // The pixel's centre is 26.5 from the disc's centre, inside the radius of 30. The next probe is
  // at 34.5, outside the disc but still on the bar, which ends at 235.
  EXPECT_PRED2(near, pixel_at(image, 211, 145), orange) << "inside the disc's edge";
  EXPECT_PRED2(near, pixel_at(image, 219, 145), white) << "outside the disc, on the bar";
  EXPECT_PRED2(near, pixel_at(image, 185, 120), white) << "inside the disc, off the bar: the source is hidden";
  // Inverted: the bar (135–235 × 200–230) shows outside the disc of radius 20 about (185, 215).
  EXPECT_PRED2(near, pixel_at(image, 185, 215), white) << "inside the disc";
  // At 16.5 from the centre this lies within the radius of 20, where the inverted matte hides the
  // bar; the next probe, at 24.5, lies beyond it.
  EXPECT_PRED2(near, pixel_at(image, 201, 215), white) << "inside the disc's edge";
  EXPECT_PRED2(near, pixel_at(image, 209, 215), purple) << "outside the disc, on the bar";
  EXPECT_PRED2(near, pixel_at(image, 140, 215), purple);
}

TEST_F(AnimationDrawGl, FrameThirtyHasMoved) {
  const auto image = draw(30);
  ASSERT_FALSE(image.bytes.empty());
  // The caps layer moved 10 to the right by frame 30.
  EXPECT_PRED2(near, pixel_at(image, 26, 130), white);
  // The line now ends at 110 and covers this pixel. At frame 0 it ended at 100, and 108 was past
  // the reach of its cap, so the colour can only come from the move.
  EXPECT_PRED2(near, pixel_at(image, 108, 130), green);
}

}  // namespace
}  // namespace quillmere::plugins::animation
