// The stroke pass's programs on headless GL (Mesa's llvmpipe): six glyphs (a fill, an open stroke, an
// even-odd ring, a three-stop linear and a radial gradient, an arrow pointing up) at 24 and 200 pixels,
// white, recoloured red, at half opacity and turned by 30°, against a golden picture and probes; edges one
// pixel wide at every zoom; and the grid's answer against testing every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <vector>

#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/stroke/stroke_renderer.hpp"
#include "stroke_fixtures.hpp"
#include "support/gpu_context.hpp"
#include "support/png_image.hpp"

namespace quillmere::plugins::svg {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::uint32_t icon_frame = 256;
constexpr const char* icon_pass_url = "/assets/svg/stroke-pass.atlas";

enum IconGlyph : std::uint32_t {
  glyph_fill,
  glyph_open_stroke,
  glyph_even_odd_ring,
  glyph_linear_gradient,
  glyph_radial_gradient,
  glyph_arrow_up,
  glyph_kinds
};

// 0xAABBGGRR as the atlas packs colours.
constexpr std::uint32_t atlas_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}
constexpr Rgba8 filled_colour{40, 110, 220, 255};

// A circle as eight quadratic arcs, clockwise on screen (y down); returns its first curve.
std::uint32_t add_circle(std::vector<float>& curves, float cx, float cy, float r) {
  const auto first = static_cast<std::uint32_t>(curves.size() / 6);
  constexpr int arcs = 8;
  const float step = 2 * std::numbers::pi_v<float> / arcs;
  const float reach = r / std::cos(step / 2);
  for (int k = 0; k < arcs; ++k) {
    const float a0 = step * k, a1 = step * (k + 1), am = (a0 + a1) / 2;
    curves.insert(curves.end(), {cx + r * std::cos(a0), cy + r * std::sin(a0), cx + reach * std::cos(am),
                                 cy + reach * std::sin(am), cx + r * std::cos(a1), cy + r * std::sin(a1)});
  }
  return first;
}

// A closed polygon of straight curves; returns its first curve.
std::uint32_t add_polygon(std::vector<float>& curves, const std::vector<std::array<float, 2>>& corners) {
  const auto first = static_cast<std::uint32_t>(curves.size() / 6);
  for (std::size_t i = 0; i < corners.size(); ++i) fixtures::add_line(curves, corners[i], corners[(i + 1) % corners.size()]);
  return first;
}

IconAtlas icon_pass_atlas() {
  std::vector<float> curves;
  const auto blob = add_circle(curves, 0.5f, 0.5f, 0.4f);
  const auto open = static_cast<std::uint32_t>(curves.size() / 6);
  curves.insert(curves.end(), {0.15f, 0.3f, 0.5f, 1.1f, 0.85f, 0.3f});
  const auto ring = add_circle(curves, 0.5f, 0.5f, 0.42f);
  add_circle(curves, 0.5f, 0.5f, 0.22f);
  const auto square = fixtures::add_square(curves, 0.1f, 0.9f);
  const auto disc = add_circle(curves, 0.5f, 0.5f, 0.45f);
  const auto arrow = add_polygon(curves, {{0.5f, 0.08f}, {0.85f, 0.45f}, {0.6f, 0.45f}, {0.6f, 0.92f},
                                          {0.4f, 0.92f}, {0.4f, 0.45f}, {0.15f, 0.45f}});

  AtlasGradient linear;  // t = (x − 0.1) / 0.8: red, yellow at the middle, blue
  linear.transform[0] = 1.25f;
  linear.transform[4] = -0.125f;
  const float linear_offsets[8] = {0, 0.5f, 1, 1, 1, 1, 1, 1};
  std::copy(std::begin(linear_offsets), std::end(linear_offsets), linear.stop_offsets);
  linear.stop_colors[0] = atlas_rgba(230, 30, 30);
  linear.stop_colors[1] = atlas_rgba(240, 220, 20);
  for (int i = 2; i < 8; ++i) linear.stop_colors[i] = atlas_rgba(30, 60, 230);
  AtlasGradient glow;  // t = distance from the centre over 0.45: white to dark green
  glow.kind = 1;
  glow.transform[0] = glow.transform[3] = 1 / 0.45f;
  glow.transform[4] = glow.transform[5] = -0.5f / 0.45f;
  const float glow_offsets[8] = {0, 1, 1, 1, 1, 1, 1, 1};
  std::copy(std::begin(glow_offsets), std::end(glow_offsets), glow.stop_offsets);
  glow.stop_colors[0] = atlas_rgba(255, 255, 255);
  for (int i = 1; i < 8; ++i) glow.stop_colors[i] = atlas_rgba(20, 90, 40);

  AtlasPath gradient_square = fixtures::fill_path(square, 4, 0);
  gradient_square.fill_gradient = 1;
  AtlasPath gradient_disc = fixtures::fill_path(disc, 8, 0);
  gradient_disc.fill_gradient = 2;
  return fixtures::atlas_of(curves,
                            {{fixtures::fill_path(blob, 8, atlas_rgba(filled_colour.r, filled_colour.g, filled_colour.b))},
                             {fixtures::stroke_path(open, 1, 0.08f, atlas_rgba(20, 150, 60))},
                             {fixtures::fill_path(ring, 16, atlas_rgba(130, 50, 170), 1)},
                             {gradient_square},
                             {gradient_disc},
                             {fixtures::fill_path(arrow, 7, atlas_rgba(50, 50, 50))}},
                            {linear, glow});
}

