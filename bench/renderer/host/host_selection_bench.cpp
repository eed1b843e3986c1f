// The selection bounds of many rotated elements against a bare loop over their corners, the completion of
// their selection payload, and the remote-cursor layout of 50 collaborators, changed and unchanged.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/host_test_access.hpp"

namespace {

using namespace quillmere;

// Serves as both the plugin's ownership test and the behavior's predicate, so the two can't
// disagree about which entities are boxes.
bool has_box(const core::WorldContext& world, core::Entity entity) {
  return static_cast<bool>(world.get<core::BoundingBox>(entity));
}

class BoxBehavior final : public core::ElementBehavior {};

// Makes the bench's entities known to the host as elements of kind "box", with the default
// behavior. Without a plugin that owns them, the registry would have no match for these entities.
class BoxPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "box"; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override { return has_box(world, entity); }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    behaviors.push_back(has_box, std::make_shared<BoxBehavior>());
  }
};

// The clock and device have default initialisers and come before host, so they exist when the
// constructor body uses them and outlast the host on destruction.
struct BenchHost {
  BenchHost() {
    renderer::HostParts parts;
    // Registered before parts is moved into the host.
    parts.registry.register_plugin(std::make_unique<BoxPlugin>());
    parts.clock = &clock;
    parts.gpu = renderer::headless_gpu_state(device);
    host = std::make_unique<renderer::Host>(std::move(parts));
    host->resize(1920, 1080, 1.0f, 1920, 1080);
    // Drops each event, so nothing piles up on the receiving side.
    host->set_event_sink([](core::UiEvent) {});
  }
  utils::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
};

// 1,000 elements on a grid, each turned by its own angle, so the selection has mixed rotations.
std::vector<core::Entity> rotated_elements(core::WorldContext& world, std::size_t count) {
  std::vector<core::Entity> entities;
  // Forty columns at a pitch of 150: element 85 is in column 5, row 2, at (750, 300), turned by
  // 0.085 radians. Angles repeat after 300 elements. The diagonal of a 100 by 60 box is about 117,
  // so neighbours stay apart at whatever angle.
  for (std::size_t i = 0; i < count; ++i) {
    const core::Entity entity = world.spawn();
    const float x = static_cast<float>(i % 40) * 150.0f;
    const float y = static_cast<float>(i / 40) * 150.0f;
    (void)world.insert_component(entity, core::Transform{{x, y}, {1, 1}, 0.001f * static_cast<float>(i % 300), 0});
    (void)world.insert_component(entity, core::BoundingBox{{0, 0}, {100, 60}});
    entities.push_back(entity);
  }
  return entities;
}

