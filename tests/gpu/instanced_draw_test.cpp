/*
 * Draws coloured quads through a real pipeline and checks the pixels that come back, then checks
 * the PNG writer, reader and comparer against each other. In the drawing test, vertex slot 0
 * supplies quad corners and slot 1 supplies an offset and colour per instance; the shader joins
 * them, and the target is read back after submit. Four sampled pixels, one per quadrant, show
 * which instances were drawn before the whole image is compared with a stored one. The PNG test
 * needs no device.
 */
#include <array>

#include <gtest/gtest.h>

#include "support/gpu_context.hpp"
#include "support/png_image.hpp"

namespace quillmere::gpu {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

class InstancedDraw : public kavelo::test::GlDeviceTest {};

// Three instances of an indexed quad, each with its own offset and colour; the draw starts at instance 1,
// so the first instance's quad must stay undrawn.
TEST_F(InstancedDraw, IndexedInstancesFromFirstInstance) {
  auto target = make_target(32, 32, TextureFormat::rgba8unorm);
  auto layout = device().create_pipeline_layout({"instanced_layout", {}});
  auto module = device().create_shader_module({"instanced_shader",
                                               {{"vs_main", ShaderStage::vertex, R"(#version 330 core
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 offset;
layout(location = 2) in vec4 color;
out vec4 paint;
void main() {
  paint = color;
  gl_Position = vec4(corner * 0.5 + offset, 0.0, 1.0);
}
)"},
                                                {"fs_main", ShaderStage::fragment, R"(#version 330 core
in vec4 paint;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = paint; }
)"}},
                                               {},
                                               {}});
  ASSERT_TRUE(module) << module.error().message;
  RenderPipelineDescriptor descriptor;
  descriptor.label = "instanced_pipeline";
  descriptor.layout = *layout;
  // The first layout advances 8 bytes per vertex and feeds location 0. The second advances 12
  // bytes per instance: the offset at byte 0 feeds location 1, and the colour at byte 8 feeds
  // location 2 as bytes scaled to 0..1.
  descriptor.vertex = {*module,
                       "vs_main",
                       {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}},
                        {12, VertexStepMode::instance,
                         {{VertexFormat::float32x2, 0, 1}, {VertexFormat::unorm8x4, 8, 2}}}}};
  descriptor.fragment = FragmentState{*module, "fs_main", {{TextureFormat::rgba8unorm, std::nullopt, ColorWrite::all}}};
  descriptor.primitive.cull_mode = CullMode::back;  // the quad is wound counter-clockwise, WebGPU's front
  auto pipeline = device().create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  // A quad of clip size 1 around the offset, counter-clockwise on screen (y up in clip space).
  const std::array<float, 8> corners = {-1, -1, 1, -1, 1, 1, -1, 1};
  // Both triangles share the 0-2 diagonal and wind the same way, so back-face culling keeps the
  // two halves of the quad.
  const std::array<std::uint16_t, 6> indices = {0, 1, 2, 0, 2, 3};
  struct Instance {
    float x, y;
    std::uint8_t rgba[4];
  };
  // The instance layout above hard-codes a stride of 12 and the colour at byte 8; padding in the
  // struct would make the two disagree.
  static_assert(sizeof(Instance) == 12);
  const std::array<Instance, 3> instances = {{
      {-0.5f, 0.5f, {255, 255, 255, 255}},  // top-left: skipped by first_instance = 1
      {0.5f, 0.5f, {255, 0, 0, 255}},       // top-right
      {-0.5f, -0.5f, {0, 255, 0, 255}},     // bottom-left
  }};
  auto corner_buffer = device().create_buffer_init("corners", BufferUsage::vertex, std::as_bytes(std::span(corners)));
  auto index_buffer = device().create_buffer_init("indices", BufferUsage::index, std::as_bytes(std::span(indices)));
  auto instance_buffer =
      device().create_buffer_init("instances", BufferUsage::vertex, std::as_bytes(std::span(instances)));
  ASSERT_TRUE(corner_buffer && index_buffer && instance_buffer);

  auto encoder = device().create_command_encoder("instanced");
  {
    // The pass lives in its own scope so that it has ended before the encoder is submitted.
    auto view = target->create_view();
    auto pass = encoder->begin_render_pass(
        {"instanced_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 1}}}, {}});
    pass.set_pipeline(*pipeline);
    pass.set_vertex_buffer(0, *corner_buffer);
    pass.set_vertex_buffer(1, *instance_buffer);
    // The bound range is 12 bytes: six indices of two bytes each.
    pass.set_index_buffer(*index_buffer, IndexFormat::uint16, 0, 12);
    // Six indices, two instances, starting at instance 1, so array entries 1 and 2 are read and
    // entry 0 is passed over.
    pass.draw_indexed(6, 2, 0, 0, 1);
  }
  submit(*encoder);
  const auto readback = read(target);
  // Row 0 is the top of the image. The red offset (0.5, 0.5) covers clip 0..1 on both axes, which
  // is columns 16 to 31 and rows 0 to 15, so (24, 8) is its middle. Black at (8, 8) shows the
  // white instance was skipped.
  EXPECT_EQ((Rgba8{0, 0, 0, 255}), pixel_at(readback, 8, 8));
  EXPECT_EQ((Rgba8{255, 0, 0, 255}), pixel_at(readback, 24, 8));
  EXPECT_EQ((Rgba8{0, 255, 0, 255}), pixel_at(readback, 8, 24));
  EXPECT_EQ((Rgba8{0, 0, 0, 255}), pixel_at(readback, 24, 24));
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(readback), "gpu/instanced_quads.png", 2);
  EXPECT_TRUE(matched) << matched.error();
}

TEST(PngImage, WrittenImageReadsBackTheSame) {
  kavelo::test::RgbaImage image{3, 2, {}};
  // 3 x 2 pixels of four channels make 24 bytes; the largest value is 230, so none wraps.
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10));
  const auto path = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "png_round_trip.png";
  ASSERT_TRUE(kavelo::test::write_png(path, image));
  auto read = kavelo::test::read_png(path);
  ASSERT_TRUE(read) << read.error();
  const auto difference = kavelo::test::compare_images(*read, image, 0);
  EXPECT_TRUE(difference.same_size);
  EXPECT_EQ(0u, difference.differing_pixels);
  // Byte 5 is the green channel of pixel 1 and goes from 50 to 53. A difference of 3 is above the
  // tolerance of 2, so one pixel counts as differing.
  image.pixels[5] = static_cast<std::uint8_t>(image.pixels[5] + 3);
  EXPECT_EQ(1u, kavelo::test::compare_images(*read, image, 2).differing_pixels);
  EXPECT_EQ(3u, kavelo::test::compare_images(*read, image, 2).largest_channel_difference);
}

}  // namespace
}  // namespace quillmere::gpu
