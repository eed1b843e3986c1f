/*
 * Checks what setting up the text renderer makes on the null back end, and how the shader sources
 * are put together. Set-up tests build their own NullTextRenderer, run set_up on its state, then
 * read the calls and writes the device recorded or the descriptors kept by the SDF and vector
 * halves. The plain constructor gives data-texture mode, while passing true gives storage buffers.
 * Fonts are fetched only when run_loads is called after set_up. Publishing the font store needs no
 * set_up, and the shader tests work on strings without a device.
 */
#include <algorithm>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "null_renderer.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using kavelo::testing::NullTextRenderer;

// Hands out a reference rather than a copy, so the pipeline has to outlive its use; callers pass
// pipelines held by the renderer, which lives to the end of the test.
const gpu::RenderPipelineDescriptor& pipeline(const std::shared_ptr<gpu::RenderPipeline>& made) {
  return made->descriptor();
}

TEST(TextRendererSetUp, EveryLabelOfSetUpAppearsOnce) {
  NullTextRenderer t;
  ASSERT_TRUE(t.renderer.set_up(t.state));
  // Sizes and usages are part of the expected lines, so a changed struct size shows up here: 112
  // bytes are the 28 floats of a uniform block, and 64 bytes are four vertices at the 16-byte
  // stride.
  const std::vector<std::string> made = {
      "create_buffer text_camera_buffer size=160 usage=copy_dst|uniform",
      "create_bind_group_layout text_camera_bind_group_layout",
      "create_bind_group text_camera_bind_group",
      "create_shader_module sdf-text-shader",
      "create_bind_group_layout sdf-bind-group-layout",
      "create_bind_group_layout sdf-transform-bind-group-layout",
      "create_pipeline_layout sdf-pipeline-layout",
      "create_render_pipeline sdf-pipeline",
      "create_render_pipeline sdf-pipeline-subpixel",
      "create_render_pipeline sdf-pipeline-stencil-test",
      "create_render_pipeline sdf-pipeline-subpixel-stencil-test",
      "create_buffer sdf-uniform-buffer size=112 usage=copy_src|copy_dst|uniform",
      "create_bind_group sdf-transform-bind-group",
      "create_shader_module vector-text-shader",
      "create_bind_group_layout vector-text-bind-group-layout",
      "create_bind_group_layout vector-text-transform-bind-group-layout",
      "create_pipeline_layout vector-text-pipeline-layout",
      "create_render_pipeline vector-text-pipeline",
      "create_render_pipeline vector-text-pipeline-stencil-test",
      "create_buffer vector-text-uniform-buffer size=112 usage=copy_src|copy_dst|uniform",
      "create_bind_group vector-text-transform-bind-group",
      "create_buffer vector-text-vertex-buffer size=64 usage=copy_dst|vertex",
      "create_buffer vector-text-index-buffer size=24 usage=copy_dst|index",
  };
  // One label may begin another, as sdf-pipeline begins sdf-pipeline-subpixel, so a count of one
  // needs calls_named to tell whole names apart.
  for (const auto& line : made) EXPECT_EQ(t.calls_named(line), 1u) << line;
  // The transform tables start as a single row of 2048 texels; the rest of the recorded line is
  // left open here.
  EXPECT_EQ(t.device->count_calls("create_texture sdf-transform-tex 2048x1x1"), 1u);
  EXPECT_EQ(t.device->count_calls("create_texture vector-text-transform-tex 2048x1x1"), 1u);
  // Four SDF and two vector pipelines; the total also catches one made under a label not listed
  // above.
  EXPECT_EQ(t.device->count_calls("create_render_pipeline"), 6u);
}

