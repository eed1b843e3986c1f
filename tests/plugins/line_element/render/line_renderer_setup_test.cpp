// The connector renderer's GPU set-up on the null back end: the objects it creates, the pipelines'
// states, a second set-up replacing the first, and a failing module leaving nothing to draw with.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using ::testing::Contains;
using ::testing::HasSubstr;

// A null device that refuses to create one named shader module, as a driver refuses a program.
class RefusingDevice : public gpu::null::NullDevice {
 public:
  // The label is taken by value and kept, so one test can build a fresh device for each module it
  // wants refused.
  explicit RefusingDevice(std::string refused) : refused_(std::move(refused)) {}
  gpu::Result<std::shared_ptr<gpu::ShaderModule>> create_shader_module(
      const gpu::ShaderModuleDescriptor& descriptor) override {
    // The match is on the exact label, and the error text repeats that label so the failing-module
    // test can find it in the log. Every other module goes on to the base device and is created as
    // usual.
    if (descriptor.label == refused_) return gpu::gpu_error("module '" + refused_ + "' does not compile");
    return NullDevice::create_shader_module(descriptor);
  }

 private:
  std::string refused_;
};

// Everything one test needs. Members are destroyed in reverse order, so the renderer goes first
// and the device handle last. The constructor leaves init to the test, which lets a test change
// the state beforehand or run the set-up twice.
struct SetupBench {
  explicit SetupBench(std::shared_ptr<gpu::null::NullDevice> made = std::make_shared<gpu::null::NullDevice>())
      : device(std::move(made)) {
    state = renderer::headless_gpu_state(device);
    state.sample_count = 1;
    context.attach_gpu(state);
  }

  // Callers give as much of the call text as they want to pin: with size and usage it fixes the
  // arguments, with just the label it counts the objects of that name.
  std::size_t calls_starting(std::string_view prefix) const { return device->count_calls(prefix); }

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  renderer::HeadlessRenderContext context;
  LineElementRenderer renderer;
};

TEST(ConnectorRendererSetup, CreatesTheLabelledObjectsWithTheirSizes) {
  SetupBench bench;
  bench.renderer.init(bench.state);
  const auto& calls = bench.device->calls();
  // Room for 64 line instances at the 116-byte stride of the line pipeline: 64 * 116 = 7424. The
  // count is two because the board store and the overlay store each get a buffer.
  EXPECT_EQ(bench.calls_starting("create_buffer line-instance-buffer size=7424 usage=copy_dst|vertex"), 2u);
  // Same capacity for arrows: 64 * 40 = 2560 bytes. A change to either instance layout must change
  // these sizes and the strides in the pipeline test together.
  EXPECT_EQ(bench.calls_starting("create_buffer arrow-instance-buffer size=2560 usage=copy_dst|vertex"), 2u);
  // The camera objects and the handle pipeline exist once per renderer, so their counts are one
  // where the per-store objects count two.
  EXPECT_EQ(bench.calls_starting("create_buffer lines_camera_buffer size=160"), 1u);
  EXPECT_EQ(bench.calls_starting("create_bind_group_layout lines_camera_bind_group_layout"), 1u);
  // Two and not four, because within a store the line and arrow pipelines share a single layout.
  EXPECT_EQ(bench.calls_starting("create_pipeline_layout line-pipeline-layout"), 2u);
  EXPECT_EQ(bench.calls_starting("create_pipeline_layout lines_handle_pipeline_layout"), 1u);
  EXPECT_EQ(bench.calls_starting("create_bind_group lines_camera_bind_group"), 1u);
  for (const char* module : {"line-vertex-shader", "line-fragment-shader", "arrow-vertex-shader",
                             "arrow-fragment-shader"}) {
    EXPECT_EQ(bench.calls_starting(std::string("create_shader_module ") + module), 2u) << module;
  }
  // Contains needs an entry equal to this whole text, present at least once.
  EXPECT_THAT(calls, Contains("create_shader_module lines_handle_shader"));
  EXPECT_EQ(bench.calls_starting("create_render_pipeline line-pipeline"), 2u);
  EXPECT_EQ(bench.calls_starting("create_render_pipeline arrow-pipeline"), 2u);
  EXPECT_EQ(bench.calls_starting("create_render_pipeline lines_handle_pipeline"), 1u);

  // Stops the test here if a store is missing, since the loop below dereferences both.
  ASSERT_TRUE(bench.renderer.board_store && bench.renderer.overlay_store);
  for (const ConnectorGpuStore* store : {&*bench.renderer.board_store, &*bench.renderer.overlay_store}) {
    EXPECT_EQ(store->line_buffer->size(), 7424u);
    EXPECT_EQ(store->arrow_buffer->size(), 2560u);
    EXPECT_EQ(store->line_capacity, 64u);
    EXPECT_EQ(store->arrow_capacity, 64u);
    // A store without segments still starts at one here, not zero.
    EXPECT_EQ(store->max_segment_count, 1u);
    EXPECT_EQ(store->zoom, 1.0f);
    EXPECT_FALSE(store->structure_changed);
    EXPECT_TRUE(store->segments.empty() && store->line_instances.empty() && store->pending.empty());
  }
  // The stores must not share a buffer, or instances written for one would overwrite those of the
  // other.
  EXPECT_NE(bench.renderer.board_store->line_buffer, bench.renderer.overlay_store->line_buffer);
}

