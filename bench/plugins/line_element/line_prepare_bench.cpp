// The connector renderer's preparation over 10,000 straight connectors and 10,000 shape outlines (the 18
// shape kinds, solid, dashed and dotted), on the null back end whose queue copies every write into a
// staging buffer as a driver does: every connector and outline changed, each half alone, and idle frames
// (nothing handed over, and everything handed over unchanged). Beside them, in the same run, the shape
// renderer's preparation of those shapes and a bare copy of 20,000 records of 116 bytes.

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "geometry/shape_outline.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

using namespace quillmere;
using quillmere::plugins::line_element::LineElementRenderer;
using quillmere::plugins::shape_element::ShapeElementRenderer;

// Entities sit 100 to a row, 30 units apart, so 10,000 connectors fill the rows from y 0 to 2970
// and the outlines, offset by 3000, those from 3000 to 5970. A larger count needs a larger offset
// and a larger view.
constexpr int connector_count = 10'000;
constexpr int outline_count = 10'000;

// Gives each buffer write the cost of a copy and counts it. Writes to different buffers land in
// the same bytes, since only the offset is used; that does no harm because nothing reads the
// staging contents back.
class CountingQueue final : public gpu::Queue {
 public:
  gpu::Result<void> write_buffer(const gpu::Buffer&, std::uint64_t offset, std::span<const std::byte> data) override {
    // Grows to the furthest byte written and never shrinks, so once the largest write has passed,
    // later frames copy without allocating. A write of 116 bytes at offset 232 needs 348.
    if (staging_.size() < offset + data.size()) staging_.resize(offset + data.size());
    std::memcpy(staging_.data() + offset, data.data(), data.size());
    ++writes;
    return {};
  }
  gpu::Result<void> write_texture(const gpu::ImageCopyTexture&, std::span<const std::byte>,
                                  const gpu::TextureDataLayout&, const gpu::Extent3d&) override {
    ++writes;
    return {};
  }
  gpu::Result<void> submit(std::vector<gpu::CommandBuffer>) override { return {}; }

  std::uint64_t writes = 0;

 private:
  std::vector<std::byte> staging_;
};

class CountingDevice final : public gpu::null::NullDevice {
 public:
  std::shared_ptr<gpu::Queue> queue() override { return queue_; }
  CountingQueue& counting_queue() { return *queue_; }

 private:
  std::shared_ptr<CountingQueue> queue_ = std::make_shared<CountingQueue>();
};

