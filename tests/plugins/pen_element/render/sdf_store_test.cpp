// Pieces in a store's shared arrays on the null back end: each piece reads back exactly its own grid and
// segments through the shared positions, a frame's changes are one write per array, and space comes back.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/pen_element/render/sdf_pipeline.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke_store.hpp"

namespace quillmere::plugins::pen_element {
namespace {

// Sets up one store of shared arrays for a stroke kind on a recording null device. Pieces made
// from the store are given content with fill(), which reaches the device only at flush();
// expect_reads_back() then follows the shared positions and compares what it finds with a grid
// built separately. Declare pieces after the bench, so that they are destroyed, and give back
// their space, while the store still exists.
struct StoreBench {
  explicit StoreBench(SdfShading shading, bool storage = false)
      : device(std::make_shared<gpu::null::NullDevice>(
            gpu::null::NullDeviceOptions{storage ? gpu::BackendCode::webgpu : gpu::BackendCode::webgl2, storage})),
        kind(shading == SdfShading::pen ? pen_sdf_kind() : highlighter_sdf_kind()) {
    auto camera = SdfCamera::create(*device, "test");
    EXPECT_TRUE(camera);
    auto made = create_sdf_pipeline(*device, shading, camera->layout, gpu::TextureFormat::rgba8unorm, 1);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    store = std::make_unique<SdfStrokeStore>(kind, *made);
  }

  // A wavy run of n segments starting at x0, each with its own end caps so records differ.
  static std::vector<SdfSegment> run(std::size_t n, float x0, float y0 = 0.0f) {
    std::vector<SdfSegment> segments;
    for (std::size_t i = 0; i < n; ++i) {
      SdfSegment s;
      const float x = x0 + 3.0f * static_cast<float>(i);
      // The end of segment i and the start of segment i + 1 use the same height, (i + 1) % 3, so
      // the run is continuous.
      s.p0 = {x, y0 + static_cast<float>(i % 3)};
      s.p1 = {x + 1, y0 + 2};
      s.p2 = {x + 2, y0 - 1};
      s.p3 = {x + 3, y0 + static_cast<float>((i + 1) % 3)};
      s.start_cap = i == 0 ? 1.0f : 0.0f;
      s.end_cap = i + 1 == n ? 1.0f : 0.0f;
      segments.push_back(s);
    }
    return segments;
  }

  // Joins the hulls into one box, starting from the first segment, so an empty list is not
  // allowed. Its default thickness serves both fill() and the separate grid in
  // expect_reads_back(), which would not match with different widths.
  static StrokeInfoUniform info_for(const std::vector<SdfSegment>& segments, float thickness = 2.0f) {
    core::Rect box = segment_hull(segments.front());
    for (const SdfSegment& s : segments) {
      const core::Rect hull = segment_hull(s);
      box = {std::min(box.min_x, hull.min_x), std::min(box.min_y, hull.min_y), std::max(box.max_x, hull.max_x),
             std::max(box.max_y, hull.max_y)};
    }
    return stroke_info(box, {0, 0, 1, 1}, thickness, static_cast<std::uint32_t>(segments.size()));
  }

  void fill(SdfPiece& piece, const std::vector<SdfSegment>& segments) { piece.fill(segments, info_for(segments)); }

  gpu::Result<void> flush() { return store->flush(*device, *device->queue()); }