TEST(TextRendererSetUp, VertexLayoutsMatchTheGlyphRecords) {
  NullTextRenderer t;
  ASSERT_TRUE(t.renderer.set_up(t.state));
  const auto& sdf = pipeline(t.renderer.sdf()->gpu.pipeline).vertex.buffers;
  ASSERT_EQ(sdf.size(), 1u);
  EXPECT_EQ(sdf[0].array_stride, 56u);
  // Pairs of shader location and byte offset, compared in order. The last attribute starts at 44
  // and the stride is 56, which leaves it 12 bytes.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> sdf_attributes;
  for (const auto& a : sdf[0].attributes) sdf_attributes.emplace_back(a.shader_location, a.offset);
  EXPECT_THAT(sdf_attributes, ::testing::ElementsAre(std::pair{0u, 0u}, std::pair{1u, 8u}, std::pair{2u, 16u},
                                                     std::pair{3u, 20u}, std::pair{4u, 24u}, std::pair{5u, 40u},
                                                     std::pair{6u, 44u}));
  // Integer and float attributes can both take 4 bytes, so the offsets above would not reveal a
  // wrong format here.
  EXPECT_EQ(sdf[0].attributes[5].format, gpu::VertexFormat::uint32);

  const auto& vector = pipeline(t.renderer.vector()->gpu.pipeline).vertex.buffers;
  // Buffer 0 is the shared geometry with 16 bytes a vertex, and buffer 1 advances once per glyph
  // instance.
  ASSERT_EQ(vector.size(), 2u);
  EXPECT_EQ(vector[0].array_stride, 16u);
  EXPECT_EQ(vector[1].array_stride, 48u);
  EXPECT_EQ(vector[1].step_mode, gpu::VertexStepMode::instance);
  // Looks up by location because offsets do not follow location order: location 8 lies at 28,
  // before location 7 at 32.
  const auto at = [&](std::uint32_t location) {
    return std::find_if(vector[1].attributes.begin(), vector[1].attributes.end(),
                        [&](const auto& a) { return a.shader_location == location; })
        ->offset;
  };
  EXPECT_EQ(at(8), 28u);
  EXPECT_EQ(at(7), 32u);
}

// The stencil comparison is expected on front and back faces alike. With always the read mask has
// no effect, so those cases expect 0.
struct BlendCase {
  const char* label;
  gpu::BlendComponent color;
  gpu::BlendComponent alpha;
  gpu::CompareFunction stencil;
  std::uint32_t read_mask;
};

TEST(TextRendererSetUp, BlendAndStencilOfTheSixPipelines) {
  using F = gpu::BlendFactor;
  constexpr auto add = gpu::BlendOperation::add;
  // For colour not yet multiplied by its alpha: 0.8 at alpha 0.5 over 0.2 gives 0.4 + 0.1 = 0.5.
  const gpu::BlendComponent straight{add, F::src_alpha, F::one_minus_src_alpha};
  // For premultiplied colour, where the same source arrives as 0.4 and is not multiplied again.
  // All six pipelines also use it for alpha: 0.5 over 0.5 gives 0.75.
  const gpu::BlendComponent over{add, F::one, F::one_minus_src_alpha};
  // The shader's output acts as a separate weight for each channel and the colour comes from the
  // pass's blend constant: weight 0.25 with constant 1 over 0 gives 0.25.
  const gpu::BlendComponent subpixel{add, F::constant, F::one_minus_src};
  const BlendCase cases[] = {
      {"sdf-pipeline", straight, over, gpu::CompareFunction::always, 0},
      {"sdf-pipeline-subpixel", subpixel, over, gpu::CompareFunction::always, 0},
      {"sdf-pipeline-stencil-test", straight, over, gpu::CompareFunction::equal, 0xff},
      {"sdf-pipeline-subpixel-stencil-test", subpixel, over, gpu::CompareFunction::equal, 0xff},
      {"vector-text-pipeline", over, over, gpu::CompareFunction::always, 0},
      {"vector-text-pipeline-stencil-test", over, over, gpu::CompareFunction::equal, 0xff},
  };
  NullTextRenderer t;
  ASSERT_TRUE(t.renderer.set_up(t.state));
  const auto& sdf = *t.renderer.sdf();
  const auto& vector = *t.renderer.vector();
  // Must stay in the order of cases, since the two are paired by index; the label check exposes a
  // slip. The subpixel pair exists only in the SDF half, outside the part both halves share.
  const std::shared_ptr<gpu::RenderPipeline> made[] = {sdf.gpu.pipeline,         sdf.pipeline_subpixel,
                                                       sdf.gpu.pipeline_stencil_test, sdf.pipeline_subpixel_stencil_test,
                                                       vector.gpu.pipeline,      vector.gpu.pipeline_stencil_test};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& d = made[i]->descriptor();
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(d.label, cases[i].label);
    const auto& blend = *d.fragment->targets.at(0).blend;
    const auto same = [](const gpu::BlendComponent& a, const gpu::BlendComponent& b) {
      return a.operation == b.operation && a.src_factor == b.src_factor && a.dst_factor == b.dst_factor;
    };
    EXPECT_TRUE(same(blend.color, cases[i].color));
    EXPECT_TRUE(same(blend.alpha, cases[i].alpha));
    const auto& stencil = *d.depth_stencil;
    // A pipeline must match its pass's depth-stencil format and sample count even if it tests
    // nothing, so all six are held to both.
    EXPECT_EQ(stencil.format, gpu::TextureFormat::depth24plus_stencil8);
    EXPECT_FALSE(stencil.depth_write_enabled);
    EXPECT_EQ(stencil.stencil_front.compare, cases[i].stencil);
    EXPECT_EQ(stencil.stencil_back.compare, cases[i].stencil);
    EXPECT_EQ(stencil.stencil_front.pass_op, gpu::StencilOperation::keep);
    EXPECT_EQ(stencil.stencil_read_mask, cases[i].read_mask);
    // With a write mask of 0, drawing text cannot alter the stencil values that later draws
    // compare against.
    EXPECT_EQ(stencil.stencil_write_mask, 0u);
    EXPECT_EQ(d.multisample.count, t.state.sample_count);
  }
}

