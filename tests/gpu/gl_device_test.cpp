/*
 * Draws small pictures through the GL back end and compares the pixels read back, and checks that
 * bad descriptors and writes come back as errors with a telling message. A drawing test makes a
 * target, builds layouts, shaders, a pipeline and bind groups, records a pass, submits the encoder
 * and then reads the target. Group and binding numbers have to agree between the shader's block
 * table, the pipeline layout and the bind groups set in the pass. Pixel coordinates count from the
 * top-left, so a picture upside down fails.
 */
#include <array>
#include <cstring>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/gpu_context.hpp"

namespace quillmere::gpu {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Helpers that build one GPU object and record a test failure if the device refuses it. They
// return values, and gtest's ASSERT macros work only in functions returning void, hence
// EXPECT_TRUE throughout.
class GlDevice : public kavelo::test::GlDeviceTest {
 protected:
  // Four floats are 16 bytes, exactly one std140 vec4, so the array can be copied into the uniform
  // block without padding.
  std::shared_ptr<Buffer> uniform_buffer(const std::string& label, const std::array<float, 4>& values) {
    auto buffer = device().create_buffer_init(label, BufferUsage::uniform, std::as_bytes(std::span(values)));
    EXPECT_TRUE(buffer) << buffer.error().message;
    return *buffer;
  }

  // Binding 0 is visible to both stages, so the same layout serves a block read by the vertex
  // shader (Transform) and one read by the fragment shader (Paint).
  std::shared_ptr<BindGroupLayout> uniform_layout(const std::string& label) {
    auto layout = device().create_bind_group_layout(
        {label, {{0, ShaderStage::vertex | ShaderStage::fragment, BindingType::uniform_buffer}}});
    EXPECT_TRUE(layout) << layout.error().message;
    return *layout;
  }

  std::shared_ptr<BindGroup> uniform_group(const std::shared_ptr<BindGroupLayout>& layout,
                                           const std::shared_ptr<Buffer>& buffer) {
    auto group = device().create_bind_group({layout->label() + "_group", layout, {{0, BufferBinding{buffer, 0, std::nullopt}}}});
    EXPECT_TRUE(group) << group.error().message;
    return *group;
  }

  // Entry points are fixed as vs_main and fs_main, the names the pipeline descriptors use. GLSL
  // 3.30 cannot state a block's binding in the source, so blocks and textures are tied by name to
  // numbers here: {"Paint", 1, 0} is group 1, binding 0. Returns nullptr after a failure.
  std::shared_ptr<ShaderModule> module(const std::string& label, std::string vertex, std::string fragment,
                                       std::vector<UniformBlockBinding> blocks = {},
                                       std::vector<TextureSamplerBinding> textures = {}) {
    auto created = device().create_shader_module(
        {label,
         {{"vs_main", ShaderStage::vertex, std::move(vertex)}, {"fs_main", ShaderStage::fragment, std::move(fragment)}},
         std::move(blocks),
         std::move(textures)});
    EXPECT_TRUE(created) << created.error().message;
    return created ? *created : nullptr;
  }

