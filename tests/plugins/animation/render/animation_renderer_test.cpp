/*
 * Checks the animation renderer's GPU set-up, its fragment shader text and the baking of documents
 * into GPU data, all against a null device that records calls and writes instead of drawing. The
 * tests run a real init or bake, then read the evidence back from that record: labels in creation
 * order, written bytes, layouts and descriptors. Geometry can reach the shader in two forms, data
 * textures or read-only storage buffers, and the options given to the null device decide which one
 * a test sees. A bake needs the pipeline state that init leaves behind, so the baking tests share
 * a helper that does both in that order. The last tests cover limits: frame counts, curve budgets
 * and texture size.
 */
#include "render/animation_renderer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "render/animation_gpu_records.hpp"
#include "render/animation_shader.hpp"
#include "render/frame_bake.hpp"
#include "render_test_support.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::animation {
namespace {

using gpu::null::NullDevice;
using gpu::null::NullDeviceOptions;

// Default options lead to data textures; with these, init picks storage buffers, as
// StorageModeBindsReadOnlyBuffers confirms.
NullDeviceOptions storage_device() { return {gpu::BackendCode::webgpu, true}; }

renderer::GpuState gpu_state(const std::shared_ptr<NullDevice>& device) {
  renderer::GpuState state;
  state.device = device;
  state.queue = device->queue();
  state.config.format = gpu::TextureFormat::rgba8unorm;
  state.sample_count = 1;
  state.backend = device->backend_code();
  return state;
}

// The labels of the calls that start with `operation`, in order.
std::vector<std::string> labels_of(const NullDevice& device, const std::string& operation) {
  // A recorded call reads as operation, space, label, and perhaps more after another space.
  // Matching the operation together with its trailing space keeps a longer operation name with the
  // same beginning out of the result. When nothing follows the label, find gives npos and substr
  // keeps the whole rest.
  std::vector<std::string> labels;
  for (const std::string& call : device.calls()) {
    if (call.rfind(operation + " ", 0) != 0) continue;
    const std::string rest = call.substr(operation.size() + 1);
    labels.push_back(rest.substr(0, rest.find(' ')));
  }
  return labels;
}

// The search runs to the end without stopping, so a label written several times yields its newest
// write, and one never written yields null. Callers assert on null before reading the data. The
// result points into the device's own record, so the device has to stay alive while it is used.
const gpu::null::RecordedWrite* last_write(const NullDevice& device, const std::string& label) {
  const gpu::null::RecordedWrite* found = nullptr;
  for (const auto& write : device.writes()) {
    if (write.label == label) found = &write;
  }
  return found;
}

TEST(AnimationRendererInit, DataTextureModeMakesEveryObjectInOrder) {
  auto device = std::make_shared<NullDevice>();
  AnimationElementRenderer renderer;
  renderer.init(gpu_state(device));
  ASSERT_TRUE(renderer.pipeline_state());
  const AnimationPipelineState& state = *renderer.pipeline_state();
  EXPECT_TRUE(state.data_texture_mode);
  EXPECT_EQ(state.instance_capacity, 64u);
  EXPECT_EQ(state.uploaded_instance_count, 0u);
  // Room for 64 instances of 32 bytes each, 64 × 32 = 2048; the same 32 bytes return below as the
  // vertex stride.
  EXPECT_EQ(state.instance_buffer->size(), 2048u);
  EXPECT_EQ(labels_of(*device, "create_bind_group_layout"),
            (std::vector<std::string>{"animation_camera_layout", "animation-sdf-bind-group-layout"}));
  EXPECT_EQ(labels_of(*device, "create_buffer"),
            (std::vector<std::string>{"animation_camera_buffer", "animation-sdf-instance-buffer"}));
  EXPECT_EQ(labels_of(*device, "create_shader_module"),
            (std::vector<std::string>{"animation-sdf-vertex-shader", "animation-sdf-fragment-shader"}));
  EXPECT_EQ(labels_of(*device, "create_pipeline_layout"), (std::vector<std::string>{"animation-sdf-pipeline-layout"}));
  EXPECT_EQ(labels_of(*device, "create_render_pipeline"), (std::vector<std::string>{"animation-sdf-pipeline"}));
  EXPECT_EQ(renderer.camera_bind_group()->label(), "animation_camera_bind_group");

  // Init itself uploads a camera, before any frame is prepared, so the buffer holds a usable 800
  // by 600 view from the start. The comparison is of raw bytes, size first so that memcmp stays
  // within both.
  const auto* camera = last_write(*device, "animation_camera_buffer");
  ASSERT_NE(camera, nullptr);
  const auto expected = renderer::CameraUniform::from_camera(renderer::Camera{800, 600, 0, 0, 1}).to_bytes();
  ASSERT_EQ(camera->data.size(), expected.size());
  EXPECT_EQ(std::memcmp(camera->data.data(), expected.data(), expected.size()), 0);

  const auto& entries = state.geometry_layout->entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].type, gpu::BindingType::uniform_buffer);
  // Binding 0 is the uniform buffer, so texture binding i pairs with samples[i - 1]. The order is
  // curves, paths, frames, grid, and each type has to agree with the sampler kind the shader
  // declares: sampler2D, usampler2D, isampler2D, usampler2D.
  const std::vector<gpu::TextureSampleType> samples = {gpu::TextureSampleType::float_unfilterable,
                                                       gpu::TextureSampleType::uint, gpu::TextureSampleType::sint,
                                                       gpu::TextureSampleType::uint};
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(entries[i].type, gpu::BindingType::texture) << i;
    EXPECT_EQ(entries[i].sample_type, samples[i - 1]) << i;
    EXPECT_EQ(entries[i].visibility, gpu::ShaderStage::fragment) << i;
  }

  const gpu::RenderPipelineDescriptor& pipeline = state.pipeline->descriptor();
  ASSERT_EQ(pipeline.vertex.buffers.size(), 1u);
  EXPECT_EQ(pipeline.vertex.buffers[0].array_stride, 32u);
  EXPECT_EQ(pipeline.vertex.buffers[0].step_mode, gpu::VertexStepMode::instance);
  // A depth state is present, but it passes every fragment and writes nothing, so draw order alone
  // decides what covers what.
  ASSERT_TRUE(pipeline.depth_stencil);
  EXPECT_FALSE(pipeline.depth_stencil->depth_write_enabled);
  EXPECT_EQ(pipeline.depth_stencil->depth_compare, gpu::CompareFunction::always);
  ASSERT_TRUE(pipeline.fragment);
  ASSERT_TRUE(pipeline.fragment->targets[0].blend);
  // Source factor one with one minus source alpha is the "over" blend for premultiplied colour:
  // the shader's output must already be multiplied by its alpha.
  const gpu::BlendComponent over = pipeline.fragment->targets[0].blend->color;
  EXPECT_EQ(over.src_factor, gpu::BlendFactor::one);
  EXPECT_EQ(over.dst_factor, gpu::BlendFactor::one_minus_src_alpha);
  EXPECT_EQ(pipeline.fragment->targets[0].blend->alpha.dst_factor, gpu::BlendFactor::one_minus_src_alpha);
}