TEST(TextRendererSetUp, UniformBuffersStartWithTheDefaults) {
  NullTextRenderer t;
  ASSERT_TRUE(t.renderer.set_up(t.state));
  // Returns the first write under the label, which is the initial contents, or an empty vector if
  // there is none, so that the size assertions fail before any bytes are copied.
  const auto written = [&](std::string_view label) {
    for (const auto& write : t.device->writes()) {
      if (write.label == label) return write.data;
    }
    return std::vector<std::byte>{};
  };
  // Buffers made with contents show up as writes of the null back end.
  const auto sdf = written("sdf-uniform-buffer");
  const auto vector = written("vector-text-uniform-buffer");
  ASSERT_EQ(sdf.size(), 112u);
  ASSERT_EQ(vector.size(), 112u);
  float s[28], v[28];
  std::memcpy(s, sdf.data(), 112);
  std::memcpy(v, vector.data(), 112);
  // Floats 0 to 15 hold a 4x4 matrix, spot-checked on its diagonal below; the 12 floats after it
  // are compared exactly, which is why the fractions in the vector list are float literals.
  EXPECT_THAT(std::vector(s + 16, s + 28),
              ::testing::ElementsAre(0, 0, 0, 1, 1024, 1024, 16, 1, 1, 0, 1, 0));
  EXPECT_THAT(std::vector(v + 16, v + 28),
              ::testing::ElementsAre(0, 0, 0, 1, 0.9f, 2.2f, 0, 8, 1, 0, 0, 0));
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_EQ(s[5], 1.0f);
  EXPECT_EQ(v[15], 1.0f);
}

TEST(TextRendererSetUp, StorageModeUsesStorageBindingsThroughout) {
  NullTextRenderer t(/*storage_buffers=*/true);
  ASSERT_TRUE(t.renderer.set_up(t.state));
  const auto& vector = t.renderer.vector()->gpu;
  EXPECT_FALSE(vector.use_data_texture);
  for (std::uint32_t binding = 1; binding <= 3; ++binding) {
    EXPECT_EQ(vector.font_layout->entry(binding)->type, gpu::BindingType::read_only_storage_buffer);
  }
  // Binding 4 stays a texture in storage mode too. The layout only describes it, so set-up still
  // creates no texture.
  EXPECT_EQ(vector.font_layout->entry(4)->type, gpu::BindingType::texture);
  EXPECT_EQ(t.renderer.sdf()->gpu.transform_layout->entry(0)->type, gpu::BindingType::read_only_storage_buffer);
  EXPECT_EQ(t.calls_named("create_buffer sdf-transform-buffer size=8192 usage=copy_dst|storage"), 1u);
  EXPECT_EQ(t.device->count_calls("create_texture"), 0u);
}

TEST(TextRendererSetUp, DataTextureModeUsesTexturesOfTheTablesSampleTypes) {
  NullTextRenderer t;
  ASSERT_TRUE(t.renderer.set_up(t.state));
  const auto& layout = *t.renderer.vector()->gpu.font_layout;
  // Indexed by binding - 1. The types have to agree with the samplers in the shader: sint goes
  // with isampler2D and uint with usampler2D.
  const gpu::TextureSampleType expected[] = {gpu::TextureSampleType::sint, gpu::TextureSampleType::float_unfilterable,
                                             gpu::TextureSampleType::uint, gpu::TextureSampleType::uint};
  for (std::uint32_t binding = 1; binding <= 4; ++binding) {
    EXPECT_EQ(layout.entry(binding)->type, gpu::BindingType::texture);
    EXPECT_EQ(layout.entry(binding)->sample_type, expected[binding - 1]) << binding;
  }
  for (const auto* half : {&t.renderer.sdf()->gpu, &t.renderer.vector()->gpu}) {
    EXPECT_EQ(half->transform_layout->entry(0)->type, gpu::BindingType::texture);
    EXPECT_EQ(half->transform_layout->entry(0)->sample_type, gpu::TextureSampleType::float_unfilterable);
  }
}