struct Variant {
  const char* name;
  std::array<float, 4> colour;
  float rotation;
};
const Variant icon_variants[] = {{"white", {1, 1, 1, 1}, 0.0f},
                                 {"red", {1, 0, 0, 1}, 0.0f},
                                 {"half", {1, 1, 1, 0.5f}, 0.0f},
                                 {"turned", {1, 1, 1, 1}, std::numbers::pi_v<float> / 6}};
constexpr std::size_t variant_count = std::size(icon_variants);

class IconPassGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    auto layout = device().create_bind_group_layout(
        {"test_camera_layout", {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
    ASSERT_TRUE(layout);
    camera_layout_ = *layout;
    gpu_.device = device_;
    gpu_.queue = device_->queue();
    gpu_.config.format = gpu::TextureFormat::rgba8unorm;
    depth_ = *device().create_texture({"test_depth", {icon_frame, icon_frame, 1}, 1, 1, gpu::TextureDimension::d2,
                                       gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    target_ = make_target(icon_frame, icon_frame, gpu::TextureFormat::rgba8unorm);
    ASSERT_TRUE(depth_ && target_);
  }

  void TearDown() override {
    atlases_.clear();
    renderer_ = SvgStrokeRenderer{};
    depth_.reset();
    target_.reset();
    camera_layout_.reset();
    gpu_ = {};
    GlDeviceTest::TearDown();
  }

  // The pass with the icon atlas built and every glyph's grid in place.
  void start(float small_icon_threshold = SMALL_ICON_THRESHOLD) {
    renderer_ = SvgStrokeRenderer{};
    atlases_.clear();
    auto initialised = renderer_.init(gpu_, camera_layout_, small_icon_threshold);
    ASSERT_TRUE(initialised) << initialised.error().message;
    atlases_[icon_pass_url].state = icon_pass_atlas();
    ASSERT_TRUE(renderer_.build_atlas(atlases_, gpu_, icon_pass_url));
    std::vector<std::uint32_t> every_glyph(glyph_kinds);
    for (std::uint32_t g = 0; g < glyph_kinds; ++g) every_glyph[g] = g;
    renderer_.build_glyph_grids(device(), *device().queue(), atlas(), every_glyph);
    ASSERT_GT(atlas().geometry.grid_words.size(), GRID_HEADER_WORDS * (glyph_kinds + 1));
  }

  StrokeAtlasGpu& atlas() { return *atlases_[icon_pass_url].gpu; }

  // One 256 × 256 frame, cleared to transparent, seen through a camera centred on (cx, cy) at `zoom`.
  gpu::TextureReadback draw(const std::vector<StrokeIconInstance>& instances, float zoom = 1.0f,
                            float cx = icon_frame / 2.0f, float cy = icon_frame / 2.0f) {
    using namespace gpu;
    const renderer::Camera camera{float(icon_frame), float(icon_frame), cx, cy, zoom};
    auto buffer = device().create_buffer_init("test_camera", BufferUsage::uniform,
                                              renderer::CameraUniform::from_camera(camera).to_bytes());
    EXPECT_TRUE(buffer);
    auto camera_group =
        device().create_bind_group({"test_camera_group", camera_layout_, {{0, BufferBinding{*buffer, 0, std::nullopt}}}});
    EXPECT_TRUE(camera_group);
    EXPECT_LE(instances.size(), atlas().instance_capacity);
    EXPECT_TRUE(device().queue()->write_buffer(*atlas().instance_buffer, 0, std::as_bytes(std::span(instances))));
    auto encoder = device().create_command_encoder("icons");
    {
      RenderPassDescriptor descriptor;
      descriptor.label = "icon_pass";
      descriptor.color_attachments.push_back({*target_->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 0}});
      RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *depth_->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      pass.set_pipeline(renderer_.pipeline());
      pass.set_bind_group(0, *camera_group);
      pass.set_bind_group(1, atlas().bind_group);
      pass.set_vertex_buffer(0, atlas().instance_buffer);
      pass.draw(6, static_cast<std::uint32_t>(instances.size()));
    }
    submit(*encoder);
    return read(target_);
  }

  static StrokeIconInstance icon(IconGlyph glyph, float x, float y, float size, const Variant& variant) {
    return {{x, y}, {size, size}, glyph, variant.rotation, variant.colour};
  }

  // The small frame: one row per variant, one column per glyph, 24-pixel icons 40 pixels apart.
  std::vector<StrokeIconInstance> small_frame() const {
    std::vector<StrokeIconInstance> instances;
    for (std::size_t v = 0; v < variant_count; ++v) {
      for (std::uint32_t g = 0; g < glyph_kinds; ++g) {
        instances.push_back(icon(IconGlyph(g), 12.0f + 40.0f * g, 12.0f + 40.0f * v, 24.0f, icon_variants[v]));
      }
    }
    return instances;
  }

  static std::vector<StrokeIconInstance> large_frame(IconGlyph glyph, const Variant& variant) {
    return {icon(glyph, 28, 28, 200, variant)};
  }

  renderer::GpuState gpu_;
  SvgStrokeRenderer renderer_;
  AtlasTable atlases_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Texture> depth_;
  std::shared_ptr<gpu::Texture> target_;
};

// Frames laid out five to a row into one picture.
void paste_frame(kavelo::test::RgbaImage& mosaic, const gpu::TextureReadback& frame, std::size_t index) {
  const std::size_t column = index % 5, row = index / 5;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    std::memcpy(mosaic.pixels.data() + ((row * icon_frame + y) * mosaic.width + column * icon_frame) * 4,
                frame.bytes.data() + std::size_t{y} * frame.bytes_per_row, std::size_t{frame.width} * 4);
  }
}

// The columns of row y whose alpha is above half.
int covered_columns(const gpu::TextureReadback& frame, std::uint32_t y) {
  int count = 0;
  for (std::uint32_t x = 0; x < frame.width; ++x) count += pixel_at(frame, x, y).a > 128;
  return count;
}

::testing::AssertionResult near_rgba(Rgba8 actual, Rgba8 expected, int tolerance) {
  const auto off = [&](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) || off(actual.a, expected.a)) {
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(IconPassGl, SixGlyphsInFourVariantsAtTwoSizesMatchGolden) {
  start();
  kavelo::test::RgbaImage mosaic{5 * icon_frame, 5 * icon_frame,
                                 std::vector<std::uint8_t>(std::size_t{25} * icon_frame * icon_frame * 4, 0)};
  const auto small = draw(small_frame());
  paste_frame(mosaic, small, 0);
  std::vector<std::vector<gpu::TextureReadback>> large(glyph_kinds);
  for (std::uint32_t g = 0; g < glyph_kinds; ++g) {
    for (std::size_t v = 0; v < variant_count; ++v) {
      large[g].push_back(draw(large_frame(IconGlyph(g), icon_variants[v])));
      paste_frame(mosaic, large[g].back(), 1 + g * variant_count + v);
    }
  }
  const auto artefact = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "icons" / "stroke_pass_drawn.png";
  std::filesystem::create_directories(artefact.parent_path());
  ASSERT_TRUE(kavelo::test::write_png(artefact, mosaic));

  constexpr Rgba8 clear{0, 0, 0, 0};
  const auto white_of = [&](IconGlyph g) -> const gpu::TextureReadback& { return large[g][0]; };
  // A fill's inside has the path's own colour, for both sizes.
  EXPECT_TRUE(near_rgba(pixel_at(white_of(glyph_fill), 128, 128), filled_colour, 1));
  EXPECT_TRUE(near_rgba(pixel_at(small, 24, 24), filled_colour, 1)) << "the 24-pixel fill's centre";
  // Outside every path nothing is written: the corners of the frames and the gaps between small icons.
  for (std::uint32_t g = 0; g < glyph_kinds; ++g) {
    for (std::size_t v = 0; v < variant_count; ++v) {
      const std::pair<std::uint32_t, std::uint32_t> outside[] = {{2, 2}, {253, 2}, {2, 253}, {253, 253}, {20, 128}};
      for (const auto& [x, y] : outside) {
        EXPECT_EQ(clear, pixel_at(large[g][v], x, y)) << "glyph " << g << " " << icon_variants[v].name;
      }
    }
  }
  for (std::uint32_t y = 0; y < icon_frame; y += 5) EXPECT_EQ(clear, pixel_at(small, 44, y)) << "between columns, row " << y;
  EXPECT_EQ(clear, pixel_at(white_of(glyph_fill), 128, 23)) << "above the disc";
  EXPECT_EQ(clear, pixel_at(white_of(glyph_even_odd_ring), 128, 128)) << "the ring's hole";
  EXPECT_GT(pixel_at(white_of(glyph_even_odd_ring), 128, 128 - 64).a, 250) << "the ring itself";
  EXPECT_EQ(clear, pixel_at(white_of(glyph_open_stroke), 128, 100)) << "an open stroke is not filled";
  // The arch's lowest point, t = 0.5 at glyph (0.5, 0.7): the stroke's centre line.
  EXPECT_TRUE(near_rgba(pixel_at(white_of(glyph_open_stroke), 128, 28 + 140), {20, 150, 60, 255}, 2));

  // Upright: the arrow's tip is at the top of the icon, its shaft below.
  const auto& arrow = white_of(glyph_arrow_up);
  EXPECT_EQ(clear, pixel_at(arrow, 128, 28 + 10)) << "just above the tip";
  EXPECT_GT(pixel_at(arrow, 128, 28 + 24).a, 200) << "just below the tip";
  EXPECT_LT(covered_columns(arrow, 28 + 24), 24) << "narrow near the top";
  EXPECT_GT(covered_columns(arrow, 28 + 86), 125) << "the head's base";
  EXPECT_NEAR(40, covered_columns(arrow, 28 + 150), 2) << "the shaft, 0.2 of the icon";
  // The turned copy: clockwise on screen by 30°, the tip now up and to the right.
  const auto& turned = large[glyph_arrow_up][3];
  EXPECT_GT(pixel_at(turned, 163, 67).a, 200) << "near the turned tip";
  EXPECT_EQ(clear, pixel_at(turned, 128, 58)) << "where the upright tip's head would be";

  for (std::uint32_t g = 0; g < glyph_kinds; ++g) {
    int red_off = 0, half_off = 0;
    for (std::uint32_t y = 0; y < icon_frame; ++y) {
      for (std::uint32_t x = 0; x < icon_frame; ++x) {
        const Rgba8 white = pixel_at(large[g][0], x, y);
        const Rgba8 red = pixel_at(large[g][1], x, y);
        const Rgba8 half = pixel_at(large[g][2], x, y);
        // Red keeps the white copy's coverage and is premultiplied red throughout.
        red_off += std::abs(int(red.a) - int(white.a)) > 1 || red.g != 0 || red.b != 0 || std::abs(int(red.r) - int(red.a)) > 1;
        // Half opacity halves every channel.
        const auto halved = [](std::uint8_t w, std::uint8_t h) { return std::abs(int(w) - 2 * int(h)) > 2; };
        half_off += halved(white.r, half.r) || halved(white.g, half.g) || halved(white.b, half.b) || halved(white.a, half.a);
      }
    }
    EXPECT_EQ(0, red_off) << "glyph " << g << ": pixels where red is not the white copy's coverage in red";
    EXPECT_EQ(0, half_off) << "glyph " << g << ": pixels not at half the white copy";
  }

  const auto matched = kavelo::test::match_golden(mosaic, "icons/stroke_pass.png", 3);
  EXPECT_TRUE(matched) << matched.error();
}

// Glyph numbers past the atlas's glyphs draw nothing, and do not disturb a good icon drawn with them.
TEST_F(IconPassGl, InstancesOfGlyphsTheAtlasLacksDrawNothing) {
  start();
  const auto frame = draw({icon(IconGlyph(glyph_kinds), 28, 28, 200, icon_variants[0]),
                           icon(IconGlyph(4095), 28, 28, 60, icon_variants[1]),
                           icon(IconGlyph(0xFFFFFFFFu), 28, 28, 200, icon_variants[0]),
                           icon(glyph_fill, 168, 168, 60, icon_variants[0])});
  for (std::uint32_t y = 0; y < icon_frame; y += 3) {
    for (std::uint32_t x = 0; x < 160; x += 3) ASSERT_EQ(Rgba8{}, pixel_at(frame, x, y)) << "at (" << x << ", " << y << ")";
  }
  EXPECT_TRUE(near_rgba(pixel_at(frame, 198, 198), filled_colour, 1));
}

// Where a profile sampled every `step` first falls through `level`, by linear interpolation.
std::optional<float> falling_through(const std::vector<float>& profile, float step, float level) {
  for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
    if (profile[i] >= level && profile[i + 1] < level) {
      return step * (float(i) + (profile[i] - level) / (profile[i] - profile[i + 1]));
    }
  }
  return std::nullopt;
}

// The filled disc seen at zoom 0.5, 1 and 4, at 160 pixels (the grid) and 40 pixels (every path) on screen.
// One pixel's alpha is read while the disc moves right in steps of a tenth of a pixel, so its left edge
// sweeps across the pixel centre: the edge's profile at sub-pixel resolution. It falls from 90 % to 10 %
// within 1.5 pixels each time, and is not a hard step either.
TEST_F(IconPassGl, EdgesStayOnePixelWideAtEveryZoom) {
  start();
  constexpr float step = 0.1f;
  for (const float zoom : {0.5f, 1.0f, 4.0f}) {
    for (const float screen : {160.0f, 40.0f}) {
      const float size = screen / zoom;
      // The disc's centre at the view's centre, its left edge 0.4 of the icon left of it, then moved from
      // 2.5 pixels left of the probed pixel's centre to 2.5 pixels right of it.
      const float edge = 128 - 0.4f * screen;
      const auto column = static_cast<std::uint32_t>(edge);
      std::vector<float> profile;
      for (int k = 0; k <= 50; ++k) {
        const float shift = (float(column) + 0.5f - edge - 2.5f + step * float(k)) / zoom;
        const auto frame = draw({icon(glyph_fill, -size / 2 + shift, -size / 2, size, icon_variants[0])}, zoom, 0, 0);
        profile.push_back(pixel_at(frame, column, 128).a / 255.0f);
      }
      ASSERT_GT(profile.front(), 0.99f) << "zoom " << zoom << ", " << screen << " px: inside at first";
      ASSERT_LT(profile.back(), 0.01f) << "zoom " << zoom << ", " << screen << " px: outside at last";
      const auto at90 = falling_through(profile, step, 0.9f);
      const auto at10 = falling_through(profile, step, 0.1f);
      ASSERT_TRUE(at10 && at90) << "zoom " << zoom << ", " << screen << " px";
      EXPECT_LE(*at10 - *at90, 1.5f) << "zoom " << zoom << ", " << screen << " px";
      EXPECT_GE(*at10 - *at90, 0.5f) << "zoom " << zoom << ", " << screen << " px";
      // Half covered when the edge passes the pixel's centre, 2.5 pixels in.
      const auto at50 = falling_through(profile, step, 0.5f);
      ASSERT_TRUE(at50);
      EXPECT_NEAR(2.5f, *at50, 0.15f) << "zoom " << zoom << ", " << screen << " px: the edge where the disc is";
    }
  }
}

// Each glyph at 200 pixels, once through its cells and once with every path tested (the threshold raised),
// turned and upright: no channel differs by more than one level.
TEST_F(IconPassGl, TheGridDrawsWhatTestingEveryPathDraws) {
  std::vector<gpu::TextureReadback> through_grid, every_path;
  for (const float threshold : {SMALL_ICON_THRESHOLD, 1e9f}) {
    start(threshold);
    auto& frames = threshold == SMALL_ICON_THRESHOLD ? through_grid : every_path;
    for (std::uint32_t g = 0; g < glyph_kinds; ++g) {
      frames.push_back(draw(large_frame(IconGlyph(g), icon_variants[0])));
      frames.push_back(draw(large_frame(IconGlyph(g), icon_variants[3])));
    }
  }
  ASSERT_EQ(through_grid.size(), every_path.size());
  for (std::size_t f = 0; f < through_grid.size(); ++f) {
    ASSERT_EQ(through_grid[f].bytes.size(), every_path[f].bytes.size());
    int largest = 0, covered = 0;
    for (std::size_t i = 0; i < through_grid[f].bytes.size(); ++i) {
      largest = std::max(largest, std::abs(std::to_integer<int>(through_grid[f].bytes[i]) -
                                           std::to_integer<int>(every_path[f].bytes[i])));
      covered += i % 4 == 3 && through_grid[f].bytes[i] != std::byte{0};
    }
    EXPECT_LE(largest, 1) << "glyph " << f / 2 << (f % 2 ? " turned" : " upright");
    EXPECT_GT(covered, 2000) << "glyph " << f / 2 << " drew something";
  }
}

}  // namespace
}  // namespace quillmere::plugins::svg