TEST(AnimationRendererInit, StorageModeBindsReadOnlyBuffers) {
  auto device = std::make_shared<NullDevice>(storage_device());
  AnimationElementRenderer renderer;
  renderer.init(gpu_state(device));
  ASSERT_TRUE(renderer.pipeline_state());
  EXPECT_FALSE(renderer.pipeline_state()->data_texture_mode);
  const auto& entries = renderer.pipeline_state()->geometry_layout->entries();
  ASSERT_EQ(entries.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(entries[i].type, gpu::BindingType::read_only_storage_buffer) << i;
}

TEST(AnimationRendererInit, SecondInitReplacesTheInstanceBuffer) {
  auto device = std::make_shared<NullDevice>();
  AnimationElementRenderer renderer;
  renderer.init(gpu_state(device));
  ASSERT_TRUE(renderer.pipeline_state());
  // Taken before the second init, which replaces the buffer; the capacity and the uploaded count
  // must then be back at their starting values.
  const auto first = renderer.pipeline_state()->instance_buffer;
  renderer.init(gpu_state(device));
  ASSERT_TRUE(renderer.pipeline_state());
  EXPECT_NE(renderer.pipeline_state()->instance_buffer, first);
  EXPECT_EQ(renderer.pipeline_state()->instance_buffer->size(), 64u * sizeof(SdfAnimationInstance));
  EXPECT_EQ(renderer.pipeline_state()->instance_capacity, 64u);
  EXPECT_EQ(renderer.pipeline_state()->uploaded_instance_count, 0u);
}

// A default GpuState carries no device; init must return quietly and leave both the pipeline state
// and the camera bind group empty.
TEST(AnimationRendererInit, WithoutADeviceThereIsNoPipelineState) {
  AnimationElementRenderer renderer;
  renderer.init(renderer::GpuState{});
  EXPECT_FALSE(renderer.pipeline_state());
  EXPECT_FALSE(renderer.camera_bind_group());
}

TEST(AnimationShaderText, MarkerReplacedPerMode) {
  // The marker must occur exactly once, between the uniform block and the v_uv input, because the
  // mode's declarations are put in its place and the code after it relies on them.
  const std::string_view templ = fragment_shader_template();
  const auto marker = templ.find(geometry_bindings_marker);
  ASSERT_NE(marker, std::string_view::npos);
  EXPECT_EQ(templ.find(geometry_bindings_marker, marker + 1), std::string_view::npos);
  EXPECT_LT(templ.find("} uniforms;"), marker);
  EXPECT_GT(templ.find("in vec2 v_uv;"), marker);

  const std::string textures = fragment_shader(true);
  EXPECT_EQ(textures.find(geometry_bindings_marker), std::string::npos);
  // rfind with position 0 tests for a prefix: GLSL requires the #version directive ahead of any
  // other code.
  EXPECT_EQ(textures.rfind("#version 330 core", 0), 0u);
  for (const char* needle : {"const uint DATA_TEX_WIDTH = 2048u;", "uniform sampler2D curves_tex;",
                             "uniform usampler2D paths_tex;", "uniform isampler2D frames_tex;",
                             "uniform usampler2D grid_tex;", "uintBitsToFloat", "Path load_path(uint i)"}) {
    EXPECT_NE(textures.find(needle), std::string::npos) << needle;
  }
  const std::string storage = fragment_shader(false);
  EXPECT_EQ(storage.find(geometry_bindings_marker), std::string::npos);
  EXPECT_EQ(storage.find("texelFetch"), std::string::npos);
  for (const char* needle : {"#version 430 core", "readonly buffer Curves", "readonly buffer Paths",
                             "readonly buffer Frames", "readonly buffer Grid", "uint load_grid(uint i) { return grid[i]; }"}) {
    EXPECT_NE(storage.find(needle), std::string::npos) << needle;
  }
}

// A one-frame document of `count` filled squares, each its own path record.
lottie::ParsedAnimation squares_document(int count) {
  std::string groups;
  for (int i = 0; i < count; ++i) {
    groups += std::string(i > 0 ? "," : "") +
              R"({"ty": "gr", "it": [{"ty": "rc", "p": {"k": [50, 50]}, "s": {"k": [10, 10]}}, {"ty": "fl", "c": {"k": [1, 0, 0]}, "o": {"k": 100}}]})";
  }
  return test::model_of(R"({"v": "5", "fr": 30, "ip": 0, "op": 1, "w": 100, "h": 100, "layers": [{"ty": 4, "ind": 1, "ip": 0, "op": 1, "ks": {}, "shapes": [)" +
                        groups + "]}]}");
}

lottie::ParsedAnimation empty_frames(float out_point) {
  lottie::ParsedAnimation document;
  document.out_point = out_point;
  document.width = 64;
  document.height = 32;
  return document;
}

// The device is declared first and so released last here, after the loaded geometry and the
// renderer made from it.
struct Baked {
  std::shared_ptr<NullDevice> device;
  AnimationElementRenderer renderer;
  LoadedAnimation loaded;
};

// Init comes first because bake_animation takes the pipeline state. A failed init is reported with
// ADD_FAILURE, since gtest's ASSERT macros cannot be used in a function that returns a value; the
// loaded part then stays default-constructed. The name "test.json" is what the warning tests
// search for.
std::unique_ptr<Baked> bake_on(NullDeviceOptions options, const lottie::ParsedAnimation& document) {
  auto baked = std::make_unique<Baked>();
  baked->device = std::make_shared<NullDevice>(options);
  baked->renderer.init(gpu_state(baked->device));
  if (!baked->renderer.pipeline_state()) {
    ADD_FAILURE() << "no pipeline state";
    return baked;
  }
  baked->loaded = bake_animation(document, *baked->renderer.pipeline_state(), *baked->device, *baked->device->queue(),
                                 "test.json");
  return baked;
}

TEST(BakeAnimation, DataTexturesLabelsAndUniform) {
  const auto baked = bake_on({}, squares_document(3));
  EXPECT_EQ(baked->loaded.frame_count, 1u);
  EXPECT_EQ(baked->loaded.composition_width, 100.0f);
  ASSERT_TRUE(baked->loaded.bind_group);
  EXPECT_EQ(baked->loaded.bind_group->label(), "animation-sdf-bind-group");
  EXPECT_EQ(baked->loaded.bind_group->layout(), baked->renderer.pipeline_state()->geometry_layout);
  EXPECT_EQ(labels_of(*baked->device, "create_texture"),
            (std::vector<std::string>{"animation-sdf-curves-tex", "animation-sdf-paths-tex", "animation-sdf-frames-tex",
                                      "animation-sdf-grid-tex"}));
  const auto& textures = std::get<TextureGeometry>(baked->loaded.geometry);
  EXPECT_EQ(textures.paths.count, 3u);
  // Three squares of four sides give 12 curves, with three entries for each: 36.
  EXPECT_EQ(textures.curves.count, 12u * 3u);
  EXPECT_EQ(textures.paths.texture->format(), gpu::TextureFormat::rgba32uint);
  EXPECT_EQ(textures.frames.texture->format(), gpu::TextureFormat::rgba32sint);

  const auto* uniform = last_write(*baked->device, "animation-sdf-composition-uniform-buffer");
  ASSERT_NE(uniform, nullptr);
  // Every field but the composition size is expected at its default, and memcmp covers the whole
  // struct.
  SdfUniforms expected;
  expected.composition_size = {100.0f, 100.0f};
  ASSERT_EQ(uniform->data.size(), sizeof(SdfUniforms));
  EXPECT_EQ(std::memcmp(uniform->data.data(), &expected, sizeof expected), 0);
}

TEST(BakeAnimation, StorageBuffersHoldTheLists) {
  const auto baked = bake_on(storage_device(), squares_document(2));
  const auto& buffers = std::get<StorageGeometry>(baked->loaded.geometry);
  EXPECT_EQ(buffers.curves->label(), "animation-sdf-curves-buffer");
  // Two squares make 8 curves of three 8-byte entries, 192 bytes. A path record takes 48 bytes and
  // the single frame's record 16.
  EXPECT_EQ(buffers.curves->size(), 8u * 3u * 8u);
  EXPECT_EQ(buffers.paths->size(), 2u * 48u);
  EXPECT_EQ(buffers.frames->size(), 16u);
  EXPECT_TRUE(gpu::has(buffers.grid->usage(), gpu::BufferUsage::storage));
  ASSERT_TRUE(baked->loaded.bind_group);
  EXPECT_EQ(baked->loaded.bind_group->entries().size(), 5u);
}

// Rows are 2048 texels wide. A path fills three texels, so 682 paths take 2046 and fit in one row,
// while 683 take 2049 and need a second. A frame fills one texel, so the step comes between 2048
// and 2049 frames.
TEST(BakeAnimation, DataTextureHeights) {
  struct Case {
    std::string name;
    lottie::ParsedAnimation document;
    bool paths;  // else frames
    std::uint32_t height;
  };
  const std::vector<Case> cases = {
      {"682 paths", squares_document(682), true, 1},
      {"683 paths", squares_document(683), true, 2},
      {"2048 frames", empty_frames(2048), false, 1},
      {"2049 frames", empty_frames(2049), false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto baked = bake_on({}, c.document);
    const auto& textures = std::get<TextureGeometry>(baked->loaded.geometry);
    EXPECT_EQ((c.paths ? textures.paths : textures.frames).texture->height(), c.height);
  }
}

TEST(BakeAnimation, PathSevenHundredSitsAtTexelsFiftyTwoToFiftyFourOfRowOne) {
  const auto document = squares_document(720);
  const auto baked = bake_on({}, document);
  const auto* paths = last_write(*baked->device, "animation-sdf-paths-tex");
  ASSERT_NE(paths, nullptr);
  const BakedFrames cpu = bake_frames(document, {});
  // A texel is 16 bytes. Path 700 starts at texel 700 × 3 = 2100, which is 2100 - 2048 = 52 in row
  // 1, or byte 32768 + 832 = 33600. The expected record comes from a separate CPU bake of the same
  // document.
  const std::size_t row_bytes = 2048 * 16;
  const std::size_t texel = row_bytes * 1 + 52 * 16;
  ASSERT_GE(paths->data.size(), texel + 48);
  EXPECT_EQ(std::memcmp(paths->data.data() + texel, &cpu.paths[700], 48), 0);
}

TEST(BakeAnimationMends, ABillionFramesBakeThirtySixHundred) {
  const auto baked = bake_on({}, empty_frames(1e9f));
  EXPECT_EQ(baked->loaded.frame_count, max_baked_frames);
}

// Messages of the capture that name `file`.
std::vector<std::string> naming(const kavelo::testing::LogCapture& capture, const std::string& file) {
  std::vector<std::string> found;
  for (const std::string& message : capture.messages()) {
    if (message.find(file) != std::string::npos) found.push_back(message);
  }
  return found;
}

TEST(BakeAnimationMends, OneWarningNamesTheFileWhateverTheFramesHit) {
  {
    // The capture lives in its own block so that its warning is not counted with those of the
    // second bake, which uses the same file name.
    kavelo::testing::LogCapture capture("warn");
    bake_on({}, empty_frames(1e9f));
    EXPECT_EQ(naming(capture, "test.json").size(), 1u);
  }
  // Five frames of 400 polygons of 1,024 sides each: every frame overruns its curve budget.
  std::string groups;
  for (int i = 0; i < 400; ++i) {
    groups += std::string(i > 0 ? "," : "") +
              R"({"ty": "gr", "it": [{"ty": "sr", "sy": 2, "p": {"k": [50, 50]}, "pt": {"k": 1e9}, "or": {"k": 40}},)"
              R"({"ty": "fl", "c": {"k": [1, 1, 1]}, "o": {"k": 100}}]})";
  }
  const auto crowded = test::model_of(R"({"v": "5", "fr": 30, "ip": 0, "op": 5, "w": 100, "h": 100, "layers": [{"ty": 4, "ind": 1, "ip": 0, "op": 5, "ks": {}, "shapes": [)" +
                                      groups + "]}]}");
  kavelo::testing::LogCapture capture("warn");
  const auto baked = bake_on({}, crowded);
  // All five frames survive the overrun, and the warning is given once per bake, not once per
  // frame.
  EXPECT_EQ(baked->loaded.frame_count, 5u);
  EXPECT_EQ(naming(capture, "test.json").size(), 1u);
}

TEST(BakeAnimationMends, TexturesNeverOutgrowTheDevice) {
  NullDeviceOptions small;
  // Each frame takes a full grid row even when empty, so the grid is the texture that hits the
  // limit: 3000 frames are cut to 2048, while their frame records would still fit in two rows.
  small.max_texture_dimension_2d = 2048;  // 2048 rows of 2048 texels: the empty grids of 2048 frames
  const auto baked = bake_on(small, empty_frames(3000));
  EXPECT_EQ(baked->loaded.frame_count, 2048u);
  ASSERT_TRUE(baked->loaded.bind_group);
  EXPECT_EQ(std::get<TextureGeometry>(baked->loaded.geometry).grid.texture->height(), 2048u);
}

}  // namespace
}  // namespace quillmere::plugins::animation
