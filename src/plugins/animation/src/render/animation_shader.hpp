#pragma once

// The animation shader's GLSL: a vertex stage placing one rotated quad per instance, and a fragment stage
// that draws the instance's baked frame from signed distances and winding numbers. The fragment text is a
// template whose geometry bindings are filled in per mode: data textures (what GL 3.3 runs) or storage
// buffers (GLSL 4.30; assembled for back ends that have them).

#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::animation {

// Where the geometry bindings go in the fragment template.
inline constexpr std::string_view geometry_bindings_marker = "//__ANIM_GEOM_BINDINGS__";

std::string_view vertex_shader_text();
std::string_view fragment_shader_template();
// The fragment text with every marker replaced by the mode's binding block.
std::string fragment_shader(bool data_texture_mode);

gpu::ShaderModuleDescriptor vertex_shader_descriptor();
gpu::ShaderModuleDescriptor fragment_shader_descriptor(bool data_texture_mode);

}  // namespace quillmere::plugins::animation
