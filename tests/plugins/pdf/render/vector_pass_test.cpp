// The glyph pass's objects and uploads, recorded by the null device.

#include "render/vector_pass.hpp"

#include <algorithm>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/gpu/null.hpp"
#include "glyph_fixtures.hpp"
#include "render/vector_grid.hpp"
#include "render/vector_shader.hpp"

namespace quillmere::plugins::pdf {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Creates the pass for four samples on a device that records calls and writes, so the tests can
// read labels, sizes and uploaded bytes without a GPU.
class VectorPassNull : public ::testing::Test {
 protected:
  void SetUp() override {
    auto layout = device_.create_bind_group_layout(
        {"camera_layout", {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
    ASSERT_TRUE(layout);
    camera_layout_ = *layout;
    auto pass = VectorPass::create(device_, gpu::TextureFormat::rgba8unorm, 4, camera_layout_);
    ASSERT_TRUE(pass) << pass.error().message;
    pass_ = std::move(*pass);
  }

  // Searches backwards, so that after several uploads under one label the newest is found. Returns
  // null if nothing was written under that label. The pointer leads into the device's own record,
  // so use it before writing more.
  const gpu::null::RecordedWrite* last_write(std::string_view label) const {
    const auto& writes = device_.writes();
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      if (it->label == label) return &*it;
    }
    return nullptr;
  }

  // Declared first and therefore destroyed last, after the pass and the layout made from it.
  gpu::null::NullDevice device_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::optional<VectorPass> pass_;
  GlyphGridCache cache_;
};

TEST_F(VectorPassNull, PipelineMatchesTheBoardPass) {
  EXPECT_TRUE(pass_->uses_data_textures());
  const auto& descriptor = pass_->pipeline()->descriptor();
  EXPECT_EQ("pdf-vector-pipeline", descriptor.label);
  EXPECT_EQ("pdf-vector-bgl", pass_->bind_group_layout()->label());
  ASSERT_EQ(2u, descriptor.layout->bind_group_layouts().size());
  // Group 0 is the very layout the caller passed in, so a camera group made from it fits this
  // pipeline. The pass's own layout is the second.
  EXPECT_EQ(camera_layout_, descriptor.layout->bind_group_layouts()[0]);
  ASSERT_EQ(1u, descriptor.vertex.buffers.size());
  // One instance takes 48 bytes. The uploads and buffer sizes checked further down use the same
  // figure.
  EXPECT_EQ(48u, descriptor.vertex.buffers[0].array_stride);
  EXPECT_EQ(gpu::VertexStepMode::instance, descriptor.vertex.buffers[0].step_mode);
  EXPECT_EQ(4u, descriptor.multisample.count);
  EXPECT_EQ(gpu::CullMode::none, descriptor.primitive.cull_mode);
  ASSERT_TRUE(descriptor.depth_stencil);
  EXPECT_EQ(gpu::TextureFormat::depth24plus_stencil8, descriptor.depth_stencil->format);
  // Depth is neither written nor tested: glyphs cover one another in the order they are drawn. The
  // format is still declared, since it has to match the render pass's attachment.
  EXPECT_FALSE(descriptor.depth_stencil->depth_write_enabled);
  EXPECT_EQ(gpu::CompareFunction::always, descriptor.depth_stencil->depth_compare);
  ASSERT_TRUE(descriptor.fragment);
  ASSERT_TRUE(descriptor.fragment->targets[0].blend);
  // Factors one and one-minus-source-alpha are the blend for premultiplied colour, so the fragment
  // stage has to multiply by alpha itself.
  EXPECT_EQ(gpu::BlendFactor::one, descriptor.fragment->targets[0].blend->color.src_factor);
  EXPECT_EQ(gpu::BlendFactor::one_minus_src_alpha, descriptor.fragment->targets[0].blend->alpha.dst_factor);
  const auto* glyphs = pass_->bind_group_layout()->entry(1);
  ASSERT_NE(nullptr, glyphs);
  // The sample type must agree with the texture format: the glyph records are rgba32sint, hence
  // signed integers. The vertex stage needs to see them as well.
  EXPECT_EQ(gpu::TextureSampleType::sint, glyphs->sample_type);
  EXPECT_TRUE(gpu::has(glyphs->visibility, gpu::ShaderStage::vertex));
  EXPECT_EQ(gpu::TextureSampleType::uint, pass_->bind_group_layout()->entry(4)->sample_type);
}

TEST_F(VectorPassNull, ShaderStagesReplaceTheMarkerWithTextureBindings) {
  for (const char* stage : {"VERTEX_STAGE", "FRAGMENT_STAGE"}) {
    const std::string text = pdf_vector_stage_source(stage);
    // GLSL wants #version ahead of everything but comments and blanks, so the defines have to
    // follow it.
    EXPECT_TRUE(text.starts_with("#version 330 core\n#define ")) << stage;
    EXPECT_EQ(std::string::npos, text.find(pdf_geometry_marker)) << stage;
    EXPECT_NE(std::string::npos, text.find("uniform isampler2D glyphs_tex;")) << stage;
    // The shader turns a flat index into a row and column with this width. It has to equal the
    // width of the data textures, 2048 in the page build below.
    EXPECT_NE(std::string::npos, text.find("DATA_TEX_WIDTH = 2048u")) << stage;
  }
}

TEST_F(VectorPassNull, PageBuildCreatesItsTexturesUniformsAndInstances) {
  PageDocument document;
  document.glyphs = {fixtures::ring_outline(), fixtures::box_outline(0, 0, 4, 1)};
  auto page = pass_->build_page(device_, *device_.queue(), document, cache_);
  ASSERT_TRUE(page) << page.error().message;
  // Two records and 20 curves with 60 points all fit in one row of 2048. The atlas is 2 × 256
  // wide.
  EXPECT_THAT(device_.calls(), Contains(HasSubstr("create_texture pdf-vector-glyphs-tex 2048x1x1 rgba32sint")));
  EXPECT_THAT(device_.calls(), Contains(HasSubstr("create_texture pdf-vector-curves-tex 2048x1x1 rg32float")));
  EXPECT_THAT(device_.calls(), Contains(HasSubstr("create_texture pdf-vector-gridinfos-tex 2048x1x1 rgba32uint")));
  EXPECT_THAT(device_.calls(), Contains(HasSubstr("create_texture pdf-vector-gridtex 512x32x1 rgba16uint mips=1")));
  // 4096 instances of 48 bytes, allocated when the page is built. The instance count stays 0 until
  // write_instances is called.
  EXPECT_THAT(device_.calls(), Contains(HasSubstr("create_buffer pdf-vector-instances size=196608 usage=copy_dst|vertex")));
  EXPECT_EQ(initial_instance_capacity, page->instance_capacity);
  EXPECT_EQ(0u, page->instance_count);
  EXPECT_EQ(2u, page->quad_affines.size());
  EXPECT_EQ("pdf-vector-bg", page->bind_group->label());

  const auto* uniforms = last_write("pdf-vector-uniforms");
  ASSERT_NE(nullptr, uniforms);
  std::array<float, 4> values{};
  std::memcpy(values.data(), uniforms->data.data(), sizeof(values));
  EXPECT_EQ(vector_uniform_values, values);
  const auto* atlas = last_write("pdf-vector-gridtex");
  ASSERT_NE(nullptr, atlas);
  // Four 16-bit values make 8 bytes per texel. Rows are uploaded without padding, 512 × 8 = 4096
  // bytes each.
  EXPECT_EQ(512u * 32u * 8u, atlas->data.size());
  EXPECT_EQ(512u * 8u, atlas->layout.bytes_per_row.value());
  const auto* records = last_write("pdf-vector-glyphs-tex");
  ASSERT_NE(nullptr, records);
  std::array<std::int32_t, 8> first_two{};
  std::memcpy(first_two.data(), records->data.data(), sizeof(first_two));
  // Two records of four integers each. The 4 × 1 box starts after the ring's 16 curves and is
  // already long enough to be line-like.
  EXPECT_EQ((std::array<std::int32_t, 8>{0, 16, 0, 0, 16, 4, 1, 0}), first_two);
}

TEST_F(VectorPassNull, InstanceBufferGrowsToTwiceTheCountAndDrawsSixVerticesEach) {
  PageDocument document;
  document.glyphs = {fixtures::box_outline(0, 0, 1, 1)};
  auto page = pass_->build_page(device_, *device_.queue(), document, cache_);
  ASSERT_TRUE(page);
  // Exactly the initial capacity, the largest count that must not cause a new buffer.
  ASSERT_TRUE(pass_->write_instances(device_, *device_.queue(), *page, std::vector<GlyphInstance>(4096)));
  EXPECT_EQ(4096u, page->instance_capacity) << "4096 fit the first buffer";
  ASSERT_TRUE(pass_->write_instances(device_, *device_.queue(), *page, std::vector<GlyphInstance>(5000)));
  EXPECT_EQ(10000u, page->instance_capacity);
  EXPECT_EQ(10000u * 48u, page->instances->size());
  EXPECT_EQ(5000u, page->instance_count);
  // The upload covers the 5000 instances given, not the 10000 the buffer has room for.
  EXPECT_EQ(5000u * 48u, last_write("pdf-vector-instances")->data.size());
  ASSERT_TRUE(pass_->write_instances(device_, *device_.queue(), *page, std::vector<GlyphInstance>(3)));
  EXPECT_EQ(10000u, page->instance_capacity) << "buffers never shrink";

  auto camera_buffer = device_.create_buffer({"camera", 160, gpu::BufferUsage::uniform});
  ASSERT_TRUE(camera_buffer);
  auto camera = device_.create_bind_group({"camera_group", camera_layout_, {{0, gpu::BufferBinding{*camera_buffer, 0, {}}}}});
  ASSERT_TRUE(camera);
  // Four samples for target and depth alike, the count the pass was created with.
  auto target = device_.create_texture({"target", {8, 8, 1}, 1, 4, gpu::TextureDimension::d2, gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::render_attachment});
  auto depth = device_.create_texture({"depth", {8, 8, 1}, 1, 4, gpu::TextureDimension::d2,
                                       gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target && depth);
  auto encoder = device_.create_command_encoder("glyphs");
  {
    gpu::RenderPassDescriptor descriptor;
    descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *(*depth)->create_view();
    descriptor.depth_stencil_attachment = depth_attachment;
    auto render_pass = encoder->begin_render_pass(descriptor);
    pass_->draw(render_pass, *page, *camera);
  }
  auto commands = encoder->finish();
  ASSERT_TRUE(commands) << commands.error().message;
  std::vector<gpu::CommandBuffer> submission;
  // Moved in with push_back, because a braced list would copy the command buffer.
  submission.push_back(std::move(*commands));
  ASSERT_TRUE(device_.queue()->submit(std::move(submission)));
  // Six vertices are the two triangles of a quad, and three is the count of the last write.
  // Neither the capacity nor the earlier 5000 may reach the draw.
  EXPECT_THAT(device_.calls(), Contains("draw 6 3 0 0"));
}

TEST_F(VectorPassNull, PageTooLargeForTheDeviceIsReportedAsSuch) {
  PageDocument document;
  // 8225 outlines take 257 full atlas rows and one more, a height of 258 × 32 = 8256 texels.
  document.glyphs.assign(8225, fixtures::box_outline(0, 0, 1, 1));
  auto page = pass_->build_page(device_, *device_.queue(), document, cache_);
  ASSERT_FALSE(page);
  EXPECT_EQ(VectorPageError::Kind::too_large, page.error().kind);
  // The size is checked before any texture is created, so a refused page leaves none behind.
  EXPECT_EQ(0u, device_.count_calls("create_texture pdf-vector"));
}

}  // namespace
}  // namespace quillmere::plugins::pdf
