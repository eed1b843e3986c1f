// The text programs on Mesa's software rasteriser: both compile and link, the uniform buffers hold their
// defaults, and what the vector pipeline draws agrees with the coverage computed on the CPU.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugins/text/file_fetcher.hpp"
#include "plugins/text/vector_coverage.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/gpu_context.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;

// Draws single glyphs through the text renderer's own pipelines, with the glyph data taken from a
// small fixture font instead of the renderer's loader. The fixture sets the renderer up on a
// headless GL device, each drawing test loads an atlas and uploads it under one font key, and
// `draw` runs the recorded commands and reads the target back. The uniform, instance and vertex
// buffers belong to the renderer and are written from offset 0, so such a write has to come before
// the draw that uses it.
const FontKey regular_key{"roboto", text::FontStyle::Regular};
constexpr std::uint32_t size = 64;

const text::FetchBytes& mini_fonts() {
  static const text::FetchBytes fetch = kavelo::testing::file_fetcher(KAVELO_FIXTURES_DIR "/fonts/mini");
  return fetch;
}

// The atlas folder of the fixture's Regular style, as its configuration names it.
std::string mini_folder(bool sdf) {
  // A configuration that cannot be read gives an empty string, and so does a missing style path.
  // The caller's own check on the loaded atlas then ends the test.
  auto config = text::load_font_config(mini_fonts(), "/assets/fonts");
  EXPECT_TRUE(config) << config.error();
  if (!config) return {};
  const auto folder = sdf ? text::sdf_atlas_path("/assets/fonts", *config, "roboto", text::FontStyle::Regular)
                          : text::vector_atlas_path("/assets/fonts", *config, "roboto", text::FontStyle::Regular);
  return folder.value_or("");
}

// Owns the renderer and the camera that maps board units to pixels one to one. Tests write their
// data straight into the renderer's buffers and skip its prepare step.
class TextGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    state_ = renderer::headless_gpu_state(device_);
    // The pipelines are built for this format in set_up, so it has to be set first and has to
    // match the target that `draw` makes.
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    // The fetcher answers at once with an error, so no font comes in by the start-up load and the
    // tests decide which atlases exist.
    renderer_.emplace(text::TaskSpawner(context_), [](std::string, auto done) { done(std::unexpected("offline")); });
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
    // A 64 by 64 view centred on (32, 32) at zoom 1 puts board point (0, 0) in the top left corner
    // and makes one board unit one pixel. The positions in the tests can therefore be read as
    // pixels.
    const auto camera = renderer::CameraUniform::from_camera({float(size), float(size), size / 2.0f, size / 2.0f, 1.0f});
    ASSERT_TRUE(device_->queue()->write_buffer(*renderer_->camera_buffer(), 0, camera.to_bytes()));
  }
  void TearDown() override {
    // The renderer holds buffers and pipelines of the device, so it goes before the base class
    // takes the device down.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  std::vector<std::byte> read_buffer(const std::shared_ptr<gpu::Buffer>& source) {
    // The uniform buffers are read through a copy, since reading needs a buffer with map_read
    // usage. A failed read returns no bytes, which the size checks of the caller catch.
    auto staging = device_->create_buffer({"staging", source->size(), gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst});
    EXPECT_TRUE(staging);
    auto encoder = device_->create_command_encoder("copy");
    encoder->copy_buffer_to_buffer(source, 0, *staging, 0, source->size());
    submit(*encoder);
    auto bytes = device_->read_buffer(**staging, 0, source->size());
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? *bytes : std::vector<std::byte>{};
  }

  // Opens a pass over a cleared target and its depth-stencil attachment, lets `record` draw, and reads back.
  template <typename Record>
  gpu::TextureReadback draw(Record record) {
    // `record` finds the camera already bound as group 0; it has to set the pipeline, groups 1 and
    // 2 and the buffers itself.
    auto target = make_target(size, size, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, size, size, 1);
    EXPECT_TRUE(depth);
    auto view = target->create_view();
    auto encoder = device_->create_command_encoder("text");
    {
      gpu::RenderPassDescriptor pass_descriptor{"text_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}}}, {}};
      // The text pipelines are used with a depth-stencil attachment on the board too, so the pass
      // has one even though these tests clip nothing.
      pass_descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      auto pass = encoder->begin_render_pass(pass_descriptor);
      pass.set_bind_group(0, renderer_->camera_bind_group());
      record(pass);
      pass.end();
    }
    // Submitted only after the block has closed the pass, because the encoder cannot be finished
    // while a pass is open.
    submit(*encoder);
    return read(target);
  }

  // Declared before the renderer, whose task spawner refers to it, so it is destroyed after the
  // renderer.
  boost::asio::io_context context_;
  renderer::GpuState state_;
  std::optional<TextElementRenderer> renderer_;
};

