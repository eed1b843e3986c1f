// A frame of 2,000 video cards of one poster on the null device, once every card exists: prepare and draw
// together and each alone, beside 2,000 writes of a 32-byte uniform through the same null queue. A steady
// frame writes no unchanged uniform, so the "AllMoved" loops move every card before each frame (untimed):
// their prepare writes all 2,000 and is the one to hold against the writes alone. The draw records one bind
// group and one indexed draw per card into the layer's command encoder. Every loop clears the null device's
// call log each iteration, so none pays for a growing log.
#include <benchmark/benchmark.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/poster_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/video_renderer.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::video_element;

// Also the item count per iteration in each benchmark below, so the reported rates are per card.
constexpr int bench_cards = 2000;
const std::string bench_poster = "https://media.example/boards/posters/bench.png";

// The board that the card benchmarks share in form, each building its own. The constructor brings
// it to the steady state: cards spawned, poster handed over, two frames prepared. After that
// prepare() fills group.items and draw() records whatever the last prepare() left there, so draw()
// needs a prepare() before it.
struct CardBoard {
  CardBoard() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    // No fetch runs here: the completion is only stored, so no poster arrives by this path while a
    // benchmark runs. The lambda copies the shared pointer and can therefore outlive the board's
    // own member.
    auto fetch = [pending = pending](std::string, std::function<void(utils::FetchResult)> done) {
      pending->push_back(std::move(done));
    };
    video_renderer = std::make_unique<VideoRenderer>(std::make_unique<PosterLoads>(fetch));
    (void)video_renderer->set_up(state);
    // 50 columns by 40 rows, 400 and 240 units apart. Card 1999 gets column 49 and row 39, which
    // puts it at 19600, 9360. At 320 by 180 the cards do not overlap.
    for (int i = 0; i < bench_cards; ++i) {
      const core::Entity entity = world.spawn();
      (void)world.insert_component(entity, core::Transform{{float(i % 50) * 400.0f, float(i / 50) * 240.0f}, {1, 1}, 0, 0});
      VideoSource source;
      source.url = "https://media.example/boards/clip.mp4";
      source.poster_url = bench_poster;
      source.duration = 95.0f;
      (void)world.insert_component(entity, source);
      (void)world.insert_component(entity, core::BoundingBox{{-160, -90}, {160, 90}});
      entities.push_back(entity);
      visible.insert(entity);
    }
    // The order matters: this first frame meets the new cards, the poster's pixels are queued
    // next, and the second frame can take them up. What is timed later is then free of this
    // one-off work.
    prepare();
    // Puts the decoded poster straight into the upload queue in place of a fetch result: 64 * 36
    // pixels of 4 bytes, 9216 bytes in all. The key has to equal the cards' poster_url for them to
    // find it.
    video_renderer->loads().pending_uploads().borrow_mut()->push_back(
        PendingTextureUpload{bench_poster, std::vector<std::uint8_t>(64 * 36 * 4, 200), 64, 36});
    prepare();
    // Drops the record of 2,000 spawns and their components, so the measured frames do not start
    // with it.
    world.changes.clear();
    auto texture = *device->create_texture({"bench_target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                            gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    target = *texture->create_view();
    depth = *renderer::create_depth_stencil_texture(*device, 64, 64, 1);
    group.renderer = VideoRenderer::renderer_name;
  }
  ~CardBoard() {
    // The renderer goes first, then each stored completion is answered with an error, so none is
    // dropped without being called and none finds the renderer still at work.
    video_renderer.reset();
    for (auto& done : *pending) done(std::unexpected(std::string("Fetch error: ended")));
  }

  // One frame's preparation of all cards. The frame context lives only for the call.
  void prepare() {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    context.camera = camera;
    // Last frame's items have to go before the list is filled again, or draw() would get them too.
    // clear() keeps the capacity, so a list of the same length needs no new allocation.
    group.items.clear();
    video_renderer->prepare(world, entities, context, group.items);
  }

  // Records one pass and returns the number of draws counted. The encoder is dropped at the end
  // without being finished or submitted, so the time is that of recording alone.
  std::uint32_t draw() {
    auto encoder = device->create_command_encoder("bench_frame");
    std::uint32_t draws = 0;
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "board_pass";
    descriptor.color_attachments.push_back({target, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1, 1, 1, 1}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth.view;
    descriptor.depth_stencil_attachment = depth_attachment;
    auto pass = encoder->begin_render_pass(descriptor);
    renderer::DrawContext draw_context;
    draw_context.pass = &pass;
    // The renderer counts into this local through the pointer, so the context must not be used
    // after draw() returns.
    draw_context.draw_counter = &draws;
    video_renderer->draw(render_context, group, draw_context);
    pass.end();
    return draws;
  }

  // Has to stay ahead of state: members are initialised in the order of declaration, and state is
  // built from device.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  renderer::HeadlessRenderContext render_context;
  std::shared_ptr<std::vector<std::function<void(utils::FetchResult)>>> pending =
      std::make_shared<std::vector<std::function<void(utils::FetchResult)>>>();
  std::unique_ptr<VideoRenderer> video_renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  renderer::DrawGroup group;
  std::shared_ptr<gpu::TextureView> target;
  renderer::DepthTarget depth;
  // At zoom 0.05 the 1280 by 720 viewport spans 25600 by 14400 units. Centred on 10000, 6000 that
  // is -2800 to 22800 across and -1200 to 13200 down, which takes in the whole grid.
  renderer::Camera camera{1280.0f, 720.0f, 10000.0f, 6000.0f, 0.05f};
};

void BM_VideoPrepareDrawSteady(benchmark::State& state) {
  CardBoard board;
  std::uint32_t draws = 0;
  for (auto _ : state) {
    // Emptying the log is part of the measured time here, as it is in the other loops that do not
    // pause the timer.
    board.device->clear();
    board.prepare();
    draws = board.draw();
    benchmark::DoNotOptimize(draws);
  }
  state.counters["draws_per_frame"] = static_cast<double>(draws);
  state.counters["cards"] = static_cast<double>(board.video_renderer->counters().second);
  state.counters["textures"] = static_cast<double>(board.video_renderer->posters().size());
  state.SetItemsProcessed(state.iterations() * bench_cards);
}
BENCHMARK(BM_VideoPrepareDrawSteady)->Unit(benchmark::kMicrosecond);

void BM_VideoPrepareSteady(benchmark::State& state) {
  CardBoard board;
  for (auto _ : state) {
    board.device->clear();
    board.prepare();
    benchmark::DoNotOptimize(board.group.items.data());
  }
  state.SetItemsProcessed(state.iterations() * bench_cards);
}
BENCHMARK(BM_VideoPrepareSteady)->Unit(benchmark::kMicrosecond);

void BM_VideoDraw(benchmark::State& state) {
  CardBoard board;
  // One prepared list serves all iterations, since draw() leaves group.items as it is for the next
  // one.
  board.prepare();
  std::uint32_t draws = 0;
  for (auto _ : state) {
    board.device->clear();
    draws = board.draw();
    benchmark::DoNotOptimize(draws);
  }
  state.counters["draws_per_frame"] = static_cast<double>(draws);
  state.SetItemsProcessed(state.iterations() * bench_cards);
}
BENCHMARK(BM_VideoDraw)->Unit(benchmark::kMicrosecond);

void BM_VideoPrepareAllMoved(benchmark::State& state) {
  CardBoard board;
  std::size_t writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    board.device->clear();
    // Done with the timer paused: the move is only there to make each card's uniform differ from
    // the one last written.
    for (const core::Entity entity : board.entities) board.world.get_mut<core::Transform>(entity)->position.x += 1.0f;
    state.ResumeTiming();
    board.prepare();
    benchmark::DoNotOptimize(board.group.items.data());
    state.PauseTiming();
    // The log was emptied at the start of this iteration, so the count is for one frame, not for
    // the run. It is matched by the buffer's label, and a full frame of moved cards gives 2000.
    writes = board.device->count_calls("write_buffer video_uniform_buffer");
    state.ResumeTiming();
  }
  state.counters["writes"] = static_cast<double>(writes);
  state.SetItemsProcessed(state.iterations() * bench_cards);
}
BENCHMARK(BM_VideoPrepareAllMoved)->Unit(benchmark::kMicrosecond);

void BM_VideoPrepareDrawAllMoved(benchmark::State& state) {
  CardBoard board;
  std::uint32_t draws = 0;
  std::size_t writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    board.device->clear();
    for (const core::Entity entity : board.entities) board.world.get_mut<core::Transform>(entity)->position.x += 1.0f;
    state.ResumeTiming();
    board.prepare();
    draws = board.draw();
    benchmark::DoNotOptimize(draws);
    state.PauseTiming();
    // Counted after the draw as well, so a uniform write made while drawing would show up here
    // too.
    writes = board.device->count_calls("write_buffer video_uniform_buffer");
    state.ResumeTiming();
  }
  state.counters["draws_per_frame"] = static_cast<double>(draws);
  state.counters["writes"] = static_cast<double>(writes);
  state.SetItemsProcessed(state.iterations() * bench_cards);
}
BENCHMARK(BM_VideoPrepareDrawAllMoved)->Unit(benchmark::kMicrosecond);

void BM_UniformWritesBaseline(benchmark::State& state) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  std::vector<std::shared_ptr<gpu::Buffer>> buffers;
  for (int i = 0; i < bench_cards; ++i) {
    // One buffer per card with the size of the real uniform, so the loop below goes through 2,000
    // separate buffers as a frame of moved cards does.
    buffers.push_back(*device->create_buffer({"video_uniform_buffer", sizeof(VideoUniform),
                                              gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst}));
  }
  const auto queue = device->queue();
  VideoUniform uniform;
  for (auto _ : state) {
    device->clear();
    for (int i = 0; i < bench_cards; ++i) {
      // Card i writes the same value in each iteration. That costs no less, because this loop
      // writes without comparing.
      uniform.world_pos[0] = float(i);
      benchmark::DoNotOptimize(queue->write_buffer(*buffers[i], 0, gpu::as_bytes_of(uniform)));
    }
  }
  state.SetItemsProcessed(state.iterations() * bench_cards);
}
BENCHMARK(BM_UniformWritesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