// A filled world with both renderers set up and the line renderer already prepared once, so the
// loops start from a filled store. frame points at state and visible inside this same object, so a
// copied or moved board would still point into the old one; the benchmarks build theirs in place.
struct ConnectorBoard {
  // state is made from device, which works because device is declared first: members are
  // initialised in declaration order, not in the order of this list.
  ConnectorBoard() : device(std::make_shared<CountingDevice>()), state(renderer::headless_gpu_state(device)) {
    lines.init(state);
    shapes.init(state);
    for (int i = 0; i < connector_count; ++i) {
      const core::Entity entity = world.spawn();
      core::LineGeometry line;
      line.start = {-12.0f, -4.0f};
      line.end = {12.0f, 4.0f};
      line.thickness = 2.0f;
      line.color = {0.2f, 0.3f, 0.4f, 1.0f};
      // The bounds are taken in the line's own coordinates, around the origin; the Transform alone
      // places it on the grid. Connector 205 goes to column 5, row 2, at (150, 60).
      const core::Rect box = plugins::line_element::line_bounds(line);
      (void)world.insert_component(entity, line);
      (void)world.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}});
      (void)world.insert_component(entity, core::Transform{{float(i % 100) * 30.0f, float(i / 100) * 30.0f}});
      connectors.push_back(entity);
    }
    for (int i = 0; i < outline_count; ++i) {
      const core::Entity entity = world.spawn();
      // The pattern follows from the kind, because 18 is a multiple of 3: outlines 4 and 22 both
      // have kind 4 and pattern 1. Each pattern therefore covers six fixed kinds, not all 18.
      const core::Geometry geometry{static_cast<std::uint32_t>(i % 18), {20.0f, 16.0f, 4.0f}};
      const std::uint32_t pattern = static_cast<std::uint32_t>(i % 3);
      // The width of 2 is repeated in the polyline, its dash spacing and the Stroke, and the
      // pattern in the first two. Change them together, or the outline's points no longer match
      // the stroke drawn along them.
      const auto outline = plugins::shape::shape_outline(geometry, 2.0f, pattern, 1.0f, 1.0f);
      core::PolylineGeometry polyline;
      polyline.points = outline.points;
      polyline.handles = outline.handles;
      polyline.joint = outline.joint;
      polyline.pattern = pattern;
      polyline.thickness = 2.0f;
      polyline.dash_spacing = core::pattern_spacing_for(pattern, 2.0f);
      polyline.closed = true;
      polyline.generated_outline = true;
      (void)world.insert_component(entity, core::Transform{{float(i % 100) * 30.0f, 3000.0f + float(i / 100) * 30.0f}});
      (void)world.insert_component(entity, core::BoundingBox{{-10.0f, -8.0f}, {10.0f, 8.0f}});
      (void)world.insert_component(entity, geometry);
      (void)world.insert_component(entity, core::Fill::solid_color({1.0f, 0.5f, 0.0f, 1.0f}));
      (void)world.insert_component(entity, core::Stroke{{0.0f, 0.0f, 0.0f, 1.0f}, 2.0f});
      (void)world.insert_component(entity, std::move(polyline));
      (void)world.insert_component(entity, core::LocalZ{1});
      (void)world.insert_component(entity, core::LineElementNoSelection{});
      outlines.push_back(entity);
    }
    all = connectors;
    all.insert(all.end(), outlines.begin(), outlines.end());
    visible = core::EntitySet(all.begin(), all.end());
    // The whole board in view.
    frame.camera = renderer::Camera{3200.0f, 6200.0f, 1500.0f, 3000.0f, 1.0f};
    frame.gpu = &state;
    frame.visible = &visible;
    std::vector<renderer::DrawItem> items;
    // Only this first prepare asks for a full rebuild, and it runs untimed. With the flag left on,
    // each timed frame would ask for one too.
    frame.rebuild_all = true;
    lines.prepare(world, all, frame, items);
    frame.rebuild_all = false;
    // The timed frames start with an empty change record, whatever the setup left in it.
    world.changes.clear();
  }

  // Marks the entities changed, as edits do, and prepares them.
  std::size_t prepare_changed(const std::vector<core::Entity>& changed) {
    // The marks must stand before prepare runs and go after it, or one frame's edits would still
    // be listed in the next. Marking and clearing are timed together with the preparation.
    for (const core::Entity entity : changed) world.changes.mark_touched(entity);
    items.clear();
    lines.prepare(world, changed, frame, items);
    world.changes.clear();
    return items.size();
  }

  std::shared_ptr<CountingDevice> device;
  renderer::GpuState state;
  LineElementRenderer lines;
  ShapeElementRenderer shapes;
  core::WorldContext world;
  core::EntitySet visible;
  renderer::FrameContext frame;
  std::vector<core::Entity> connectors;
  std::vector<core::Entity> outlines;
  std::vector<core::Entity> all;
  std::vector<renderer::DrawItem> items;
};

void report_writes(benchmark::State& state, ConnectorBoard& board, std::uint64_t before) {
  // Needs the final iteration count, so it is called after the loop. With 40 writes from the
  // setup, 340 at the end and 100 iterations it reports 3.
  state.counters["writes_per_frame"] = benchmark::Counter(
      double(board.device->counting_queue().writes - before) / double(state.iterations()));
}

