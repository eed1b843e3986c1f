#pragma once

#include <cstdint>
#include <string_view>

#include "quillmere/utils/color.hpp"

// The paint of a shape-like element: how its area is filled, its stroke, its shadow and the stroke pattern
// of a database shape. Shapes, sticky notes, tables, buttons and cards carry them beside their Geometry.
// Colours are straight RGBA, each nominally 0 to 1. Kept in the core: the core's change-only writes and its
// button record read them, and kinds that do not build on the shape carry them. The shape element plug-in
// names their records (shape_element/components.hpp).
namespace quillmere::core {

// A solid colour or a two-colour gradient.
struct Fill {
  static constexpr std::string_view type_path = "quillmere_plugin_shape_element::components::Fill";

  static constexpr std::uint8_t linear_gradient = 0;
  static constexpr std::uint8_t radial_gradient = 1;
  static constexpr std::uint8_t solid = 2;

  // The solid colour of a solid fill. For a gradient its alpha carries the fill's opacity.
  utils::Color start{1.0f, 1.0f, 1.0f, 1.0f};
  utils::Color end{1.0f, 1.0f, 1.0f, 1.0f};
  // Radians, as the shader takes it.
  float angle = 0.0f;
  std::uint8_t gradient_kind = solid;

  static constexpr Fill solid_color(utils::Color color) { return Fill{color, color, 0.0f, solid}; }
  constexpr bool is_gradient() const { return gradient_kind != solid; }

  friend constexpr bool operator==(const Fill&, const Fill&) = default;
};

// Width in world units, before the entity's scale.
struct Stroke {
  static constexpr std::string_view type_path = "quillmere_plugin_shape_element::components::Stroke";

  utils::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  float width = 1.0f;

  friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// top_width and bottom_width are fractions (0 to 1) of the shape's half width that give the shadow its
// trapezoid.
struct Shadow {
  static constexpr std::string_view type_path = "quillmere_plugin_shape_element::components::Shadow";

  utils::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float blur_radius = 0.0f;
  float top_width = 0.0f;
  float bottom_width = 0.0f;

  friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

// The stroke of a database shape as its GPU record packs it. No registry key: the shape codec inserts it.
struct DbStrokeStyle {
  static constexpr std::string_view type_path = "quillmere_plugin_shape_element::components::DbStrokeStyle";

  static constexpr std::uint32_t solid = 0;
  static constexpr std::uint32_t dashed = 1;
  static constexpr std::uint32_t dotted = 2;
  static constexpr std::uint32_t wavy = 3;

  std::uint32_t pattern = solid;
  float spacing = 0.0f;

  friend constexpr bool operator==(const DbStrokeStyle&, const DbStrokeStyle&) = default;
};

}  // namespace quillmere::core