TEST(ConnectorRendererSetup, OwnCameraStartsAsAnEightHundredBySixHundredViewAtTheOrigin) {
  SetupBench bench;
  bench.renderer.init(bench.state);
  // The expected bytes come from the same conversion type, so this pins the camera's values and
  // not the byte layout.
  const auto expected = renderer::CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, 1.0f}).to_bytes();
  const gpu::null::RecordedWrite* camera_write = nullptr;
  // There is no break, so the last write to the camera buffer wins and the check sees its latest
  // contents.
  for (const auto& write : bench.device->writes()) {
    if (write.label == "lines_camera_buffer") camera_write = &write;
  }
  ASSERT_NE(camera_write, nullptr);
  // Equal sizes are required first, otherwise memcmp could read past the shorter block.
  ASSERT_EQ(camera_write->data.size(), expected.size());
  EXPECT_EQ(std::memcmp(camera_write->data.data(), expected.data(), expected.size()), 0);
  ASSERT_TRUE(bench.renderer.camera_bind_group());
  // Compares object identity: the group must be built from the very layout that the pipelines are
  // checked against.
  EXPECT_EQ(bench.renderer.camera_bind_group()->layout(), bench.renderer.camera_bind_group_layout());
}

// Holds just what differs between the three pipelines; the states they have in common are written
// out once in the test's loop.
struct PipelineExpectation {
  const char* label;
  gpu::BlendState blend;
  std::uint64_t stride;
  std::size_t attributes;
};

