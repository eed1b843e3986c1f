#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::image_element {

// "image_shader": "vs_main" places the unit quad at the image's world rectangle, turned about its centre;
// "fs_main" samples the picture and, with a corner radius, fades it out past a rounded box. GLSL 3.30
// core. Blocks "CameraUniform" at group 0 binding 0 and "ImageUniform" at group 1 binding 0; the sampler2D
// "image_texture" combines group 1's texture (binding 1) with its sampler (binding 2).
gpu::ShaderModuleDescriptor image_shader_descriptor();

}  // namespace quillmere::plugins::image_element
