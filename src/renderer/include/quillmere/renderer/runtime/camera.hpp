#pragma once

#include <array>
#include <cstddef>

#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::renderer {

struct Point2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(Point2, Point2) = default;
};

// Which part of the infinite board the view shows. Screen points have their origin at the view's top-left
// corner with y downwards; world y grows downwards too, so a point below the centre shows below it.
struct Camera {
  float width = 800.0f;   // viewport width in logical screen units
  float height = 600.0f;  // viewport height in logical screen units
  float x = 0.0f;         // world point at the centre of the view
  float y = 0.0f;
  float zoom = 1.0f;  // screen units per world unit

  // A zoom of 0 divides by zero: the engine host keeps the zoom within its limits.
  Point2 screen_to_world(float screen_x, float screen_y) const;
  Point2 world_to_screen(float world_x, float world_y) const;
  // The world rectangle the view shows: the centre ± half the viewport over the zoom.
  core::Rect visible_world_rect() const;

  friend constexpr bool operator==(const Camera&, const Camera&) = default;
};

// The camera as every canvas shader reads it at bind group 0, binding 0: 160 bytes, laid out like the
// shader struct (std140 in GLSL gives the same offsets). Matrices are column-major, four floats a column.
struct CameraUniform {
  std::array<float, 16> view_proj{};      // world -> clip
  std::array<float, 16> inv_view_proj{};  // clip -> world
  std::array<float, 2> position{};
  float zoom = 0.0f;
  float _padding1 = 0.0f;
  std::array<float, 2> viewport_size{};
  std::array<float, 2> _padding2{};

  static constexpr std::size_t byte_size = 160;

  static CameraUniform from_camera(const Camera& camera);

  // Little-endian bytes in field order, the paddings zero; what the uniform buffer receives.
  std::array<std::byte, byte_size> to_bytes() const;
};

static_assert(sizeof(CameraUniform) == CameraUniform::byte_size);

// The general inverse of a column-major 4x4 matrix (cofactors over the determinant); a singular matrix
// gives all zeros.
std::array<float, 16> invert_matrix(const std::array<float, 16>& m);

}  // namespace quillmere::renderer
