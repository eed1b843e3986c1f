#pragma once

// A presentation surface: what a window hands the GPU layer to draw frames into. The desktop board draws
// offscreen and copies into the window itself, so no back end here makes surfaces; the interface lets
// the render context's surface path be written and tested.

#include <memory>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu {

enum class SurfaceStatus : std::uint8_t { success, suboptimal, timeout, occluded, outdated, lost, validation };

// "Timeout", "Occluded", "Outdated", "Lost", "Validation" (and "Success", "Suboptimal").
std::string_view to_string(SurfaceStatus status);

struct SurfaceTexture {
  SurfaceStatus status = SurfaceStatus::success;
  std::shared_ptr<Texture> texture;  // present on success and suboptimal
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual void configure(Device& device, const SurfaceConfiguration& config) = 0;
  virtual SurfaceTexture get_current_texture() = 0;
  virtual void present(const std::shared_ptr<Texture>& texture) = 0;
};

}  // namespace quillmere::gpu