  // A pass without a draw: the clear load operation alone fills the target, and nothing runs until
  // the encoder is submitted.
  void clear(const std::shared_ptr<Texture>& target, Color color) {
    auto encoder = device().create_command_encoder("clear");
    auto view = target->create_view();
    encoder->begin_render_pass({"clear_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, color}}, {}}).end();
    submit(*encoder);
  }
};

// Covers the whole target with one triangle; uv has its origin at the top-left like a WebGPU texture.
constexpr const char* full_screen_vertex = R"(#version 330 core
out vec2 uv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  uv = vec2((corner.x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The clear colour is linear and the sRGB format encodes it on writing: 1.055 * 0.5^(1/2.4) -
// 0.055 is about 0.735, times 255 gives 188. Without the encoding the grey would be about 128.
// Alpha is not encoded and stays 255.
TEST_F(GlDevice, ClearedSrgbTargetReadsBackEncodedHalfGrey) {
  auto target = make_target(64, 64, TextureFormat::rgba8unorm_srgb);
  clear(target, {0.5, 0.5, 0.5, 1.0});
  const auto readback = read(target);
  // The size also shows that the rows are packed: 64 * 4 bytes each, without padding.
  ASSERT_EQ(64u * 64u * 4u, readback.bytes.size());
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      ASSERT_EQ((Rgba8{188, 188, 188, 255}), pixel_at(readback, x, y)) << x << "," << y;
    }
  }
}

TEST_F(GlDevice, TriangleWithUniformsLandsWithTopLeftOrigin) {
  auto target = make_target(64, 64, TextureFormat::rgba8unorm);
  auto transform_layout = uniform_layout("transform_layout");
  auto paint_layout = uniform_layout("paint_layout");
  // The position in this list is the group number: transform 0 and paint 1, as in the shader's
  // block table and the set_bind_group calls.
  auto pipeline_layout = device().create_pipeline_layout({"triangle_layout", {transform_layout, paint_layout}});
  ASSERT_TRUE(pipeline_layout);
  auto shaders = module("triangle_shader",
                        R"(#version 330 core
layout(location = 0) in vec2 position;
layout(std140) uniform Transform { vec4 offset_scale; };
void main() { gl_Position = vec4(position * offset_scale.zw + offset_scale.xy, 0.5, 1.0); }
)",
                        R"(#version 330 core
layout(std140) uniform Paint { vec4 color; };
layout(location = 0) out vec4 frag_color;
void main() { frag_color = color; }
)",
                        {{"Transform", 0, 0}, {"Paint", 1, 0}});
  RenderPipelineDescriptor descriptor;
  descriptor.label = "triangle_pipeline";
  descriptor.layout = *pipeline_layout;
  // One vertex is 8 bytes: two floats at offset 0, fed to shader location 0.
  descriptor.vertex = {shaders, "vs_main", {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}}}};
  descriptor.fragment = FragmentState{shaders, "fs_main", {{TextureFormat::rgba8unorm, std::nullopt, ColorWrite::all}}};
  auto pipeline = device().create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  // Clip (-1, 1) is the top-left corner: the triangle covers the half above the anti-diagonal.
  const std::array<float, 6> corners = {-1, 1, 1, 1, -1, -1};
  auto vertices = device().create_buffer_init("triangle_vertices", BufferUsage::vertex, std::as_bytes(std::span(corners)));
  ASSERT_TRUE(vertices);
  // An offset of (0, 0) and a scale of (1, 1) leave the corners where they are. Had the block not
  // arrived, a zero scale would collapse the triangle.
  auto transform = uniform_group(transform_layout, uniform_buffer("transform", {0, 0, 1, 1}));
  auto paint = uniform_group(paint_layout, uniform_buffer("paint", {1, 0, 0, 1}));

  auto encoder = device().create_command_encoder("triangle");
  {
    // No end() is called on this pass; it goes out of scope at the closing brace, before the
    // encoder is submitted.
    auto view = target->create_view();
    auto pass = encoder->begin_render_pass(
        {"triangle_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 1}}}, {}});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, transform);
    pass.set_bind_group(1, paint);
    pass.set_vertex_buffer(0, *vertices);
    pass.draw(3);
  }
  submit(*encoder);

  const auto readback = read(target);
  const Rgba8 red{255, 0, 0, 255};
  const Rgba8 black{0, 0, 0, 255};
  struct Case {
    const char* name;
    std::uint32_t x, y;
    Rgba8 expected;
  };
  // A pixel is covered when its centre lies above the diagonal, that is when x + y is below 63:
  // (30, 30) and (60, 1) are in, (40, 40) is out. Upside down, (60, 1) would be black.
  const Case cases[] = {
      {"top_left", 1, 1, red},          {"top_right", 60, 1, red},      {"bottom_left", 1, 60, red},
      {"above_diagonal", 30, 30, red},  {"below_diagonal", 40, 40, black}, {"bottom_right", 62, 62, black},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, pixel_at(readback, c.x, c.y)) << c.name;
}

TEST_F(GlDevice, WrittenTextureSamplesWithRowZeroOnTop) {
  auto target = make_target(64, 64, TextureFormat::rgba8unorm);
  auto source = device().create_texture({"two_rows", {2, 2, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                         TextureUsage::copy_dst | TextureUsage::texture_binding});
  ASSERT_TRUE(source);
  // Rows 16 bytes apart: two texels and eight bytes of padding that must not be read.
  const std::array<std::uint8_t, 24> texels = {255, 0, 0, 255, 255, 0, 0, 255, 9, 9, 9, 9, 9, 9, 9, 9,
                                               0, 0, 255, 255, 0, 0, 255, 255};
  // The second row starts at byte 16 and needs 8 bytes, so 24 bytes are enough: the last row
  // carries no padding.
  ASSERT_TRUE(device().queue()->write_texture({*source, 0, {}, TextureAspect::all}, std::as_bytes(std::span(texels)),
                                              {0, 16, 2}, {2, 2, 1}));
  SamplerDescriptor nearest;
  nearest.label = "nearest";
  auto sampler = device().create_sampler(nearest);
  ASSERT_TRUE(sampler);
  // Texture and sampler are separate bindings here but one sampler2D in GLSL. The shader's entry
  // {"picture", 0, 0, 1} joins them: group 0, texture at 0, sampler at 1.
  auto layout = device().create_bind_group_layout(
      {"sample_layout",
       {{0, ShaderStage::fragment, BindingType::texture}, {1, ShaderStage::fragment, BindingType::sampler}}});
  ASSERT_TRUE(layout);
  auto view = (*source)->create_view();
  auto group = device().create_bind_group({"sample_group", *layout, {{0, *view}, {1, *sampler}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"sample_pipeline_layout", {*layout}});
  auto shaders = module("sample_shader", full_screen_vertex, R"(#version 330 core
in vec2 uv;
uniform sampler2D picture;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = texture(picture, uv); }
)",
                        {}, {{"picture", 0, 0, 1}});
  RenderPipelineDescriptor descriptor;
  descriptor.label = "sample_pipeline";
  descriptor.layout = *pipeline_layout;
  // No vertex buffers: the corners come from gl_VertexID. Vertices 0, 1 and 2 land on (-1, -1),
  // (3, -1) and (-1, 3), a triangle that reaches past the target on two sides and so covers all of
  // it.
  descriptor.vertex = {shaders, "vs_main", {}};
  descriptor.fragment = FragmentState{shaders, "fs_main", {{TextureFormat::rgba8unorm, std::nullopt, ColorWrite::all}}};
  auto pipeline = device().create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  auto encoder = device().create_command_encoder("sample");
  {
    auto target_view = target->create_view();
    auto pass = encoder->begin_render_pass(
        {"sample_pass", {{*target_view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 1}}}, {}});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.draw(3);
  }
  submit(*encoder);
  const auto readback = read(target);
  // The source rows meet at row 32. Row 30 samples at 30.5 / 64 = 0.477, still the red row, and
  // row 34 at 0.539, the blue one. Pure colours this close to the seam need nearest filtering;
  // linear would mix them.
  EXPECT_EQ((Rgba8{255, 0, 0, 255}), pixel_at(readback, 10, 5));
  EXPECT_EQ((Rgba8{255, 0, 0, 255}), pixel_at(readback, 50, 30));
  EXPECT_EQ((Rgba8{0, 0, 255, 255}), pixel_at(readback, 10, 34));
  EXPECT_EQ((Rgba8{0, 0, 255, 255}), pixel_at(readback, 50, 60));
}

