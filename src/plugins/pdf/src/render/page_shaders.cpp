/*
 * Assembles the GLSL of the image and mesh page programs and describes their bindings to the GPU
 * layer. Each program keeps both stages in one text, which is turned into two sources that differ
 * only in the macro defined at the top.
 */
#include "render/page_shaders.hpp"

#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::pdf {

// The order matters: GLSL wants the version directive first, and the stage macro and camera block
// must precede the body for it to use them.
std::string pdf_page_stage_source(std::string_view body, std::string_view stage_macro) {
  std::string text = "#version 330 core\n#define ";
  text += stage_macro;
  text += "\n";
  text += renderer::camera_uniform_glsl;
  text += body;
  return text;
}

gpu::ShaderModuleDescriptor pdf_image_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "pdf-image-shader";
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, pdf_page_stage_source(pdf_image_glsl_text, "VERTEX_STAGE")},
      {"fs_main", gpu::ShaderStage::fragment, pdf_page_stage_source(pdf_image_glsl_text, "FRAGMENT_STAGE")}};
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"ImageUniform", 1, 0}};
  descriptor.textures = {{"image_tex", 1, 1, 2}};
  return descriptor;
}

gpu::ShaderModuleDescriptor pdf_mesh_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "pdf-mesh-shader";
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, pdf_page_stage_source(pdf_mesh_glsl_text, "VERTEX_STAGE")},
      {"fs_main", gpu::ShaderStage::fragment, pdf_page_stage_source(pdf_mesh_glsl_text, "FRAGMENT_STAGE")}};
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"MeshUniform", 1, 0}};
  return descriptor;
}

}  // namespace quillmere::plugins::pdf
