/*
 * Pins down what the null device records and what it refuses, with no graphics context needed. The
 * fixture's helpers build a pipeline, a layout and a render target that fit together, so a test
 * can add one deliberate mistake or compare the log of a valid frame. Creation and write errors
 * come back from the call itself, while mistakes made during a render pass surface when the
 * encoder is finished. Calls and writes gather in logs that clear() empties, so tests clear after
 * their set-up and then check what follows.
 */
#include "quillmere/gpu/null.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmere::gpu {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so logs, byte totals and created objects don't
// carry over from one test to the next.
class NullDeviceTest : public ::testing::Test {
 protected:
  // The shader names a Camera block at 0, 0, which the layouts built from camera_layout() provide.
  // Passing depth or vertex buffers makes a pipeline that demands more of the pass it is used in;
  // the refusal cases rely on that.
  std::shared_ptr<RenderPipeline> pipeline(const std::shared_ptr<PipelineLayout>& layout, bool depth,
                                           std::vector<VertexBufferLayout> buffers = {}) {
    auto module = device.create_shader_module({"shader",
                                               {{"vs_main", ShaderStage::vertex, "#version 330 core\n"},
                                                {"fs_main", ShaderStage::fragment, "#version 330 core\n"}},
                                               {{"Camera", 0, 0}},
                                               {}});
    EXPECT_TRUE(module);
    RenderPipelineDescriptor descriptor;
    descriptor.label = "grid_pipeline";
    descriptor.layout = layout;
    descriptor.vertex = {*module, "vs_main", std::move(buffers)};
    // The colour format is the one target() creates, so the pipeline and the attachment agree.
    descriptor.fragment = FragmentState{*module, "fs_main", {{TextureFormat::rgba8unorm_srgb, std::nullopt, ColorWrite::all}}};
    if (depth) descriptor.depth_stencil = DepthStencilState{};
    auto created = device.create_render_pipeline(descriptor);
    EXPECT_TRUE(created) << created.error().message;
    // A fatal assertion can't be used in a function that returns a value, so a failed creation is
    // reported above and the caller gets null.
    return created ? *created : nullptr;
  }

  // One uniform buffer at binding 0, visible to both stages. Tests use the same layout for the
  // pipeline layout and for the bind group, so the two match.
  std::shared_ptr<BindGroupLayout> camera_layout() {
    return *device.create_bind_group_layout(
        {"shared_camera_bind_group_layout",
         {{0, ShaderStage::vertex | ShaderStage::fragment, BindingType::uniform_buffer}}});
  }

  // The local texture handle goes away on return; callers hold just the view.
  std::shared_ptr<TextureView> target(std::uint32_t width, std::uint32_t height) {
    auto texture = device.create_texture({"target", {width, height, 1}, 1, 1, TextureDimension::d2,
                                          TextureFormat::rgba8unorm_srgb, TextureUsage::render_attachment});
    return *(*texture)->create_view();
  }

  null::NullDevice device;
};

// A write after clear() may land in an array an earlier write left behind: it holds exactly the new bytes.
TEST_F(NullDeviceTest, WritesAfterAClearKeepExactlyTheirOwnBytes) {
  auto buffer = *device.create_buffer({"vertex-buffer", 256, BufferUsage::vertex | BufferUsage::copy_dst});
  std::vector<std::byte> large(256, std::byte{0xAA});
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 0, large));
  // Two 256-byte writes leave more than one large array behind for later writes to land in.
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 0, large));
  device.clear();
  EXPECT_TRUE(device.writes().empty());

  const std::vector<std::byte> small{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  // Four bytes may now land in an array that held 256. If its old length or tail survived, the
  // comparison with the small vector below would fail.
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 8, small));
  const std::vector<std::byte> empty;
  // An empty write is accepted and takes its own place in the log, which is why three entries are
  // expected and the large write is at index 2.
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 0, empty));
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 0, large));
  // This check is fatal because the lines below index the log.
  ASSERT_EQ(device.writes().size(), 3u);
  EXPECT_EQ(device.writes()[0].data, small);
  EXPECT_EQ(device.writes()[0].offset, 8u);
  EXPECT_TRUE(device.writes()[1].data.empty());
  EXPECT_EQ(device.writes()[2].data, large);
  large[0] = std::byte{0};  // the log holds a copy, not a view of the caller's bytes
  EXPECT_EQ(device.writes()[2].data[0], std::byte{0xAA});
}

