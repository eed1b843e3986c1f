#pragma once

// A headless GL device for tests that draw (Mesa's software rasteriser through EGL, no display needed),
// and small helpers around offscreen targets. Binaries that include this link quillmere_gpu.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quillmere/gpu/gl.hpp"
#include "quillmere/gpu/readback.hpp"
#include "support/png_image.hpp"

namespace kavelo::test {

class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = quillmere::gpu::gl::HeadlessContext::create();
    ASSERT_TRUE(context) << context.error().message;
    context_ = std::move(*context);
    auto device = quillmere::gpu::gl::create_device();
    ASSERT_TRUE(device) << device.error().message;
    device_ = std::move(*device);
  }

  void TearDown() override {
    device_.reset();  // GL objects go while their context is still current
    context_.reset();
  }

  quillmere::gpu::Device& device() { return *device_; }

  // A colour target that can be drawn into and read back.
  std::shared_ptr<quillmere::gpu::Texture> make_target(std::uint32_t width, std::uint32_t height,
                                                       quillmere::gpu::TextureFormat format) {
    using namespace quillmere::gpu;
    auto texture = device_->create_texture({"test_target", {width, height, 1}, 1, 1, TextureDimension::d2, format,
                                            TextureUsage::render_attachment | TextureUsage::copy_src |
                                                TextureUsage::texture_binding});
    EXPECT_TRUE(texture) << texture.error().message;
    return texture ? *texture : nullptr;
  }

  // A pass into `target` cleared to opaque white, with `depth` as its depth-stencil attachment.
  static quillmere::gpu::RenderPassDescriptor white_pass(std::string label, quillmere::gpu::Texture& target,
                                                         quillmere::gpu::Texture& depth) {
    using namespace quillmere::gpu;
    RenderPassDescriptor descriptor;
    descriptor.label = std::move(label);
    descriptor.color_attachments.push_back({*target.create_view(), nullptr, LoadOp::clear, StoreOp::store, {1, 1, 1, 1}});
    RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *depth.create_view();
    descriptor.depth_stencil_attachment = depth_attachment;
    return descriptor;
  }

  void submit(quillmere::gpu::CommandEncoder& encoder) {
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().message;
    std::vector<quillmere::gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    auto submitted = device_->queue()->submit(std::move(submission));
    ASSERT_TRUE(submitted) << submitted.error().message;
  }

  quillmere::gpu::TextureReadback read(const std::shared_ptr<quillmere::gpu::Texture>& texture) {
    auto readback = quillmere::gpu::read_texture(*device_, texture);
    EXPECT_TRUE(readback) << readback.error().message;
    return readback ? std::move(*readback) : quillmere::gpu::TextureReadback{};
  }

  std::unique_ptr<quillmere::gpu::gl::HeadlessContext> context_;
  std::shared_ptr<quillmere::gpu::Device> device_;
};

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(Rgba8, Rgba8) = default;
};

inline std::ostream& operator<<(std::ostream& out, Rgba8 pixel) {
  return out << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", " << int(pixel.a) << ")";
}

// The pixel at column x, row y (row 0 at the top) of an 8-bit RGBA readback.
inline Rgba8 pixel_at(const quillmere::gpu::TextureReadback& readback, std::uint32_t x, std::uint32_t y) {
  Rgba8 pixel;
  std::memcpy(&pixel, readback.bytes.data() + std::size_t{y} * readback.bytes_per_row + std::size_t{x} * 4, 4);
  return pixel;
}

// An 8-bit RGBA readback as an image for golden comparisons.
inline RgbaImage to_image(const quillmere::gpu::TextureReadback& readback) {
  RgbaImage image;
  image.width = readback.width;
  image.height = readback.height;
  image.pixels.resize(readback.bytes.size());
  std::memcpy(image.pixels.data(), readback.bytes.data(), readback.bytes.size());
  return image;
}

}  // namespace kavelo::test