TEST(TextRendererSetUp, ASecondSetUpReplacesBothHalvesAndLoadsAgain) {
  NullTextRenderer t;
  ASSERT_TRUE(t.renderer.set_up(t.state));
  // Leaves marks on the first SDF half, a set flag and a font entry, that would survive if the
  // second set_up reused it.
  t.renderer.sdf()->dirty = true;
  t.renderer.sdf()->fonts.emplace(FontKey{"roboto", text::FontStyle::Regular}, SdfFontGpu{});
  // Holding this pointer keeps the first pipeline alive, so the new one cannot be given the same
  // address and the inequality below is meaningful.
  const auto first_pipeline = t.renderer.sdf()->gpu.pipeline;
  t.run_loads();
  EXPECT_THAT(t.fetched, ::testing::ElementsAre("/assets/fonts/fonts.json"));

  ASSERT_TRUE(t.renderer.set_up(t.state));
  EXPECT_TRUE(t.renderer.sdf()->fonts.empty());
  EXPECT_FALSE(t.renderer.sdf()->dirty);
  EXPECT_NE(t.renderer.sdf()->gpu.pipeline, first_pipeline);
  t.run_loads();
  // The list of fetched paths accumulates, so the second load adds the same path again instead of
  // replacing it.
  EXPECT_THAT(t.fetched, ::testing::ElementsAre("/assets/fonts/fonts.json", "/assets/fonts/fonts.json"));
}

TEST(TextRendererSetUp, AttachPublishesTheFontStoreItself) {
  NullTextRenderer t;
  core::WorldContext world;
  t.renderer.init_world(world);
  // set_up has not run here: the store is there to be published before any GPU object exists.
  const auto* published = world.resource<text::SharedFontLoader>();
  ASSERT_NE(published, nullptr);
  EXPECT_TRUE(*published == t.renderer.font_store());
}

TEST(TextShaders, DataTextureSourcesDeclareTheCoordinatePieceOnceAndNoMarker) {
  for (const auto& source : {assemble_vector_source(TextBindingMode::data_texture),
                             assemble_vector_source(TextBindingMode::storage),
                             assemble_sdf_source(TextBindingMode::data_texture)}) {
    EXPECT_EQ(source.find(geometry_marker), std::string::npos);
    EXPECT_EQ(source.find(transform_marker), std::string::npos);
  }
  // Moves on by one character after each hit, so overlapping matches count as well: "aa" is found
  // twice in "aaa".
  const auto count = [](const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const auto vector = assemble_vector_source(TextBindingMode::data_texture);
  // GLSL rejects a second definition of the same function or constant, and a function must be
  // declared before it is called, hence the counts of one and the order check.
  EXPECT_EQ(count(vector, "ivec2 data_coord("), 1u);
  EXPECT_EQ(count(vector, "const uint DATA_TEX_WIDTH"), 1u);
  EXPECT_LT(vector.find("ivec2 data_coord("), vector.find("load_element_transform"));
  EXPECT_NE(vector.find("uniform isampler2D glyphs_tex"), std::string::npos);
  EXPECT_NE(vector.find("uniform usampler2D gridTex"), std::string::npos);
  EXPECT_EQ(count(assemble_sdf_source(TextBindingMode::data_texture), "ivec2 data_coord("), 1u);
  for (const auto& storage : {assemble_vector_source(TextBindingMode::storage),
                              assemble_sdf_source(TextBindingMode::storage)}) {
    EXPECT_EQ(storage.find("DATA_TEX_WIDTH"), std::string::npos);
    EXPECT_NE(storage.find("element_transforms[]"), std::string::npos);
  }
  // The raw template does contain the marker, so its absence from the assembled sources shows that
  // it was replaced.
  EXPECT_NE(vector_text_template().find(geometry_marker), std::string_view::npos);
}

}  // namespace
