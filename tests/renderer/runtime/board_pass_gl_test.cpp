// The whole way from the world to pixels on the gl back end: render_frame prepares a renderer's items, the
// board pass hands them back to it with the runtime's shared camera bound, and the picture is read back.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/frame/select_drag.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr const char* quad_vertex = R"(#version 330 core
layout(std140) uniform CameraUniform {
  mat4 view_proj;
  mat4 inv_view_proj;
  vec2 position;
  float zoom;
  float padding1;
  vec2 viewport_size;
  vec2 padding2;
} camera;

layout(location = 0) in vec4 rect;   // world min x, min y, max x, max y
layout(location = 1) in vec4 color;
out vec4 quad_color;

// Two triangles over the rectangle's corners: bit 0 picks max x, bit 1 max y.
const int corners[6] = int[6](0, 1, 2, 2, 1, 3);

void main() {
  int corner = corners[gl_VertexID];
  vec2 world = vec2((corner & 1) != 0 ? rect.z : rect.x, (corner & 2) != 0 ? rect.w : rect.y);
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  quad_color = color;
}
)";

constexpr const char* quad_fragment = R"(#version 330 core
in vec4 quad_color;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = quad_color; }
)";

struct QuadInstance {
  std::array<float, 4> rect;
  std::array<float, 4> color;
};

// Fills each owned entity's world rectangle with the entity's colour: one instance per item, one draw call
// per group, the camera taken from the runtime's shared bind group.
class QuadRenderer final : public ElementRenderer {
 public:
  std::string_view name() const override { return "quad"; }
  std::span<const core::TypeId> watched_components() const override {
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, Entity entity) const override {
    return colors.contains(entity) && static_cast<bool>(world.get<core::BoundingBox>(entity));
  }

  void init(const GpuState& state) override {
    device_ = state.device;
    format_ = state.config.format;
  }

  // The pipeline is made on the first prepare: its group 0 must be the layout of the runtime's camera group,
  // which exists only once a frame has been prepared.
  void build_pipeline(const gpu::BindGroupLayout* camera_layout) {
    ASSERT_TRUE(camera_layout) << "prepare must hand out the shared camera layout";
    gpu::ShaderModuleDescriptor shader;
    shader.label = "quad_shader";
    shader.entry_points = {{"vs_main", gpu::ShaderStage::vertex, quad_vertex},
                           {"fs_main", gpu::ShaderStage::fragment, quad_fragment}};
    shader.uniform_blocks = {{"CameraUniform", 0, 0}};
    auto module = device_->create_shader_module(shader);
    ASSERT_TRUE(module) << module.error().message;
    auto layout = device_->create_pipeline_layout({"quad_pipeline_layout", {camera_layout_}});
    ASSERT_TRUE(layout);

    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = "quad_pipeline";
    descriptor.layout = *layout;
    gpu::VertexBufferLayout instances;
    instances.array_stride = sizeof(QuadInstance);
    instances.step_mode = gpu::VertexStepMode::instance;
    instances.attributes = {{gpu::VertexFormat::float32x4, 0, 0}, {gpu::VertexFormat::float32x4, 16, 1}};
    descriptor.vertex = {*module, "vs_main", {instances}};
    descriptor.fragment = gpu::FragmentState{*module, "fs_main", {{format_, std::nullopt, gpu::ColorWrite::all}}};
    gpu::DepthStencilState depth;
    depth.depth_write_enabled = false;
    depth.depth_compare = gpu::CompareFunction::always;
    descriptor.depth_stencil = depth;
    auto pipeline = device_->create_render_pipeline(descriptor);
    ASSERT_TRUE(pipeline) << pipeline.error().message;
    pipeline_ = *pipeline;
  }

  void prepare(core::WorldContext& world, std::span<const Entity> entities, FrameContext& frame,
               std::vector<DrawItem>& out) override {
    if (!pipeline_) {
      camera_layout_ = frame.camera_bind_group_layout;
      build_pipeline(camera_layout_.get());
    }
    for (const Entity entity : entities) {
      const auto rect = entity_world_bounds(world, entity);
      if (!rect) continue;
      DrawItem item;
      item.entity = entity;
      item.renderer = name();
      item.bounds = {rect->min_x, rect->min_y, rect->max_x, rect->max_y};
      out.push_back(item);
    }
  }

  void draw(RenderContext&, const DrawGroup& group, DrawContext& context) override {
    std::vector<QuadInstance> data;
    for (const DrawItem& item : group.items) data.push_back({item.bounds, colors.at(item.entity)});
    // A buffer of its own per group: a queue write would land before the whole submission, not at this draw.
    auto buffer = device_->create_buffer_init("quad_instances", gpu::BufferUsage::vertex,
                                              std::as_bytes(std::span<const QuadInstance>(data)));
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(pipeline_);
    ASSERT_TRUE(context.camera_bind_group) << "the board pass must hand out the shared camera";
    context.pass->set_pipeline(pipeline_);
    context.pass->set_bind_group(0, context.camera_bind_group);
    context.pass->set_vertex_buffer(0, *buffer);
    context.pass->draw(6, static_cast<std::uint32_t>(data.size()));
    ++*context.draw_counter;
  }