// What a frame wrote is read as the difference of two readings, so the total outlives clear(), counts texture
// writes as well as buffer writes, and leaves out a write the device refused.
TEST_F(NullDeviceTest, CountsTheBytesOfEveryAcceptedWriteAcrossClears) {
  auto buffer = *device.create_buffer({"vertex-buffer", 64, BufferUsage::vertex | BufferUsage::copy_dst});
  auto texture = *device.create_texture({"atlas", {4, 4, 1}, 1, 1, TextureDimension::d2, TextureFormat::rgba8unorm,
                                         TextureUsage::texture_binding | TextureUsage::copy_dst});
  const std::vector<std::byte> sixteen(16, std::byte{1});
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 0, sixteen));
  device.clear();
  const std::vector<std::byte> pixels(4 * 4 * 4, std::byte{2});
  // 4 x 4 texels of four bytes are 64 bytes, laid out as four rows of 16.
  ASSERT_TRUE(device.queue()->write_texture({texture, 0, {}, TextureAspect::all}, pixels, {0, 16, std::nullopt},
                                            {4, 4, 1}));
  // 60 + 16 = 76 passes the 64-byte end, so the write is refused and adds nothing to the total.
  EXPECT_FALSE(device.queue()->write_buffer(*buffer, 60, sixteen));  // past the buffer's end
  // The 16 bytes written before clear() still count, next to the 64 of the texture: 80 in all.
  EXPECT_EQ(device.bytes_written(), 16u + 64u);
}

// Follows one valid frame from set-up to submission and compares the complete call log, so an
// extra, lost or reordered call fails the test.
TEST_F(NullDeviceTest, RecordsCreationsWritesAndSubmittedCommands) {
  auto layout = camera_layout();
  auto pipeline_layout = *device.create_pipeline_layout({"grid_pipeline_layout", {layout}});
  auto render_pipeline = pipeline(pipeline_layout, false);
  auto buffer = *device.create_buffer({"shared_camera_buffer", 160, BufferUsage::uniform | BufferUsage::copy_dst});
  auto group = *device.create_bind_group({"shared_camera_bind_group", layout, {{0, BufferBinding{buffer, 0, std::nullopt}}}});
  const std::array<std::byte, 160> bytes{};
  ASSERT_TRUE(device.queue()->write_buffer(*buffer, 0, bytes));
  auto view = target(64, 32);
  // Drops the set-up calls from the log; the objects made so far stay usable in the frame below.
  device.clear();

  auto encoder = device.create_command_encoder("texture_frame_encoder");
  {
    // No call ends the pass: leaving this scope does, and that gives the end_render_pass entry. It
    // has to happen before finish().
    auto pass = encoder->begin_render_pass({"merged_board_pass", {{view, nullptr, LoadOp::load, StoreOp::store, {}}}, {}});
    pass.set_pipeline(render_pipeline);
    pass.set_bind_group(0, group);
    pass.set_scissor_rect(0, 0, 64, 32);
    pass.draw(3, 1, 0, 0);
  }
  auto commands = encoder->finish();
  ASSERT_TRUE(commands) << commands.error().message;
  std::vector<CommandBuffer> submission;
  // Built with push_back because a braced initializer list would copy its elements, and the
  // command buffer is to be moved.
  submission.push_back(std::move(*commands));
  ASSERT_TRUE(device.queue()->submit(std::move(submission)));
  // The submit entry comes before the pass's entries: commands are logged when the encoder is
  // submitted, not while they are recorded.
  EXPECT_THAT(device.calls(),
              ElementsAre("create_command_encoder texture_frame_encoder", "submit texture_frame_encoder",
                          "begin_render_pass merged_board_pass 64x32", "set_pipeline grid_pipeline",
                          "set_bind_group 0 shared_camera_bind_group", "set_scissor_rect 0 0 64 32", "draw 3 1 0 0",
                          "end_render_pass"));
  EXPECT_EQ(1u, device.count_calls("draw"));
}

