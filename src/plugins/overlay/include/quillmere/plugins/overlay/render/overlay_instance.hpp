#pragma once

#include <array>
#include <cstddef>

#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::plugins::overlay {

// What an instance of the overlay pipeline draws; the values are the shader's `shape_type`.
enum class OverlayShape : int {
  world_line = 0,    // p0 -> p1 in world units
  circle = 1,        // centred at p0 in world units, radius in screen pixels
  screen_line = 2,   // p0 -> p1 in screen pixels
  filled_rect = 3,   // p0 = min, p1 = max in world units
};

// One instanced primitive of the overlay and icon pipelines: 64 bytes, laid out as the vertex buffer reads it.
struct OverlayInstance {
  std::array<float, 2> p0{};
  std::array<float, 2> p1{};
  std::array<float, 4> fill_color{};    // straight alpha
  std::array<float, 4> stroke_color{};  // circle border only
  float stroke_width = 0.0f;            // screen pixels
  float shape_type = 0.0f;
  float radius = 0.0f;  // screen pixels
  float padding = 0.0f;

  friend constexpr bool operator==(const OverlayInstance&, const OverlayInstance&) = default;
};
static_assert(sizeof(OverlayInstance) == 64);
static_assert(offsetof(OverlayInstance, fill_color) == 16 && offsetof(OverlayInstance, stroke_width) == 48 &&
              offsetof(OverlayInstance, shape_type) == 52 && offsetof(OverlayInstance, radius) == 56);

// The 32-byte camera uniform of the overlay shaders (their own, smaller than the shared camera uniform).
struct OverlayCamera {
  std::array<float, 2> viewport_size{800.0f, 600.0f};  // pixels
  float zoom = 1.0f;
  float _padding = 0.0f;
  std::array<float, 2> camera_offset{};  // world point at the viewport centre
  std::array<float, 2> _padding2{};

  static OverlayCamera from_camera(const renderer::Camera& camera);
  friend constexpr bool operator==(const OverlayCamera&, const OverlayCamera&) = default;
};
static_assert(sizeof(OverlayCamera) == 32);

using Rgba = std::array<float, 4>;

// The chrome's colours, straight alpha.
namespace colors {
inline constexpr Rgba selection_blue{0.231f, 0.51f, 0.965f, 1.0f};
inline constexpr Rgba faint_blue{0.231f, 0.51f, 0.965f, 0.6f};
inline constexpr Rgba path_blue{0.19f, 0.44f, 0.84f, 1.0f};
inline constexpr Rgba layout_orange{1.0f, 0.56f, 0.0f, 1.0f};
inline constexpr Rgba drop_zone_orange{1.0f, 0.56f, 0.0f, 0.12f};
inline constexpr Rgba dash_grey{0.5f, 0.5f, 0.5f, 0.6f};
inline constexpr Rgba handle_white{1.0f, 1.0f, 1.0f, 1.0f};
}  // namespace colors

}  // namespace quillmere::plugins::overlay
