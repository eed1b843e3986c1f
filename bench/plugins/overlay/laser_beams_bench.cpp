#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/gl.hpp"
#include "quillmere/plugins/overlay/render/laser_beams.hpp"
#include "quillmere/plugins/overlay/render/overlay_geometry.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "support/headless_gl.hpp"

namespace {

using namespace quillmere;

constexpr double now = 100'000.0;

// Eight users each sweeping a full trail of 256 points over the last 1.9 s, on curves of their own, points
// 7 ms apart and a few pixels apart so that thinning keeps most of them.
core::LaserTrails eight_full_trails() {
  core::LaserTrails trails;
  for (int user = 0; user < 8; ++user) {
    core::LaserTrail trail{{1.0f, 0.2f * user, 0.5f}, {}};
    for (int k = 0; k < 256; ++k) {
      const float t = static_cast<float>(k) * 0.05f;
      trail.points.push_back({200.0f * user + 120.0f * std::cos(t) + 4.0f * k,
                              100.0f * std::sin(t * (1.0f + 0.1f * user)) + 2.0f * k, now - 1900.0 + 7.0 * k});
    }
    trails.trails["user-" + std::to_string(user)] = std::move(trail);
  }
  return trails;
}

void BM_LaserBeamsEightUsers(benchmark::State& state) {
  const auto trails = eight_full_trails();
  plugins::overlay::LaserBeams beams;
  std::vector<plugins::overlay::OverlayInstance> dots;
  for (auto _ : state) {
    plugins::overlay::build_laser_beams_into(beams, &trails, now, 1.0f);
    dots.clear();
    plugins::overlay::append_head_dots(beams.head_dots, dots);
    benchmark::DoNotOptimize(beams.vertices.data());
    benchmark::DoNotOptimize(dots.data());
  }
  state.counters["vertices"] = static_cast<double>(beams.vertices.size());
}
BENCHMARK(BM_LaserBeamsEightUsers)->Unit(benchmark::kMicrosecond);

// The whole overlay prepare of the same frame on the headless GL back end: the beams, the head dots, the
// draw items and the upload of the 6.5 MB of vertices into the laser buffer.
void BM_OverlayPrepareEightLaserUsers(benchmark::State& state) {
  auto gl = kavelo::test::open_headless_gl();
  if (!gl) {
    state.SkipWithError(gl.error().message.c_str());
    return;
  }
  auto* device = &gl->device;
  {
    plugins::overlay::OverlayRenderer overlay;
    const renderer::GpuState gpu_state = renderer::headless_gpu_state(*device);
    if (auto built = overlay.init_gpu(gpu_state); !built) {
      state.SkipWithError(built.error().message.c_str());
      return;
    }
    core::WorldContext world;
    world.insert_resource(eight_full_trails());
    const std::vector<core::Entity> visible = {world.spawn()};
    const plugins::overlay::OverlayInteraction interaction{};
    plugins::overlay::OverlayFrame frame;
    frame.gpu = &gpu_state;
    frame.interaction = &interaction;
    frame.camera = {1280, 720, 0, 0, 1};
    frame.visible_entities = visible;
    frame.world = &world;
    frame.now_ms = now;
    std::vector<plugins::overlay::OverlayDrawItem> items;
    for (auto _ : state) {
      items.clear();
      if (auto prepared = overlay.prepare(frame, items); !prepared) {
        state.SkipWithError(prepared.error().message.c_str());
        break;
      }
      benchmark::DoNotOptimize(items.data());
    }
    state.counters["vertices"] = static_cast<double>(overlay.laser_vertices().size());
  }
  device->reset();  // GL objects go while their context is current
}
BENCHMARK(BM_OverlayPrepareEightLaserUsers)->Unit(benchmark::kMicrosecond);

// A busy editing frame: a selection frame with handles and rotate icon, a lasso path, guides and outlines.
void BM_PreviewInstancesBusyFrame(benchmark::State& state) {
  namespace preview = core::preview;
  std::vector<core::PreviewItem> items;
  items.push_back(preview::SelectionFrame{0, true, 10, 10, 400, 300, 0.3f, false, {}});
  preview::DashedPath lasso;
  for (int k = 0; k < 512; ++k) lasso.points.push_back({300.0f + 200.0f * std::cos(k * 0.0123f), 300.0f + 150.0f * std::sin(k * 0.0123f)});
  items.push_back(std::move(lasso));
  for (int k = 0; k < 32; ++k) items.push_back(preview::GuideLine{{0, 10.0f * k}, {1000, 10.0f * k}, {1, 0, 0, 1}});
  for (int k = 0; k < 64; ++k) items.push_back(preview::FaintRect{10.0f * k, 0, 10.0f * k + 8, 8});
  renderer::Camera camera{1280, 720, 300, 200, 1.5f};
  plugins::overlay::OverlayLists lists;
  for (auto _ : state) {
    lists.clear();
    plugins::overlay::build_preview_instances(items, camera, {}, lists);
    benchmark::DoNotOptimize(lists.upper.data());
  }
  state.counters["instances"] = static_cast<double>(lists.upper.size());
}
BENCHMARK(BM_PreviewInstancesBusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