// The elements are built once and don't change between rounds, so the loop repeats the same query
// on the same world.
void selection_bounds(benchmark::State& state) {
  BenchHost bench;
  const auto entities = rotated_elements(bench.host->world, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bench.host->selection_bounds(entities));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(selection_bounds)->Arg(1000);

// The floor: read each element's transform and box and take the axis box of its turned corners.
void selection_bounds_bare_corners(benchmark::State& state) {
  BenchHost bench;
  const auto entities = rotated_elements(bench.host->world, static_cast<std::size_t>(state.range(0)));
  const core::WorldContext& world = bench.host->world;
  for (auto _ : state) {
    constexpr float big = std::numeric_limits<float>::max();
    // Starts inside out, with the minima at the largest float and the maxima at the lowest, so the
    // first corner replaces all four sides. With no entities it would stay that way.
    core::Rect box{big, big, -big, -big};
    for (const core::Entity entity : entities) {
      // Both components are dereferenced unchecked below, which relies on rotated_elements()
      // having given them to every entity.
      const auto transform = world.get<core::Transform>(entity);
      const auto bounds = world.get<core::BoundingBox>(entity);
      const core::Rect r = core::placed_bounds(*bounds, *transform);
      // The corners are turned about the rectangle's centre, so it is split into centre and half
      // sizes: a rectangle of 100 by 60 gives hw = 50 and hh = 30.
      const float cx = (r.min_x + r.max_x) * 0.5f, cy = (r.min_y + r.max_y) * 0.5f;
      const float hw = (r.max_x - r.min_x) * 0.5f, hh = (r.max_y - r.min_y) * 0.5f;
      const float c = std::cos(transform->rotation), s = std::sin(transform->rotation);
      for (const auto& [x, y] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
        // The usual rotation of an offset, then the centre added back. At rotation 0, c is 1 and s
        // is 0, so the corner (-50, -30) simply lands at (cx - 50, cy - 30).
        const float px = c * x - s * y + cx, py = s * x + c * y + cy;
        box = core::Rect{std::min(box.min_x, px), std::min(box.min_y, py), std::max(box.max_x, px),
                         std::max(box.max_y, py)};
      }
    }
    // Keeps the result in use, without which the optimiser could remove the whole loop.
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(selection_bounds_bare_corners)->Arg(1000);

// Completing the "selection" payload of the same selection; items per second gives the cost per element.
void selection_payload_completion(benchmark::State& state) {
  BenchHost bench;
  const auto entities = rotated_elements(bench.host->world, static_cast<std::size_t>(state.range(0)));
  // Bounds and the uncompleted event are made once, so neither is part of the measured cost.
  const auto bounds = bench.host->selection_bounds(entities);
  const core::UiEvent built =
      renderer::selection_info(bench.host->world, *bench.host->plugin_registry, entities, bounds, "toolbar_show");
  for (auto _ : state) {
    state.PauseTiming();
    // Completion works on the event it is handed, so each round needs a fresh copy of the
    // uncompleted one. The copy is made while the timer is stopped.
    core::UiEvent event = built;
    state.ResumeTiming();
    bench.host->selection_event_payload(event);
    benchmark::DoNotOptimize(event);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(selection_payload_completion)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Stores 50 presences under the same keys on each call. Spread out, they form 10 columns and 5
// rows at a pitch of 150: user 27 is in column 7, row 2, at (350 + shift, 0). Together, they all
// sit at (shift, 0).
void place_collaborators(renderer::Host& host, bool together, float shift) {
  for (int i = 0; i < 50; ++i) {
    const float x = together ? 0.0f : static_cast<float>(i % 10) * 150.0f - 700.0f;
    const float y = together ? 0.0f : static_cast<float>(i / 10) * 150.0f - 300.0f;
    host.store_presence("user-" + std::to_string(i),
                        renderer::PresenceEntry{"Участник " + std::to_string(i),
                                                nlohmann::json{{"cursor", {{"x", x + shift}, {"y", y}}}}, 0});
  }
}

// Every call sees moved cursors, so each one lays out, signs and queues a payload.
void update_remote_cursors_changed(benchmark::State& state) {
  BenchHost bench;
  const bool together = state.range(0) == 1;
  float shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Back and forth, so the cursors stay in view and every call sees a changed picture.
    shift = shift == 0.0f ? 1.0f : 0.0f;
    place_collaborators(*bench.host, together, shift);
    // Nothing flushes in this loop, so the payload queued by the previous round is dropped here.
    // Otherwise the queue would grow with the number of rounds.
    quillmere::renderer::HostTestAccess::event_queue(*bench.host).clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench.host->update_remote_cursors(0, 0));
  }
  state.SetLabel(together ? "50 at one point" : "50 spread out");
}
BENCHMARK(update_remote_cursors_changed)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The single call before the loop takes in the new cursors untimed. The presences aren't touched
// after that, so the timed calls measure how quickly an unchanged picture is recognised.
void update_remote_cursors_unchanged(benchmark::State& state) {
  BenchHost bench;
  const bool together = state.range(0) == 1;
  place_collaborators(*bench.host, together, 0);
  (void)bench.host->update_remote_cursors(0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(bench.host->update_remote_cursors(0, 0));
  // The label spells out the argument, 1 for together and 0 for spread out.
  state.SetLabel(together ? "50 at one point" : "50 spread out");
}
BENCHMARK(update_remote_cursors_unchanged)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