// Adds a one-colour painter to the helpers. Pipelines and bind groups are made from the same
// paint_layout_, so any colour from paint() can be set at group 0 of any pipeline from
// paint_pipeline().
class GlDrawing : public GlDevice {
 protected:
  // A full-screen pipeline painting one colour; the stencil state and colour writes are the test's.
  std::shared_ptr<RenderPipeline> paint_pipeline(const std::string& label, std::optional<DepthStencilState> depth,
                                                 ColorWrite writes, std::optional<BlendState> blend = std::nullopt) {
    auto layout = device().create_pipeline_layout({label + "_layout", {paint_layout_}});
    auto shaders = module(label + "_shader", full_screen_vertex, R"(#version 330 core
layout(std140) uniform Paint { vec4 color; };
layout(location = 0) out vec4 frag_color;
void main() { frag_color = color; }
)",
                          {{"Paint", 0, 0}});
    // The vertex state has no buffers, so three vertices drawn with this pipeline fill the target,
    // and the scissor, stencil or blending decides what is seen.
    RenderPipelineDescriptor descriptor;
    descriptor.label = label;
    descriptor.layout = *layout;
    descriptor.vertex = {shaders, "vs_main", {}};
    descriptor.fragment = FragmentState{shaders, "fs_main", {{TextureFormat::rgba8unorm, blend, writes}}};
    descriptor.depth_stencil = depth;
    auto pipeline = device().create_render_pipeline(descriptor);
    EXPECT_TRUE(pipeline) << pipeline.error().message;
    return pipeline ? *pipeline : nullptr;
  }

  std::shared_ptr<BindGroup> paint(const std::array<float, 4>& color) {
    return uniform_group(paint_layout_, uniform_buffer("paint", color));
  }

  // The base set-up has to run first because it provides the device. If it leaves none, the layout
  // is not made, as making it needs the device.
  void SetUp() override {
    GlDevice::SetUp();
    if (device_) paint_layout_ = uniform_layout("paint_layout");
  }

  // Set in SetUp, before a test body can ask for a pipeline or a colour.
  std::shared_ptr<BindGroupLayout> paint_layout_;
};

