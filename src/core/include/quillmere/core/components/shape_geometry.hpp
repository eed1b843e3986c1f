#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillmere::core {

// The outline kind and size of a shape element. Shared here because every text box asks whether its
// entity is a shape: a shape's label is placed and captured by the shape, not by the text box.
struct Geometry {
  static constexpr std::string_view type_path = "quillmere_plugin_shape_element::components::Geometry";

  // 0 circle, 1 rect, 2 roundedRect, 3 ellipse, 4 document, 5 triangle, 6 diamond, 7 pentagon, 8 hexagon,
  // 9 star, 10 octagon, 11 arrowRight, 12 arrowLeft, 13 arrowBoth, 14 speechBubble, 15 cloud, 16 db, 17 cross.
  std::uint32_t kind = 1;
  // circle: radius; ellipse: rx, ry; roundedRect: width, height, corner radius; document: width, height,
  // fold size; every other kind: width, height.
  std::array<float, 3> values{};

  friend constexpr bool operator==(const Geometry&, const Geometry&) = default;
};

}  // namespace quillmere::core
