// The stroke pass on headless GL (Mesa's llvmpipe): the pipeline links, an atlas's bind group is made and
// drawn without GL errors, and each geometry texture reads back, through texelFetch at data_coord, exactly
// as the CPU copies hold it.
#include <gtest/gtest.h>

#include <cstring>

#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/stroke/stroke_renderer.hpp"
#include "stroke_fixtures.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::svg {
namespace {

// The camera's extent and both icon-pass attachments use this one size, so a world unit stays one
// pixel wide in the read-back image.
constexpr std::uint32_t stroke_frame_size = 64;
constexpr const char* stroke_gl_url = "/assets/svg/fixture.atlas";

// Adds one gradient to the two-square atlas, so the gradients texture has real contents to
// compare. Only path 2 uses it, which belongs to glyph 1; glyph 0, the one the drawing test shows,
// keeps its plain colour.
IconAtlas stroke_gl_atlas() {
  auto atlas = fixtures::two_square_atlas();
  AtlasGradient linear;
  linear.transform[0] = 1;
  linear.transform[3] = 1;
  // The offsets run from 0 to 1 in sevenths, and the colours are opaque with a low byte from 0 to
  // 210. Every stop therefore differs from the others, and a swapped or shifted texel shows up in
  // the comparison.
  for (int i = 0; i < 8; ++i) {
    linear.stop_offsets[i] = static_cast<float>(i) / 7;
    linear.stop_colors[i] = 0xFF000000u | (static_cast<std::uint32_t>(i) * 30);
  }
  atlas.gradients = {linear};
  // Gradient ids count from 1, so this names the first and only entry of the list.
  atlas.paths[2].fill_gradient = 1;
  return atlas;
}

// Runs each test with an initialised renderer and one atlas already built on the device. SetUp
// goes from camera layout to camera group, renderer and atlas, each step needing the one before;
// the tests then read the atlas's textures back through fetch() or draw with its bind group.
class StrokePassGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this check the
    // code below would go on to use a device that may not exist.
    if (HasFatalFailure()) return;
    using namespace gpu;
    auto layout = device().create_bind_group_layout(
        {"test_camera_layout", {{0, ShaderStage::vertex | ShaderStage::fragment, BindingType::uniform_buffer}}});
    ASSERT_TRUE(layout);
    // World units are pixels: the view shows (0, 0)–(64, 64).
    const renderer::Camera camera{float(stroke_frame_size), float(stroke_frame_size), stroke_frame_size / 2.0f,
                                  stroke_frame_size / 2.0f, 1};
    auto buffer = device().create_buffer_init("test_camera", BufferUsage::uniform,
                                              renderer::CameraUniform::from_camera(camera).to_bytes());
    ASSERT_TRUE(buffer);
    auto group = device().create_bind_group({"test_camera_group", *layout, {{0, BufferBinding{*buffer, 0, std::nullopt}}}});
    ASSERT_TRUE(group);
    camera_group_ = *group;
    gpu_.device = device_;
    gpu_.queue = device_->queue();
    gpu_.config.format = TextureFormat::rgba8unorm;
    // The renderer gets the same layout the camera group was made from, because the drawing test
    // binds that group at index 0 of the renderer's pipeline.
    auto initialised = renderer_.init(gpu_, *layout);
    ASSERT_TRUE(initialised) << initialised.error().message;
    // fetch() reads geometry through texture views, so the tests here depend on the data-texture
    // mode being the one chosen.
    ASSERT_EQ(StrokeGeometryMode::data_textures, renderer_.mode());
    atlases_[stroke_gl_url].state = stroke_gl_atlas();
    ASSERT_TRUE(renderer_.build_atlas(atlases_, gpu_, stroke_gl_url));
  }

  // Releases everything made from the device before the base class tears it down, since GL objects
  // can only be deleted while their context still exists.
  void TearDown() override {
    atlases_.clear();
    renderer_ = SvgStrokeRenderer{};
    camera_group_.reset();
    gpu_ = {};
    GlDeviceTest::TearDown();
  }

  // Dereferences the GPU half of the entry unchecked. That holds because SetUp asserts the build
  // succeeded, and GoogleTest skips the test body after a fatal failure in SetUp.
  StrokeAtlasGpu& atlas() { return *atlases_[stroke_gl_url].gpu; }

  // Texels 0 .. count − 1 of a geometry texture, each as four 32-bit words, read by a program that fetches
  // texel data_coord(x) for pixel column x of a one-row rgba32uint target.
  // Longer arrays are read in runs of 8192 texels, each program starting at its own first texel.
  std::vector<std::array<std::uint32_t, 4>> fetch(const StrokeGeometryResource& resource, const char* sampler,
                                                  const char* as_words, std::uint32_t count) {
    std::vector<std::array<std::uint32_t, 4>> texels;
    // Each run becomes the width of a render target, so the step bounds that width. For example,
    // 20,000 texels are read as 8192, 8192 and 3616. A count of zero makes no draw and returns an
    // empty list.
    for (std::uint32_t first = 0; first < count; first += 8192) {
      const auto run = fetch_run(resource, sampler, as_words, first, std::min(count - first, 8192u));
      texels.insert(texels.end(), run.begin(), run.end());
    }
    return texels;
  }

  // Draws one row of pixels, one per texel, into an integer target and copies the result out.
  // as_words names the GLSL conversion that keeps a texel's bits: floatBitsToUint for floats,
  // uvec4 for integers. As the function returns a value, it can't use ASSERT macros, hence the
  // EXPECT checks.
  std::vector<std::array<std::uint32_t, 4>> fetch_run(const StrokeGeometryResource& resource, const char* sampler,
                                                      const char* as_words, std::uint32_t first, std::uint32_t count) {
    using namespace gpu;
    // The layout's sample type has to agree with the sampler type written into the shader text
    // below. Float data is declared unfilterable, which is enough because texelFetch does no
    // filtering.
    const TextureSampleType sample_type = std::string_view(sampler) == "usampler2D"   ? TextureSampleType::uint
                                          : std::string_view(sampler) == "isampler2D" ? TextureSampleType::sint
                                                                                       : TextureSampleType::float_unfilterable;
    auto layout = device().create_bind_group_layout(
        {"fetch_layout", {{0, ShaderStage::fragment, BindingType::texture, false, 0, SamplerBindingType::filtering,
                           sample_type, TextureViewDimension::d2, false}}});
    EXPECT_TRUE(layout);
    auto group = device().create_bind_group({"fetch_group", *layout, {{0, resource.view}}});
    EXPECT_TRUE(group) << group.error().message;
    auto pipeline_layout = device().create_pipeline_layout({"fetch_pipeline_layout", {*layout}});
    // gl_FragCoord.x lies at pixel centres, and uint() drops the half: with first = 8192, column 3
    // arrives as 3.5 and fetches texel 8195.
    const std::string fragment = std::string("#version 330 core\n") + std::string(renderer::data_texture_glsl_prelude) +
                                 "uniform " + sampler + " data;\nlayout(location = 0) out uvec4 value;\n" +
                                 "void main() { value = " + as_words +
                                 "(texelFetch(data, data_coord(" + std::to_string(first) +
                                 "u + uint(gl_FragCoord.x)), 0)); }\n";
    // The three vertex ids give the corners (-1, -1), (3, -1) and (-1, 3), a triangle that covers
    // the whole target without a vertex buffer.
    auto module = device().create_shader_module({"fetch_shader",
                                                 {{"vs_main", ShaderStage::vertex, R"(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)"},
                                                  {"fs_main", ShaderStage::fragment, fragment}},
                                                 {},
                                                 {{"data", 0, 0, std::nullopt}}});
    EXPECT_TRUE(module) << module.error().message;
    RenderPipelineDescriptor descriptor;
    descriptor.label = "fetch_pipeline";
    descriptor.layout = *pipeline_layout;
    descriptor.vertex = {*module, "vs_main", {}};
    // No blend state is given, since integer colour targets do not blend; the words must arrive
    // unchanged.
    descriptor.fragment = FragmentState{*module, "fs_main", {{TextureFormat::rgba32uint, std::nullopt, ColorWrite::all}}};
    auto pipeline = device().create_render_pipeline(descriptor);
    EXPECT_TRUE(pipeline) << pipeline.error().message;
    // EXPECT_TRUE does not stop the function, so it leaves here before using the pipeline. The
    // empty result then fails the caller's size check.
    if (!pipeline) return {};
    auto target = make_target(count, 1, TextureFormat::rgba32uint);
    auto encoder = device().create_command_encoder("fetch");
    {
      // The inner scope destroys the pass object before the encoder is submitted.
      auto view = target->create_view();
      auto pass = encoder->begin_render_pass({"fetch_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {}}}, {}});
      pass.set_pipeline(*pipeline);
      pass.set_bind_group(0, *group);
      pass.draw(3);
    }
    submit(*encoder);
    const auto readback = read(target);
    std::vector<std::array<std::uint32_t, 4>> texels(count);
    // Each rgba32uint pixel takes 16 bytes. On a size mismatch the copy is skipped, so nothing is
    // read past the buffer and the texels stay zero.
    EXPECT_EQ(std::size_t{count} * 16, readback.bytes.size());
    if (readback.bytes.size() == std::size_t{count} * 16) std::memcpy(texels.data(), readback.bytes.data(), count * 16);
    return texels;
  }

  // Compares as 32-bit words rather than as fields, so floats must match bit for bit. The record
  // size has to be a multiple of four bytes, and the records must fill their texels exactly. A
  // failed ASSERT ends this helper, not the test that called it.
  template <typename Record>
  static void expect_bytes_equal(const std::vector<std::array<std::uint32_t, 4>>& texels,
                                 const std::vector<Record>& records, std::size_t words_per_texel, const char* what) {
    const std::size_t words = records.size() * sizeof(Record) / 4;
    ASSERT_EQ(words, texels.size() * words_per_texel) << what;
    std::vector<std::uint32_t> expected(words);
    std::memcpy(expected.data(), records.data(), words * 4);
    for (std::size_t i = 0; i < words; ++i) {
      ASSERT_EQ(expected[i], texels[i / words_per_texel][i % words_per_texel]) << what << " word " << i;
    }
  }

  renderer::GpuState gpu_;
  SvgStrokeRenderer renderer_;
  AtlasTable atlases_;
  std::shared_ptr<gpu::BindGroup> camera_group_;
};

TEST_F(StrokePassGl, GeometryTexturesReadBackAsTheirCpuCopies) {
  // Building one glyph's block makes the grid longer than its 8192 leading words, so reading it
  // back takes more than one run and also exercises a program with a non-zero first texel.
  const std::uint32_t first[] = {1};
  renderer_.build_glyph_grids(device(), *device().queue(), atlas(), first);
  const StrokeGeometry& geometry = atlas().geometry;
  ASSERT_GT(geometry.grid_words.size(), 8192u);

  const auto curves = fetch(atlas().curves, "sampler2D", "floatBitsToUint",
                            static_cast<std::uint32_t>(geometry.curve_points.size()));
  ASSERT_EQ(geometry.curve_points.size(), curves.size());
  // A point fills only the red and green channels of its texel, so the other two words carry no
  // data and are left out.
  for (std::size_t i = 0; i < curves.size(); ++i) {
    std::uint32_t expected[2];
    std::memcpy(expected, geometry.curve_points[i].data(), 8);
    EXPECT_EQ(expected[0], curves[i][0]) << "point " << i;
    EXPECT_EQ(expected[1], curves[i][1]) << "point " << i;
  }
  // A path record is 48 bytes, three texels of four words: three paths make nine texels.
  expect_bytes_equal(fetch(atlas().paths, "usampler2D", "uvec4", static_cast<std::uint32_t>(geometry.paths.size() * 3)),
                     geometry.paths, 4, "paths");
  // The signed texels pass through uvec4, which keeps the bit pattern, so negative values would
  // compare correctly too.
  expect_bytes_equal(fetch(atlas().glyphs, "isampler2D", "uvec4", static_cast<std::uint32_t>(geometry.glyphs.size())),
                     geometry.glyphs, 4, "glyphs");
  expect_bytes_equal(fetch(atlas().gradients, "sampler2D", "floatBitsToUint",
                           static_cast<std::uint32_t>(geometry.gradient_vectors.size())),
                     geometry.gradient_vectors, 4, "gradients");
  // The grid has one word per texel, in the red channel, so expect_bytes_equal with its packed
  // texels does not apply.
  const auto grid = fetch(atlas().grid, "usampler2D", "uvec4", static_cast<std::uint32_t>(geometry.grid_words.size()));
  ASSERT_EQ(geometry.grid_words.size(), grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) ASSERT_EQ(geometry.grid_words[i], grid[i][0]) << "grid word " << i;
}

TEST_F(StrokePassGl, AnIconDrawsThroughThePipelineWithoutErrors) {
  using namespace gpu;
  // The box spans pixels 16 to 48 on both axes, with its centre at 32. White leaves the glyph's
  // own colour alone, and at 32 pixels the icon is below the small-icon threshold, so no glyph
  // grid has to be built first.
  const StrokeIconInstance instance{{16, 16}, {32, 32}, 0, 0.0f, {1, 1, 1, 1}};
  ASSERT_TRUE(device().queue()->write_buffer(*atlas().instance_buffer, 0, as_bytes_of(instance)));
  auto target = make_target(stroke_frame_size, stroke_frame_size, TextureFormat::rgba8unorm);
  auto depth = device().create_texture({"test_depth", {stroke_frame_size, stroke_frame_size, 1}, 1, 1,
                                        TextureDimension::d2, TextureFormat::depth24plus_stencil8,
                                        TextureUsage::render_attachment});
  ASSERT_TRUE(depth);
  auto encoder = device().create_command_encoder("icons");
  {
    auto pass = encoder->begin_render_pass(white_pass("icon_pass", *target, **depth));
    pass.set_pipeline(renderer_.pipeline());
    // Group 0 is the camera and group 1 the atlas, while the instance data comes from vertex
    // buffer 0. Six vertices form the two triangles of one icon's quad.
    pass.set_bind_group(0, camera_group_);
    pass.set_bind_group(1, atlas().bind_group);
    pass.set_vertex_buffer(0, atlas().instance_buffer);
    pass.draw(6, 1);
  }
  submit(*encoder);
  const auto image = read(target);
  // Checked first because pixel_at indexes into these bytes.
  ASSERT_EQ(stroke_frame_size * stroke_frame_size * 4u, image.bytes.size());
  // The glyph's square is red and covers the box's centre; far outside the box stays white.
  EXPECT_EQ((kavelo::test::Rgba8{255, 0, 0, 255}), kavelo::test::pixel_at(image, 32, 32));
  EXPECT_EQ((kavelo::test::Rgba8{255, 255, 255, 255}), kavelo::test::pixel_at(image, 2, 2));
}

}  // namespace
}  // namespace quillmere::plugins::svg
