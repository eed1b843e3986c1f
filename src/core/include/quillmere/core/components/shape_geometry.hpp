#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// The outline kind and size of a shape element. Kept in the core because the element behaviours, the
// engine's selection frame and link badge and every text box read it (a shape's label is placed and captured
// by the shape, not by the text box). The shape element plug-in names its record (shape_element/components.hpp).
struct Geometry {
  static constexpr std::string_view type_path = "quillmere_plugin_shape_element::components::Geometry";

  static constexpr std::uint32_t circle = 0;
  static constexpr std::uint32_t rect = 1;
  static constexpr std::uint32_t rounded_rect = 2;
  static constexpr std::uint32_t ellipse = 3;
  static constexpr std::uint32_t document = 4;
  static constexpr std::uint32_t triangle = 5;
  static constexpr std::uint32_t diamond = 6;
  static constexpr std::uint32_t pentagon = 7;
  static constexpr std::uint32_t hexagon = 8;
  static constexpr std::uint32_t star = 9;
  static constexpr std::uint32_t octagon = 10;
  static constexpr std::uint32_t arrow_right = 11;
  static constexpr std::uint32_t arrow_left = 12;
  static constexpr std::uint32_t arrow_both = 13;
  static constexpr std::uint32_t speech_bubble = 14;
  static constexpr std::uint32_t cloud = 15;
  static constexpr std::uint32_t db = 16;
  static constexpr std::uint32_t cross = 17;
  static constexpr std::uint32_t kind_count = 18;

  // 0 circle, 1 rect, 2 roundedRect, 3 ellipse, 4 document, 5 triangle, 6 diamond, 7 pentagon, 8 hexagon,
  // 9 star, 10 octagon, 11 arrowRight, 12 arrowLeft, 13 arrowBoth, 14 speechBubble, 15 cloud, 16 db, 17 cross.
  std::uint32_t kind = 1;
  // circle: radius; ellipse: rx, ry; roundedRect: width, height, corner radius; document: width, height,
  // fold size; every other kind: width, height.
  std::array<float, 3> values{};

  friend constexpr bool operator==(const Geometry&, const Geometry&) = default;
};

// The tight local box of the outline, around the shape's centre: the regular polygons and the star by their
// vertices, the cloud by its lobes (which reach past its nominal box on the left and right); every other kind
// its half size. All zeros for a polygon or star without a positive width and height.
Rect geometry_local_bounds(const Geometry& geometry);

// The nominal full size: a circle 2r × 2r, an ellipse 2rx × 2ry, a cloud 1.13·width × 0.86·height, every
// other kind its width and height.
Vec2 geometry_extent(const Geometry& geometry);

}  // namespace quillmere::core