TEST(ConnectorRendererSetup, PipelinesDeclareTheBoardPassStatesAndTheirBlends) {
  SetupBench bench;
  // Raised from the bench's 1 before init, so the multisample check shows that the count follows
  // the state and is not a constant.
  bench.state.sample_count = 4;
  bench.renderer.init(bench.state);
  ASSERT_TRUE(bench.renderer.board_store);
  const ConnectorGpuStore& store = *bench.renderer.board_store;
  // Paired by index with the expectations below, so both lists must keep the same order.
  const std::shared_ptr<gpu::RenderPipeline> pipelines[] = {store.line_pipeline, store.arrow_pipeline,
                                                            bench.renderer.handle_pipeline()};
  const PipelineExpectation expected[] = {
      {"line-pipeline", gpu::BlendState::alpha_blending(), 116, 16},
      {"arrow-pipeline", gpu::BlendState::alpha_blending(), 40, 5},
      {"lines_handle_pipeline", gpu::BlendState::premultiplied_alpha(), 64, 5},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(pipelines[i]);
    const gpu::RenderPipelineDescriptor& d = pipelines[i]->descriptor();
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(d.label, expected[i].label);
    EXPECT_EQ(d.vertex.entry_point, "vs_main");
    ASSERT_TRUE(d.fragment);
    EXPECT_EQ(d.fragment->entry_point, "fs_main");
    ASSERT_EQ(d.fragment->targets.size(), 1u);
    EXPECT_EQ(d.fragment->targets[0].format, bench.state.config.format);
    EXPECT_EQ(d.fragment->targets[0].write_mask, gpu::ColorWrite::all);
    ASSERT_TRUE(d.fragment->targets[0].blend);
    // Only the blend factors are compared, for colour and alpha separately.
    const gpu::BlendState& blend = *d.fragment->targets[0].blend;
    EXPECT_EQ(blend.color.src_factor, expected[i].blend.color.src_factor);
    EXPECT_EQ(blend.color.dst_factor, expected[i].blend.color.dst_factor);
    EXPECT_EQ(blend.alpha.src_factor, expected[i].blend.alpha.src_factor);
    EXPECT_EQ(blend.alpha.dst_factor, expected[i].blend.alpha.dst_factor);
    ASSERT_EQ(d.vertex.buffers.size(), 1u);
    EXPECT_EQ(d.vertex.buffers[0].array_stride, expected[i].stride);
    // The buffer advances once per instance, not per vertex: with a stride of 116, the third line
    // instance starts at byte 232.
    EXPECT_EQ(d.vertex.buffers[0].step_mode, gpu::VertexStepMode::instance);
    EXPECT_EQ(d.vertex.buffers[0].attributes.size(), expected[i].attributes);
    EXPECT_EQ(d.primitive.topology, gpu::PrimitiveTopology::triangle_list);
    EXPECT_EQ(d.primitive.cull_mode, gpu::CullMode::none);
    EXPECT_EQ(d.primitive.front_face, gpu::FrontFace::ccw);
    // A pipeline has to declare the depth-stencil format of the pass it is used in, even when it
    // ignores the attachment. Compare always, no depth write and zero stencil masks mean that
    // drawing neither tests nor changes it.
    ASSERT_TRUE(d.depth_stencil);
    EXPECT_EQ(d.depth_stencil->format, gpu::TextureFormat::depth24plus_stencil8);
    EXPECT_EQ(d.depth_stencil->depth_compare, gpu::CompareFunction::always);
    EXPECT_FALSE(d.depth_stencil->depth_write_enabled);
    EXPECT_EQ(d.depth_stencil->stencil_read_mask, 0u);
    EXPECT_EQ(d.depth_stencil->stencil_write_mask, 0u);
    EXPECT_EQ(d.depth_stencil->stencil_front.compare, gpu::CompareFunction::always);
    EXPECT_EQ(d.depth_stencil->stencil_front.pass_op, gpu::StencilOperation::keep);
    EXPECT_EQ(d.depth_stencil->stencil_back.pass_op, gpu::StencilOperation::keep);
    EXPECT_EQ(d.multisample.count, 4u);
    EXPECT_EQ(d.multisample.mask, 0xffffffffu);
    EXPECT_FALSE(d.multisample.alpha_to_coverage_enabled);
    ASSERT_EQ(d.layout->bind_group_layouts().size(), 1u);
    // One camera layout serves all three pipelines, so a single bind group fits each of them.
    EXPECT_EQ(d.layout->bind_group_layouts()[0], bench.renderer.camera_bind_group_layout());
  }
  // The line and arrow programs share one layout; the handles have their own.
  EXPECT_EQ(store.line_pipeline->descriptor().layout, store.arrow_pipeline->descriptor().layout);
  EXPECT_NE(store.line_pipeline->descriptor().layout, bench.renderer.handle_pipeline()->descriptor().layout);
}

