// The host's frame against the bare frame loop on the same world, its z-order upkeep after an edit against
// the recompute alone, and a flush of a large commit against writing its commands as JSON.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/spatial/z_order.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "../counting_renderer.hpp"

namespace {

using namespace quillmere;
using namespace std::chrono_literals;

using kavelo::bench::CountingRenderer;

// A host on the null back end with the box renderer, sized to 1920 × 1080, its events dropped.
struct BenchHost {
  // Spread out, the boxes stand 250 to a row at a pitch of 12, leaving gaps of 2: element 251 is
  // at (-1488, -1188). With overlapping set they all lie at the origin, so each one overlaps every
  // other, the heavy case for z-order work.
  explicit BenchHost(std::size_t elements, bool overlapping = false) {
    renderer::HostParts parts;
    parts.renderers.push_back(std::make_unique<CountingRenderer>());
    parts.clock = &clock;
    parts.gpu = renderer::headless_gpu_state(device);
    host = std::make_unique<renderer::Host>(std::move(parts));
    // Shares ownership of the plugin registry while pointing at its components member, so the
    // registry lives as long as this pointer is held.
    host->install_component_registry(std::shared_ptr<const core::ComponentRegistry>(
        host->plugin_registry, &host->plugin_registry->components));
    host->resize(1920, 1080, 1.0f, 1920, 1080);
    host->set_event_sink([](core::UiEvent) {});
    auto texture = device->create_texture({"board_target", {1920, 1080, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
    // Every frame draws into this one view, whose texture has the size that frame() and
    // bare_frame() pass on.
    target = *(*texture)->create_view();
    for (std::size_t i = 0; i < elements; ++i) {
      const float x = overlapping ? 0.0f : float(i % 250) * 12.0f - 1500.0f;
      const float y = overlapping ? 0.0f : float(i / 250) * 12.0f - 1200.0f;
      spawned.push_back(spawn_box(x, y));
    }
  }

  // Doesn't add the entity to spawned; the constructor and edit() store the handle themselves.
  core::Entity spawn_box(float x, float y) {
    const core::Entity e = host->world.spawn();
    (void)host->world.insert_component(e, core::BoundingBox{{0, 0}, {10, 10}});
    (void)host->world.insert_component(e, core::Transform{{x, y}, {1, 1}, 0, 0});
    return e;
  }

  // Time stands still unless it is advanced here, so each frame sees a step of 16 ms however long
  // the real one took.
  renderer::FrameRenderOutput frame() {
    clock.advance(16ms);
    return host->update(target, 1920, 1080);
  }

  // Runs the frame loop directly on the host's own runtime, world and camera, bypassing
  // Host::update. The difference from frame() is therefore what the host adds.
  renderer::FrameRenderOutput bare_frame() {
    clock.advance(16ms);
    // The borrow lasts until the function returns, so the interaction state stays borrowed during
    // the whole frame.
    auto state = host->interaction.borrow_mut();
    return renderer::host_frame(host->runtime, host->world, host->camera(), *state, 1.0f, target, 1920, 1080);
  }

  // One element moves and one is replaced by a new one, as a frame of editing does.
  void edit(std::uint64_t round) {
    (void)host->world.insert_component(spawned[0], core::Transform{{float(round % 7), 0}, {1, 1}, 0, 0});
    (void)host->world.despawn(spawned.back());
    // The new handle takes the place of the despawned one, so the element count stays constant and
    // no dead entity is left in the list. At y = 3 and x from 0 to 4, a 10-unit box still overlaps
    // the pile at the origin in the overlapping layout.
    spawned.back() = spawn_box(float(round % 5), 3.0f);
  }

  // Cleared now and then to bound the log's memory without paying for it each frame. Callers pass
  // a count already raised, so the first clearing comes after frame 256.
  void clear_null_log(std::uint64_t frames) {
    if (frames % 256 == 0) device->clear();  // the null device keeps a log of every call
  }

  // Declared before host, so the clock and device outlive it.
  utils::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  std::shared_ptr<gpu::TextureView> target;
  std::vector<core::Entity> spawned;
};

void BM_HostUpdateIdle(benchmark::State& state) {
  BenchHost bench(static_cast<std::size_t>(state.range(0)));
  // Three untimed frames take in the newly spawned elements, so the loop measures frames in which
  // nothing changed.
  for (int n = 0; n < 3; ++n) bench.frame();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.frame().draw_count);
    bench.clear_null_log(++frames);
  }
}
BENCHMARK(BM_HostUpdateIdle)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

void BM_BareHostFrameIdle(benchmark::State& state) {
  BenchHost bench(static_cast<std::size_t>(state.range(0)));
  // Warmed up with the host's full frame, not the bare one, so both idle benchmarks start from the
  // same prepared state.
  for (int n = 0; n < 3; ++n) bench.frame();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.bare_frame().draw_count);
    bench.clear_null_log(++frames);
  }
}
BENCHMARK(BM_BareHostFrameIdle)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// Arguments: element count, overlapping (1) or spread out (0).
void BM_HostUpdateAfterEdit(benchmark::State& state) {
  BenchHost bench(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (int n = 0; n < 3; ++n) bench.frame();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    // The edit itself is timed, here and in the recompute benchmark, so it adds about the same to
    // both results.
    bench.edit(frames);
    benchmark::DoNotOptimize(bench.frame().draw_count);
    bench.clear_null_log(++frames);
  }
}
BENCHMARK(BM_HostUpdateAfterEdit)->ArgsProduct({{10'000, 50'000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Makes the same edits on the same layouts, but calls the recompute alone on the host's own
// z-order index. The warm-up frames have already filled that index, so the loop measures an update
// after a change.
void BM_RecomputeZOrdersAfterEdit(benchmark::State& state) {
  BenchHost bench(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (int n = 0; n < 3; ++n) bench.frame();
  std::uint64_t rounds = 0;
  for (auto _ : state) {
    bench.edit(rounds++);
    core::recompute_z_orders(bench.host->z_order_index, bench.host->world, core::transformed_aabb);
    // No frame runs in this loop, so the change records are cleared by hand. Otherwise each round
    // would also see the edits of all earlier ones.
    bench.host->world.changes.clear();
  }
}
BENCHMARK(BM_RecomputeZOrdersAfterEdit)->ArgsProduct({{10'000, 50'000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Also the number of elements in the fixture, so each action has an element of its own and
// spawned[i] is valid for every i.
constexpr std::size_t commit_actions = 1'000;

// Prepares 1,000 pairs of commands, forward[i] and its inverse[i] for the same entity. Action 7
// moves element 7 to (7, 2), and its inverse moves it to (0, 2).
struct CommitFixture {
  CommitFixture() : bench(commit_actions) {
    bench.host->set_id_ordinal(4);
    // Each wire id is requested once during set-up, so handing it out for the first time isn't
    // left to a timed flush.
    for (const core::Entity e : bench.spawned) bench.host->wire_id_for_entity(e);
    for (std::size_t i = 0; i < commit_actions; ++i) {
      const core::Entity e = bench.spawned[i];
      const auto transform = [](float x) {
        return nlohmann::json{{"type", "transform"}, {"position", {x, 2.0f}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}};
      };
      // Read from JSON, as received commands are.
      forward.push_back(*core::world_command_from_json({{"type", "set_component"}, {"entity", e.to_bits()}, {"component", transform(float(i))}}));
      inverse.push_back(*core::world_command_from_json({{"type", "set_component"}, {"entity", e.to_bits()}, {"component", transform(0.0f)}}));
    }
  }

  // Builds a new list on each call because the flush benchmark moves it into an event. Every
  // action holds two arrays of one command each, forward and inverse.
  nlohmann::json actions() const {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < commit_actions; ++i) {
      list.push_back({{"forward", nlohmann::json::array({core::world_command_to_json(forward[i])})},
                      {"inverse", nlohmann::json::array({core::world_command_to_json(inverse[i])})}});
    }
    return list;
  }

  BenchHost bench;
  std::vector<core::WorldCommand> forward;
  std::vector<core::WorldCommand> inverse;
};

// The value is actions in millions; as an inverted rate it becomes microseconds per action. Ten
// rounds taking 0.02 s give 10 × 1,000 / 1e6 = 0.01, a rate of 0.5, and inverted 2 µs.
void per_action_counter(benchmark::State& state) {
  state.counters["us_per_action"] = benchmark::Counter(
      double(state.iterations()) * double(commit_actions) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FlushCommitOfActions(benchmark::State& state) {
  CommitFixture fixture;
  for (auto _ : state) {
    state.PauseTiming();
    // Built while the timer is stopped, so converting the commands to JSON isn't counted as part
    // of the flush.
    nlohmann::json actions = fixture.actions();
    // Two hundred retained steps of a thousand actions each would measure the allocator, not the flush.
    fixture.bench.host->clear_history();
    state.ResumeTiming();
    // Queuing is timed together with the flush, and the list is moved rather than copied into the
    // payload.
    fixture.bench.host->queue_event(core::UiEvent{"world_commit", nlohmann::json{{"actions", std::move(actions)}}});
    fixture.bench.host->flush_events();
  }
  per_action_counter(state);
}
BENCHMARK(BM_FlushCommitOfActions)->Unit(benchmark::kMillisecond);

// Writes 2,000 commands per round, one forward and one inverse for each action, without the
// wrapping that actions() adds. Its cost per action can be set beside that of the flush.
void BM_WorldCommandsToJsonOfCommit(benchmark::State& state) {
  CommitFixture fixture;
  for (auto _ : state) {
    nlohmann::json written = nlohmann::json::array();
    for (std::size_t i = 0; i < commit_actions; ++i) {
      written.push_back(core::world_command_to_json(fixture.forward[i]));
      written.push_back(core::world_command_to_json(fixture.inverse[i]));
    }
    benchmark::DoNotOptimize(written);
  }
  per_action_counter(state);
}
BENCHMARK(BM_WorldCommandsToJsonOfCommit)->Unit(benchmark::kMillisecond);

}  // namespace
