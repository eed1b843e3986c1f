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

}  // namespace quillmere::renderer
