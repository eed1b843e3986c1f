/*
 * Measures whole render frames over large boards on the null device, from the first frame to idle,
 * panning and moving-parent frames. Two renderers split the entities by index parity, so
 * neighbouring elements often belong to different ones. A Board owns world, camera and runtime;
 * its frame() draws and then clears the recorded changes, so each later frame sees just what
 * happened since the one before. The benchmarks differ in what they change between frames.
 */
#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace {

using namespace quillmere;

// Owns the entities of its parity and gives each one item with its world bounds.
class ParityRenderer final : public renderer::ElementRenderer {
 public:
  // The name is kept as a view, so the text must outlive the renderer; the string literals passed
  // here do.
  ParityRenderer(std::string_view name, std::uint32_t parity) : name_(name), parity_(parity) {}
  std::string_view name() const override { return name_; }
  std::span<const core::TypeId> watched_components() const override {
    // Static because the returned span refers to this array after the call ends.
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    // Parities 0 and 1 give disjoint sets, so with both renderers registered each entity with a
    // box has exactly one owner.
    return entity.index % 2 == parity_ && static_cast<bool>(world.get<core::BoundingBox>(entity));
  }
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext&,
               std::vector<renderer::DrawItem>& out) override {
    for (const core::Entity entity : entities) {
      renderer::DrawItem item;
      item.entity = entity;
      item.renderer = name_;
      // If no world bounds come back, the item is still added, with its bounds left at their
      // defaults.
      if (const auto r = renderer::entity_world_bounds(world, entity)) item.bounds = {r->min_x, r->min_y, r->max_x, r->max_y};
      out.push_back(item);
    }
  }

 private:
  std::string_view name_;
  std::uint32_t parity_;
};

struct Board {
  explicit Board(std::size_t count, float spacing) {
    runtime.register_renderer(std::make_unique<ParityRenderer>("shape", 0));
    runtime.register_renderer(std::make_unique<ParityRenderer>("text-element", 1));
    runtime.attach_gpu(renderer::headless_gpu_state(std::make_shared<gpu::null::NullDevice>()));
    // Rounded down, so the last row may be partial: 50,000 gives 223 columns and 225 rows, while
    // 40,000 gives an exact 200 by 200. Boxes are 0.8 of the spacing wide and don't touch.
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(count)));
    for (std::size_t i = 0; i < count; ++i) {
      const core::Entity e = world.spawn();
      (void)world.insert_component(e, core::BoundingBox{{0, 0}, {spacing * 0.8f, spacing * 0.8f}});
      (void)world.insert_component(
          e, core::Transform{{static_cast<float>(i % side) * spacing, static_cast<float>(i / side) * spacing}, {1, 1}, 0, 0});
    }
  }
  // The changes are cleared after rendering, never before, because the frame must still see them.
  // Without the clearing, every frame would treat old changes as new.
  void frame() {
    renderer::FrameRenderOutput out;
    renderer::render_frame(out, runtime, world, camera, runtime.render_context->gpu(), &interaction, 1.0f);
    world.changes.clear();
    benchmark::DoNotOptimize(out.group_count);
  }
  renderer::RenderRuntime runtime;
  core::WorldContext world;
  core::InteractionState interaction;
  renderer::Camera camera{1920, 1080, 0, 0, 1};
};

void BM_FirstFrame50k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A board has just one first frame, so each round builds a new one while the timer is stopped.
    Board board(50'000, 10.0f);
    // At zoom 0.4 the view spans 4,800 by 2,700 units, more than the board's 2,230 by 2,250.
    board.camera = {1920, 1080, 1100, 1100, 0.4f};
    state.ResumeTiming();
    board.frame();
  }
}
BENCHMARK(BM_FirstFrame50k)->Unit(benchmark::kMillisecond);

void BM_SteadyFrame50k(benchmark::State& state) {
  Board board(50'000, 10.0f);
  board.camera = {1920, 1080, 1100, 1100, 0.4f};
  // The first frame's preparation is done before the loop, so the timed frames find no changes in
  // the world and an unmoved camera.
  board.frame();
  for (auto _ : state) board.frame();
}
BENCHMARK(BM_SteadyFrame50k)->Unit(benchmark::kMicrosecond);

// About 10,000 elements in view; every frame moves the camera by a few units.
void BM_Pan10kVisible(benchmark::State& state) {
  Board board(40'000, 10.0f);
  // A view of 1,000 by 1,000 units at a pitch of 10 holds about 100 by 100 elements.
  board.camera = {1000, 1000, 500, 500, 1.0f};
  board.frame();
  float step = 3.0f;
  for (auto _ : state) {
    board.camera.x += step;
    // Turns round at both ends. From 500 in steps of 3 the camera reaches 1403, flips, and the
    // next step brings it back to 1400, which is within range, so it doesn't flip again at once.
    if (board.camera.x > 1400.0f || board.camera.x < 500.0f) step = -step;
    board.frame();
  }
}
BENCHMARK(BM_Pan10kVisible)->Unit(benchmark::kMillisecond);

// 20,000 elements, each with a label hanging under it that the other renderer draws; every frame a map's
// layout moves 500 of the elements, and each renderer prepares the labels of those it does not draw.
void BM_Move500ParentsOf20k(benchmark::State& state) {
  Board board(20'000, 10.0f);
  std::vector<core::Entity> parents;
  // Gathered before the labels exist, since they have transforms too and would otherwise be
  // listed. It also keeps the spawning out of a running query.
  for (auto [entity, transform] : board.world.query<const core::Transform>()) parents.push_back(entity);
  for (const core::Entity parent : parents) {
    const core::Entity label = board.world.spawn();
    (void)board.world.insert_component(label, core::BoundingBox{{0, 0}, {6.0f, 2.0f}});
    (void)board.world.insert_component(label, core::Transform{{1, 1}, {1, 1}, 0, 0});
    (void)board.world.insert_component(label, core::Parent{parent});
  }
  board.camera = {1920, 1080, 700, 700, 0.6f};
  board.frame();
  std::size_t next = 0;
  float offset = 0.5f;
  for (auto _ : state) {
    for (int moved = 0; moved < 500; ++moved) {
      const core::Entity parent = parents[next];
      // 7 shares no factor with 20,000, so every parent is visited once before the order repeats,
      // which takes 40 frames of 500. The moved parents are also spread over the board instead of
      // being consecutive.
      next = (next + 7) % parents.size();
      board.world.get_mut<core::Transform>(parent)->position.x += offset;
      // The position is written in place, so the change is recorded explicitly for the next frame
      // to pick up.
      board.world.changes.mark_changed<core::Transform>(parent);
    }
    offset = -offset;
    board.frame();
  }
}
BENCHMARK(BM_Move500ParentsOf20k)->Unit(benchmark::kMicrosecond);

}  // namespace
