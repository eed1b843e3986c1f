// The frame system on a board of 10,000 elements and 50 frames: a frame in which nothing changed, a frame
// after one element moved (a whole membership pass) and a zoom change (every frame laid out again), beside a
// bare loop that makes the membership pass's 500,000 overlap calls.

#include <benchmark/benchmark.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/frame_membership.hpp"
#include "model/frame_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "system/frame_system.hpp"

namespace {

using namespace quillmere;
using plugins::frame::FrameBox;
using plugins::frame::FrameSystem;

constexpr int element_count = 10'000;
constexpr int frame_columns = 10;
constexpr int frame_rows = 5;
constexpr float frame_size = 1000.0f;

struct FrameBenchBoard {
  core::WorldContext world;
  FrameSystem system;
  std::vector<core::Entity> elements;

  FrameBenchBoard() {
    const plugins::frame::FrameFactory factory;
    for (int row = 0; row < frame_rows; ++row) {
      for (int column = 0; column < frame_columns; ++column) {
        const core::Entity frame = world.spawn();
        (void)factory.create(world, frame,
                             nlohmann::json{{"type", "frame"}, {"x", column * frame_size}, {"y", row * frame_size},
                                            {"width", frame_size * 0.9f}, {"height", frame_size * 0.9f}});
      }
    }
    // Spread over the frames and the gaps between them.
    for (int i = 0; i < element_count; ++i) {
      const core::Entity element = world.spawn();
      core::Transform transform;
      transform.position = {static_cast<float>((i * 37) % (frame_columns * 1000)) - 400.0f,
                            static_cast<float>((i * 53) % (frame_rows * 1000)) - 400.0f};
      (void)world.insert_component(element, transform);
      const float size = 20.0f + static_cast<float>(i % 9) * 10.0f;
      (void)world.insert_component(element, core::BoundingBox{{-size / 2, -size / 2}, {size / 2, size / 2}});
      elements.push_back(element);
    }
    world.insert_resource(core::ViewZoom{1.0f});
    system.run(world, nullptr);
    world.changes.clear();
  }

  void frame() {
    system.run(world, nullptr);
    world.changes.clear();
  }
};

void FrameSystemQuiet(benchmark::State& state) {
  FrameBenchBoard board;
  for (auto _ : state) board.frame();
}
BENCHMARK(FrameSystemQuiet)->Unit(benchmark::kNanosecond);

void FrameSystemAfterOneMove(benchmark::State& state) {
  FrameBenchBoard board;
  float shift = 0.0f;
  for (auto _ : state) {
    shift = shift > 0.0f ? 0.0f : 1.0f;
    board.world.get_mut<core::Transform>(board.elements[17])->position.x += shift > 0.0f ? 1.0f : -1.0f;
    board.world.changes.mark_changed<core::Transform>(board.elements[17]);
    board.frame();
  }
  state.counters["passes"] = static_cast<double>(board.system.membership_passes());
}
BENCHMARK(FrameSystemAfterOneMove)->Unit(benchmark::kMicrosecond);

void FrameSystemZoomChange(benchmark::State& state) {
  FrameBenchBoard board;
  bool zoomed = false;
  for (auto _ : state) {
    zoomed = !zoomed;
    board.world.resource_mut<core::ViewZoom>()->zoom = zoomed ? 2.0f : 1.0f;
    board.frame();
  }
}
BENCHMARK(FrameSystemZoomChange)->Unit(benchmark::kMicrosecond);

// What the membership pass cannot do without: every element's world box against every frame's.
void BareOverlapLoop(benchmark::State& state) {
  FrameBenchBoard board;
  std::vector<FrameBox> frames;
  board.world.query<const plugins::frame::Frame, const core::BoundingBox, const core::Transform>().for_each(
      [&](core::Entity entity, const plugins::frame::Frame&, const core::BoundingBox& bounds,
          const core::Transform& transform) { frames.push_back(FrameBox{entity, core::transformed_aabb(bounds, transform)}); });
  std::vector<core::Rect> boxes;
  for (const core::Entity element : board.elements) {
    boxes.push_back(core::transformed_aabb(*board.world.get<core::BoundingBox>(element),
                                           *board.world.get<core::Transform>(element)));
  }
  for (auto _ : state) {
    // A count, not a sum: a running float sum would chain every call on the one before.
    std::size_t inside = 0;
    for (const core::Rect& box : boxes) {
      for (const FrameBox& frame : frames) inside += plugins::frame::frame_overlap(box, frame.box) > 0.5f ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["calls"] = static_cast<double>(boxes.size() * frames.size());
}
BENCHMARK(BareOverlapLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
