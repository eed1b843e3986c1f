#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quillmere/gpu/types.hpp"

namespace quillmere::gpu {
class BindGroup;
class BindGroupLayout;
class Buffer;
class Device;
class RenderPipeline;
class Sampler;
class Texture;
class TextureView;
}  // namespace quillmere::gpu

namespace quillmere::renderer {

// What a cached background shows: the moving entities left out of it and the camera and target it was
// drawn for. Floats compare exactly (a NaN never matches).
struct DragCacheKey {
  std::vector<std::uint64_t> entities;  // 64-bit entity forms, ascending
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float zoom = 0.0f;

  friend bool operator==(const DragCacheKey&, const DragCacheKey&) = default;
};

struct DragCacheTexture {
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// While elements move, everything else is drawn once into `color`; later frames copy it to the target and
// draw only what moves on top. `moving_color` is sampled by the blit but never drawn into: it stays fully
// transparent, so the copy reproduces the cached background exactly.
struct DragCache {
  DragCacheKey key;
  std::optional<DragCacheTexture> color;
  std::optional<DragCacheTexture> moving_color;
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::BindGroupLayout> layout;
  std::shared_ptr<gpu::Sampler> sampler;
  std::shared_ptr<gpu::Buffer> uniform;
  std::shared_ptr<gpu::BindGroup> bind_group;
  gpu::TextureFormat format = gpu::TextureFormat::rgba8unorm;
  bool background_valid = false;
  bool moving_valid = false;
};

// Size of the blit uniform: inverse rows (1, 0) and (0, 1), base and current centre, each two f32.
inline constexpr std::uint64_t drag_cache_uniform_size = 32;

// Makes the blit objects when there are none or the target format changed (dropping the textures and the
// bind group then), and the two textures when absent or of another size. Objects the device refuses stay
// absent; the frame then draws nothing. Returns whether the cache can be drawn with.
bool ensure_drag_cache_resources(DragCache& cache, gpu::Device& device, gpu::TextureFormat format,
                                 std::uint32_t width, std::uint32_t height);

// Stores a new bind group "drag_cache_blit_bind" when both textures, the layout, the sampler and the
// uniform exist; otherwise leaves the record unchanged.
void build_drag_cache_bind_group(DragCache& cache, gpu::Device& device);

}  // namespace quillmere::renderer
