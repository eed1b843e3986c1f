// Composing every frame of a generated 240-frame document into quadratic curves and path records, beside a
// bare loop that appends as many points and records into the same kind of lists; and baking the same
// document (composition, cell grids and uploads on the null back end) beside its 240 compositions, in the
// same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frames_document.hpp"
#include "document/model/layers.hpp"
#include "quillmere/gpu/null.hpp"
#include "render/animation_renderer.hpp"
#include "render/compose/compose_frame.hpp"
#include "render/frame_bake.hpp"

namespace {

namespace animation = quillmere::plugins::animation;
namespace lottie = quillmere::plugins::animation::lottie;

// Reads and converts the generated text once, on the first call, and keeps the result for the
// whole process. A failed read gives a default ParsedAnimation, which BM_ComposeFrames240
// recognises by its empty layer list.
const lottie::ParsedAnimation& document() {
  static const lottie::ParsedAnimation parsed = [] {
    auto read = lottie::read_lottie_json(quillmere::bench::frames_document_text());
    return read ? lottie::parse_lottie_document(*read) : lottie::ParsedAnimation{};
  }();
  return parsed;
}

// `points` and `records` are indexed by frame number, and `quadratics` is the sum over the frames
// of points divided by three.
struct FrameSizes {
  std::vector<std::size_t> points;
  std::vector<std::size_t> records;
  std::size_t quadratics = 0;
};

// What each of the 240 frames emits, measured once.
const FrameSizes& frame_sizes() {
  static const FrameSizes sizes = [] {
    FrameSizes s;
    const auto& doc = document();
    std::vector<animation::Vec2> curves;
    std::vector<animation::PathGpu> paths;
    for (int frame = 0; frame < 240; ++frame) {
      // Both lists are emptied before composing, so the sizes read below belong to this frame
      // alone and do not add up over the run.
      curves.clear();
      paths.clear();
      animation::compose_frame(doc.layers, doc, static_cast<float>(frame), lottie::AffineMatrix::identity(), 1.0f,
                               curves, paths, doc.width, doc.height);
      s.points.push_back(curves.size());
      s.records.push_back(paths.size());
      // A quadratic takes three points, so 300 points count as 100 curves.
      s.quadratics += curves.size() / 3;
    }
    return s;
  }();
  return sizes;
}

// Gives the composing run and the bare loop the same divisor, so their times per curve can be
// compared directly. The rate flag multiplies by the iterations and divides by the time, and the
// invert flag turns that into seconds per curve: 100,000 curves in a 2 ms iteration come to 2e-8,
// printed as 20n.
void report(benchmark::State& state) {
  const FrameSizes& sizes = frame_sizes();
  state.counters["quadratics_per_run"] = static_cast<double>(sizes.quadratics);
  state.counters["ns_per_quadratic"] =
      benchmark::Counter(static_cast<double>(sizes.quadratics), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}

void BM_ComposeFrames240(benchmark::State& state) {
  const auto& doc = document();
  // Without this check a failed read would be timed as 240 nearly empty compositions and pass for
  // a very fast result.
  if (doc.layers.empty()) {
    state.SkipWithError("the generated document did not read");
    return;
  }
  // Declared outside the timed loop because clear() keeps the capacity: once the largest frame has
  // been seen, the lists no longer need to grow.
  std::vector<animation::Vec2> curves;
  std::vector<animation::PathGpu> paths;
  for (auto _ : state) {
    for (int frame = 0; frame < 240; ++frame) {
      curves.clear();
      paths.clear();
      animation::compose_frame(doc.layers, doc, static_cast<float>(frame), lottie::AffineMatrix::identity(), 1.0f,
                               curves, paths, doc.width, doc.height);
      benchmark::DoNotOptimize(curves.data());
      benchmark::DoNotOptimize(paths.data());
    }
  }
  report(state);
}
BENCHMARK(BM_ComposeFrames240)->Unit(benchmark::kMillisecond);

// The yardstick: the same numbers of points and records appended, with nothing computed.
void BM_AppendSameOutput240(benchmark::State& state) {
  // Fetched before the loop, since the first call composes the 240 frames and would otherwise be
  // counted as appending.
  const FrameSizes& sizes = frame_sizes();
  std::vector<animation::Vec2> curves;
  std::vector<animation::PathGpu> paths;
  for (auto _ : state) {
    for (std::size_t frame = 0; frame < sizes.points.size(); ++frame) {
      curves.clear();
      paths.clear();
      for (std::size_t p = 0; p < sizes.points[frame]; ++p) curves.push_back({static_cast<float>(p), 0.5f});
      for (std::size_t r = 0; r < sizes.records[frame]; ++r) paths.push_back(animation::PathGpu{});
      benchmark::DoNotOptimize(curves.data());
      benchmark::DoNotOptimize(paths.data());
    }
  }
  report(state);
}
BENCHMARK(BM_AppendSameOutput240)->Unit(benchmark::kMillisecond);

// The bake's own work without the uploads: composition onto the shared lists, cell grids, record checks.
void BM_BakeFramesWithoutUpload240(benchmark::State& state) {
  const auto& doc = document();
  for (auto _ : state) {
    // The result lives for one iteration, so freeing it is part of the measured time.
    auto baked = animation::bake_frames(doc, animation::data_texture_bake_limits(8192));
    benchmark::DoNotOptimize(baked.grid.data());
  }
}
BENCHMARK(BM_BakeFramesWithoutUpload240)->Unit(benchmark::kMillisecond);

void BM_BakeAnimation240(benchmark::State& state) {
  const auto& doc = document();
  auto device = std::make_shared<quillmere::gpu::null::NullDevice>();
  quillmere::renderer::GpuState gpu;
  gpu.device = device;
  gpu.queue = device->queue();
  gpu.backend = device->backend_code();
  animation::AnimationElementRenderer renderer;
  renderer.init(gpu);
  // The loop dereferences the pipeline state, so this check has to follow init() and come before
  // the first bake.
  if (!renderer.pipeline_state()) {
    state.SkipWithError("no pipeline state");
    return;
  }
  std::uint64_t written = 0;
  std::uint32_t frames = 0;
  for (auto _ : state) {
    // Taken anew in each iteration, so the difference covers one bake. `written` is assigned, not
    // summed, and ends up holding the last iteration's bytes.
    const std::uint64_t before = device->bytes_written();
    auto loaded = animation::bake_animation(doc, *renderer.pipeline_state(), *device, *device->queue(), "bench.json");
    written = device->bytes_written() - before;
    frames = loaded.frame_count;
    benchmark::DoNotOptimize(loaded.bind_group.get());
    device->clear();
  }
  state.counters["frames"] = frames;
  // The guard keeps a bake that yields no frames from dividing by zero.
  state.counters["bytes_per_frame"] = frames > 0 ? static_cast<double>(written) / frames : 0.0;
}
BENCHMARK(BM_BakeAnimation240)->Unit(benchmark::kMillisecond);

}  // namespace
