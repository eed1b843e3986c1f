#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::freedraw {

// "Freedraw Shader": three programs over the camera's world-to-clip matrix. vs_stencil/fs_stencil place
// stencil vertices and write nothing of note; vs_color/fs_color and vs_aa/fs_aa pass the straight-alpha
// colour through and write it premultiplied, so that the rim's interpolated alpha fades the edge.
gpu::ShaderModuleDescriptor freedraw_shader_descriptor();

}  // namespace quillmere::plugins::freedraw
