#pragma once

// A headless GL context with a device made on it, for benchmarks that draw. The device is declared after
// the context, so it (and every GL object it still holds) goes first, while its context is still current.

#include <memory>

#include "quillmere/gpu/gl.hpp"

namespace kavelo::test {

struct HeadlessGl {
  std::unique_ptr<quillmere::gpu::gl::HeadlessContext> context;
  std::shared_ptr<quillmere::gpu::Device> device;
};

inline quillmere::gpu::Result<HeadlessGl> open_headless_gl() {
  auto context = quillmere::gpu::gl::HeadlessContext::create();
  if (!context) return std::unexpected(std::move(context.error()));
  auto device = quillmere::gpu::gl::create_device();
  if (!device) return std::unexpected(std::move(device.error()));
  return HeadlessGl{std::move(*context), std::move(*device)};
}

}  // namespace kavelo::test
