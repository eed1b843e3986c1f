#pragma once

// The image and mesh programs of PDF pages for the GL back end ("pdf-image-shader", "pdf-mesh-shader"):
// the GLSL texts of shaders/pdf_image.glsl and shaders/pdf_mesh.glsl, and where their names are bound.

#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::pdf {

// The texts of the shader files, compiled into the program.
extern const std::string_view pdf_image_glsl_text;
extern const std::string_view pdf_mesh_glsl_text;

// The whole program text of one stage ("VERTEX_STAGE" or "FRAGMENT_STAGE") of a page shader.
std::string pdf_page_stage_source(std::string_view body, std::string_view stage_macro);

// Group 0: the camera block; group 1: 0 the quad's uniform block, 1 its texture sampled through 2.
gpu::ShaderModuleDescriptor pdf_image_shader_descriptor();
// Group 0: the camera block; group 1: 0 the mesh uniform block.
gpu::ShaderModuleDescriptor pdf_mesh_shader_descriptor();

}  // namespace quillmere::plugins::pdf
