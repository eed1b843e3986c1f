// A drag frame of the connector preparation: one shape among 300 is dragged by a transform override while
// 100 elbow and 100 curved connectors are bound to it (both ends autoCenter), beside the same frame with
// the connectors left unbound. Counters give the milliseconds per frame of the route, resolve and scan
// timers. Alone: choose_curve_sides for one curved connector between two shapes.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/curve_sides.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;

// Must exceed twice the connectors per kind: connector i ends at shape 1 + i, so 200 connectors
// use shapes 1 to 200 and the rest are unconnected.
constexpr int drag_shape_count = 300;
constexpr int drag_connectors_per_kind = 100;
// Half of the 80 by 60 rounded rectangle that each shape's geometry holds; the two must change
// together for boxes and outlines to agree.
constexpr Vec2 drag_half{40, 30};

// Builds the whole board once and then replays drag frames on it. The constructor runs one full
// prepare of all the connectors, so that later frames start from a prepared state. The frame
// context points at this object's own state, visible set and interaction, so a board must stay
// where it was constructed and not be copied or moved.
struct DragBoard {
  explicit DragBoard(bool bound) : device(std::make_shared<gpu::null::NullDevice>()),
                                   state(renderer::headless_gpu_state(device)) {
    state.sample_count = 1;
    (void)lines.set_up(state);
    for (int i = 0; i < drag_shape_count; ++i) {
      // Twenty shapes to a row, 200 apart across and 160 down, so shape 1 sits at (-1700, -1100).
      // Shape 0, the dragged one, goes to the origin instead of its grid place.
      const Vec2 at{float(i % 20) * 200.0f - 1900.0f, float(i / 20) * 160.0f - 1100.0f};
      shapes.push_back(add_shape(i == 0 ? Vec2{0, 0} : at));
    }
    dragged = shapes[0];
    for (int i = 0; i < 2 * drag_connectors_per_kind; ++i) {
      const Entity target = shapes[1 + i];
      const Vec2 far = world.get<core::Transform>(target)->position;
      core::PolylineGeometry polyline;
      polyline.thickness = 2;
      // Paths are given in board coordinates, from the right edge of the dragged shape to the left
      // edge of the target, which matches the sides bound below. For connector 0 they run from
      // (40, 0) to (-1740, -1100), and the elbow turns at x = -850.
      const Vec2 from{drag_half.x, 0};
      const Vec2 to{far.x - drag_half.x, far.y};
      if (i < drag_connectors_per_kind) {
        const float middle = (from.x + to.x) * 0.5f;
        polyline.points = {from, {middle, from.y}, {middle, to.y}, to};
        polyline.orthogonal = true;
      } else {
        polyline.points = {from, to};
        // One pair of handles per point: the first point has no incoming handle and the last no
        // outgoing one, as no curve lies beyond them.
        polyline.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{60, 0}}, {Vec2{-60, 0}, std::nullopt}};
      }
      const core::Rect box = polyline_bounds(polyline);
      const Entity e = world.spawn();
      (void)world.insert_component(e, polyline);
      (void)world.insert_component(e, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}});
      (void)world.insert_component(e, core::Transform{});
      if (bound) {
        LineBinding binding;
        // The optional has to hold an endpoint before its fields can be set through the arrow.
        // Every connector starts at the dragged shape, so moving that one shape affects all 200
        // bound connectors.
        binding.start = BindingEndpoint{};
        binding.start->anchor = BindingAnchor::AutoCenter;
        binding.start->side = BindingSide::Right;
        binding.start->target = dragged;
        binding.end = BindingEndpoint{};
        binding.end->anchor = BindingAnchor::AutoCenter;
        binding.end->side = BindingSide::Left;
        binding.end->target = target;
        (void)world.insert_component(e, binding);
      }
      connectors.push_back(e);
    }
    visible = core::EntitySet(connectors.begin(), connectors.end());
    frame.camera = renderer::Camera{8000.0f, 6000.0f, 0.0f, 0.0f, 1.0f};
    frame.gpu = &state;
    frame.visible = &visible;
    frame.interaction = &interaction;
    // Takes the set-up's draw items and is dropped with the constructor; it hides the member of
    // the same name, which only the drag frames fill.
    std::vector<renderer::DrawItem> items;
    frame.rebuild_all = true;
    lines.prepare(world, connectors, frame, items);
    // From here on a frame no longer asks for a full rebuild, and clearing the recorded changes
    // keeps the set-up's insertions out of the first timed frame.
    frame.rebuild_all = false;
    world.changes.clear();
  }

  Entity add_shape(Vec2 at) {
    const Entity e = world.spawn();
    (void)world.insert_component(e, core::Transform{at});
    (void)world.insert_component(e, core::BoundingBox{{-drag_half.x, -drag_half.y}, {drag_half.x, drag_half.y}});
    (void)world.insert_component(e, core::Geometry{core::Geometry::rounded_rect, {80, 60, 8}});
    return e;
  }

  // One frame of the drag: the shape's override moves on a small circle so every frame moves it.
  void drag_frame(int step) {
    const float angle = float(step % 64) * 0.1f;
    // The override leaves the stored transform at the origin. Step 0 gives (40, 0) and step 63, at
    // angle 6.3, about (40, 0.5); step 64 wraps back to (40, 0), so neighbouring steps still
    // differ.
    interaction.transform_overrides[dragged] = core::Transform{{40.0f * std::cos(angle), 30.0f * std::sin(angle)}};
    items.clear();
    // The entity list is empty, unlike in the constructor, so the moved override is the only thing
    // that differs from the frame before.
    lines.prepare(world, {}, frame, items);
  }

  // Declared before the GPU state because members are initialised in declaration order and the
  // state is built from the device.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  LineElementRenderer lines;
  core::WorldContext world;
  core::InteractionState interaction;
  std::vector<Entity> shapes;
  std::vector<Entity> connectors;
  Entity dragged;
  core::EntitySet visible;
  renderer::FrameContext frame;
  std::vector<renderer::DrawItem> items;
};

