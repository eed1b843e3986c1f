// The card renderer's prepare over 2,000 cards on the null back end, beside the floor it cannot go under:
// writing 2,000 uniforms of 64 bytes to the null queue. "playing" advances every card's position each frame,
// so every uniform is written; "steady" changes nothing, so none is.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

namespace audio = quillmere::plugins::audio_element;
namespace core = quillmere::core;
namespace gpu = quillmere::gpu;
namespace renderer = quillmere::renderer;

// Sets the cost of preparing cards against that of the buffer writes beneath it. The fixture
// creates the cards through the plugin's own codec, marks them all visible and runs one untimed
// frame, so each benchmark starts with the cards' uniform buffers in place and nothing recorded on
// the null device. One benchmark moves playback between frames, one leaves the world alone, and
// the last borrows the fixture's buffers and writes to them directly.
constexpr int card_count = 2000;

struct Cards {
  Cards() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    // The plugin has to register first, because the codec for audio.source is looked up by name
    // just below.
    audio::AudioElementPlugin{}.register_components(registry);
    (void)cards.set_up(state);
    const auto& codec = *registry.factory_for_name("audio.source");
    // The grid is 50 columns by 40 rows: card 1999 stands at x 15680, y 4680. Starting positions
    // run from 0 to 119, inside the duration of 120.
    for (int i = 0; i < card_count; ++i) {
      const core::Entity card = world.spawn();
      (void)codec.create(world, card,
                         nlohmann::json{{"url", "u"}, {"duration", 120}, {"x", (i % 50) * 320}, {"y", (i / 50) * 120}});
      (void)world.insert_component(card, audio::AudioPlayback{float(i % 120), 1});
      entities.push_back(card);
      visible.insert(card);
    }
    (void)frame();
    // Drops what the warm-up frame recorded, so its bytes do not carry over into the timed loop.
    device->clear();
  }

  std::size_t frame() {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    // Clearing keeps the vector's capacity, so later frames of the same size need not allocate for
    // the items again.
    items.clear();
    cards.prepare(world, entities, context, items);
    return items.size();
  }

  void advance(float seconds) {
    for (auto [entity, playback] : world.query<audio::AudioPlayback>()) {
      (void)entity;
      playback.position += seconds;
    }
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  audio::AudioElementRenderer cards;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  std::vector<renderer::DrawItem> items;
};

void BM_AudioPreparePlaying(benchmark::State& state) {
  Cards board;
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.frame());
    // Clean-up and playback movement are kept off the clock. The movement follows the measured
    // frame, so it is the next frame that meets the new positions.
    state.PauseTiming();
    board.device->clear();  // the null device keeps every write's bytes
    board.advance(0.016f);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_AudioPreparePlaying)->Unit(benchmark::kMicrosecond);

void BM_AudioPrepareSteady(benchmark::State& state) {
  Cards board;
  // Nothing touches the world between frames, so there is no upkeep to pause the timer for.
  for (auto _ : state) benchmark::DoNotOptimize(board.frame());
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_AudioPrepareSteady)->Unit(benchmark::kMicrosecond);

// The floor: the same number of 64-byte writes to the same kind of buffers, nothing else.
void BM_AudioUniformWritesAlone(benchmark::State& state) {
  Cards board;
  std::vector<std::shared_ptr<gpu::Buffer>> buffers;
  // The buffers exist already because the fixture's constructor ran a frame. Collecting them here
  // keeps the card lookup out of the timed loop.
  for (const core::Entity entity : board.cards.cards().entities()) {
    buffers.push_back(board.cards.cards().find(entity)->uniform_buffer);
  }
  audio::AudioUniform uniform{};
  gpu::Queue& queue = *board.state.queue;
  for (auto _ : state) {
    // The contents differ on each pass, while one uniform serves all the buffers: 2,000 writes of
    // 64 bytes make 128,000 bytes per iteration, which the clear below discards.
    uniform.progress += 0.001f;
    for (const auto& buffer : buffers) benchmark::DoNotOptimize(queue.write_buffer(*buffer, 0, gpu::as_bytes_of(uniform)));
    state.PauseTiming();
    board.device->clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_AudioUniformWritesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
