#pragma once

// The per-instance GPU record of one shape and how it is built from the shape's components. The record is
// a vertex buffer with per-instance stepping: 35 floats, stride 140 bytes, shader locations 0 to 15.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::plugins::shape_element {

struct ShapeElementInstance {
  std::array<float, 2> position{};       // 0, location 0
  std::array<float, 2> scale{};          // 8, location 1
  std::array<float, 2> size{};           // 16, location 2
  float rotation = 0.0f;                 // 24, location 3
  float shape_type = 0.0f;               // 28, location 4
  float corner_radius = 0.0f;            // 32, location 5
  float stroke_width = 0.0f;             // 36, location 6
  std::array<float, 4> fill_color{};     // 40, location 7
  std::array<float, 4> stroke_color{};   // 56, location 8 (a gradient's end colour)
  std::array<float, 2> shadow_offset{};  // 72, location 9
  float shadow_blur_radius = 0.0f;       // 80, location 10
  std::array<float, 4> shadow_color{};   // 84, location 11
  float shadow_top_width = 0.0f;         // 100, location 12
  float shadow_bottom_width = 0.0f;      // 104, location 13
  std::array<float, 4> border_radius{};  // 108, location 14 (top right, bottom right, top left, bottom left)
  // x gradient type (0 none, 1 linear, 2 radial), y gradient angle, z database stroke pattern, w spacing.
  std::array<float, 4> packed_params{};  // 124, location 15

  friend bool operator==(const ShapeElementInstance&, const ShapeElementInstance&) = default;
};
static_assert(sizeof(ShapeElementInstance) == 140);
static_assert(offsetof(ShapeElementInstance, rotation) == 24);
static_assert(offsetof(ShapeElementInstance, fill_color) == 40);
static_assert(offsetof(ShapeElementInstance, shadow_offset) == 72);
static_assert(offsetof(ShapeElementInstance, shadow_color) == 84);
static_assert(offsetof(ShapeElementInstance, border_radius) == 108);
static_assert(offsetof(ShapeElementInstance, packed_params) == 124);

inline constexpr std::size_t shape_instance_stride = sizeof(ShapeElementInstance);

// The shader's kind number of a Geometry kind: equal up to 12; arrowBoth 16, speechBubble 17, cloud 13,
// db 15, cross 14. A kind outside the table passes through, and the shader draws it as an ellipse.
std::uint32_t shader_shape_type(std::uint32_t geometry_kind);

// The record of a shape placed by its world transform. Without a Fill the fill colour is clear; a gradient
// puts its end colour into stroke_color, and the shader then draws no stroke.
ShapeElementInstance build_shape_instance(const core::Transform& world, const core::Geometry& geometry,
                                          const core::Fill* fill, const core::Stroke* stroke,
                                          const core::Shadow* shadow, const core::DbStrokeStyle* db_style);

}  // namespace quillmere::plugins::shape_element
