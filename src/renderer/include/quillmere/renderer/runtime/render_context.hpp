#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "quillmere/gpu/device.hpp"
#include "quillmere/gpu/surface.hpp"

namespace quillmere::renderer {

// The GPU state the render context owns: device, queue, the target configuration and the back end.
struct GpuState {
  std::shared_ptr<gpu::Surface> surface;  // absent for the headless engine
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  gpu::SurfaceConfiguration config;
  std::uint32_t sample_count = 1;
  gpu::BackendCode backend = gpu::BackendCode::webgpu;
};

// The state the engine build gives its headless context: no surface, an rgba8unorm target (colours are
// stored as the codecs give them; see the colour rule in gpu/types.hpp) of
// 1280 × 720 for render attachments, one sample, and the device's own back-end code (the gl back end
// answers WebGL2, so renderers take their data-texture paths).
GpuState headless_gpu_state(std::shared_ptr<gpu::Device> device);

// Records a new target size when both sides are non-zero (the last non-zero size stays otherwise) and
// configures the surface again when there is one.
void resize_render_target(GpuState& state, std::uint32_t width, std::uint32_t height);

struct DepthTarget {
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
  std::uint32_t width = 0;  // clamped to at least 1
  std::uint32_t height = 0;
};

// Depth24PlusStencil8 textures for render attachments only, one level; 0 sizes and samples become 1.
// "depth_stencil_texture" is the render context's own; "export_depth_texture" (one sample) serves texture
// frames.
gpu::Result<DepthTarget> create_depth_stencil_texture(gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t sample_count);
gpu::Result<DepthTarget> create_export_depth_texture(gpu::Device& device, std::uint32_t width, std::uint32_t height);

// A frame on a presentation surface, cleared and ready for the board passes.
struct Frame {
  std::unique_ptr<gpu::CommandEncoder> encoder;
  std::shared_ptr<gpu::Texture> surface_texture;
  std::shared_ptr<gpu::TextureView> view;
  std::shared_ptr<gpu::TextureView> depth_view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t draw_count = 0;
};

using ClearColor = std::array<double, 4>;

class RenderContext {
 public:
  virtual ~RenderContext() = default;

  virtual gpu::BackendCode backend() const = 0;
  virtual const GpuState* gpu() const = 0;
  virtual GpuState* gpu_mut() = 0;
  virtual void attach_gpu(GpuState state) = 0;
  // No frame without GPU state (not an error); an error text when the frame cannot be had.
  virtual std::expected<std::optional<Frame>, std::string> begin_frame() = 0;
  virtual void submit_frame(std::optional<Frame> frame) = 0;
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_clear_color(ClearColor color) = 0;
};
// The frame loop recognises the headless context, and reaches its clear colour, with dynamic_cast.

// The program's render context: the board is drawn into offscreen textures the application supplies, so
// it normally has no surface.
class HeadlessRenderContext final : public RenderContext {
 public:
  gpu::BackendCode backend() const override { return backend_; }
  const GpuState* gpu() const override { return gpu_ ? &*gpu_ : nullptr; }
  GpuState* gpu_mut() override { return gpu_ ? &*gpu_ : nullptr; }
  void attach_gpu(GpuState state) override;
  std::expected<std::optional<Frame>, std::string> begin_frame() override;
  void submit_frame(std::optional<Frame> frame) override;
  void resize(std::uint32_t width, std::uint32_t height) override;
  void set_clear_color(ClearColor color) override { clear_color_ = color; }

  const ClearColor& clear_color() const { return clear_color_; }
  const std::optional<DepthTarget>& depth_target() const { return depth_target_; }
  // The error of the last depth-target rebuild the device refused, if any.
  const std::optional<gpu::GpuError>& last_error() const { return last_error_; }

 private:
  void rebuild_depth_target(std::uint32_t width, std::uint32_t height);

  ClearColor clear_color_{1.0, 1.0, 1.0, 1.0};
  std::optional<DepthTarget> depth_target_;
  std::optional<GpuState> gpu_;
  gpu::BackendCode backend_ = gpu::BackendCode::webgpu;
  std::optional<gpu::GpuError> last_error_;
};

}  // namespace quillmere::renderer
