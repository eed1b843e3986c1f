#include "render/video_shader.hpp"

#include <string>

#include "render/video_glsl.hpp"

namespace quillmere::plugins::video_element {
namespace {

std::string video_stage_source(std::string_view stage_define) {
  std::string source = "#version 330 core\n#define ";
  source += stage_define;
  source += "\n#line 1\n";
  source += video_glsl;
  return source;
}

}  // namespace

gpu::ShaderModuleDescriptor video_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "video_shader";
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, video_stage_source("VIDEO_VERTEX_STAGE")},
      {"fs_main", gpu::ShaderStage::fragment, video_stage_source("VIDEO_FRAGMENT_STAGE")},
  };
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"VideoUniform", 1, 0}};
  descriptor.textures = {{"video_texture", 1, 1, 2}};
  return descriptor;
}

}  // namespace quillmere::plugins::video_element