  // Reads the piece back the way the fragment shader does, from its cell_base through the shared arrays,
  // and checks it against the piece's grid built on its own.
  void expect_reads_back(const SdfPiece& piece, const std::vector<SdfSegment>& segments, const char* name) const {
    // Built from the same segments and thickness as the piece was filled with, so even the cell
    // size can be compared for exact equality.
    StrokeInfoUniform alone = info_for(segments);
    StrokeGrid grid;
    build_stroke_grid(segments, alone, grid);
    const StrokeInfoUniform& info = piece.info();
    EXPECT_EQ(info.grid_width, alone.grid_width) << name;
    EXPECT_EQ(info.grid_height, alone.grid_height) << name;
    EXPECT_EQ(info.cell_size, alone.cell_size) << name;
    const auto offsets = store->cell_offset_values();
    const auto cells = store->cell_segment_values();
    const auto texels = store->segment_values();
    // Eight floats for a pen record, twelve for a highlighter's.
    const std::size_t floats = std::size_t{kind.texels_per_segment} * 4;
    for (std::size_t k = 0; k + 1 < grid.cell_offsets.size(); ++k) {
      // cell_base is where this piece's offsets begin in the shared array. The k + 1 also holds
      // for the last cell, because each piece has its own closing offset.
      const std::uint32_t first = offsets[info.cell_base + k];
      const std::uint32_t last = offsets[info.cell_base + k + 1];
      // Only the lengths of the ranges can agree: the shared offsets count from the start of the
      // shared list, the separate grid's from zero.
      ASSERT_EQ(last - first, grid.cell_offsets[k + 1] - grid.cell_offsets[k]) << name << " cell " << k;
      for (std::uint32_t j = 0; j < last - first; ++j) {
        const std::uint32_t shared = cells[first + j];
        const std::uint32_t own = grid.cell_segments[grid.cell_offsets[k] + j];
        // The shared entry is a position in the whole segment array, the other one an index within
        // the piece; both must lead to the same record. For the pen the comparison stops after the
        // four points, since its record does not hold the caps.
        ASSERT_EQ(std::memcmp(&texels[std::size_t{shared} * floats], &segments[own], floats * sizeof(float)), 0)
            << name << " cell " << k << " entry " << j;
      }
    }
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  const SdfStrokeKind& kind;
  std::unique_ptr<SdfStrokeStore> store;
};

TEST(SdfStrokeStoreTest, EachPieceReadsBackItsOwnGridAndSegmentsThroughTheSharedArrays) {
  for (const SdfShading shading : {SdfShading::pen, SdfShading::highlighter}) {
    StoreBench bench(shading);
    // The sizes run from 1 to 3000 segments, so that some pieces share a texture row while the
    // largest spans several.
    const std::vector<std::vector<SdfSegment>> contents{StoreBench::run(8, 0), StoreBench::run(40, 500, 30),
                                                        StoreBench::run(1, -50), StoreBench::run(3000, 0, 90)};
    std::vector<SdfPiece> pieces;
    for (const auto& segments : contents) {
      // The vector may grow here and move the pieces made before, so a piece has to keep its slot
      // and ranges when it is moved.
      pieces.emplace_back(*bench.store);
      bench.fill(pieces.back(), segments);
    }
    ASSERT_TRUE(bench.flush());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(pieces[i].drawable()) << i;
      bench.expect_reads_back(pieces[i], contents[i], "first fill");
    }
    // The pieces were all filled before the first flush, so the texture is made once at a size
    // that holds them all.
    EXPECT_EQ(bench.device->count_calls(std::string("create_texture ") + std::string(bench.kind.segments_texture)), 1u);

    // The second piece grows past its range and moves; the first shrinks in place.
    const auto grown = StoreBench::run(90, 700, 10);
    const auto shrunk = StoreBench::run(2, 5);
    bench.fill(pieces[1], grown);
    bench.fill(pieces[0], shrunk);
    ASSERT_TRUE(bench.flush());
    bench.expect_reads_back(pieces[0], shrunk, "shrunk");
    bench.expect_reads_back(pieces[1], grown, "grown");
    // This piece was not refilled; it has to read back the same after its neighbours moved and
    // shrank.
    bench.expect_reads_back(pieces[3], contents[3], "untouched");
  }
}

TEST(SdfStrokeStoreTest, AFrameOfChangedPiecesIsOneWritePerArrayAndAnIdleOneNothing) {
  StoreBench bench(SdfShading::pen);
  std::vector<SdfPiece> pieces;
  for (int i = 0; i < 200; ++i) {
    pieces.emplace_back(*bench.store);
    bench.fill(pieces.back(), StoreBench::run(20, 100.0f * static_cast<float>(i)));
  }
  ASSERT_TRUE(bench.flush());
  EXPECT_EQ(bench.device->count_calls("create_texture"), 3u);
  // Each piece has a bind group of its own, although all of them share the three textures.
  EXPECT_EQ(bench.device->count_calls("create_bind_group pen-sdf-bind-group"), 200u);
  bench.device->clear();

  // Every second piece is refilled with as many segments, only shifted in y, so its grid keeps its
  // size and the data fits the old ranges. The changes lie scattered, yet one write per array has
  // to span them, with the unchanged pieces between.
  for (int i = 0; i < 200; i += 2) bench.fill(pieces[i], StoreBench::run(20, 100.0f * static_cast<float>(i), 7));
  ASSERT_TRUE(bench.flush());
  EXPECT_EQ(bench.device->count_calls("create_"), 0u) << "the textures and bind groups are reused";
  EXPECT_EQ(bench.device->count_calls("write_texture pen-sdf-segments-tex"), 1u);
  EXPECT_EQ(bench.device->count_calls("write_texture pen-sdf-cell-offsets-tex"), 1u);
  EXPECT_EQ(bench.device->count_calls("write_texture pen-sdf-cell-segments-tex"), 1u);
  EXPECT_EQ(bench.device->count_calls("write_buffer pen-sdf-stroke-info-buffer"), 1u);

  bench.device->clear();
  ASSERT_TRUE(bench.flush());
  EXPECT_TRUE(bench.device->calls().empty()) << "nothing changed: nothing written";

  // One piece refilled: the rows of its own data only.
  bench.fill(pieces[150], StoreBench::run(20, 15000, 3));
  ASSERT_TRUE(bench.flush());
  // The records were cleared before the idle flush, which wrote nothing, so this list holds only
  // the writes for the one refilled piece.
  for (const auto& write : bench.device->writes()) {
    if (write.label == "pen-sdf-segments-tex") {
      // Twenty pen segments are 40 texels, so rows of the other pieces would show up here as extra
      // height.
      EXPECT_EQ(write.size.height, 1u) << "one row of 2048 texels";
    }
    if (write.label == "pen-sdf-stroke-info-buffer") {
      // Piece 150 was the 151st made and none was released, so its info sits in slot 150 and just
      // that one slot is written.
      EXPECT_EQ(write.offset, 150u * sdf_info_stride);
      EXPECT_EQ(write.data.size(), sdf_info_stride);
    }
  }
}

TEST(SdfStrokeStoreTest, BindGroupsNameTheirOwnInfoSlotAndAreRemadeWhenTheArraysGrow) {
  StoreBench bench(SdfShading::highlighter);
  SdfPiece first(*bench.store);
  bench.fill(first, StoreBench::run(4, 0));
  ASSERT_TRUE(bench.flush());
  SdfPiece second(*bench.store);
  bench.fill(second, StoreBench::run(4, 50));
  ASSERT_TRUE(bench.flush());
  ASSERT_NE(second.bind_group(), nullptr);
  // The info buffer is the first entry of the group; get_if gives null if the entry holds
  // something else, which the ASSERT below catches before it is used.
  const auto& entry = second.bind_group()->entries().front();
  const auto* info = std::get_if<gpu::BufferBinding>(&entry.resource);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->offset, second.slot() * sdf_info_stride);
  // The binding covers only the uniform, while the slots lie sdf_info_stride apart. value_or(0)
  // makes a binding without an explicit size fail.
  EXPECT_EQ(info->size.value_or(0), sizeof(StrokeInfoUniform));
  const auto kept = first.bind_group();

