// A piece's GPU state on the null back end: data-texture sizes, storage growth, bind groups and empty
// states, for both kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/pen_element/render/sdf_pipeline.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {
namespace {

// Ties one null device to one stroke kind and the pipeline built for it. With storage true the
// device is a webgpu one with storage buffers, with false a webgl2 one where the segments and the
// cell grid travel in data textures. A test takes a state(), gives it content with fill() and
// sends it with upload(); each bench has its own device, so recorded calls do not mix between
// cases.
struct GpuStateBench {
  explicit GpuStateBench(bool storage, SdfShading shading)
      : device(std::make_shared<gpu::null::NullDevice>(
            gpu::null::NullDeviceOptions{storage ? gpu::BackendCode::webgpu : gpu::BackendCode::webgl2, storage})),
        kind(shading == SdfShading::pen ? pen_sdf_kind() : highlighter_sdf_kind()) {
    // The camera has to exist before the pipeline, because create_sdf_pipeline takes the camera's
    // bind group layout.
    auto camera_made = SdfCamera::create(*device, "test");
    EXPECT_TRUE(camera_made);
    camera = std::move(*camera_made);
    auto made = create_sdf_pipeline(*device, shading, camera.layout, gpu::TextureFormat::rgba8unorm, 1);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    pipeline = *made;
  }

  SdfStrokeGpu state() {
    auto made = SdfStrokeGpu::create(*device, kind, pipeline);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    return std::move(*made);
  }

  // A straight run of n unit segments.
  static void fill(SdfStrokeGpu& state, std::size_t n, float thickness = 2.0f) {
    state.segments.clear();
    for (std::size_t i = 0; i < n; ++i) {
      SdfSegment s;
      s.p0 = {static_cast<float>(i), 0};
      // With p1 on p0 and p2 on p3 all the controls lie on the chord, so the curve is straight and
      // its hull is just the box of its two ends.
      s.p1 = s.p0;
      s.p3 = {static_cast<float>(i + 1), 0};
      s.p2 = s.p3;
      state.segments.push_back(s);
    }
    // The box runs from 0 to n with no height, matching the segments above, and the count must
    // equal the number pushed.
    state.info = stroke_info({0, 0, static_cast<float>(n), 0}, {0, 0, 0, 1}, thickness, static_cast<std::uint32_t>(n));
    // An upload skips a state that is not dirty, and nothing else here sets the flag, so a refill
    // without this line would never reach the device.
    state.dirty = true;
  }

  gpu::Result<void> upload(SdfStrokeGpu& state) { return state.upload_segments(*device, *device->queue()); }

