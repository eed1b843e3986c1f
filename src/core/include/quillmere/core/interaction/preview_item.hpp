#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// Something the editor overlay draws this frame on behalf of a tool: frames, marquees, guides, drop zones.
// World coordinates are board units; screen coordinates are pixels of the render target, y downwards.
// Only DashedPath owns memory.
namespace preview {

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// Box selection rectangle, screen.
struct Marquee {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend constexpr bool operator==(const Marquee&, const Marquee&) = default;
};
// Lasso outline, screen.
struct DashedPath {
  std::vector<Point> points;
  friend bool operator==(const DashedPath&, const DashedPath&) = default;
};
// World rectangle drawn faintly.
struct FaintRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend constexpr bool operator==(const FaintRect&, const FaintRect&) = default;
};
// Drawn as screen pixels.
struct DashedBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend constexpr bool operator==(const DashedBox&, const DashedBox&) = default;
};
// Where a dragged item would be inserted, world.
struct InsertionLine {
  Point p0, p1;
  friend constexpr bool operator==(const InsertionLine&, const InsertionLine&) = default;
};
// A container that would receive the dragged items, world.
struct DropZone {
  Point min, max;
  friend constexpr bool operator==(const DropZone&, const DropZone&) = default;
};
// The frame around the selection with its handles, world.
struct SelectionFrame {
  // 0 corners and edge midpoints, 1 corners, 2 edge midpoints, 3 none.
  std::uint8_t handle_mode = 0;
  bool rotate_handle = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float angle = 0;  // radians
  bool has_pivot = false;
  Point pivot;
  friend constexpr bool operator==(const SelectionFrame&, const SelectionFrame&) = default;
};
// Snapping or alignment guide, world.
struct GuideLine {
  Point p0, p1;
  Rgba color;
  friend constexpr bool operator==(const GuideLine&, const GuideLine&) = default;
};
// Tags 8 and 9 are kept so that the numbering stays fixed; the overlay does not draw them.
struct Reserved8 {
  float values[4] = {0, 0, 0, 0};
  friend constexpr bool operator==(const Reserved8&, const Reserved8&) = default;
};
struct Reserved9 {
  float values[4] = {0, 0, 0, 0};
  friend constexpr bool operator==(const Reserved9&, const Reserved9&) = default;
};
struct EntityOutline {
  Entity entity;
  friend constexpr bool operator==(const EntityOutline&, const EntityOutline&) = default;
};
// World rectangle turned by `angle` (radians) about its centre.
struct RotatedOutline {
  float angle = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend constexpr bool operator==(const RotatedOutline&, const RotatedOutline&) = default;
};
// Sizes in screen pixels, centre in world units.
struct Ring {
  float radius = 0;
  float border_width = 0;
  Point center;
  Rgba border_color;
  friend constexpr bool operator==(const Ring&, const Ring&) = default;
};
// Width in screen pixels, end points in world units.
struct Segment {
  float width = 0;
  Point p0, p1;
  Rgba color;
  friend constexpr bool operator==(const Segment&, const Segment&) = default;
};
struct DashedRotatedBox {
  float angle = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend constexpr bool operator==(const DashedRotatedBox&, const DashedRotatedBox&) = default;
};
// Sizes in screen pixels, centre in world units.
struct Dot {
  float radius = 0;
  float border_width = 0;
  Point center;
  Rgba fill;
  Rgba border;
  friend constexpr bool operator==(const Dot&, const Dot&) = default;
};

}  // namespace preview

// The alternatives' positions are the kinds' tags (0 Marquee ... 15 Dot); never reorder them.
using PreviewItem = std::variant<preview::Marquee, preview::DashedPath, preview::FaintRect, preview::DashedBox,
                                 preview::InsertionLine, preview::DropZone, preview::SelectionFrame,
                                 preview::GuideLine, preview::Reserved8, preview::Reserved9,
                                 preview::EntityOutline, preview::RotatedOutline, preview::Ring,
                                 preview::Segment, preview::DashedRotatedBox, preview::Dot>;

// The one-byte tag of an item's kind.
inline std::uint8_t preview_tag(const PreviewItem& item) { return static_cast<std::uint8_t>(item.index()); }

}  // namespace quillmere::core