  std::unordered_map<Entity, std::array<float, 4>> colors;

 private:
  std::shared_ptr<gpu::Device> device_;
  gpu::TextureFormat format_ = gpu::TextureFormat::rgba8unorm;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

constexpr Rgba8 clear_pixel{51, 102, 153, 255};
constexpr Rgba8 red{255, 0, 0, 255};
constexpr Rgba8 green{0, 255, 0, 255};

// A pixel rectangle: columns [x0, x1), rows [y0, y1), row 0 at the top.
struct PixelRect {
  std::uint32_t x0, y0, x1, y1;
  bool contains(std::uint32_t x, std::uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class BoardPassOnGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    build_runtime(gpu::TextureFormat::rgba8unorm);  // plain 8-bit values, no sRGB encoding to undo
  }

  // A fresh runtime whose target format is `format`; the quads' colours stay.
  void build_runtime(gpu::TextureFormat format) {
    auto quads = std::make_unique<QuadRenderer>();
    if (renderer) quads->colors = renderer->colors;
    renderer = quads.get();
    runtime = std::make_unique<RenderRuntime>();
    runtime->register_renderer(std::move(quads));
    auto state = headless_gpu_state(device_);
    state.config.format = format;
    format_ = format;
    runtime->attach_gpu(std::move(state));
    runtime->render_context->set_clear_color({0.2, 0.4, 0.6, 1.0});
  }

  void TearDown() override {
    runtime.reset();  // the renderer's GL objects go while the context is current
    GlDeviceTest::TearDown();
  }

  Entity quad(float x, float y, float width, float height, std::array<float, 4> color) {
    const Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{0, 0}, {width, height}}));
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{x, y}, {1, 1}, 0, 0}));
    renderer->colors[entity] = color;
    return entity;
  }

  // One plain frame the way the frame loop draws it: prepare, clear the target, the merged board pass.
  gpu::TextureReadback frame(const Camera& camera, std::uint32_t width, std::uint32_t height) {
    FrameRenderOutput output;
    render_frame(output, *runtime, world, camera, runtime->render_context->gpu(), &interaction, 1.0f);
    world.changes.clear();
    auto target = make_target(width, height, format_);
    auto view = target->create_view();
    EXPECT_TRUE(view);
    auto texture_frame = texture_frame_encoder(*runtime->render_context, *view, width, height);
    EXPECT_TRUE(texture_frame) << texture_frame.error();
    if (!texture_frame) return {};
    draws = merged_board_pass(*runtime, *runtime->render_context, *texture_frame, output.group_list(), camera,
                              &interaction, 1.0f, true);
    auto finished = finish_texture_frame(runtime->render_context->gpu()->queue.get(), std::move(*texture_frame));
    EXPECT_TRUE(finished) << finished.error().message;
    return read(target);
  }

  // Every pixel inside the rectangle has the colour, every other one the clear colour.
  static void expect_only(const gpu::TextureReadback& image, const PixelRect& rect, Rgba8 color) {
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const Rgba8 expected = rect.contains(x, y) ? color : clear_pixel;
        const Rgba8 actual = pixel_at(image, x, y);
        if (actual != expected && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << actual << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(0u, wrong);
  }

  std::unique_ptr<RenderRuntime> runtime;
  QuadRenderer* renderer = nullptr;
  core::WorldContext world;
  core::InteractionState interaction;
  gpu::TextureFormat format_ = gpu::TextureFormat::rgba8unorm;
  std::uint32_t draws = 0;
};

TEST_F(BoardPassOnGl, QuadLandsWhereTheCameraShowsIt) {
  // World rectangle x 10..50, y 20..50; screen = size / 2 + (world - centre) * zoom.
  quad(10, 20, 40, 30, {1, 0, 0, 1});
  struct Case {
    const char* name;
    Camera camera;
    std::uint32_t width, height;
    PixelRect expected;
  };
  const Case cases[] = {
      {"zoom 2 off-centre", {200, 100, 50, 30, 2}, 200, 100, {20, 30, 100, 90}},
      {"panned, zoom 1", {200, 100, 0, 0, 1}, 200, 100, {110, 70, 150, 100}},  // cut by the bottom edge
      {"zoomed out", {200, 100, 30, 36, 0.5f}, 200, 100, {90, 42, 110, 57}},
      {"target twice the logical view", {100, 50, 30, 35, 1}, 200, 100, {60, 20, 140, 80}},
      {"panned away", {200, 100, 500, 500, 1}, 200, 100, {0, 0, 0, 0}},
  };
  // One runtime throughout: every camera change must reach the shared camera uniform.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = frame(c.camera, c.width, c.height);
    ASSERT_EQ(c.width, image.width);
    expect_only(image, c.expected, red);
  }
}

