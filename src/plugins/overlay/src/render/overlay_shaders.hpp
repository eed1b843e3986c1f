#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::overlay {

// The three programs of the overlay; each reads the 32-byte overlay camera at group 0, binding 0.
gpu::ShaderModuleDescriptor overlay_shader_descriptor();
gpu::ShaderModuleDescriptor laser_shader_descriptor();
gpu::ShaderModuleDescriptor icon_shader_descriptor();

}  // namespace quillmere::plugins::overlay
