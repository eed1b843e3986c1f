#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::grid {

// "grid_shader": the camera block at (0, 0), the settings block at (0, 1).
gpu::ShaderModuleDescriptor grid_shader_descriptor();

}  // namespace quillmere::plugins::grid
