#pragma once

#include "quillmere/gpu/device.hpp"

// The connector programs, GLSL 3.30 core. Each module holds one stage; every stage reads the camera block
// "CameraUniform" at group 0, binding 0. Coverage, caps, joins, arrow clipping, label gaps, patterns and
// anti-aliasing are all computed per pixel, so a zoom change needs no new instances.
namespace quillmere::plugins::line_element {

// "line-vertex-shader" (vs_main) and "line-fragment-shader" (fs_main): LineInstance records.
gpu::ShaderModuleDescriptor line_vertex_shader_descriptor();
gpu::ShaderModuleDescriptor line_fragment_shader_descriptor();

// "arrow-vertex-shader" (vs_main) and "arrow-fragment-shader" (fs_main): ArrowInstance records.
gpu::ShaderModuleDescriptor arrow_vertex_shader_descriptor();
gpu::ShaderModuleDescriptor arrow_fragment_shader_descriptor();

// "lines_handle_shader": vs_main and fs_main of HandleInstance records, with premultiplied output.
gpu::ShaderModuleDescriptor handle_shader_descriptor();

}  // namespace quillmere::plugins::line_element
