#pragma once

// The two text programs, SDF and vector, as GLSL 3.30 texts assembled per back end: in storage mode the
// element transforms and the vector geometry tables are storage buffers, in data-texture mode they are
// textures 2048 texels wide read with integer texel loads. One assembled text holds both stages, each
// behind its own stage macro; the shader module gives every entry point the text with its macro set.

#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::text_element {

enum class TextBindingMode { storage, data_texture };

inline constexpr std::string_view geometry_marker = "//__TEXTV_GEOM_BINDINGS__";
inline constexpr std::string_view transform_marker = "//__TEXTV_TRANSFORM_BINDING__";

// The vector text before assembly: both marker lines still in it.
std::string_view vector_text_template();

// Declarations, then the transform piece (after the data-texture coordinate piece in data-texture mode),
// then the two stages.
std::string assemble_sdf_source(TextBindingMode mode);
// The template with every marker line replaced by its piece; the coordinate piece appears once.
std::string assemble_vector_source(TextBindingMode mode);

// Modules "sdf-text-shader" and "vector-text-shader" with entry points "vs_main" and "fs_main" and the
// bindings of their uniform blocks and textures.
gpu::ShaderModuleDescriptor sdf_shader_descriptor(TextBindingMode mode);
gpu::ShaderModuleDescriptor vector_shader_descriptor(TextBindingMode mode);

}  // namespace quillmere::plugins::text_element