  std::shared_ptr<gpu::null::NullDevice> device;
  const SdfStrokeKind& kind;
  SdfCamera camera;
  std::shared_ptr<const SdfPipeline> pipeline;
};

// A pen record is 32 bytes, two rgba32float texels, and a highlighter record 48 bytes, three. So
// 1024 pen segments fill 2048 texels exactly and 1025 need 2050, a second row; 682 highlighter
// segments take 2046 texels and 683 take 2049.
TEST(SdfStrokeGpuTest, SegmentTextureRowsHold2048Texels) {
  struct Case {
    const char* name;
    SdfShading shading;
    std::size_t segments;
    std::uint32_t rows;
  };
  const Case cases[] = {{"pen 1024", SdfShading::pen, 1024, 1},
                        {"pen 1025", SdfShading::pen, 1025, 2},
                        {"highlighter 682", SdfShading::highlighter, 682, 1},
                        {"highlighter 683", SdfShading::highlighter, 683, 2}};
  for (const Case& c : cases) {
    GpuStateBench bench(false, c.shading);
    SdfStrokeGpu state = bench.state();
    bench.fill(state, c.segments);
    ASSERT_TRUE(bench.upload(state)) << c.name;
    const auto& texture = state.segments_texture().texture;
    ASSERT_NE(texture, nullptr) << c.name;
    EXPECT_EQ(texture->width(), 2048u) << c.name;
    EXPECT_EQ(texture->height(), c.rows) << c.name;
    EXPECT_EQ(texture->format(), gpu::TextureFormat::rgba32float) << c.name;
    EXPECT_EQ(texture->label(), std::string(bench.kind.segments_texture)) << c.name;
    // A successful upload of a non-empty state clears the flag itself; the caller does not reset
    // it.
    EXPECT_FALSE(state.dirty) << c.name;
    EXPECT_TRUE(state.drawable()) << c.name;
  }
}

// A highlighter record is twelve floats: the four points in 0 to 7, the start cap in 8 and the end
// cap in 9. Segment 1 therefore starts at float 12, and two records end at float 24.
TEST(SdfStrokeGpuTest, SegmentTextureHoldsTheRecordsThenZeros) {
  GpuStateBench bench(false, SdfShading::highlighter);
  SdfStrokeGpu state = bench.state();
  bench.fill(state, 2);
  // fill() leaves the caps alone, so a cap set on segment 1 by hand shows whether the third texel
  // is really copied.
  state.segments[1].end_cap = 1.0f;
  // Forgets what was recorded while the state was created, so the search below can only meet
  // writes of this upload.
  bench.device->clear();
  ASSERT_TRUE(bench.upload(state));
  const auto& writes = bench.device->writes();
  const auto texture_write = std::find_if(writes.begin(), writes.end(), [](const gpu::null::RecordedWrite& w) {
    return w.label == "highlighter-segments-tex";
  });
  // The iterator is dereferenced right after, so a missing write has to end the test here.
  ASSERT_NE(texture_write, writes.end());
  // Two records fill only 96 bytes, yet the whole row of 2048 texels at 16 bytes each is sent,
  // 32768 bytes, which is also the row pitch checked next.
  ASSERT_EQ(texture_write->data.size(), 2048u * 16u);
  EXPECT_EQ(texture_write->layout.bytes_per_row, 32768u);
  // The recorded data is bytes, four to a float; memcpy turns them back into floats without
  // reading the byte storage through a float pointer.
  std::vector<float> floats(texture_write->data.size() / 4);
  std::memcpy(floats.data(), texture_write->data.data(), texture_write->data.size());
  EXPECT_EQ(floats[12 + 6], 2.0f) << "segment 1 p3.x in its second texel";
  EXPECT_EQ(floats[12 + 9], 1.0f) << "segment 1 end cap in its third texel";
  EXPECT_EQ(floats[24], 0.0f) << "zeros after the records";
}

TEST(SdfStrokeGpuTest, DataTexturePathBindsInfoAndThreeTexturesAnew) {
  GpuStateBench bench(false, SdfShading::pen);
  SdfStrokeGpu state = bench.state();
  EXPECT_EQ(bench.device->count_calls("create_buffer pen-sdf-segments-buffer"), 0u) << "no storage buffers";
  bench.fill(state, 3);
  ASSERT_TRUE(bench.upload(state));
  const auto first = state.bind_group();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->label(), "pen-sdf-bind-group");
  // One entry for the stroke info and one for each of the three data textures: segments, cell
  // offsets and cell segments.
  ASSERT_EQ(first->entries().size(), 4u);
  EXPECT_EQ(state.cell_offsets_texture().texture->label(), "pen-sdf-cell-offsets-tex");
  EXPECT_EQ(state.cell_segments_texture().texture->label(), "pen-sdf-cell-segments-tex");
  // The same three segments again, so the new bind group cannot be put down to the data having
  // grown.
  bench.fill(state, 3);
  ASSERT_TRUE(bench.upload(state));
  EXPECT_NE(state.bind_group(), first) << "every upload binds the new textures";
  bench.device->clear();
  // The previous upload cleared the dirty flag and no fill came between, so this call has to
  // succeed without touching the device.
  ASSERT_TRUE(bench.upload(state));
  EXPECT_TRUE(bench.device->calls().empty()) << "a clean state uploads nothing";
}

