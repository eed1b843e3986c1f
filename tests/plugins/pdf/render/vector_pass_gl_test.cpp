// Glyphs drawn through the glyph pass on headless GL (Mesa's llvmpipe), compared with a golden and probed
// where the coverage rules promise exact or bounded values.

#include <gtest/gtest.h>

#include "quillmere/renderer/runtime/camera.hpp"
#include "glyph_fixtures.hpp"
#include "render/vector_grid.hpp"
#include "render/vector_pass.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::pdf {
namespace {

using fixtures::use_of;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::uint32_t frame_width = 256;
constexpr std::uint32_t frame_height = 128;
// Comes out as the bytes 51, 102, 204 where coverage is full, which the exact comparisons below
// rely on.
constexpr std::array<float, 3> band_colour{0.2f, 0.4f, 0.8f};

// Sets up a one-sample glyph pass and a camera for each test. The camera's bind group and the pass
// are made from the same layout, which lets the group be bound when the pass draws.
class VectorPassGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base class returns from its own SetUp only, so it has to be looked
    // for here before device() is used.
    if (HasFatalFailure()) return;
    using namespace gpu;
    auto layout = device().create_bind_group_layout(
        {"test_camera_layout", {{0, ShaderStage::vertex | ShaderStage::fragment, BindingType::uniform_buffer}}});
    ASSERT_TRUE(layout);
    // World units are pixels: the view shows (0, 0)–(256, 128).
    const renderer::Camera camera{float(frame_width), float(frame_height), frame_width / 2.0f, frame_height / 2.0f, 1};
    auto buffer = device().create_buffer_init("test_camera", BufferUsage::uniform,
                                              renderer::CameraUniform::from_camera(camera).to_bytes());
    ASSERT_TRUE(buffer);
    auto group = device().create_bind_group({"test_camera_group", *layout, {{0, BufferBinding{*buffer, 0, std::nullopt}}}});
    ASSERT_TRUE(group);
    camera_group_ = *group;
    auto pass = VectorPass::create(device(), TextureFormat::rgba8unorm, 1, *layout);
    ASSERT_TRUE(pass) << pass.error().message;
    pass_ = std::move(*pass);
  }

  // Members would otherwise live until the fixture is destroyed, which happens after TearDown.
  // Resetting them first releases the GPU objects before the base class takes its part down.
  void TearDown() override {
    camera_group_.reset();
    pass_.reset();
    GlDeviceTest::TearDown();
  }

  // Takes a document the whole way: build the page, upload its instances, draw over white and read
  // the pixels back. A page that fails to build gives an empty readback, so callers check the
  // bytes before they probe pixels. The checks are EXPECTs because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  gpu::TextureReadback draw(const PageDocument& document) {
    auto page = pass_->build_page(device(), *device().queue(), document, cache_);
    EXPECT_TRUE(page) << page.error().message;
    if (!page) return {};
    // With an identity page transform and the camera above, the positions in a glyph use are pixel
    // positions.
    const Affine2x3 identity{1, 0, 0, 1, 0, 0};
    auto written = pass_->write_instances(device(), *device().queue(), *page,
                                          compose_glyph_instances(identity, document.glyph_uses, page->quad_affines));
    EXPECT_TRUE(written) << written.error().message;
    auto target = make_target(frame_width, frame_height, gpu::TextureFormat::rgba8unorm);
    // The glyph pipeline declares a depth24plus_stencil8 attachment, so the render pass must
    // supply one of that format and of the target's sample count, although the glyphs do not write
    // depth.
    auto depth = device().create_texture({"test_depth", {frame_width, frame_height, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(depth);
    auto encoder = device().create_command_encoder("glyphs");
    {
      auto render_pass = encoder->begin_render_pass(white_pass("glyph_pass", *target, **depth));
      pass_->draw(render_pass, *page, camera_group_);
    }
    submit(*encoder);
    return read(target);
  }

  // The ink of a pixel on white: 0 for white, 1 for black.
  static float ink(const gpu::TextureReadback& image, std::uint32_t x, std::uint32_t y) {
    // Red alone is read, so the scale holds for greys. A fully covered pixel of band_colour would
    // give 0.8.
    return (255.0f - float(pixel_at(image, x, y).r)) / 255.0f;
  }

  GlyphGridCache cache_;
  std::shared_ptr<gpu::BindGroup> camera_group_;
  // Empty until SetUp has created the pass.
  std::optional<VectorPass> pass_;
};

// A ring at 120, 24 and 8 pixels, one under a pixel, and a bar 80 pixels long and 0.3 pixel tall.
PageDocument glyph_page() {
  PageDocument document;
  document.glyphs = {fixtures::ring_outline(), fixtures::box_outline(0, 0, 10, 1)};
  // A use gives the outline's index, its x and y scale and its origin. The bar's 10 × 1 outline
  // scaled by 8 and 0.3 spans x 136 to 216 and y 64.35 to 64.65, within pixel row 64.
  document.glyph_uses = {use_of(0, 120, 120, 4, 4, band_colour), use_of(0, 24, 24, 136, 8), use_of(0, 8, 8, 170, 16),
                         use_of(0, 0.8f, 0.8f, 190.1f, 20.1f), use_of(1, 8, 0.3f, 136, 64.35f)};
  return document;
}

TEST_F(VectorPassGl, GlyphsMatchTheGolden) {
  const auto image = draw(glyph_page());
  // An empty readback from a failed draw stops here, before it is turned into an image.
  ASSERT_EQ(frame_width * frame_height * 4u, image.bytes.size());
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(image), "pdf/glyphs.png", 6);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(VectorPassGl, CurveFreeCellsAreExactAndTheHoleIsClear) {
  const auto image = draw(glyph_page());
  ASSERT_FALSE(image.bytes.empty());
  // The big ring spans (4, 4)–(124, 124): its band lies between radii 36 and 60 around (64, 64).
  EXPECT_EQ((Rgba8{51, 102, 204, 255}), pixel_at(image, 64 + 48, 64)) << "a curve-free cell in the band";
  // 48 is midway between the radii 36 and 60, so both band probes are 12 pixels away from the
  // nearest edge and can be compared exactly.
  EXPECT_EQ((Rgba8{51, 102, 204, 255}), pixel_at(image, 64, 64 - 48));
  EXPECT_EQ((Rgba8{255, 255, 255, 255}), pixel_at(image, 64, 64)) << "the hole";
  // The distance from the centre is about 29 pixels, still short of the inner radius of 36.
  EXPECT_EQ((Rgba8{255, 255, 255, 255}), pixel_at(image, 64 + 20, 64 + 20)) << "the hole near its edge";
  EXPECT_EQ((Rgba8{255, 255, 255, 255}), pixel_at(image, 6, 6)) << "outside the ring, inside its quad";
}

TEST_F(VectorPassGl, ThinBarKeepsAboutThreeQuartersOfAPixelOfInk) {
  const auto image = draw(glyph_page());
  ASSERT_FALSE(image.bytes.empty());
  // All three columns are well away from the bar's ends at 136 and 216, so that only its thickness
  // matters.
  for (std::uint32_t x : {150u, 176u, 200u}) {
    float column = 0;
    // The sum over 14 rows around row 64 finds the ink however it is spread vertically. Plain area
    // coverage would give 0.3, so the lower bound of 0.6 fails if thin shapes are no longer
    // strengthened.
    for (std::uint32_t y = 58; y < 72; ++y) column += ink(image, x, y);
    EXPECT_GE(column, 0.6f) << x;
    EXPECT_LE(column, 0.9f) << x;
  }
}

TEST_F(VectorPassGl, GlyphUnderOnePixelStillDraws) {
  const auto image = draw(glyph_page());
  ASSERT_FALSE(image.bytes.empty());
  float total = 0;
  // The ring lies within pixel (190, 20). The 8 × 8 window also collects what spreads into its
  // neighbours.
  for (std::uint32_t y = 17; y < 25; ++y) {
    for (std::uint32_t x = 187; x < 195; ++x) total += ink(image, x, y);
  }
  // The ring covers π (0.4² − 0.24²) ≈ 0.32 of a pixel; its hole is far below the window, so it leaves
  // somewhat more.
  EXPECT_GT(total, 0.15f);
  EXPECT_LT(total, 0.9f);
}

TEST_F(VectorPassGl, SmallRingsShowTheirHoles) {
  const auto image = draw(glyph_page());
  ASSERT_FALSE(image.bytes.empty());
  // The 24-pixel ring at (136, 8): band between radii 7.2 and 12 around (148, 20).
  EXPECT_LT(pixel_at(image, 148 + 9, 20).r, 60) << "the band";
  // Bounds and not exact values, because in a band 4.8 pixels wide the edges are close to the
  // probes. Full band colour has a red of 51, white has 255.
  EXPECT_GT(pixel_at(image, 148, 20).r, 240) << "the hole";
  EXPECT_GT(pixel_at(image, 148 + 14, 20).r, 240) << "outside";
}

}  // namespace
}  // namespace quillmere::plugins::pdf
