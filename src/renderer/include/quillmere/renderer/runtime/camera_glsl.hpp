#pragma once

#include <string_view>

namespace quillmere::renderer {

// The camera uniform block as the board's GLSL 3.30 programs declare it: std140, laid out as CameraUniform.
inline constexpr std::string_view camera_uniform_glsl = R"(layout(std140) uniform CameraUniform {
  mat4 view_proj;
  mat4 inv_view_proj;
  vec2 position;
  float zoom;
  float _padding1;
  vec2 viewport_size;
  vec2 _padding2;
} camera;
)";

// The vertex stage of a card quad (the unit quad of card_quad.hpp): the corner scaled to the card's world
// size, turned about the card's centre, moved to its top-left corner and seen through the camera, with the
// corner's uv passed on as `v_uv`. It reads `card.world_pos`, `card.world_size` and `card.rotation`: the
// program declares its card's uniform block with the instance name `card`.
inline constexpr std::string_view card_quad_vertex_glsl = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 tex_coord;
out vec2 v_uv;

void main() {
  vec2 local = position * card.world_size;
  if (abs(card.rotation) > 0.0001) {
    vec2 centre = card.world_size * 0.5;
    vec2 p = local - centre;
    float c = cos(card.rotation);
    float s = sin(card.rotation);
    local = vec2(p.x * c - p.y * s, p.x * s + p.y * c) + centre;
  }
  gl_Position = camera.view_proj * vec4(card.world_pos + local, 0.0, 1.0);
  v_uv = tex_coord;
}
)";

}  // namespace quillmere::renderer