// The two kinds grow differently. The pen starts at 256 records and, when too small, takes twice
// the needed count: 300 segments give 600, not 512. The highlighter starts at 3072 / 48 = 64
// records, and 65 segments give 128, not 130.
TEST(SdfStrokeGpuTest, StorageBuffersGrowByEachKindsRule) {
  {
    GpuStateBench bench(true, SdfShading::pen);
    SdfStrokeGpu state = bench.state();
    EXPECT_EQ(state.segments_storage().capacity, 256u);
    EXPECT_EQ(state.segments_storage().buffer->size(), 8192u);
    EXPECT_EQ(state.cell_offsets_storage().buffer->size(), 1024u);
    // 100 segments fit the initial 256, so this upload only makes sure that there is a bind group
    // to compare with.
    bench.fill(state, 100);
    ASSERT_TRUE(bench.upload(state));
    const auto group = state.bind_group();
    const auto buffer = state.segments_storage().buffer;
    bench.fill(state, 120);
    ASSERT_TRUE(bench.upload(state));
    EXPECT_EQ(state.segments_storage().buffer, buffer) << "capacity suffices: reused";
    EXPECT_EQ(state.bind_group(), group) << "the pen keeps its bind group while its buffers stay";
    bench.fill(state, 300);
    ASSERT_TRUE(bench.upload(state));
    EXPECT_EQ(state.segments_storage().capacity, 600u);
    // 600 records of 32 bytes.
    EXPECT_EQ(state.segments_storage().buffer->size(), 19200u);
    EXPECT_NE(state.bind_group(), group) << "a replaced buffer needs a new bind group";
  }
  {
    GpuStateBench bench(true, SdfShading::highlighter);
    SdfStrokeGpu state = bench.state();
    EXPECT_EQ(state.segments_storage().buffer->size(), 3072u);
    EXPECT_EQ(state.cell_segments_storage().buffer->size(), 256u);
    bench.fill(state, 65);
    ASSERT_TRUE(bench.upload(state));
    EXPECT_EQ(state.segments_storage().capacity, 128u);
    EXPECT_EQ(state.segments_storage().buffer->size(), 128u * 48u);
    const auto group = state.bind_group();
    // The count is unchanged and the buffers hold it already, so a new bind group here comes from
    // the kind's rule and not from a replaced buffer.
    bench.fill(state, 65);
    ASSERT_TRUE(bench.upload(state));
    EXPECT_NE(state.bind_group(), group) << "the highlighter binds anew on every upload";
  }
}

TEST(SdfStrokeGpuTest, StorageWritesCoverTheRecordsOfEachKind) {
  for (const auto& [shading, bytes] : {std::pair{SdfShading::pen, 32u}, std::pair{SdfShading::highlighter, 48u}}) {
    GpuStateBench bench(true, shading);
    SdfStrokeGpu state = bench.state();
    bench.fill(state, 5);
    // Drops the calls made by creating the state, so the counts below belong to this one upload.
    bench.device->clear();
    ASSERT_TRUE(bench.upload(state));
    // Five records make 160 bytes for the pen and 240 for the highlighter: only the records are
    // written, not the buffer's whole capacity.
    const std::string expected = std::string("write_buffer ") + std::string(bench.kind.segments_buffer) +
                                 " offset=0 size=" + std::to_string(5 * bytes);
    EXPECT_EQ(bench.device->count_calls(expected), 1u) << expected;
    // The info uniform is 64 bytes for both kinds and goes out whole, once for the upload.
    EXPECT_EQ(bench.device->count_calls(std::string("write_buffer ") + std::string(bench.kind.stroke_info_buffer) +
                                        " offset=0 size=64"),
              1u);
  }
}

