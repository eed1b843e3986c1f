// The connector store's upload of 10,000 segments (one in ten curved, one in twenty with a head at each
// end) against a bare write of the same instance bytes, the partial upload of 1 % changed segments, and
// the cutting of a 12-point sharp polyline. The queue copies every write into a staging buffer, as a
// driver does, and keeps no log.

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;

constexpr int store_segment_count = 10'000;

// Gives buffer writes the cost of a copy. The staging area grows to the furthest byte written and
// never shrinks, so repeated uploads of the same size stop allocating after the first.
class StagingQueue final : public gpu::Queue {
 public:
  gpu::Result<void> write_buffer(const gpu::Buffer&, std::uint64_t offset, std::span<const std::byte> data) override {
    if (staging_.size() < offset + data.size()) staging_.resize(offset + data.size());
    std::memcpy(staging_.data() + offset, data.data(), data.size());
    return {};
  }
  gpu::Result<void> write_texture(const gpu::ImageCopyTexture&, std::span<const std::byte>,
                                  const gpu::TextureDataLayout&, const gpu::Extent3d&) override {
    return {};
  }
  gpu::Result<void> submit(std::vector<gpu::CommandBuffer>) override { return {}; }

 private:
  std::vector<std::byte> staging_;
};

class StagingDevice final : public gpu::null::NullDevice {
 public:
  std::shared_ptr<gpu::Queue> queue() override { return queue_; }

 private:
  std::shared_ptr<gpu::Queue> queue_ = std::make_shared<StagingQueue>();
};

// A renderer whose store already holds the segments and has uploaded them once, so the benchmarks
// begin with filled instance lists. state is built from device, so device has to stay declared
// before it.
struct StoreBoard {
  StoreBoard() : device(std::make_shared<StagingDevice>()), state(renderer::headless_gpu_state(device)) {
    renderer.init(state);
    ConnectorGpuStore& store = *renderer.board_store;
    for (int i = 0; i < store_segment_count; ++i) {
      const float x = float(i % 100) * 40.0f;
      const float y = float(i / 100) * 40.0f;
      StrokeSegment segment = straight_segment({x, y}, {x + 30.0f, y + 10.0f}, {0.2f, 0.3f, 0.4f, 1.0f}, 2.0f);
      // Gives 1,000 curved segments. The 500 with heads, at multiples of 20, are all among them,
      // so no straight segment has a head.
      if (i % 10 == 0) {
        segment.kind = SegmentKind::Curved;
        segment.c1 = {x + 5.0f, y - 20.0f};
        segment.c2 = {x + 25.0f, y - 20.0f};
      }
      if (i % 20 == 0) segment.arrow_mode = 3;
      store.push_segment(segment);
    }
    (void)store.upload(*device, *device->queue());
    device->clear();
  }

  ConnectorGpuStore& store() { return *renderer.board_store; }

  std::shared_ptr<StagingDevice> device;
  renderer::GpuState state;
  LineElementRenderer renderer;
};

void BM_ConnectorStoreFullUpload(benchmark::State& state) {
  StoreBoard board;
  ConnectorGpuStore& store = board.store();
  for (auto _ : state) {
    // Set before each upload, so that every iteration asks for the full path whatever the previous
    // upload did to the flag.
    store.structure_changed = true;
    benchmark::DoNotOptimize(store.upload(*board.device, *board.device->queue()));
  }
  state.SetItemsProcessed(state.iterations() * store_segment_count);
}
BENCHMARK(BM_ConnectorStoreFullUpload)->Unit(benchmark::kMicrosecond);

// The baseline: the finished instance bytes written as they are.
void BM_ConnectorStoreBareCopy(benchmark::State& state) {
  StoreBoard board;
  ConnectorGpuStore& store = board.store();
  // Copied after the constructor's upload, so these are the finished records. The copying stays
  // outside the timed loop.
  const std::vector<LineInstance> lines = store.line_instances;
  const std::vector<ArrowInstance> arrows = store.arrow_instances;
  // The shared pointer returned by queue() is gone after this line, but the device holds the queue
  // too, so the reference lasts as long as board does.
  gpu::Queue& queue = *board.device->queue();
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.write_buffer(*store.line_buffer, 0, std::as_bytes(std::span(lines))));
    benchmark::DoNotOptimize(queue.write_buffer(*store.arrow_buffer, 0, std::as_bytes(std::span(arrows))));
  }
  state.SetItemsProcessed(state.iterations() * store_segment_count);
}
BENCHMARK(BM_ConnectorStoreBareCopy)->Unit(benchmark::kMicrosecond);

void BM_ConnectorStorePartialUpload(benchmark::State& state) {
  StoreBoard board;
  ConnectorGpuStore& store = board.store();
  for (auto _ : state) {
    // One segment in a hundred changed, none with a head, as when a few connectors move.
    for (std::uint32_t index = 1; index < store_segment_count; index += 100) {
      // The indices run 1, 101, up to 9,901: 100 segments, none a multiple of 10, so all are
      // straight. Each is both flagged and listed in pending, and that marking is part of the
      // measured time.
      store.segments[index].dirty = true;
      store.pending.push_back(index);
    }
    benchmark::DoNotOptimize(store.upload(*board.device, *board.device->queue()));
  }
  // Counts only the changed segments, 10,000 / 100 = 100 for each iteration.
  state.SetItemsProcessed(state.iterations() * store_segment_count / 100);
}
BENCHMARK(BM_ConnectorStorePartialUpload)->Unit(benchmark::kMicrosecond);

void BM_BuildSharpPolylineSegments(benchmark::State& state) {
  ConnectorGpuStore store;
  // Room for more than the 11 spans of the path, so the first build need not grow the list step by
  // step.
  store.segments.reserve(64);
  PolylineStroke stroke;
  for (int i = 0; i < 12; ++i) {
    // No point has handles, and y alternates between 0 and 25, as in (0, 0), (30, 25), (60, 0).
    // The path therefore turns at each of its ten inner points, which gives the cutting a corner
    // every time.
    stroke.points.push_back({std::nullopt, std::nullopt, {float(i) * 30.0f, i % 2 == 0 ? 0.0f : 25.0f}});
  }
  stroke.thickness = 2.0f;
  stroke.arrow_mode = 1;
  for (auto _ : state) {
    // Empties the store first, or the segments of each iteration would pile up on those of the
    // last.
    store.clear();
    benchmark::DoNotOptimize(build_polyline_segments(store, stroke));
  }
}
BENCHMARK(BM_BuildSharpPolylineSegments)->Unit(benchmark::kNanosecond);

}  // namespace