TEST_F(GlDrawing, ScissorRowsCountFromTheTop) {
  auto target = make_target(64, 64, TextureFormat::rgba8unorm);
  auto pipeline = paint_pipeline("scissor_pipeline", std::nullopt, ColorWrite::all);
  auto green = paint({0, 1, 0, 1});
  auto encoder = device().create_command_encoder("scissor");
  {
    auto view = target->create_view();
    auto pass = encoder->begin_render_pass({"scissor_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 1}}}, {}});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, green);
    // GL counts scissor rows from the bottom. Passed on unconverted, this rectangle would paint
    // rows 48 to 63 and leave row 8 black.
    pass.set_scissor_rect(0, 0, 64, 16);
    pass.draw(3);
  }
  submit(*encoder);
  const auto readback = read(target);
  EXPECT_EQ((Rgba8{0, 255, 0, 255}), pixel_at(readback, 32, 8));
  EXPECT_EQ((Rgba8{0, 0, 0, 255}), pixel_at(readback, 32, 40));
}

// Two draws in one pass: the first marks the left half in the stencil without touching the colour,
// the second paints blue where the mark is absent.
TEST_F(GlDrawing, StencilReferenceMasksLaterDraws) {
  auto target = make_target(64, 64, TextureFormat::rgba8unorm);
  auto depth = device().create_texture({"depth", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                        TextureFormat::depth24plus_stencil8, TextureUsage::render_attachment});
  ASSERT_TRUE(depth);
  // Front and back faces get the same operation, so the result does not depend on which way the
  // triangle winds.
  DepthStencilState write_stencil;
  write_stencil.stencil_front.pass_op = StencilOperation::replace;
  write_stencil.stencil_back.pass_op = StencilOperation::replace;
  DepthStencilState test_stencil;
  test_stencil.stencil_front.compare = CompareFunction::not_equal;
  test_stencil.stencil_back.compare = CompareFunction::not_equal;
  // The filling draw compares against the stencil but must not alter it.
  test_stencil.stencil_write_mask = 0;
  auto mark = paint_pipeline("mark_pipeline", write_stencil, ColorWrite::none);
  auto fill = paint_pipeline("fill_pipeline", test_stencil, ColorWrite::all);
  auto blue = paint({0, 0, 1, 1});
  auto encoder = device().create_command_encoder("stencil");
  {
    auto view = target->create_view();
    auto depth_view = (*depth)->create_view();
    RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *depth_view;
    auto pass = encoder->begin_render_pass(
        {"stencil_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 1}}}, depth_attachment});
    pass.set_pipeline(mark);
    pass.set_bind_group(0, blue);
    // The reference stays set when the pipeline changes below. The first draw writes it as 1 into
    // columns 0 to 31; the second compares with the same 1.
    pass.set_stencil_reference(1);
    pass.set_scissor_rect(0, 0, 32, 64);
    pass.draw(3);
    // The scissor is opened again so that the stencil, not the rectangle, keeps the second draw
    // out of the left half.
    pass.set_scissor_rect(0, 0, 64, 64);
    pass.set_pipeline(fill);
    pass.draw(3);
  }
  submit(*encoder);
  const auto readback = read(target);
  // Column 10 holds 1, and "not equal to 1" fails, so the cleared black remains. Column 50 still
  // holds 0 and is painted.
  EXPECT_EQ((Rgba8{0, 0, 0, 255}), pixel_at(readback, 10, 32));
  EXPECT_EQ((Rgba8{0, 0, 255, 255}), pixel_at(readback, 50, 32));
}

TEST_F(GlDrawing, PremultipliedBlendingOverTheTarget) {
  auto target = make_target(4, 4, TextureFormat::rgba8unorm);
  auto pipeline = paint_pipeline("blend_pipeline", std::nullopt, ColorWrite::all, BlendState::premultiplied_alpha());
  // The colour is already multiplied by its alpha: opaque red at half cover is (0.5, 0, 0, 0.5).
  auto half_red = paint({0.5f, 0, 0, 0.5f});
  auto encoder = device().create_command_encoder("blend");
  {
    auto view = target->create_view();
    auto pass = encoder->begin_render_pass({"blend_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {0, 0, 1, 1}}}, {}});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, half_red);
    pass.draw(3);
  }
  submit(*encoder);
  const auto pixel = pixel_at(read(target), 1, 1);
  // The result is source + target * (1 - 0.5): red 0.5, blue 0.5, alpha 0.5 + 0.5 = 1. Half of 255
  // is 127.5, which may round either way, hence the tolerance. Multiplying by alpha a second time
  // would give a red near 64.
  EXPECT_NEAR(128, pixel.r, 1);
  EXPECT_EQ(0, pixel.g);
  EXPECT_NEAR(128, pixel.b, 1);
  EXPECT_EQ(255, pixel.a);
}

TEST_F(GlDevice, LoadedAttachmentKeepsEarlierContent) {
  auto target = make_target(8, 8, TextureFormat::rgba8unorm);
  clear(target, {1, 1, 0, 1});
  auto encoder = device().create_command_encoder("load");
  auto view = target->create_view();
  // The clear colour given here differs from the yellow already in the target, so a pass that
  // cleared instead of loading would show as zeros.
  encoder->begin_render_pass({"load_pass", {{*view, nullptr, LoadOp::load, StoreOp::store, {0, 0, 0, 0}}}, {}}).end();
  submit(*encoder);
  EXPECT_EQ((Rgba8{255, 255, 0, 255}), pixel_at(read(target), 3, 3));
}

// Nothing is drawn or cleared before the read. GL itself leaves a texture created without data
// undefined, so the zeros have to be provided on top of it.
TEST_F(GlDevice, NewTexturesStartZeroed) {
  auto target = make_target(16, 16, TextureFormat::rgba8unorm);
  const auto readback = read(target);
  for (auto byte : readback.bytes) ASSERT_EQ(std::byte{0}, byte);
}

TEST_F(GlDevice, ShaderThatDoesNotCompileIsAnError) {
  // Calls the device directly, since module() would record the refusal as a failure. The message
  // has to name both the module and the entry point.
  auto created = device().create_shader_module(
      {"broken_shader", {{"fs_main", ShaderStage::fragment, "#version 330 core\nvoid main() { undefined_call(); }\n"}}, {}, {}});
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().message, ::testing::HasSubstr("shader module 'broken_shader', entry point 'fs_main' does not compile"));
}

// GLSL takes a source without a #version line to be version 1.10, so the message must state the
// line that is required instead of leaving it to a compiler error.
TEST_F(GlDevice, ShaderWithoutVersionLineIsAnError) {
  auto created = device().create_shader_module({"old_shader", {{"vs_main", ShaderStage::vertex, "void main() {}\n"}}, {}, {}});
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().message, ::testing::HasSubstr("must begin with #version 330 core"));
}

// The shader module itself is fine and is created; the mismatch appears when the pipeline joins it
// to a layout without groups. The message gives the block's name with the numbers from the block
// table.
TEST_F(GlDevice, UniformBlockOutsideTheLayoutIsAnError) {
  auto layout = device().create_pipeline_layout({"empty_layout", {}});
  auto shaders = module("needs_paint", full_screen_vertex, R"(#version 330 core
layout(std140) uniform Paint { vec4 color; };
layout(location = 0) out vec4 frag_color;
void main() { frag_color = color; }
)",
                        {{"Paint", 0, 0}});
  RenderPipelineDescriptor descriptor;
  descriptor.label = "unbound_pipeline";
  descriptor.layout = *layout;
  descriptor.vertex = {shaders, "vs_main", {}};
  descriptor.fragment = FragmentState{shaders, "fs_main", {{TextureFormat::rgba8unorm, std::nullopt, ColorWrite::all}}};
  auto pipeline = device().create_render_pipeline(descriptor);
  ASSERT_FALSE(pipeline);
  EXPECT_THAT(pipeline.error().message, ::testing::HasSubstr("uniform block 'Paint' (group 0, binding 0)"));
}

TEST_F(GlDevice, BadWritesAreRefused) {
  auto buffer = device().create_buffer({"small", 16, BufferUsage::uniform | BufferUsage::copy_dst});
  ASSERT_TRUE(buffer);
  const std::array<std::byte, 32> bytes{};
  auto past_end = device().queue()->write_buffer(**buffer, 0, bytes);
  ASSERT_FALSE(past_end);
  EXPECT_THAT(past_end.error().message, ::testing::HasSubstr("reach past the 16 bytes of 'small'"));
  // Bytes 2 to 5 lie within the buffer, so it is the offset that is refused: as in WebGPU, it must
  // be a multiple of 4.
  EXPECT_FALSE(device().queue()->write_buffer(**buffer, 2, std::span(bytes).first(4)));
  auto texture = device().create_texture({"tiny", {2, 2, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                          TextureUsage::copy_dst | TextureUsage::texture_binding});
  ASSERT_TRUE(texture);
  // Two rows of 8 bytes make 16; the 12 given stop in the middle of the second row.
  auto short_data = device().queue()->write_texture({*texture, 0, {}, TextureAspect::all}, std::span(bytes).first(12),
                                                    {0, 8, 2}, {2, 2, 1});
  ASSERT_FALSE(short_data);
  EXPECT_THAT(short_data.error().message, ::testing::HasSubstr("12 bytes given, 16 needed"));
}

TEST_F(GlDevice, ZeroSizedTextureIsAnError) {
  // One side of 0 is enough for the refusal, even with a height of 4.
  auto texture = device().create_texture({"nothing", {0, 4, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                          TextureUsage::texture_binding});
  ASSERT_FALSE(texture);
  EXPECT_THAT(texture.error().message, ::testing::HasSubstr("zero size"));
}

TEST_F(GlDevice, ReportsTheBackEndWithoutStorageBuffers) {
  EXPECT_EQ(BackendCode::webgl2, device().backend_code());
  EXPECT_EQ("WebGL2", backend_name(device().backend_code()));
  EXPECT_FALSE(device().supports_storage_buffers());
  // The name depends on the machine's driver, so it is just required not to be empty.
  EXPECT_THAT(context_->renderer_name(), ::testing::Not(::testing::IsEmpty()));
}

}  // namespace
}  // namespace quillmere::gpu

namespace quillmere::gpu {
namespace {

// Level 1 of an 8 by 8 texture is 4 by 4, so (3, 3) is its last texel and green there means the
// whole level was cleared. Level 0 was never written and must still hold the zeros new textures
// start with, alpha included.
TEST_F(GlDevice, PassIntoASecondMipLevelLeavesTheFirst) {
  auto texture = device().create_texture({"levels", {8, 8, 1}, 2, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                          TextureUsage::render_attachment | TextureUsage::copy_src |
                                              TextureUsage::texture_binding});
  ASSERT_TRUE(texture) << texture.error().message;
  // The view is narrowed to the one level the pass draws into; without a base level it would not
  // point at level 1.
  TextureViewDescriptor second_level;
  second_level.base_mip_level = 1;
  second_level.mip_level_count = 1;
  auto view = (*texture)->create_view(second_level);
  ASSERT_TRUE(view);
  auto encoder = device().create_command_encoder("mip");
  encoder->begin_render_pass({"mip_pass", {{*view, nullptr, LoadOp::clear, StoreOp::store, {0, 1, 0, 1}}}, {}}).end();
  submit(*encoder);
  auto level_one = read_texture(device(), *texture, 1);
  ASSERT_TRUE(level_one) << level_one.error().message;
  EXPECT_EQ(4u, level_one->width);
  EXPECT_EQ((Rgba8{0, 255, 0, 255}), pixel_at(*level_one, 3, 3));
  EXPECT_EQ((Rgba8{0, 0, 0, 0}), pixel_at(read(*texture), 3, 3));
}

}  // namespace
}  // namespace quillmere::gpu