// For a pen, uploading no segments succeeds but changes nothing, so the flag and the old bind
// group stay and drawable() has to say no despite that group. For a highlighter the same upload
// clears the flag and drops the group. Code that handles both kinds cannot read emptiness from the
// flag or the group alone.
TEST(SdfStrokeGpuTest, EmptyStatesDifferByKind) {
  GpuStateBench pen(false, SdfShading::pen);
  SdfStrokeGpu pen_state = pen.state();
  // A real upload first, so that there is a bind group which the empty upload could keep or drop.
  pen.fill(pen_state, 2);
  ASSERT_TRUE(pen.upload(pen_state));
  pen_state.segments.clear();
  // Clearing the vector does not mark the state; without the flag the upload would return early
  // and the empty case would not be reached.
  pen_state.dirty = true;
  ASSERT_TRUE(pen.upload(pen_state));
  EXPECT_TRUE(pen_state.dirty) << "an empty pen state stays dirty";
  EXPECT_NE(pen_state.bind_group(), nullptr) << "and keeps its old bind group";
  EXPECT_FALSE(pen_state.drawable());

  GpuStateBench highlighter(false, SdfShading::highlighter);
  SdfStrokeGpu state = highlighter.state();
  // Read before any fill: a new highlighter state already carries a translucent yellow and a width
  // of 20.
  EXPECT_EQ(state.info.color, (std::array<float, 4>{1, 1, 0, 0.4f}));
  EXPECT_EQ(state.info.thickness, 20.0f);
  highlighter.fill(state, 2);
  ASSERT_TRUE(highlighter.upload(state));
  state.segments.clear();
  state.dirty = true;
  ASSERT_TRUE(highlighter.upload(state));
  EXPECT_FALSE(state.dirty);
  EXPECT_EQ(state.bind_group(), nullptr) << "an empty highlighter state drops its bind group";
}

TEST(SdfStrokeGpuTest, PipelinesAreLabelledPerRenderer) {
  GpuStateBench pen(false, SdfShading::pen);
  EXPECT_EQ(pen.pipeline->pipeline->label(), "pen-sdf-pipeline");
  EXPECT_EQ(pen.pipeline->sdf_layout->label(), "pen-sdf-bind-group-layout");
  EXPECT_EQ(pen.pipeline->stencil_clear, nullptr);
  const auto& pen_stencil = *pen.pipeline->pipeline->descriptor().depth_stencil;
  // The pen pipeline still has a depth-stencil state, which is why it can be dereferenced above; a
  // zero write mask keeps its draws from changing the stencil.
  EXPECT_EQ(pen_stencil.stencil_write_mask, 0u) << "the pen leaves the stencil alone";
  EXPECT_TRUE(pen.pipeline->data_textures);

  // This bench uses storage buffers and the pen's does not, so the two together check that
  // data_textures follows the device.
  GpuStateBench highlighter(true, SdfShading::highlighter);
  EXPECT_EQ(highlighter.pipeline->pipeline->label(), "highlighter-sdf-pipeline");
  EXPECT_FALSE(highlighter.pipeline->data_textures);
  const auto& stencil = *highlighter.pipeline->pipeline->descriptor().depth_stencil;
  // A fragment passes only where the stencil differs from the reference value and then stores that
  // value, so a second fragment with the same reference fails at that pixel. Overlapping parts of
  // one translucent stroke thus do not darken each other.
  EXPECT_EQ(stencil.stencil_front.compare, gpu::CompareFunction::not_equal);
  EXPECT_EQ(stencil.stencil_front.pass_op, gpu::StencilOperation::replace);
  // That marking has to be undone between strokes, hence a second pipeline that only the
  // highlighter has; the pen's is null above.
  ASSERT_NE(highlighter.pipeline->stencil_clear, nullptr);
  const auto& clear = *highlighter.pipeline->stencil_clear->descriptor().fragment;
  EXPECT_EQ(clear.targets[0].write_mask, gpu::ColorWrite::none) << "the clearing pass writes no colour";
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