void run_drag(benchmark::State& state, bool bound) {
  DragBoard board(bound);
  double route = 0, resolve = 0, scan = 0;
  int sampled = 0;
  int step = 0;
  for (auto _ : state) {
    // Copied by value, since the reference taken after the frame may show the same running totals.
    // The difference is this frame's share: a route total going from 3.0 to 3.4 ms adds 0.4.
    const PrepareDiagnostics before = prepare_diagnostics();
    board.drag_frame(step++);
    const PrepareDiagnostics& after = prepare_diagnostics();
    // A window that closed in this frame starts its sums anew; that frame is left out of the split.
    if (after.count == before.count + 1) {
      route += after.route_ms - before.route_ms;
      resolve += after.resolve_ms - before.resolve_ms;
      scan += after.scan_ms - before.scan_ms;
      ++sampled;
    }
    benchmark::DoNotOptimize(board.items.data());
  }
  // The averages divide by the frames that were sampled, not by all iterations; with none sampled
  // the three counters are left out rather than dividing by zero.
  if (sampled > 0) {
    state.counters["route_ms"] = route / sampled;
    state.counters["resolve_ms"] = resolve / sampled;
    state.counters["scan_ms"] = scan / sampled;
  }
  state.counters["items"] = double(board.items.size());
}

// Both boards hold the same shapes, paths and visible set and differ only in the binding
// component, so the gap between the two times is the cost of following the bindings.
void BM_DragFrameBoundConnectors(benchmark::State& state) { run_drag(state, true); }
void BM_DragFrameUnboundConnectors(benchmark::State& state) { run_drag(state, false); }

void BM_ChooseCurveSides(benchmark::State& state) {
  core::WorldContext world;
  core::InteractionState interaction;
  const auto shape = [&](Vec2 at) {
    const Entity e = world.spawn();
    (void)world.insert_component(e, core::Transform{at});
    (void)world.insert_component(e, core::BoundingBox{{-drag_half.x, -drag_half.y}, {drag_half.x, drag_half.y}});
    (void)world.insert_component(e, core::Geometry{core::Geometry::rounded_rect, {80, 60, 8}});
    return e;
  };
  const Entity a = shape({0, 0});
  const Entity b = shape({420, 260});
  BindingEndpoint start;
  start.anchor = BindingAnchor::AutoCenter;
  start.target = a;
  // Copies the anchor and leaves the side at its default for both ends; only the target is then
  // replaced.
  BindingEndpoint end = start;
  end.target = b;
  // The middle of the right edge of a, at 0 + 40, and of the left edge of b, at 420 - 40 = 380.
  const std::vector<Vec2> points{{40, 0}, {380, 260}};
  const std::optional<std::vector<core::PolylineHandle>> handles =
      std::vector<core::PolylineHandle>{{std::nullopt, Vec2{60, 0}}, {Vec2{-60, 0}, std::nullopt}};
  // Transforms and boxes are looked up once, before the loop, so the timing covers the side choice
  // and not these lookups.
  const core::Transform ta = *world.get<core::Transform>(a);
  const core::Transform tb = *world.get<core::Transform>(b);
  const core::Rect ra = core::transformed_aabb(*world.get<core::BoundingBox>(a), ta);
  const core::Rect rb = core::transformed_aabb(*world.get<core::BoundingBox>(b), tb);
  for (auto _ : state) {
    // After the handles the last point is passed first and the first point second, the reverse of
    // the start and end order used by the other arguments.
    auto route = choose_curve_sides(start, end, world, interaction, points, handles, points.back(), points.front(), ta,
                                    tb, ra, rb);
    benchmark::DoNotOptimize(route);
  }
}

BENCHMARK(BM_DragFrameBoundConnectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrameUnboundConnectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseCurveSides)->Unit(benchmark::kMicrosecond);

}  // namespace