TEST(ConnectorRendererSetup, SecondInitReplacesAndReleasesTheFirstObjects) {
  SetupBench bench;
  bench.renderer.init(bench.state);
  ASSERT_TRUE(bench.renderer.board_store);
  // Weak pointers watch the first set-up's objects without keeping them alive. They expire only
  // when the last owner lets go, so a leftover reference anywhere fails the test.
  std::weak_ptr<gpu::Buffer> old_lines = bench.renderer.board_store->line_buffer;
  std::weak_ptr<gpu::RenderPipeline> old_handles = bench.renderer.handle_pipeline();
  std::weak_ptr<gpu::Buffer> old_camera = bench.renderer.camera_buffer();
  std::weak_ptr<gpu::BindGroupLayout> old_layout = bench.renderer.camera_bind_group_layout();
  // Gives the first store some content, so that finding the new one empty proves it was replaced
  // and not reused.
  bench.renderer.board_store->push_segment(straight_segment({0, 0}, {10, 0}, {}, 2.0f));

  bench.renderer.init(bench.state);
  ASSERT_TRUE(bench.renderer.board_store);
  EXPECT_TRUE(bench.renderer.board_store->segments.empty());
  EXPECT_TRUE(old_lines.expired());
  EXPECT_TRUE(old_handles.expired());
  EXPECT_TRUE(old_camera.expired());
  EXPECT_TRUE(old_layout.expired());
  // Two stores per set-up and two set-ups make four buffers.
  EXPECT_EQ(bench.calls_starting("create_buffer line-instance-buffer"), 4u);
}

TEST(ConnectorRendererSetup, FailingModuleIsLoggedAndLeavesNothingToDraw) {
  // One module from each of the three programs, so a failure in any of them must clear everything,
  // including the parts that could be built.
  for (const char* refused : {"line-fragment-shader", "arrow-vertex-shader", "lines_handle_shader"}) {
    SCOPED_TRACE(refused);
    SetupBench bench;
    bench.renderer.init(bench.state);  // a working set-up first: the failing one must drop it
    ASSERT_TRUE(bench.renderer.board_store);
    auto refusing = std::make_shared<RefusingDevice>(refused);
    const renderer::GpuState refusing_state = renderer::headless_gpu_state(refusing);
    // Has to exist before the failing init, because the message is logged during that call.
    kavelo::testing::LogCapture log("info");
    bench.renderer.init(refusing_state);
    EXPECT_THAT(log.lines(), Contains(HasSubstr("connector renderer set-up failed: module '" + std::string(refused) +
                                                "' does not compile")));
    EXPECT_FALSE(bench.renderer.board_store);
    EXPECT_FALSE(bench.renderer.overlay_store);
    EXPECT_FALSE(bench.renderer.camera_bind_group());

    // Nothing is recorded afterwards: not a board request, not the overlay, not a preview.
    core::InteractionState interaction;
    // This and the next three statements supply a preview, segment ids, a handle and the overlay
    // flag, so that an absence of draws cannot be put down to empty input.
    core::set_polyline_preview(interaction, core::PolylinePreview{{{0, 0}, {50, 50}}, {0, 0, 0, 1}, 2.0f, false});
    bench.renderer.segment_ids_by_entity[core::Entity{1, 1}] = {1, 2};
    bench.renderer.handle_instances.push_back(HandleInstance{});
    bench.renderer.overlay_flag = true;
    auto target = bench.device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                                gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    ASSERT_TRUE(target);
    auto encoder = bench.device->create_command_encoder("frame");
    std::uint32_t counter = 0;
    {
      // The inner scope destroys the pass before finish is called, as an encoder cannot be
      // finished while a pass is still open.
      auto pass = encoder->begin_render_pass(
          {"board", {{*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}}}, {}});
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &counter;
      draw_context.interaction = &interaction;
      renderer::DrawGroup board;
      board.items.push_back(renderer::DrawItem{.entity = {1, 1}, .renderer = "line-element"});
      bench.renderer.draw(bench.context, board, draw_context);
      // The same item again on layer 2, to take the overlay route through draw.
      renderer::DrawGroup overlay = board;
      overlay.layer = 2;
      bench.renderer.draw(bench.context, overlay, draw_context);
      bench.renderer.draw_preview(bench.context, draw_context);
    }
    auto commands = encoder->finish();
    ASSERT_TRUE(commands) << commands.error().message;
    // Other commands, such as those of the pass itself, are allowed; a single Draw fails the test.
    for (const auto& command : commands->commands()) {
      EXPECT_FALSE(std::holds_alternative<gpu::command::Draw>(command));
    }
    // The counter handed over through the draw context must agree with the command list and stay
    // at zero.
    EXPECT_EQ(counter, 0u);
  }
}

}  // namespace