TEST_F(BoardPassOnGl, HigherZIndexPaintsOverTheOverlap) {
  const Entity below = quad(0, 0, 60, 60, {1, 0, 0, 1});
  const Entity above = quad(40, 40, 60, 60, {0, 1, 0, 1});
  ASSERT_TRUE(world.insert_component(below, core::ZIndex{2, core::ZIndex::normal_layer}));
  ASSERT_TRUE(world.insert_component(above, core::ZIndex{1, core::ZIndex::normal_layer}));
  const Camera camera{100, 100, 50, 50, 1};

  auto image = frame(camera, 100, 100);
  EXPECT_EQ(red, pixel_at(image, 50, 50));  // the overlap
  EXPECT_EQ(red, pixel_at(image, 10, 10));
  EXPECT_EQ(green, pixel_at(image, 90, 90));
  EXPECT_EQ(clear_pixel, pixel_at(image, 90, 10));

  // Restacking alone, with nothing moved, must reach the pixels.
  ASSERT_TRUE(world.insert_component(above, core::ZIndex{3, core::ZIndex::normal_layer}));
  image = frame(camera, 100, 100);
  EXPECT_EQ(green, pixel_at(image, 50, 50));
  EXPECT_EQ(red, pixel_at(image, 39, 39));
  EXPECT_EQ(green, pixel_at(image, 40, 40));
}

TEST_F(BoardPassOnGl, MovedQuadLeavesNothingBehind) {
  const Entity entity = quad(0, 0, 20, 20, {0, 1, 0, 1});
  const Camera camera{100, 100, 50, 50, 1};
  expect_only(frame(camera, 100, 100), {0, 0, 20, 20}, green);
  ASSERT_TRUE(world.insert_component(entity, core::Transform{{50, 30}, {1, 1}, 0, 0}));
  expect_only(frame(camera, 100, 100), {50, 30, 70, 50}, green);
  EXPECT_EQ(1u, draws);
}

// The frame loop's drag-cache frames against its plain frames, on the program's target format and on a
// plain 8-bit one: the copied background with the moving quad drawn over it must be the same picture.
class FrameLoopOnGl : public BoardPassOnGl {
 protected:
  gpu::TextureReadback loop_frame(const Camera& camera) {
    auto target = make_target(width, height, format_);
    auto view = target->create_view();
    EXPECT_TRUE(view);
    host_frame(*runtime, world, camera, interaction, 1.0f, *view, width, height);
    return read(target);
  }
  static void expect_same(const gpu::TextureReadback& expected, const gpu::TextureReadback& actual) {
    ASSERT_EQ(expected.bytes.size(), actual.bytes.size());
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < expected.height; ++y) {
      for (std::uint32_t x = 0; x < expected.width; ++x) {
        if (pixel_at(expected, x, y) != pixel_at(actual, x, y) && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << pixel_at(actual, x, y) << ", expected "
                        << pixel_at(expected, x, y);
        }
      }
    }
    EXPECT_EQ(0u, wrong);
  }

  static constexpr std::uint32_t width = 120;
  static constexpr std::uint32_t height = 80;
};

TEST_F(FrameLoopOnGl, DragCacheFrameEqualsThePlainFrame) {
  const Entity still = quad(0, 0, 50, 40, {0.8f, 0.1f, 0.3f, 1});
  const Entity dragged = quad(60, 20, 30, 30, {0.1f, 0.7f, 0.2f, 1});
  (void)still;
  const Camera camera{120, 80, 60, 40, 1};
  for (const auto format : {gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureFormat::rgba8unorm}) {
    SCOPED_TRACE(format == gpu::TextureFormat::rgba8unorm ? "rgba8unorm" : "rgba8unorm-srgb");
    build_runtime(format);
    interaction = core::InteractionState{};
    world.changes.structure_changed = true;

    interaction.selection = {dragged};
    interaction.set_transform_override(dragged, core::Transform{{60, 20}, {1, 1}, 0, 0});
    interaction.dragging = true;
    gpu::TextureReadback plain;
    for (int n = 0; n < 3; ++n) plain = loop_frame(camera);  // the camera is still settling: plain frames
    ASSERT_FALSE(runtime->drag_cache.background_valid);
    EXPECT_EQ(red.a, pixel_at(plain, 10, 10).a);

    const auto redrawn = loop_frame(camera);
    ASSERT_TRUE(runtime->drag_cache.background_valid) << "the background was not cached";
    expect_same(plain, redrawn);
    const auto reused = loop_frame(camera);
    expect_same(plain, reused);

    // The dragged quad moves in the world; the background stays and the frames still match a plain one.
    ASSERT_TRUE(world.insert_component(dragged, core::Transform{{70, 40}, {1, 1}, 0, 0}));
    interaction.set_transform_override(dragged, core::Transform{{70, 40}, {1, 1}, 0, 0});
    const auto moved = loop_frame(camera);
    EXPECT_TRUE(runtime->refresh_set == std::nullopt);
    ASSERT_TRUE(runtime->drag_cache.background_valid);
    end_select_drag(interaction);
    expect_same(loop_frame(camera), moved);
    EXPECT_FALSE(runtime->drag_cache.background_valid);
  }
}

}  // namespace
}  // namespace quillmere::renderer
