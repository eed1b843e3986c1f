// The stroke pass on the null device: its pipeline in both geometry modes, an atlas's five resources, the
// device limits that skip an atlas for good, and the lazily built glyph grids.
#include "render/stroke/stroke_renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/stroke/stroke_grid.hpp"
#include "render/stroke/stroke_shader.hpp"
#include "stroke_fixtures.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::svg {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The whole string, query included, is the key in the atlas table. The log lines expected below
// show the path without the query.
constexpr const char* stroke_test_url = "/assets/svg/icons.atlas?sig=secret";

// A renderer initialised on a null device with the given options, and an atlas table with one loaded atlas.
class StrokePass : public ::testing::Test {
 protected:
  // Makes a fresh device, initialises the renderer on it, then clears the recorded calls so that
  // tests see only what they cause themselves. It may be called again in one test to switch
  // options. The assertions return from start() alone, so a failure here doesn't by itself stop
  // the calling test.
  void start(gpu::null::NullDeviceOptions options = {}) {
    device_ = std::make_shared<gpu::null::NullDevice>(options);
    gpu_.device = device_;
    gpu_.queue = device_->queue();
    auto camera = device_->create_bind_group_layout(
        {"test_camera_layout", {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
    ASSERT_TRUE(camera);
    auto initialised = renderer_.init(gpu_, *camera);
    ASSERT_TRUE(initialised) << initialised.error().message;
    device_->clear();
  }

  // Replaces only the CPU state of the entry, creating the entry if needed. Its GPU half and its
  // build_attempted mark stay as they are.
  void load(IconAtlas atlas, const std::string& url = stroke_test_url) { atlases_[url].state = std::move(atlas); }

  bool build(const std::string& url = stroke_test_url) { return renderer_.build_atlas(atlases_, gpu_, url); }

  // Valid only after build() has returned true for the same url, as the GPU half is dereferenced
  // unchecked.
  StrokeAtlasGpu& built(const std::string& url = stroke_test_url) { return *atlases_[url].gpu; }

  // Returns matching calls in the order they were recorded. The prefix can reach into the label:
  // "create_bind_group svg" leaves out the create_bind_group_layout calls, which share the shorter
  // prefix.
  std::vector<std::string> calls_starting(std::string_view prefix) const {
    std::vector<std::string> lines;
    for (const auto& call : device_->calls()) {
      if (call.starts_with(prefix)) lines.push_back(call);
    }
    return lines;
  }

  // Searches from the newest write backwards, because a rebuilt texture reuses its label. The
  // pointer leads into the device's own record, so use it before the device records more or is
  // cleared. Null means no write had that label.
  const gpu::null::RecordedWrite* last_write(std::string_view label) const {
    const auto& writes = device_->writes();
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      if (it->label == label) return &*it;
    }
    return nullptr;
  }

  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::GpuState gpu_;
  SvgStrokeRenderer renderer_;
  AtlasTable atlases_;
};

// Options under which the renderer picks storage buffers. The default limit is 128 MiB, ample for
// the fixtures; tests pass a small one to make a binding too large.
gpu::null::NullDeviceOptions with_storage(std::uint64_t limit = std::uint64_t{128} << 20,
                                          std::uint32_t dimension = 8192) {
  return {gpu::BackendCode::webgpu, true, dimension, limit};
}

// Checks the bind group layout and the pipeline that init makes, first for data textures and then,
// on a second device, for storage buffers.
TEST_F(StrokePass, InitChoosesTheModeAndMakesThePipelineOnce) {
  start();
  EXPECT_EQ(StrokeGeometryMode::data_textures, renderer_.mode());
  ASSERT_TRUE(renderer_.pipeline());
  const auto& entries = renderer_.bind_group_layout()->entries();
  ASSERT_EQ(6u, entries.size());
  EXPECT_EQ(gpu::BindingType::uniform_buffer, entries[0].type);
  // Bindings 1 to 5 in order: curves, paths, glyphs, grid, gradients. The sample types follow the
  // texel formats, so the signed glyph records need sint while paths and grid are uint.
  const gpu::TextureSampleType expected[] = {gpu::TextureSampleType::float_unfilterable, gpu::TextureSampleType::uint,
                                             gpu::TextureSampleType::sint, gpu::TextureSampleType::uint,
                                             gpu::TextureSampleType::float_unfilterable};
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(gpu::BindingType::texture, entries[i].type) << i;
    EXPECT_EQ(expected[i - 1], entries[i].sample_type) << i;
    EXPECT_EQ(gpu::ShaderStage::fragment, entries[i].visibility) << i;
  }
  const auto& pipeline = renderer_.pipeline()->descriptor();
  EXPECT_EQ("svg-stroke-pipeline", pipeline.label);
  ASSERT_EQ(1u, pipeline.vertex.buffers.size());
  // Ten 4-byte values per instance: two for position, two for size, the glyph index, the rotation
  // and four for colour.
  EXPECT_EQ(40u, pipeline.vertex.buffers[0].array_stride);
  EXPECT_EQ(gpu::VertexStepMode::instance, pipeline.vertex.buffers[0].step_mode);
  EXPECT_EQ(gpu::CullMode::none, pipeline.primitive.cull_mode);
  EXPECT_EQ("svg-stroke-vertex-shader", pipeline.vertex.module->label());
  EXPECT_EQ("svg-stroke-fragment-shader", pipeline.fragment->module->label());

  // Initialises the same renderer again, showing that the mode and the layout follow the latest
  // device rather than the first.
  StrokePass::start(with_storage());
  EXPECT_EQ(StrokeGeometryMode::storage_buffers, renderer_.mode());
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(gpu::BindingType::read_only_storage_buffer, renderer_.bind_group_layout()->entries()[i].type);
  }
}

