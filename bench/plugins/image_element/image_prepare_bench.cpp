// A steady frame of 2,000 image elements of one URL: prepare, once every instance exists, beside 2,000
// writes of a 48-byte uniform to the same null queue. A steady frame writes no unchanged uniform, so a third
// loop moves every element before each prepare (untimed): that prepare writes all 2,000 and is the one to
// hold against the writes alone. Every loop clears the null device's call log each iteration, so none pays
// for a growing log.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/image_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/plugins/image_element/render/image_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::image_element;

constexpr int bench_elements = 2000;
const std::string bench_url = "https://media.example/boards/bench.png";

// The constructor takes the renderer from an unanswered fetch to a delivered picture, so the timed
// loops start from a settled board.
struct PrepareBoard {
  PrepareBoard() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    // Stands in for the network: it stores the callback and never answers while the board lives.
    // The lambda holds its own shared pointer to the list, not the board.
    auto fetch = [pending = pending](std::string, std::function<void(utils::FetchResult)> done) {
      pending->push_back(std::move(done));
    };
    image_renderer = std::make_unique<ImageRenderer>(std::make_unique<ImageLoads>(fetch), clock);
    (void)image_renderer->set_up(state);
    // Fifty to a row: element 51 is at (120, 100). Boxes 100 units wide leave gaps of 20 between
    // columns, while rows just touch.
    for (int i = 0; i < bench_elements; ++i) {
      const core::Entity entity = world.spawn();
      (void)world.insert_component(entity, core::Transform{{float(i % 50) * 120.0f, float(i / 50) * 100.0f}, {1, 1}, 0, 0});
      ImageSource source;
      source.url = bench_url;
      (void)world.insert_component(entity, source);
      (void)world.insert_component(entity, core::BoundingBox{{-50, -50}, {50, 50}});
      entities.push_back(entity);
      visible.insert(entity);
    }
    // Runs before any picture has arrived, so the renderer meets the URL first and the decoded
    // picture is queued for it afterwards.
    frame();
    RgbaBitmap bitmap;
    bitmap.width = 64;
    bitmap.height = 64;
    // 64 × 64 × 4 = 16,384 bytes, all 200, alpha included.
    bitmap.pixels.assign(64 * 64 * 4, 200);
    // Puts the picture straight on the decoded queue, past fetching and decoding. Its URL must
    // equal the one in the elements' sources. The mutable borrow ends with this statement, before
    // the next frame prepares.
    image_renderer->loads().decoded_queue().borrow_mut()->push_back(DecodedImage{bench_url, StillImage{bitmap}});
    frame();
    // Drops the change records left by building the board, so they don't reach the timed frames.
    world.changes.clear();
  }
  ~PrepareBoard() {
    // The renderer goes first; then the stored callbacks are answered with an error, so no fetch
    // is left without a reply.
    image_renderer.reset();
    for (auto& done : *pending) done(std::unexpected(std::string("Fetch error: ended")));
  }

  // Prepares all elements, whether or not they changed, and returns the number of draw items.
  // Clearing items keeps its capacity, so a steady frame doesn't have to grow it again.
  std::size_t frame() {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    context.camera = camera;
    items.clear();
    image_renderer->prepare(world, entities, context, items);
    return items.size();
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  // Never advanced here, so all frames see the same time. Being declared before the renderer, it
  // is also destroyed after it.
  utils::ManualClock clock{1'000'000};
  std::shared_ptr<std::vector<std::function<void(utils::FetchResult)>>> pending =
      std::make_shared<std::vector<std::function<void(utils::FetchResult)>>>();
  std::unique_ptr<ImageRenderer> image_renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  std::vector<renderer::DrawItem> items;
  renderer::Camera camera{1280.0f, 720.0f, 3000.0f, 2000.0f, 0.25f};
};

void BM_ImagePrepareSteady(benchmark::State& state) {
  PrepareBoard board;
  // Counted before the loop, whose first clear wipes the calls logged during set-up.
  const std::size_t textures = board.device->count_calls("create_texture image_texture");
  for (auto _ : state) {
    board.device->clear();
    benchmark::DoNotOptimize(board.frame());
  }
  state.counters["items"] = static_cast<double>(board.items.size());
  state.counters["textures"] = static_cast<double>(textures);
  // The log is emptied at the start of each iteration, so this is the count of the last frame and
  // not a total.
  state.counters["writes"] = static_cast<double>(board.device->count_calls("write_buffer image_uniform_buffer"));
  state.counters["instances"] = static_cast<double>(board.image_renderer->counters().second);
  state.SetItemsProcessed(state.iterations() * bench_elements);
}
BENCHMARK(BM_ImagePrepareSteady)->Unit(benchmark::kMicrosecond);

void BM_ImagePrepareAllMoved(benchmark::State& state) {
  PrepareBoard board;
  std::size_t writes = 0;
  for (auto _ : state) {
    // Clearing the log and moving the elements stay off the clock; only the prepare between resume
    // and the next pause is timed.
    state.PauseTiming();
    board.device->clear();
    // A further unit each time, so no element is where the previous prepare saw it and its uniform
    // can't be taken for unchanged.
    for (const core::Entity entity : board.entities) board.world.get_mut<core::Transform>(entity)->position.x += 1.0f;
    state.ResumeTiming();
    benchmark::DoNotOptimize(board.frame());
    state.PauseTiming();
    // Overwritten in each iteration, so the counter shows the last frame's writes. Counting
    // happens while the clock is stopped.
    writes = board.device->count_calls("write_buffer image_uniform_buffer");
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(board.items.size());
  state.counters["writes"] = static_cast<double>(writes);
  state.SetItemsProcessed(state.iterations() * bench_elements);
}
BENCHMARK(BM_ImagePrepareAllMoved)->Unit(benchmark::kMicrosecond);

void BM_UniformWritesBaseline(benchmark::State& state) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  std::vector<std::shared_ptr<gpu::Buffer>> buffers;
  for (int i = 0; i < bench_elements; ++i) {
    // One buffer per element, made before timing, with the label the other two benchmarks count
    // writes by.
    buffers.push_back(*device->create_buffer({"image_uniform_buffer", sizeof(ImageUniform),
                                              gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst}));
  }
  const auto queue = device->queue();
  ImageUniform uniform;
  for (auto _ : state) {
    // Timed here, as in the steady loop; the all-moved loop clears its log with the clock stopped.
    device->clear();
    for (int i = 0; i < bench_elements; ++i) {
      // Gives neighbouring buffers different contents, so the uniform changes between writes
      // rather than being one constant block.
      uniform.world_pos[0] = float(i);
      benchmark::DoNotOptimize(queue->write_buffer(*buffers[i], 0, gpu::as_bytes_of(uniform)));
    }
  }
  // All three loops report per element, which lets their rates be held against each other.
  state.SetItemsProcessed(state.iterations() * bench_elements);
}
BENCHMARK(BM_UniformWritesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