TEST_F(TextGl, AllSixPipelinesLinkAndTheUniformsHoldTheirDefaults) {
  const auto& sdf = *renderer_->sdf();
  const auto& vector = *renderer_->vector();
  // Four SDF pipelines, with and without subpixel sampling and each with a stencil-testing twin,
  // and two for outlines.
  for (const auto* made : {&sdf.gpu.pipeline, &sdf.gpu.pipeline_stencil_test, &sdf.pipeline_subpixel,
                           &sdf.pipeline_subpixel_stencil_test, &vector.gpu.pipeline, &vector.gpu.pipeline_stencil_test}) {
    EXPECT_TRUE(*made);
  }
  const auto sdf_bytes = read_buffer(sdf.gpu.uniform_buffer);
  const auto vector_bytes = read_buffer(vector.gpu.uniform_buffer);
  // The sizes are asserted before the copies below, as memcpy would otherwise read past the end of
  // a short or empty result.
  ASSERT_EQ(sdf_bytes.size(), sizeof(SdfUniforms));
  ASSERT_EQ(vector_bytes.size(), sizeof(TextUniforms));
  SdfUniforms sdf_read;
  TextUniforms vector_read;
  std::memcpy(&sdf_read, sdf_bytes.data(), sizeof sdf_read);
  std::memcpy(&vector_read, vector_bytes.data(), sizeof vector_read);
  EXPECT_EQ(sdf_read, SdfUniforms{});
  EXPECT_EQ(vector_read, TextUniforms{});
}

// Draws one "O" as a single instance and compares its alpha, pixel by pixel, with the coverage
// function run on the same atlas.
TEST_F(TextGl, VectorGlyphMatchesTheCpuCoverage) {
  auto atlas = text::load_vector_atlas(mini_fonts(), mini_folder(false));
  ASSERT_TRUE(atlas) << atlas.error();
  ASSERT_TRUE(renderer_->create_vector_font_gpu(regular_key, *atlas, *device_, *device_->queue()));
  const auto& vector = *renderer_->vector();
  const auto& font = vector.fonts.at(regular_key);
  const std::uint32_t o = atlas->glyph_index.at(U'O');

  // The quad covers pixels 4 to 60 on both axes, so uv = (pixel centre - 4) / 56.
  constexpr float quad = 56.0f, margin = 4.0f;
  VectorGlyphInstance instance;
  // Centre 32 and size 56 give the edges 32 - 28 = 4 and 32 + 28 = 60.
  instance.glyph_offset[0] = instance.glyph_offset[1] = size / 2.0f;
  instance.glyph_size[0] = instance.glyph_size[1] = quad;
  // The instance carries the index as a float, the type of the field.
  instance.glyph_index = static_cast<float>(o);
  // Opaque white, so the alpha read back is the coverage itself and needs no further scaling.
  instance.color[0] = instance.color[1] = instance.color[2] = instance.color[3] = 1.0f;
  ASSERT_TRUE(device_->queue()->write_buffer(*font.instance_buffer, 0, gpu::as_bytes_of(instance)));

  const auto drawn = draw([&](gpu::RenderPass& pass) {
    pass.set_pipeline(vector.gpu.pipeline);
    pass.set_bind_group(1, font.bind_group);
    pass.set_bind_group(2, vector.gpu.transforms.resources.bind_group);
    pass.set_vertex_buffer(0, vector.vertex_buffer);
    pass.set_vertex_buffer(1, font.instance_buffer);
    pass.set_index_buffer(vector.index_buffer, gpu::IndexFormat::uint32);
    pass.draw_indexed(6, 1, 0, 0, 0);
  });

  // One pixel step moves uv by 1/56, about 0.018. The CPU function gets these steps as arguments
  // in place of the screen derivatives a shader would take.
  const kavelo::testing::Vec2 dx{1.0f / quad, 0.0f}, dy{0.0f, 1.0f / quad};
  int worst = 0, covered = 0;
  for (std::uint32_t y = 4; y < 60; ++y) {
    for (std::uint32_t x = 4; x < 60; ++x) {
      // Sampled at the pixel centre: x = 4 gives 0.5 / 56 = 0.009 and x = 59 gives 55.5 / 56 =
      // 0.991, so uv stays inside the quad.
      const kavelo::testing::Vec2 uv{(x + 0.5f - margin) / quad, (y + 0.5f - margin) / quad};
      const float expected = kavelo::testing::vector_coverage(*atlas, o, uv, dx, dy);
      const auto pixel = kavelo::test::pixel_at(drawn, x, y);
      // Coverage 0.5 becomes lround(127.5) = 128, and a drawn alpha of 126 would count as an error
      // of 2.
      worst = std::max(worst, std::abs(int(pixel.a) - int(std::lround(expected * 255.0f))));
      covered += pixel.a > 128 ? 1 : 0;
    }
  }
  // Three steps of 255 leave room for rounding and float differences between the two computations.
  // Two blank results would also agree, which is why the covered pixels are counted too.
  EXPECT_LE(worst, 3);
  EXPECT_GT(covered, 200);  // the ring is really there
  EXPECT_EQ(kavelo::test::pixel_at(drawn, 1, 1).a, 0);
}

