#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::video_element {

// "video_shader": "vs_main" places the unit quad at the card's world rectangle, turned about its centre;
// "fs_main" paints the poster with the play button and the duration pill over it. Blocks "CameraUniform" at
// group 0 binding 0 and "VideoUniform" at group 1 binding 0; the sampler2D "video_texture" combines group 1's
// texture (binding 1) with its sampler (binding 2).
gpu::ShaderModuleDescriptor video_shader_descriptor();

}  // namespace quillmere::plugins::video_element
