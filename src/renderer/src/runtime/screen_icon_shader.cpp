/*
 * Describes a shader program that draws a textured rectangle given in screen pixels, with the
 * vertex source joined from a version line, the caller's camera block and a fixed body.
 */
#include "quillmere/renderer/runtime/screen_icon_shader.hpp"

#include <utility>

namespace quillmere::renderer {

namespace {

// Expects viewport_size from the camera block. The y axis is flipped: in an 800 by 600 viewport,
// pixel (400, 150) lands at (0.0, 0.5).
constexpr std::string_view screen_icon_vertex = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 rect_min;
layout(location = 3) in vec2 rect_max;
out vec2 v_uv;

void main() {
  vec2 corner = rect_min + position * (rect_max - rect_min);
  v_uv = uv;
  gl_Position = vec4(corner.x / viewport_size.x * 2.0 - 1.0, 1.0 - corner.y / viewport_size.y * 2.0, 0.0, 1.0);
}
)";

// Colour leaves multiplied by alpha, so blending should not multiply it again: (1, 0.5, 0) at
// alpha 0.5 becomes (0.5, 0.25, 0).
constexpr std::string_view screen_icon_fragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D icon_texture;
layout(location = 0) out vec4 frag_color;
void main() {
  vec4 texel = texture(icon_texture, v_uv);
  frag_color = vec4(texel.rgb * texel.a, texel.a);
}
)";

}  // namespace

gpu::ShaderModuleDescriptor screen_icon_shader_descriptor(std::string label, std::string camera_block_name,
                                                          std::string_view camera_block) {
  // GLSL wants the version directive ahead of any declaration, so it precedes the camera block.
  std::string vertex = "#version 330 core\n";
  vertex += camera_block;
  vertex += screen_icon_vertex;
  return {std::move(label),
          {{"vs_main", gpu::ShaderStage::vertex, std::move(vertex)},
           {"fs_main", gpu::ShaderStage::fragment, std::string(screen_icon_fragment)}},
          {{std::move(camera_block_name), 0, 0}},
          {{"icon_texture", 0, 1, 2}}};
}

}  // namespace quillmere::renderer