// Each case makes one mistake in an otherwise usable pass. The recording calls return nothing to
// check, so the error is read from finish().
TEST_F(NullDeviceTest, EncoderRefusesBrokenRecordings) {
  auto layout = camera_layout();
  auto pipeline_layout = *device.create_pipeline_layout({"layout", {layout}});
  auto plain = pipeline(pipeline_layout, false);
  auto with_depth = pipeline(pipeline_layout, true);
  auto with_vertices = pipeline(pipeline_layout, false, {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}}});
  auto buffer = *device.create_buffer({"camera", 160, BufferUsage::uniform | BufferUsage::copy_dst});
  auto group = *device.create_bind_group({"camera_group", layout, {{0, BufferBinding{buffer, 0, std::nullopt}}}});
  struct Case {
    const char* name;
    std::function<void(RenderPass&)> record;
    const char* error;
  };
  // Cases set up just enough to reach their own error. Setting the plain pipeline is what makes
  // bind group 0 required, and the depth pipeline is refused on being set, without a draw.
  const Case cases[] = {
      {"draw_without_pipeline", [](RenderPass& pass) { pass.draw(3); }, "draw without a pipeline"},
      {"missing_bind_group", [&](RenderPass& pass) { pass.set_pipeline(plain); pass.draw(3); }, "bind group 0 is not set"},
      {"depth_pipeline_without_depth_attachment", [&](RenderPass& pass) { pass.set_pipeline(with_depth); },
       "disagree on a depth-stencil attachment"},
      {"missing_vertex_buffer",
       [&](RenderPass& pass) {
         pass.set_pipeline(with_vertices);
         // With the bind group in place, the vertex buffer is the one thing the draw lacks.
         pass.set_bind_group(0, group);
         pass.draw(3);
       },
       "vertex buffer 0 is not set"},
      {"indexed_without_index_buffer",
       [&](RenderPass& pass) {
         pass.set_pipeline(plain);
         pass.set_bind_group(0, group);
         pass.draw_indexed(3);
       },
       "without an index buffer"},
      {"scissor_outside", [](RenderPass& pass) { pass.set_scissor_rect(0, 0, 65, 8); }, "scissor rectangle outside"},
  };
  for (const auto& c : cases) {
    // A new encoder per case keeps one case's error out of the next.
    auto encoder = device.create_command_encoder("broken");
    {
      auto pass = encoder->begin_render_pass({"pass", {{target(64, 32), nullptr, LoadOp::clear, StoreOp::store, {}}}, {}});
      c.record(pass);
    }
    auto finished = encoder->finish();
    // Fatal, since the next line reads the error; the case name tells which row of the table
    // failed.
    ASSERT_FALSE(finished) << c.name;
    EXPECT_THAT(finished.error().message, HasSubstr(c.error)) << c.name;
  }
}

TEST_F(NullDeviceTest, AttachmentsOfDifferentSizesAreRefused) {
  auto encoder = device.create_command_encoder("mismatch");
  auto depth = *device.create_texture({"depth", {32, 32, 1}, 1, 1, TextureDimension::d2,
                                       TextureFormat::depth24plus_stencil8, TextureUsage::render_attachment});
  RenderPassDepthStencilAttachment depth_attachment;
  depth_attachment.view = *depth->create_view();
  // The returned pass is a temporary, so it ends with this statement and finish() sees a closed
  // pass. The colour target is 64 x 32 and the depth texture 32 x 32: the widths differ though the
  // heights agree.
  encoder->begin_render_pass({"pass", {{target(64, 32), nullptr, LoadOp::clear, StoreOp::store, {}}}, depth_attachment});
  auto finished = encoder->finish();
  ASSERT_FALSE(finished);
  EXPECT_THAT(finished.error().message, HasSubstr("differ in size or samples"));
}

