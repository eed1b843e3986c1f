#include "render/image_shader.hpp"

#include <string>
#include <string_view>

namespace quillmere::plugins::image_element {
namespace {

constexpr std::string_view blocks = R"(#version 330 core
layout(std140) uniform CameraUniform {
  mat4 view_proj;
  mat4 inv_view_proj;
  vec2 position;
  float zoom;
  float _padding1;
  vec2 viewport_size;
  vec2 _padding2;
} camera;

// 48 bytes under std140, the offsets of the renderer's record: 0, 8, 16, 20, then six paddings.
layout(std140) uniform ImageUniform {
  vec2 world_pos;   // top-left corner of the unturned rectangle, world units
  vec2 world_size;
  float rotation;   // radians, about the rectangle's centre
  float corner_radius;  // world units; 0 is a sharp rectangle
  float _pad0;
  float _pad1;
  float _pad2;
  float _pad3;
  float _pad4;
  float _pad5;
} image;
)";

constexpr std::string_view vertex_stage = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 tex_coord;
out vec2 v_uv;

void main() {
  vec2 local = position * image.world_size;
  if (abs(image.rotation) > 0.0001) {
    vec2 centre = image.world_size * 0.5;
    vec2 p = local - centre;
    float c = cos(image.rotation);
    float s = sin(image.rotation);
    local = vec2(p.x * c - p.y * s, p.x * s + p.y * c) + centre;
  }
  vec2 world = image.world_pos + local;
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  v_uv = tex_coord;
}
)";

// The world's y axis points down and texture row 0 is the bitmap's top row, so uv (0, 0) lands on
// world_pos. fwidth is taken before the branch: derivatives are undefined inside non-uniform control flow.
constexpr std::string_view fragment_stage = R"(
uniform sampler2D image_texture;
in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
  vec4 color = texture(image_texture, v_uv);
  float r = image.corner_radius;
  vec2 half_size = image.world_size * 0.5;
  vec2 p = (v_uv - vec2(0.5, 0.5)) * image.world_size;
  vec2 q = abs(p) - half_size + vec2(r, r);
  float d = min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
  float aa = max(fwidth(d), 0.0001);
  if (r > 0.0) {
    color.a *= 1.0 - smoothstep(-aa, aa, d);
  }
  out_color = color;
}
)";

}  // namespace

gpu::ShaderModuleDescriptor image_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "image_shader";
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, std::string(blocks) + std::string(vertex_stage)},
      {"fs_main", gpu::ShaderStage::fragment, std::string(blocks) + std::string(fragment_stage)},
  };
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"ImageUniform", 1, 0}};
  descriptor.textures = {{"image_texture", 1, 1, 2}};
  return descriptor;
}

}  // namespace quillmere::plugins::image_element
