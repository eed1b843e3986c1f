#pragma once

// The glyph program "pdf-vector-shader" for the GL back end: the GLSL text of shaders/pdf_vector.glsl with
// the data-texture geometry bindings in place of its marker, and where its names are bound.

#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::pdf {

// The text of shaders/pdf_vector.glsl, compiled into the program.
extern const std::string_view pdf_vector_glsl_text;

inline constexpr std::string_view pdf_geometry_marker = "//__PDF_GEOM_BINDINGS__";

// The whole program text of one stage ("VERTEX_STAGE" or "FRAGMENT_STAGE").
std::string pdf_vector_stage_source(std::string_view stage_macro);

// Group 0: the camera block; group 1: 0 the uniforms, 1 glyph records, 2 curve points, 3 grid infos, 4 the
// grid atlas (all textures read with texelFetch, no samplers).
gpu::ShaderModuleDescriptor pdf_vector_shader_descriptor();

}  // namespace quillmere::plugins::pdf
