/*
 * Builds the GLSL for drawing freehand strokes as six entry points, a vertex and a fragment stage
 * for each of three programs. Each stage is a complete shader text joined from a version line, the
 * camera block where positions are transformed, and one of the bodies below. The color and aa
 * pairs share the same two bodies.
 */
#include "render/freedraw_shader.hpp"

#include <string>
#include <string_view>

#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::freedraw {

namespace {

constexpr std::string_view stencil_vertex = R"(
layout(location = 0) in vec2 i_position;
void main() { gl_Position = camera.view_proj * vec4(i_position, 0.0, 1.0); }
)";

constexpr std::string_view stencil_fragment = R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(0.0); }
)";

constexpr std::string_view color_vertex = R"(
layout(location = 0) in vec2 i_position;
layout(location = 1) in vec4 i_color;
out vec4 v_color;
void main() {
  gl_Position = camera.view_proj * vec4(i_position, 0.0, 1.0);
  v_color = i_color;
}
)";

// Scales rgb by alpha after interpolation: red at alpha 0.5 leaves as (0.5, 0, 0, 0.5).
constexpr std::string_view color_fragment = R"(
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(v_color.rgb * v_color.a, v_color.a); }
)";

std::string program(std::string_view body, bool with_camera) {
  // GLSL wants the version directive ahead of all other code, so the bodies carry none; the camera
  // block must in turn precede the body that uses it.
  std::string text = "#version 330 core\n";
  // Only view_proj is read; the block keeps the shared camera's 160-byte layout.
  if (with_camera) text += renderer::camera_uniform_glsl;
  text += body;
  return text;
}

}  // namespace

gpu::ShaderModuleDescriptor freedraw_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "Freedraw Shader";
  descriptor.entry_points = {
      {"vs_stencil", gpu::ShaderStage::vertex, program(stencil_vertex, true)},
      {"fs_stencil", gpu::ShaderStage::fragment, program(stencil_fragment, false)},
      {"vs_color", gpu::ShaderStage::vertex, program(color_vertex, true)},
      {"fs_color", gpu::ShaderStage::fragment, program(color_fragment, false)},
      {"vs_aa", gpu::ShaderStage::vertex, program(color_vertex, true)},
      {"fs_aa", gpu::ShaderStage::fragment, program(color_fragment, false)},
  };
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

}  // namespace quillmere::plugins::freedraw
