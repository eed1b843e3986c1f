#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// What the shape tool shows while the user drags out a shape: the future outline in world units, drawn
// from the dragged box alone (no stroke inset, no Geometry), so that it can be rebuilt on every move.
namespace quillmere::plugins::shape {

// The kinds the shape tool creates, in the order of their numbers.
enum class ShapeToolKind : std::uint8_t {
  rect = 0,
  rounded_rect,
  circle,
  triangle,
  diamond,
  pentagon,
  hexagon,
  star,
  octagon,
  arrow_right,
  arrow_left,
  arrow_both,
  speech_bubble,
  cloud,
  db,
  cross,
};
inline constexpr std::size_t shape_tool_kind_count = 16;

// The kind a "shapeType" setting names, compared exactly; none for any other name ("ellipse", "Rect").
std::optional<ShapeToolKind> shape_tool_kind_from_name(std::string_view name);
// The name the kind is written under in a "shape" record ("roundedRect", "arrowBoth", "db").
std::string_view shape_tool_kind_record_name(ShapeToolKind kind);

// The box between the press and the pointer, y downwards.
struct DragBox {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  float center_x() const { return (left + right) / 2; }
  float center_y() const { return (top + bottom) / 2; }
  float half_width() const { return width() / 2; }
  float half_height() const { return height() / 2; }
};

DragBox drag_box(core::Vec2 start, core::Vec2 current);

// The outline of the kind in the box (the rounded rectangle with this corner radius); for a db the body only.
std::vector<core::Vec2> shape_tool_outline(ShapeToolKind kind, const DragBox& box, float corner_radius);

// The three open ring arcs a db shows below its lid, top ring first, 25 points each.
std::array<std::vector<core::Vec2>, 3> db_preview_ring_arcs(const DragBox& box);

// Samples a path of cubic segments between consecutive points (none back to the first) at `steps` steps
// per segment, sharing each segment's end with the next one's start. Fewer than two points, or a handle list
// of another length than the points, gives the points unchanged.
std::vector<core::Vec2> flatten_bezier_path(std::span<const core::Vec2> points,
                                            std::span<const core::PolylineHandle> handles, int steps);

}  // namespace quillmere::plugins::shape
