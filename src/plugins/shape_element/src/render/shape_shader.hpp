#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::shape_element {

// "shape_shader": the vertex stage "vs_main" and the fragment stages "fs_main" (shadow, fill or gradient,
// inner stroke, the document's lines) and "fs_stencil_mask" (the shape's area only), GLSL 3.30 core. The
// camera block "CameraUniform" is bound at group 0, binding 0.
gpu::ShaderModuleDescriptor shape_shader_descriptor();

}  // namespace quillmere::plugins::shape_element