  // 3,000 highlighter segments take 9,000 texels: the one-row texture is replaced and every piece rebound.
  SdfPiece big(*bench.store);
  const auto many = StoreBench::run(3000, 0, 200);
  bench.fill(big, many);
  ASSERT_TRUE(bench.flush());
  // The first piece was not refilled. Its group still has to change, because the old one names the
  // texture that was replaced.
  EXPECT_NE(first.bind_group(), kept);
  bench.expect_reads_back(first, StoreBench::run(4, 0), "after growth");
  bench.expect_reads_back(big, many, "big");
}

// Sixty pieces of 1200 segments make 72,000. Keeping every third leaves 20 pieces with 24,000, and
// the last fill adds 10 segments and the 21st live piece.
TEST(SdfStrokeStoreTest, ReleasedSpaceIsReclaimedAndPiecesStillReadBack) {
  StoreBench bench(SdfShading::pen);
  std::vector<SdfPiece> pieces;
  std::vector<std::vector<SdfSegment>> contents;
  for (int i = 0; i < 60; ++i) {
    contents.push_back(StoreBench::run(1200, 0, 10.0f * static_cast<float>(i)));
    pieces.emplace_back(*bench.store);
    bench.fill(pieces.back(), contents.back());
  }
  ASSERT_TRUE(bench.flush());
  const std::uint32_t before = bench.store->segment_elements();
  // Two pieces of every three go, then one more fill brings the reclaim at the flush.
  for (int i = 59; i >= 0; --i) {
    // The loop runs from the back, so an erase only shifts elements already visited and the
    // indices still to come stay right.
    if (i % 3 == 0) continue;
    pieces.erase(pieces.begin() + i);
    // Erased together with the piece, so that pieces[i] and contents[i] still belong together in
    // the final check.
    contents.erase(contents.begin() + i);
  }
  pieces.emplace_back(*bench.store);
  contents.push_back(StoreBench::run(10, -100));
  bench.fill(pieces.back(), contents.back());
  ASSERT_TRUE(bench.flush());
  // The shared segment array itself has to get shorter, not just gain free space inside it.
  EXPECT_LT(bench.store->segment_elements(), before);
  EXPECT_EQ(bench.store->live_pieces(), 21u);
  // Reclaiming may move the ranges that are left, so the kept pieces are checked through their
  // present positions, including those not refilled since the first flush.
  for (std::size_t i = 0; i < pieces.size(); ++i) bench.expect_reads_back(pieces[i], contents[i], "after reclaim");
}

TEST(SdfStrokeStoreTest, AnEmptyPieceIsNotDrawnAndTheStoragePathWritesBuffers) {
  StoreBench bench(SdfShading::pen, true);
  SdfPiece piece(*bench.store);
  bench.fill(piece, StoreBench::run(5, 0));
  ASSERT_TRUE(bench.flush());
  EXPECT_TRUE(piece.drawable());
  EXPECT_EQ(bench.device->count_calls("create_texture"), 0u);
  // Five pen records of 32 bytes, in one write from the start of the shared buffer.
  EXPECT_EQ(bench.device->count_calls("write_buffer pen-sdf-segments-buffer offset=0 size=160"), 1u);
  bench.expect_reads_back(piece, StoreBench::run(5, 0), "storage");
  // Calls the piece directly, because the bench's fill() would take the first segment of an empty
  // list to build the box.
  piece.fill({}, stroke_info({}, {0, 0, 0, 1}, 2.0f, 0));
  // There is no flush in between: a piece stops being drawable as soon as it is filled with
  // nothing.
  EXPECT_FALSE(piece.drawable());
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