TEST_F(NullDeviceTest, StorageBuffersOnlyWhereTheBackEndHasThem) {
  auto refused = device.create_bind_group_layout({"storage", {{0, ShaderStage::vertex, BindingType::read_only_storage_buffer}}});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("no storage buffers"));
  // The second option turns storage buffers on; the same descriptor that the default device
  // refused is then accepted.
  null::NullDevice with_storage({BackendCode::webgpu, true});
  EXPECT_TRUE(with_storage.create_bind_group_layout({"storage", {{0, ShaderStage::vertex, BindingType::read_only_storage_buffer}}}));
}

// Renderer tests shrink the limits to reach their skip paths; without storage buffers there is no
// storage binding to size.
TEST_F(NullDeviceTest, LimitsComeFromTheOptions) {
  EXPECT_EQ(0u, device.max_storage_buffer_binding_size());
  // The last two options are the largest 2D texture side and the largest storage binding.
  null::NullDevice small({BackendCode::webgpu, true, 1024, 1000});
  EXPECT_EQ(1024u, small.max_texture_dimension_2d());
  EXPECT_EQ(1000u, small.max_storage_buffer_binding_size());
  // A side of exactly 1024 is still allowed.
  EXPECT_TRUE(small.create_texture({"edge", {1024, 1, 1}, 1, 1, TextureDimension::d2, TextureFormat::r32uint,
                                    TextureUsage::texture_binding}));
  // One texel past the limit, and in height this time, so both dimensions are shown to be checked.
  auto refused = small.create_texture({"past", {1, 1025, 1}, 1, 1, TextureDimension::d2, TextureFormat::r32uint,
                                       TextureUsage::texture_binding});
  EXPECT_FALSE(refused);
}

TEST_F(NullDeviceTest, BindGroupChecksItsEntriesAgainstTheLayout) {
  auto layout = camera_layout();
  auto vertex_only = *device.create_buffer({"vertices", 256, BufferUsage::vertex});
  // The entry count and binding number fit the layout, which leaves the missing uniform usage as
  // the reason for refusal.
  auto wrong_usage = device.create_bind_group({"group", layout, {{0, BufferBinding{vertex_only, 0, std::nullopt}}}});
  ASSERT_FALSE(wrong_usage);
  EXPECT_THAT(wrong_usage.error().message, HasSubstr("lacks the usage of the binding"));
  auto missing = device.create_bind_group({"group", layout, {}});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message, HasSubstr("has 0 entries, its layout 1"));
}

TEST_F(NullDeviceTest, ViewsSelectLevelsAndLayers) {
  // 256 x 128 texels with four layers and three mip levels, numbered 0 to 2.
  auto texture = *device.create_texture({"atlas", {256, 128, 4}, 3, 1, TextureDimension::d2, TextureFormat::r8unorm,
                                         TextureUsage::texture_binding | TextureUsage::render_attachment});
  // A view made without a descriptor covers all levels and layers.
  auto whole = *texture->create_view();
  EXPECT_EQ(3u, whole->mip_level_count());
  EXPECT_EQ(4u, whole->array_layer_count());
  TextureViewDescriptor level_two;
  level_two.base_mip_level = 2;
  level_two.mip_level_count = 1;
  auto view = *texture->create_view(level_two);
  // Each level halves both sides, so level 2 is 256 / 4 = 64 wide and 128 / 4 = 32 high.
  EXPECT_EQ(64u, view->width());
  EXPECT_EQ(32u, view->height());
  TextureViewDescriptor too_far;
  // Level 3 is the first one past the end, so the view is refused.
  too_far.base_mip_level = 3;
  EXPECT_FALSE(texture->create_view(too_far));
}

}  // namespace
}  // namespace quillmere::gpu
