/*
 * Times the camera's arithmetic on its own: deriving a uniform from a camera, writing a uniform
 * out as bytes and mapping a screen point to the world. No host or GPU device is involved.
 */
#include <benchmark/benchmark.h>

#include "quillmere/renderer/runtime/camera.hpp"

namespace {

using quillmere::renderer::Camera;
using quillmere::renderer::CameraUniform;

// Computed whenever the camera changed, i.e. every frame of a pan or zoom.
void BM_CameraUniformFromCamera(benchmark::State& state) {
  Camera camera{1920, 1080, 120.5f, -42.25f, 1.5f};
  for (auto _ : state) {
    // Changes the input each round, so the uniform can't be computed once and reused.
    camera.x += 0.25f;
    auto uniform = CameraUniform::from_camera(camera);
    benchmark::DoNotOptimize(uniform);
  }
}
BENCHMARK(BM_CameraUniformFromCamera);

void BM_CameraUniformBytes(benchmark::State& state) {
  const auto uniform = CameraUniform::from_camera(Camera{1920, 1080, 0, 0, 1});
  for (auto _ : state) {
    auto bytes = uniform.to_bytes();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CameraUniformBytes);

void BM_ScreenToWorld(benchmark::State& state) {
  const Camera camera{1920, 1080, 120.5f, -42.25f, 1.5f};
  float x = 0;
  for (auto _ : state) {
    // The camera is constant here, so the moving x keeps each conversion a new one.
    x += 1.0f;
    auto point = camera.screen_to_world(x, 300.0f);
    benchmark::DoNotOptimize(point);
  }
}
BENCHMARK(BM_ScreenToWorld);

}  // namespace
