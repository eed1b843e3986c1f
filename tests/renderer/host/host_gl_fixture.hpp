#pragma once

// A board engine host built by the scene on headless GL, as the board integration builds one, for tests
// that read back what a host draws.

#include <memory>

#include "quillmere/renderer/host/host.hpp"
#include "quillmere/scene/host_build.hpp"
#include "support/gpu_context.hpp"
#include "support/host_harness.hpp"

namespace quillmere::renderer::test {

class HostGlTest : public kavelo::test::GlDeviceTest {
 protected:
  void TearDown() override {
    host_.reset();  // GL objects go while the context is still current
    GlDeviceTest::TearDown();
  }

  // Builds the host with an rgba8 surface of the given size and sizes its view to match.
  void build(const scene::PluginConstructors& constructors, std::uint32_t width, std::uint32_t height) {
    auto state = headless_gpu_state(device_);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    state.config.width = width;
    state.config.height = height;
    host_ = scene::build_host(constructors, scene::HostBuildOptions{{}, &clock_, std::move(state)});
    ASSERT_TRUE(host_);
    host_->resize(width, height, 1.0f, width, height);
  }

  kavelo::test::ManualClock clock_{1'700'000'000'000};
  std::unique_ptr<Host> host_;
};

}  // namespace quillmere::renderer::test