void BM_LinePrepareConnectorsChanged(benchmark::State& state) {
  ConnectorBoard board;
  const std::uint64_t before = board.device->counting_queue().writes;
  for (auto _ : state) benchmark::DoNotOptimize(board.prepare_changed(board.connectors));
  state.SetItemsProcessed(state.iterations() * connector_count);
  report_writes(state, board, before);
}
BENCHMARK(BM_LinePrepareConnectorsChanged)->Unit(benchmark::kMicrosecond);

void BM_LinePrepareOutlinesChanged(benchmark::State& state) {
  ConnectorBoard board;
  const std::uint64_t before = board.device->counting_queue().writes;
  for (auto _ : state) benchmark::DoNotOptimize(board.prepare_changed(board.outlines));
  state.SetItemsProcessed(state.iterations() * outline_count);
  report_writes(state, board, before);
}
BENCHMARK(BM_LinePrepareOutlinesChanged)->Unit(benchmark::kMicrosecond);

void BM_LinePrepareAllChanged(benchmark::State& state) {
  ConnectorBoard board;
  const std::uint64_t before = board.device->counting_queue().writes;
  for (auto _ : state) benchmark::DoNotOptimize(board.prepare_changed(board.all));
  state.SetItemsProcessed(state.iterations() * (connector_count + outline_count));
  report_writes(state, board, before);
}
BENCHMARK(BM_LinePrepareAllChanged)->Unit(benchmark::kMicrosecond);

// Nothing handed over and nothing previewed: the fast path.
void BM_LinePrepareIdle(benchmark::State& state) {
  ConnectorBoard board;
  const std::vector<core::Entity> none;
  const std::uint64_t before = board.device->counting_queue().writes;
  // With an empty list the marking loop does nothing, so the time is that of prepare and two
  // clears. No item count is set, as no entity is handed over.
  for (auto _ : state) benchmark::DoNotOptimize(board.prepare_changed(none));
  report_writes(state, board, before);
}
BENCHMARK(BM_LinePrepareIdle)->Unit(benchmark::kMicrosecond);

// Everything handed over but nothing changed: every connector reused from the store.
void BM_LinePrepareAllHandedOverUnchanged(benchmark::State& state) {
  ConnectorBoard board;
  const std::uint64_t before = board.device->counting_queue().writes;
  // Calls prepare directly because prepare_changed would mark each entity first; here nothing is
  // marked between frames.
  for (auto _ : state) {
    board.items.clear();
    board.lines.prepare(board.world, board.all, board.frame, board.items);
    benchmark::DoNotOptimize(board.items.data());
  }
  state.SetItemsProcessed(state.iterations() * (connector_count + outline_count));
  report_writes(state, board, before);
}
BENCHMARK(BM_LinePrepareAllHandedOverUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ShapePrepareOfTheOutlinedShapes(benchmark::State& state) {
  ConnectorBoard board;
  // The constructor only initialises the shape renderer, so the first iteration is also its first
  // preparation of these shapes. No entity is marked and rebuild_all is off.
  for (auto _ : state) {
    board.items.clear();
    board.shapes.prepare(board.world, board.outlines, board.frame, board.items);
    benchmark::DoNotOptimize(board.items.data());
  }
  state.SetItemsProcessed(state.iterations() * outline_count);
}
BENCHMARK(BM_ShapePrepareOfTheOutlinedShapes)->Unit(benchmark::kMicrosecond);

void BM_BareCopyOf20000Records(benchmark::State& state) {
  constexpr std::size_t record_bytes = 116;
  constexpr std::size_t records = connector_count + outline_count;
  // Each side holds 2,320,000 bytes. Both vectors are filled when made, so their memory has been
  // touched before the timing starts.
  std::vector<std::byte> source(record_bytes * records, std::byte{1});
  std::vector<std::byte> target(source.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < records; ++i) {
      std::memcpy(target.data() + i * record_bytes, source.data() + i * record_bytes, record_bytes);
    }
    benchmark::DoNotOptimize(target.data());
    // Makes the compiler assume the target is read, so the copies cannot be dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_BareCopyOf20000Records)->Unit(benchmark::kMicrosecond);

}  // namespace
