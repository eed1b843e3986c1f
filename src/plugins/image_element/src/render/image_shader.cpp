#include "render/image_shader.hpp"

#include <string>
#include <string_view>

#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::image_element {
namespace {

// 48 bytes under std140, the offsets of the renderer's record: 0, 8, 16, 20, then six paddings.
constexpr std::string_view image_block = R"(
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
} card;
)";

// The world's y axis points down and texture row 0 is the bitmap's top row, so uv (0, 0) lands on
// world_pos. fwidth is taken before the branch: derivatives are undefined inside non-uniform control flow.
constexpr std::string_view fragment_stage = R"(
uniform sampler2D image_texture;
in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
  vec4 color = texture(image_texture, v_uv);
  float r = card.corner_radius;
  vec2 half_size = card.world_size * 0.5;
  vec2 p = (v_uv - vec2(0.5, 0.5)) * card.world_size;
  vec2 q = abs(p) - half_size + vec2(r, r);
  float d = min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
  float aa = max(fwidth(d), 0.0001);
  if (r > 0.0) {
    color.a *= 1.0 - smoothstep(-aa, aa, d);
  }
  out_color = color;
}
)";

std::string image_blocks() {
  std::string text = "#version 330 core\n";
  text += renderer::camera_uniform_glsl;
  text += image_block;
  return text;
}

}  // namespace

gpu::ShaderModuleDescriptor image_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "image_shader";
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, image_blocks() + std::string(renderer::card_quad_vertex_glsl)},
      {"fs_main", gpu::ShaderStage::fragment, image_blocks() + std::string(fragment_stage)},
  };
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"ImageUniform", 1, 0}};
  descriptor.textures = {{"image_texture", 1, 1, 2}};
  return descriptor;
}

}  // namespace quillmere::plugins::image_element
