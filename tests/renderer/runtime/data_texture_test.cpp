/*
 * Checks that arrays of elements are laid out in textures 2048 texels wide, with as many rows as
 * needed and zeros after the last element. The first tests upload to a null device, which records
 * calls and writes, and inspect the recorded bytes, sizes and formats. The tests on the GL fixture
 * go further: they draw one row of pixels, each pixel fetching one value from the texture, and
 * compare the row read back with the source array.
 */
#include "quillmere/renderer/runtime/data_texture.hpp"

#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/gpu/null.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::renderer {
namespace {

TEST(DataTexture, RowsForElementCounts) {
  struct Case {
    std::uint32_t count;
    std::uint32_t rows;
  };
  // The count is divided by 2048 and rounded up, with a minimum of one row: 2048 still fits one
  // row, 2049 needs two and 4097 three, while 0 gives one row, not an empty texture.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {2047, 1}, {2048, 1}, {2049, 2}, {4096, 2}, {4097, 3}};
  for (const auto& c : cases) EXPECT_EQ(c.rows, data_texture_rows(c.count)) << c.count;
}

TEST(DataTexture, Vec4UploadKeepsTheCallersFormatAndTheWordsBits) {
  gpu::null::NullDevice device;
  // One element more than a row holds, so the last element stands alone at the start of the second
  // row and the rest of that row is padding.
  std::vector<std::array<std::uint32_t, 4>> elements(2049, {1, 2, 3, 4});
  // These words mean different things in each format: 0xFFFFFFFF is a NaN as a float and -1 as a
  // signed integer. They survive in all three only if the upload copies bits and converts no
  // values.
  elements[2048] = {0xFFFFFFFFu, 0x80000000u, 0x3F800000u, 9};
  for (auto format : {gpu::TextureFormat::rgba32uint, gpu::TextureFormat::rgba32sint, gpu::TextureFormat::rgba32float}) {
    auto uploaded = upload_data_texture_vec4(device, *device.queue(), "paths", format, elements);
    ASSERT_TRUE(uploaded) << uploaded.error().message;
    EXPECT_EQ(format, uploaded->texture->format());
    EXPECT_EQ(2u, uploaded->texture->height());
    // The device is shared by all the formats in the loop, so the newest write is the one that
    // belongs to this upload.
    const auto& write = device.writes().back();
    ASSERT_EQ(std::size_t{2} * 2048 * 16, write.data.size());
    // Eight words cover two texels: element 2048 in last[0] to last[3], then the first padding
    // texel from last[4] on.
    std::uint32_t last[8];
    std::memcpy(last, write.data.data() + std::size_t{2048} * 16, sizeof(last));
    EXPECT_EQ(0xFFFFFFFFu, last[0]);
    EXPECT_EQ(0x3F800000u, last[2]);
    EXPECT_EQ(0u, last[4]);  // padding of the last row
  }
  // r32uint has one channel and cannot hold a four-word element, so the upload returns an error
  // instead of a texture.
  auto refused = upload_data_texture_vec4(device, *device.queue(), "paths", gpu::TextureFormat::r32uint, elements);
  EXPECT_FALSE(refused);
}

TEST(DataTexture, U32UploadWritesWholeZeroPaddedRows) {
  gpu::null::NullDevice device;
  const std::vector<std::uint32_t> elements = {7, 8, 9};
  auto uploaded = upload_data_texture_u32(device, *device.queue(), "instance_data", elements);
  ASSERT_TRUE(uploaded) << uploaded.error().message;
  EXPECT_EQ(3u, uploaded->count);
  EXPECT_EQ(2048u, uploaded->texture->width());
  EXPECT_EQ(1u, uploaded->texture->height());
  EXPECT_EQ(gpu::TextureFormat::r32uint, uploaded->texture->format());
  ASSERT_EQ(1u, device.writes().size());
  const auto& write = device.writes()[0];
  // A whole row is written even for three elements: 2048 texels of 4 bytes make 8192.
  ASSERT_EQ(8192u, write.data.size());
  EXPECT_EQ(8192u, write.layout.bytes_per_row.value());
  EXPECT_EQ(1u, write.layout.rows_per_image.value());
  std::uint32_t first[3];
  std::memcpy(first, write.data.data(), 12);
  EXPECT_EQ(7u, first[0]);
  EXPECT_EQ(9u, first[2]);
  // The three elements take bytes 0 to 11; everything after them must be zero so that a shader
  // reading past the count gets zeros.
  for (std::size_t i = 12; i < write.data.size(); ++i) ASSERT_EQ(std::byte{0}, write.data[i]) << i;
}

TEST(DataTexture, PairUploadOfOneFullRow) {
  gpu::null::NullDevice device;
  // Exactly 2048 pairs fill the row, so no second row may appear; at 8 bytes a pair the write is
  // 16384 bytes.
  const std::vector<std::array<float, 2>> points(2048, {1.5f, -2.0f});
  auto uploaded = upload_data_texture_f32x2(device, *device.queue(), "points", points);
  ASSERT_TRUE(uploaded) << uploaded.error().message;
  EXPECT_EQ(gpu::TextureFormat::rg32float, uploaded->texture->format());
  EXPECT_EQ(1u, uploaded->texture->height());
  ASSERT_EQ(1u, device.writes().size());
  EXPECT_EQ(16384u, device.writes()[0].data.size());
  EXPECT_EQ(1u, device.count_calls("create_texture"));
  // The recorded call also pins the usage: copy_dst for the write and texture_binding for the
  // shader's reads.
  EXPECT_EQ("create_texture points 2048x1x1 rg32float mips=1 samples=1 usage=copy_dst|texture_binding",
            device.calls()[0]);
}

TEST(DataTexture, EmptyUploadStillMakesOneRow) {
  gpu::null::NullDevice device;
  auto uploaded = upload_data_texture_u32(device, *device.queue(), "empty", {});
  ASSERT_TRUE(uploaded);
  // The count stays 0 although a texel row exists, so users must go by count and not by the
  // texture's size.
  EXPECT_EQ(0u, uploaded->count);
  EXPECT_EQ(1u, uploaded->texture->height());
  EXPECT_EQ(8192u, device.writes()[0].data.size());
}

TEST(DataTexture, RecordUploadsKeepTheirFourChannels) {
  gpu::null::NullDevice device;
  const std::vector<std::array<std::int32_t, 4>> signed_records = {{-1, 2, -3, 4}, {5, 6, 7, 8}};
  auto signed_upload = upload_data_texture_i32x4(device, *device.queue(), "signed", signed_records);
  ASSERT_TRUE(signed_upload) << signed_upload.error().message;
  EXPECT_EQ(gpu::TextureFormat::rgba32sint, signed_upload->texture->format());
  // 2049 records force a second row, so the write checked at the end is 2 * 2048 * 16 bytes.
  const std::vector<std::array<std::uint32_t, 4>> unsigned_records(2049, {1u, 2u, 3u, 0xffffffffu});
  auto unsigned_upload = upload_data_texture_u32x4(device, *device.queue(), "unsigned", unsigned_records);
  ASSERT_TRUE(unsigned_upload) << unsigned_upload.error().message;
  EXPECT_EQ(gpu::TextureFormat::rgba32uint, unsigned_upload->texture->format());
  EXPECT_EQ(2u, unsigned_upload->texture->height());

  // Writes are recorded in upload order: index 0 is the signed upload and index 1 the unsigned
  // one.
  ASSERT_EQ(2u, device.writes().size());
  ASSERT_EQ(2048u * 16u, device.writes()[0].data.size());
  std::array<std::int32_t, 8> first{};
  std::memcpy(first.data(), device.writes()[0].data.data(), sizeof(first));
  EXPECT_EQ((std::array<std::int32_t, 8>{-1, 2, -3, 4, 5, 6, 7, 8}), first);
  // Two records of 16 bytes end at byte 32, where the padding begins.
  for (std::size_t i = 32; i < device.writes()[0].data.size(); ++i) ASSERT_EQ(std::byte{0}, device.writes()[0].data[i]);
  EXPECT_EQ(2u * 2048u * 16u, device.writes()[1].data.size());
}

// Runs on a device that executes GLSL, since recorded bytes alone cannot show what texelFetch
// returns.
class DataTextureOnGl : public kavelo::test::GlDeviceTest {};

// An rgba16uint texture keeps all sixteen bits of every channel: texelFetch reads back what was written,
// 65535 included, in channel order R, G, B, A.
TEST_F(DataTextureOnGl, Rgba16UintChannelsReadBackThroughTexelFetch) {
  using namespace gpu;
  auto texture = device().create_texture({"slots", {4, 1, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba16uint,
                                          TextureUsage::copy_dst | TextureUsage::texture_binding});
  ASSERT_TRUE(texture) << texture.error().message;
  // Neighbouring values such as 65535, 65534 and 65533 would merge if a channel lost even its
  // lowest bit, and the uneven pattern exposes swapped channels.
  const std::array<std::uint16_t, 16> slots = {0, 1, 2, 3, 65535, 65534, 300, 7, 9, 8, 7, 6, 40000, 0, 1, 65533};
  // Four texels of four 16-bit channels make 4 * 8 = 32 bytes, the row length given in the layout.
  ASSERT_TRUE(device().queue()->write_texture({*texture, 0, {}, TextureAspect::all}, std::as_bytes(std::span(slots)),
                                              {0, 32, 1}, {4, 1, 1}));
  constexpr std::uint32_t columns = 16;  // one per channel
  auto target = make_target(columns, 1, TextureFormat::r32uint);
  // The sample type has to be uint to go with the usampler2D in the shader and the unsigned
  // texture format.
  auto layout = device().create_bind_group_layout(
      {"slots_layout", {{0, ShaderStage::fragment, BindingType::texture, false, 0, SamplerBindingType::filtering,
                         TextureSampleType::uint, TextureViewDimension::d2, false}}});
  ASSERT_TRUE(layout);
  auto view = (*texture)->create_view();
  ASSERT_TRUE(view);
  auto group = device().create_bind_group({"slots_group", *layout, {{0, *view}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"slots_pipeline_layout", {*layout}});
  // The vertex shader needs no vertex buffer: ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3),
  // one triangle that covers the whole target. In the fragment shader column 6 reads texel 6 / 4 =
  // 1, channel 6 % 4 = 2, which is slots[6] = 300.
  auto module = device().create_shader_module({"slots_shader",
                                               {{"vs_main", ShaderStage::vertex, R"(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)"},
                                                {"fs_main", ShaderStage::fragment, R"(#version 330 core
uniform usampler2D slots;
layout(location = 0) out uint value;
void main() {
  int column = int(gl_FragCoord.x);
  uvec4 texel = texelFetch(slots, ivec2(column / 4, 0), 0);
  value = texel[column % 4];
}
)"}},
                                               {},
                                               {{"slots", 0, 0, std::nullopt}}});
  ASSERT_TRUE(module) << module.error().message;
  RenderPipelineDescriptor descriptor;
  descriptor.label = "slots_pipeline";
  descriptor.layout = *pipeline_layout;
  descriptor.vertex = {*module, "vs_main", {}};
  descriptor.fragment = FragmentState{*module, "fs_main", {{TextureFormat::r32uint, std::nullopt, ColorWrite::all}}};
  auto pipeline = device().create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  auto encoder = device().create_command_encoder("slots_read");
  {
    // The inner block destroys the pass before the encoder is submitted.
    auto target_view = target->create_view();
    auto pass = encoder->begin_render_pass(
        {"slots_pass", {{*target_view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 0}}}, {}});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.draw(3);
  }
  submit(*encoder);
  const auto readback = read(target);
  // This size check also protects the memcpy below, which copies as many bytes as were read into a
  // fixed array.
  ASSERT_EQ(columns * 4u, readback.bytes.size());
  std::array<std::uint32_t, columns> values{};
  std::memcpy(values.data(), readback.bytes.data(), readback.bytes.size());
  for (std::uint32_t i = 0; i < columns; ++i) EXPECT_EQ(slots[i], values[i]) << i;
}

// Every element goes through data_coord and texelFetch into one column of an r32uint target, so the
// readback shows what a shader reads.
TEST_F(DataTextureOnGl, U32ElementsReadBackThroughTexelFetch) {
  using namespace gpu;
  std::vector<std::uint32_t> elements(2049);
  // Values run from 1000 to 3048, so no element can be mistaken for the zero padding or for the
  // clear value 77.
  std::iota(elements.begin(), elements.end(), 1000u);
  auto uploaded = upload_data_texture_u32(device(), *device().queue(), "data", elements);
  ASSERT_TRUE(uploaded) << uploaded.error().message;
  ASSERT_EQ(2u, uploaded->texture->height());

  // The last column asks for index 2049, which is the second texel of the second row.
  constexpr std::uint32_t columns = 2050;  // one past the elements: the padding reads zero
  auto target = make_target(columns, 1, TextureFormat::r32uint);
  auto layout = device().create_bind_group_layout(
      {"data_layout", {{0, ShaderStage::fragment, BindingType::texture, false, 0, SamplerBindingType::filtering,
                        TextureSampleType::uint, TextureViewDimension::d2, false}}});
  ASSERT_TRUE(layout);
  auto group = device().create_bind_group({"data_group", *layout, {{0, uploaded->view}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"data_pipeline_layout", {*layout}});
  // GLSL requires #version to come before the other code, so the prelude with data_coord is
  // inserted after it and ahead of main, which calls it.
  const std::string fragment = std::string("#version 330 core\n") + std::string(data_texture_glsl_prelude) + R"(
uniform usampler2D data;
layout(location = 0) out uint value;
void main() { value = texelFetch(data, data_coord(uint(gl_FragCoord.x)), 0).r; }
)";
  auto module = device().create_shader_module({"data_shader",
                                               {{"vs_main", ShaderStage::vertex, R"(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)"},
                                                {"fs_main", ShaderStage::fragment, fragment}},
                                               {},
                                               {{"data", 0, 0, std::nullopt}}});
  ASSERT_TRUE(module) << module.error().message;
  RenderPipelineDescriptor descriptor;
  descriptor.label = "data_pipeline";
  descriptor.layout = *pipeline_layout;
  descriptor.vertex = {*module, "vs_main", {}};
  descriptor.fragment = FragmentState{*module, "fs_main", {{TextureFormat::r32uint, std::nullopt, ColorWrite::all}}};
  auto pipeline = device().create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  auto encoder = device().create_command_encoder("data_read");
  {
    auto view = target->create_view();
    // Clearing to 77 tells an undrawn pixel from one that fetched a padding zero.
    auto pass = encoder->begin_render_pass(
        {"data_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {77, 0, 0, 0}}}, {}});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.draw(3);
  }
  submit(*encoder);
  const auto readback = read(target);
  ASSERT_EQ(columns * 4u, readback.bytes.size());
  std::vector<std::uint32_t> values(columns);
  std::memcpy(values.data(), readback.bytes.data(), readback.bytes.size());
  // Indices 2047 and 2048 straddle the row boundary, where a wrong split into column and row would
  // show first.
  for (std::uint32_t i = 0; i < 2049; ++i) ASSERT_EQ(elements[i], values[i]) << i;
  EXPECT_EQ(0u, values[2049]);
}

}  // namespace
}  // namespace quillmere::renderer