// Draws the same atlas image twice, changing only the vertex weight, and counts the pixels that
// are at least half covered.
TEST_F(TextGl, SdfWeightMakesGlyphsBolder) {
  auto atlas = text::load_sdf_atlas(mini_fonts(), mini_folder(true));
  ASSERT_TRUE(atlas) << atlas.error();
  ASSERT_TRUE(renderer_->create_sdf_font_gpu(regular_key, *atlas, *device_, *device_->queue()));
  const auto& sdf = *renderer_->sdf();
  const auto& font = sdf.fonts.at(regular_key);
  // A single-sample path, so the weight alone moves the edge.
  SdfUniforms uniforms;
  uniforms.subpixel_amount = 0.0f;
  ASSERT_TRUE(device_->queue()->write_buffer(*sdf.gpu.uniform_buffer, 0, gpu::as_bytes_of(uniforms)));

  // Each call overwrites the same six vertices. That works because `draw` submits and reads back
  // before it returns, so the earlier picture is finished by then.
  const auto covered_with = [&](float weight) {
    // The whole atlas image over the target as two triangles.
    const float corners[6][4] = {{0, 0, 0, 0}, {64, 0, 1, 0}, {64, 64, 1, 1}, {0, 0, 0, 0}, {64, 64, 1, 1}, {0, 64, 0, 1}};
    std::vector<SdfVertex> vertices(6);
    for (int i = 0; i < 6; ++i) {
      // A corner row is x, y, u, v: {64, 0, 1, 0} is the top right of the target and the right
      // edge of the atlas.
      vertices[i].position[0] = corners[i][0];
      vertices[i].position[1] = corners[i][1];
      vertices[i].tex_coord[0] = corners[i][2];
      vertices[i].tex_coord[1] = corners[i][3];
      vertices[i].sdf_border = 2.0f;
      vertices[i].color[0] = vertices[i].color[1] = vertices[i].color[2] = vertices[i].color[3] = 1.0f;
      vertices[i].weight = weight;
    }
    EXPECT_TRUE(device_->queue()->write_buffer(*font.vertex_buffer, 0, std::as_bytes(std::span(vertices))));
    const auto drawn = draw([&](gpu::RenderPass& pass) {
      pass.set_pipeline(sdf.gpu.pipeline);
      pass.set_bind_group(1, font.bind_group);
      pass.set_bind_group(2, sdf.gpu.transforms.resources.bind_group);
      pass.set_vertex_buffer(0, font.vertex_buffer);
      pass.draw(6, 1, 0, 0);
    });
    int covered = 0;
    for (std::uint32_t y = 0; y < size; ++y) {
      // The cut at 128 follows the glyph's edge: a heavier weight moves the edge outwards and
      // lifts more pixels over it.
      for (std::uint32_t x = 0; x < size; ++x) covered += kavelo::test::pixel_at(drawn, x, y).a >= 128 ? 1 : 0;
    }
    return covered;
  };
  const int normal = covered_with(0.0f);
  const int bold = covered_with(0.2f);
  // A floor for the normal weight, so the comparison below is not made between two nearly empty
  // pictures.
  EXPECT_GT(normal, 20);
  EXPECT_GT(bold, normal);
}

}  // namespace
