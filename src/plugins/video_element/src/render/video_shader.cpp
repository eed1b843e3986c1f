/*
 * Builds the descriptor of the video card's shader module. Both stages come from the same GLSL
 * text, told apart by a define placed ahead of it; the vertex stage also gets the shared card quad
 * code appended.
 */
#include "render/video_shader.hpp"

#include <string>

#include "quillmere/renderer/runtime/camera_glsl.hpp"
#include "render/video_glsl.hpp"

namespace quillmere::plugins::video_element {
namespace {

std::string video_stage_source(std::string_view stage_define, std::string_view appended) {
  // GLSL wants #version ahead of everything else, so the stage define follows it and still
  // precedes the text that tests it.
  std::string source = "#version 330 core\n#define ";
  source += stage_define;
  source += "\n";
  source += renderer::camera_uniform_glsl;
  // Restarts the line count, so that compiler messages number lines from the start of video_glsl
  // and not from the text put before it.
  source += "#line 1\n";
  source += video_glsl;
  source += appended;
  return source;
}

}  // namespace

gpu::ShaderModuleDescriptor video_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "video_shader";
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, video_stage_source("VIDEO_VERTEX_STAGE", renderer::card_quad_vertex_glsl)},
      {"fs_main", gpu::ShaderStage::fragment, video_stage_source("VIDEO_FRAGMENT_STAGE", {})},
  };
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"VideoUniform", 1, 0}};
  descriptor.textures = {{"video_texture", 1, 1, 2}};
  return descriptor;
}

}  // namespace quillmere::plugins::video_element