// Initialises by hand instead of through start(), which ends by clearing the device's record; the
// uniform write checked here happens during init.
TEST_F(StrokePass, UniformsHoldAnAntialiasingWidthOfOne) {
  device_ = std::make_shared<gpu::null::NullDevice>();
  gpu_.device = device_;
  gpu_.queue = device_->queue();
  auto camera = device_->create_bind_group_layout({"camera", {{0, gpu::ShaderStage::vertex, gpu::BindingType::uniform_buffer}}});
  ASSERT_TRUE(renderer_.init(gpu_, *camera));
  const auto* write = last_write("svg-stroke-uniform-buffer");
  ASSERT_NE(nullptr, write);
  // One float of width and three of padding fill the 16 bytes.
  ASSERT_EQ(16u, write->data.size());
  float values[4];
  std::memcpy(values, write->data.data(), 16);
  EXPECT_THAT(values, ElementsAre(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(StrokeShader, TheMarkerLineBecomesTheModesGeometry) {
  // Without this check, a template that lost its marker would still satisfy the "marker is gone"
  // expectations below.
  ASSERT_NE(std::string_view::npos, stroke_fragment_template.find(stroke_geometry_marker));
  const auto textures = stroke_fragment_shader(StrokeGeometryMode::data_textures);
  const auto storage = stroke_fragment_shader(StrokeGeometryMode::storage_buffers);
  for (const auto& text : {textures, storage}) {
    EXPECT_EQ(std::string::npos, text.find(stroke_geometry_marker));
    // Both modes must define the same five accessors, since the rest of the fragment program is
    // shared and calls them without knowing where the data lives.
    for (const char* accessor : {"vec2 load_curve(uint i)", "Path load_path(uint i)", "Glyph load_glyph(uint i)",
                                 "uint load_grid(uint i)", "vec4 load_gradient(uint i)"}) {
      EXPECT_THAT(text, HasSubstr(accessor));
    }
  }
  // Path i takes texels 3i to 3i + 2, so the last texel of path 1 is number 5.
  EXPECT_THAT(textures, HasSubstr("data_coord(3u * i + 2u)"));
  EXPECT_THAT(textures, HasSubstr("DATA_TEX_WIDTH = 2048u"));
  EXPECT_THAT(storage, HasSubstr("readonly buffer StrokePaths"));
  // Storage blocks entered core GLSL with version 4.30, and the #version directive has to precede
  // all other code.
  EXPECT_TRUE(storage.starts_with("#version 430 core"));
}

// Follows a first build from the device calls through the CPU copies to the log line, then asks
// for the same atlas again. Each texture is 2048 texels wide with as many rows as its data needs:
// the 8192 grid words take four rows, everything else fits in one.
TEST_F(StrokePass, ALoadedAtlasBecomesFiveDataTexturesAndAnInstanceBuffer) {
  start();
  load(fixtures::two_square_atlas());
  kavelo::testing::LogCapture log;
  ASSERT_TRUE(build());
  EXPECT_THAT(calls_starting("create_texture"),
              ElementsAre("create_texture svg-stroke-curves-tex 2048x1x1 rg32float mips=1 samples=1 usage=copy_dst|texture_binding",
                          "create_texture svg-stroke-paths-tex 2048x1x1 rgba32uint mips=1 samples=1 usage=copy_dst|texture_binding",
                          "create_texture svg-stroke-glyphs-tex 2048x1x1 rgba32sint mips=1 samples=1 usage=copy_dst|texture_binding",
                          "create_texture svg-stroke-grid-tex 2048x4x1 r32uint mips=1 samples=1 usage=copy_dst|texture_binding",
                          "create_texture svg-stroke-gradients-tex 2048x1x1 rgba32float mips=1 samples=1 usage=copy_dst|texture_binding"));
  // 10240 bytes are 256 instances of 40 bytes, the capacity checked below.
  EXPECT_THAT(calls_starting("create_buffer"), ElementsAre(HasSubstr("svg-stroke-instance-buffer size=10240")));
  EXPECT_THAT(calls_starting("create_bind_group svg"), ElementsAre("create_bind_group svg-stroke-bind-group"));

  const StrokeAtlasGpu& atlas = built();
  EXPECT_EQ(2u, atlas.glyph_count);
  EXPECT_EQ(256u, atlas.instance_capacity);
  EXPECT_EQ(0u, atlas.write_position);
  // Twelve curves of three points each, four curves to a square.
  EXPECT_EQ(36u, atlas.geometry.curve_points.size());
  // build_atlas leaves every glyph's grid unbuilt; build_glyph_grids fills them in on request.
  EXPECT_THAT(atlas.grid_built, ElementsAre(0, 0));

  // The paths texture holds each record's 48 bytes as three texels.
  const auto* paths = last_write("svg-stroke-paths-tex");
  ASSERT_NE(nullptr, paths);
  // The upload covers the entire row of 2048 texels although three records use only 144 bytes, so
  // just that prefix is compared.
  ASSERT_EQ(std::size_t{2048} * 16, paths->data.size());
  EXPECT_EQ(0, std::memcmp(paths->data.data(), atlas.geometry.paths.data(), atlas.geometry.paths.size() * 48));

  EXPECT_THAT(log.lines(),
              ElementsAre("info quillmere_plugin_svg::renderers::stroke: [SVG Stroke] Atlas built: 2 glyphs, 3 paths, "
                          "36 curves, 0 gradients, grid 64x64, grid_data=8192 u32s"));
  // With the record cleared, an empty call list proves the second build answers from the stored
  // GPU data without touching the device.
  device_->clear();
  EXPECT_TRUE(build()) << "built once, answered ever after";
  EXPECT_TRUE(device_->calls().empty());
  EXPECT_EQ(1u, log.lines().size());
}

TEST_F(StrokePass, StorageModeMakesBuffersOfTheRecordsBytes) {
  start(with_storage());
  load(fixtures::two_square_atlas());
  ASSERT_TRUE(build());
  // Unlike textures, the buffers have no row padding: 36 points of 8 bytes, 3 paths of 48, 2
  // glyphs of 16 and 8192 grid words of 4. The atlas has no gradient, yet its buffer still holds
  // one 16-byte vector, so there is something to bind.
  EXPECT_THAT(calls_starting("create_buffer"),
              ElementsAre("create_buffer svg-stroke-curves-buffer size=288 usage=copy_dst|storage",
                          "create_buffer svg-stroke-paths-buffer size=144 usage=copy_dst|storage",
                          "create_buffer svg-stroke-glyphs-buffer size=32 usage=copy_dst|storage",
                          "create_buffer svg-stroke-grid-buffer size=32768 usage=copy_dst|storage",
                          "create_buffer svg-stroke-gradients-buffer size=16 usage=copy_dst|storage",
                          HasSubstr("svg-stroke-instance-buffer size=10240")));
  EXPECT_EQ(0u, device_->count_calls("create_texture"));
  const auto* glyphs = last_write("svg-stroke-glyphs-buffer");
  ASSERT_NE(nullptr, glyphs);
  // Two records of path start, path count, grid offset and a zero. Glyph 0 has path 0 alone, glyph
  // 1 has paths 1 and 2, and both offsets point at the shared empty block.
  const std::int32_t expected[8] = {0, 1, 0, 0, 1, 2, 0, 0};
  EXPECT_EQ(0, std::memcmp(glyphs->data.data(), expected, sizeof(expected)));
}

TEST_F(StrokePass, AtlasesOverTheTextureLimitAreSkippedForGood) {
  gpu::null::NullDeviceOptions small;
  // Below the fixed 2048-texel row width, so even this small atlas can't fit.
  small.max_texture_dimension_2d = 1024;
  start(small);
  load(fixtures::two_square_atlas());
  kavelo::testing::LogCapture log;
  EXPECT_FALSE(build());
  EXPECT_THAT(log.lines(),
              ElementsAre("warning quillmere_plugin_svg::renderers::stroke: [SVG Stroke] atlas geometry exceeds the "
                          "WebGL2 max texture dimension (1024); skipping (its icons/emoji will not render in "
                          "compatibility mode). 2 glyphs.",
                          "warning quillmere_plugin_svg::plugin: [SVG Stroke] stroke GPU build skipped for atlas "
                          "/assets/svg/icons.atlas"));
  // The mark is set although the build failed. It is what makes the second build() return false
  // without trying or logging again.
  EXPECT_TRUE(atlases_[stroke_test_url].build_attempted);
  EXPECT_FALSE(build());
  EXPECT_EQ(2u, log.lines().size()) << "never retried";
  EXPECT_EQ(0u, device_->count_calls("create_texture"));
}

TEST_F(StrokePass, AtlasesOverTheStorageLimitNameTheirSizes) {
  // Only the 32768-byte grid is over this limit; the other four sizes are below it. The message
  // leads with the binding that doesn't fit and then lists all five.
  start(with_storage(1000));
  load(fixtures::two_square_atlas());
  kavelo::testing::LogCapture log("warn");
  EXPECT_FALSE(build());
  EXPECT_THAT(log.messages(),
              ElementsAre("[SVG Stroke] atlas needs a 32768-byte storage binding exceeding device limit 1000; skipping "
                          "(its icons/emoji will not render). 2 glyphs, byte sizes: grid=32768, curves=288, paths=144, "
                          "glyphs=32, gradients=16",
                          HasSubstr("skipped for atlas")));
}

// Separates entries that are not ready from atlases that can't be built. An absent, loading or
// failed entry gives false silently and leaves no mark, while a loaded atlas with nothing visible
// uses up its attempt and logs a warning.
TEST_F(StrokePass, OnlyLoadedAtlasesAreBuilt) {
  start();
  kavelo::testing::LogCapture log;
  EXPECT_FALSE(build("/missing.atlas"));
  atlases_["/loading.atlas"].state = AtlasLoading{};
  atlases_["/failed.atlas"].state = AtlasFailed{"Invalid atlas: too small"};
  EXPECT_FALSE(build("/loading.atlas"));
  EXPECT_FALSE(build("/failed.atlas"));
  EXPECT_FALSE(atlases_["/loading.atlas"].build_attempted) << "tried again once it has loaded";
  EXPECT_TRUE(log.lines().empty());

  std::vector<float> curves;
  fixtures::add_square(curves, 0.1f, 0.9f);
  // The top byte of the colour is its alpha, here zero, so the atlas's single path would draw
  // nothing.
  load(fixtures::atlas_of(curves, {{fixtures::fill_path(0, 4, 0x00FFFFFFu)}}), "/invisible.atlas");
  EXPECT_FALSE(build("/invisible.atlas"));
  EXPECT_THAT(log.messages(), ElementsAre("[SVG Stroke] stroke GPU build skipped for atlas /invisible.atlas"));
}

// Uses a renderer on which init was never called. The atlas is marked as attempted even so, which
// means init has to come before the first build_atlas for an atlas to be drawn.
TEST(StrokePassBeforeInit, AtlasesAreSkippedUntilTheModeIsKnown) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState gpu;
  gpu.device = device;
  gpu.queue = device->queue();
  SvgStrokeRenderer stroke;
  AtlasTable atlases;
  atlases["/a.atlas"].state = fixtures::two_square_atlas();
  EXPECT_EQ(StrokeGeometryMode::not_initialised, stroke.mode());
  EXPECT_FALSE(stroke.build_atlas(atlases, gpu, "/a.atlas"));
  EXPECT_TRUE(atlases["/a.atlas"].build_attempted);
}

// Builds glyph 1 first and glyph 0 afterwards, to show that blocks are laid out in glyph order and
// not in the order of the requests. A glyph without a block keeps offset 0, where the zeroed
// leading words describe empty cells.
TEST_F(StrokePass, GlyphGridsAreBuiltOnceAndConcatenatedBehindAnEmptyBlock) {
  start();
  load(fixtures::two_square_atlas());
  ASSERT_TRUE(build());
  StrokeAtlasGpu& atlas = built();
  const auto bind_group_before = atlas.bind_group;
  device_->clear();

  const std::uint32_t second[] = {1};
  renderer_.build_glyph_grids(*device_, *device_->queue(), atlas, second);
  // Computed independently from glyph 1's own paths, numbers 1 and 2 of the list, to compare with
  // what the renderer stored.
  const auto second_block = build_glyph_grid_block(atlas.geometry.curve_points,
                                                   std::span(atlas.geometry.paths).subspan(1, 2));
  EXPECT_EQ(second_block, atlas.blocks[1]);
  EXPECT_EQ(8192, atlas.geometry.glyphs[1].grid_offset);
  EXPECT_EQ(0, atlas.geometry.glyphs[0].grid_offset) << "no block yet: the leading empty one";
  EXPECT_EQ(8192u + second_block.size(), atlas.geometry.grid_words.size());
  // The glyphs and grid textures were recreated, so a bind group referring to the old ones would
  // show outdated data. Curves, paths and gradients are not made again.
  EXPECT_NE(bind_group_before, atlas.bind_group);
  EXPECT_THAT(calls_starting("create_texture"), ElementsAre(HasSubstr("svg-stroke-glyphs-tex"), HasSubstr("svg-stroke-grid-tex")));

  // Mixes a new glyph, one already built, a duplicate and an index beyond the two glyphs. Only
  // glyph 0 should cause work.
  const std::uint32_t both_and_strays[] = {0, 1, 0, 7};
  renderer_.build_glyph_grids(*device_, *device_->queue(), atlas, both_and_strays);
  const auto first_block = atlas.blocks[0];
  EXPECT_EQ(8192, atlas.geometry.glyphs[0].grid_offset);
  // Block 0 now sits before block 1, so glyph 1's offset moves from 8192 to 8192 plus the length
  // of block 0. Anything that kept the old offset would read the wrong glyph's cells.
  EXPECT_EQ(static_cast<std::int32_t>(8192 + first_block.size()), atlas.geometry.glyphs[1].grid_offset);
  ASSERT_EQ(8192u + first_block.size() + second_block.size(), atlas.geometry.grid_words.size());
  EXPECT_TRUE(std::equal(second_block.begin(), second_block.end(),
                         atlas.geometry.grid_words.begin() + atlas.geometry.glyphs[1].grid_offset));
  // The leading 8192 words, two for each of 64 × 64 cells, must stay zero, because every glyph
  // still at offset 0 shares them.
  for (std::size_t i = 0; i < 8192; ++i) ASSERT_EQ(0u, atlas.geometry.grid_words[i]) << i;

  // The glyphs texture holds the new offsets.
  const auto* glyphs = last_write("svg-stroke-glyphs-tex");
  ASSERT_NE(nullptr, glyphs);
  EXPECT_EQ(0, std::memcmp(glyphs->data.data(), atlas.geometry.glyphs.data(), 32));

  // All valid requests are built by now, so neither the duplicate nor the stray index may trigger
  // another upload.
  device_->clear();
  renderer_.build_glyph_grids(*device_, *device_->queue(), atlas, both_and_strays);
  EXPECT_TRUE(device_->calls().empty()) << "a second call changes nothing";
}

// Checks that a rebuild which doesn't fit changes nothing the shader can see: the words, the
// offsets and the bind group stay a matching set. If the offset alone had moved, the glyph would
// read past the grid still on the GPU.
TEST_F(StrokePass, AGridOverTheLimitLeavesTheGpuListsAsTheyWere) {
  start(with_storage(40000));  // the empty grid's 32,768 bytes fit, a block more does not
  load(fixtures::two_square_atlas());
  ASSERT_TRUE(build());
  StrokeAtlasGpu& atlas = built();
  const auto glyphs_before = atlas.geometry.glyphs;
  const auto bind_group_before = atlas.bind_group;
  device_->clear();
  kavelo::testing::LogCapture log;
  const std::uint32_t first[] = {0};
  renderer_.build_glyph_grids(*device_, *device_->queue(), atlas, first);
  // The size the rejected grid would have had: the empty leading block plus glyph 0's block, at
  // four bytes a word.
  const std::uint64_t bytes = (8192 + atlas.blocks[0].size()) * 4;
  EXPECT_THAT(log.messages(), ElementsAre(fmt::format(
                                  "[SVG Stroke] lazy grid exceeds storage limit ({} > 40000); skipping update", bytes)));
  EXPECT_EQ(8192u, atlas.geometry.grid_words.size());
  EXPECT_EQ(0, atlas.geometry.glyphs[0].grid_offset);
  EXPECT_EQ(bind_group_before, atlas.bind_group);
  EXPECT_TRUE(device_->calls().empty());
  // The CPU block is kept and marked as built even though it was not uploaded.
  EXPECT_EQ(1, atlas.grid_built[0]) << "the block waits for the next rebuild";
  EXPECT_EQ(glyphs_before[0].path_count, atlas.geometry.glyphs[0].path_count);
}

}  // namespace
}  // namespace quillmere::plugins::svg
