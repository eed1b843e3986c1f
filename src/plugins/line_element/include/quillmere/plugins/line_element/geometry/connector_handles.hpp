#pragma once

// The handles of a connector that a user can grab, named by a small value that travels as a 32-bit id in
// the "handle_edit_preview" tool state and in remote previews; and how a polyline's points move when one
// is dragged, and how it is tidied afterwards.

#include <cstdint>
#include <span>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::line_element {

enum class ConnectorHandleKind : std::uint8_t {
  // The start of a line; the first point of a polyline.
  Start = 0,
  // The end of a line; the last point of a polyline.
  End = 1,
  // The middle of a line, dragged to bend it.
  Bend = 2,
  // An inner point of a polyline.
  Point = 3,
  // The middle of polyline segment `index` (points index and index + 1).
  SegmentMiddle = 4,
  // The connector's label.
  Label = 5,
};

struct ConnectorHandle {
  ConnectorHandleKind kind = ConnectorHandleKind::Start;
  // The point or segment of a Point or SegmentMiddle handle; 0 for the others.
  std::uint32_t index = 0;

  static constexpr ConnectorHandle start() { return {ConnectorHandleKind::Start, 0}; }
  static constexpr ConnectorHandle end() { return {ConnectorHandleKind::End, 0}; }
  static constexpr ConnectorHandle bend() { return {ConnectorHandleKind::Bend, 0}; }
  static constexpr ConnectorHandle label() { return {ConnectorHandleKind::Label, 0}; }
  static constexpr ConnectorHandle point(std::uint32_t i) { return {ConnectorHandleKind::Point, i}; }
  static constexpr ConnectorHandle segment_middle(std::uint32_t i) { return {ConnectorHandleKind::SegmentMiddle, i}; }

  friend constexpr bool operator==(const ConnectorHandle&, const ConnectorHandle&) = default;
};

inline constexpr std::uint32_t handle_id_start = 0;
inline constexpr std::uint32_t handle_id_end = 1;
inline constexpr std::uint32_t handle_id_bend = 2;
inline constexpr std::uint32_t handle_id_label = 0xC000;
inline constexpr std::uint32_t handle_id_segment_bit = 0x8000;
// Point(i) is i + this.
inline constexpr std::uint32_t handle_id_point_base = 3;

// Point(i) is i + 3, SegmentMiddle(i) is i with bit 0x8000 set. Round trips hold for points up to 0x7FFC
// and segments up to 0x3FFF (segment 0x4000 would read back as the label).
std::uint32_t encode_handle_id(ConnectorHandle handle);
ConnectorHandle decode_handle_id(std::uint32_t id);

// Moves point i of the polyline to `target`: an orthogonal polyline keeps its segments horizontal and
// vertical (an inner point goes to the nearer of its two corners, an end point drags its neighbour
// sideways), any other point goes to the target; then tidy_polyline_after_edit. An index past the end
// changes nothing.
void move_polyline_point(core::PolylineGeometry& polyline, std::size_t index, core::Vec2 target);

// The same move on a bare point list, followed by simplify_orthogonal_points for an orthogonal list, or
// by simplify_free_points when `simplify` is set.
void move_path_point(std::vector<core::Vec2>& points, std::size_t index, core::Vec2 target, bool orthogonal,
                     bool simplify);

// Removes the points an edit left redundant: an orthogonal polyline always, a free one only while it has no
// real handle and is not auto-smoothed. A handle list of empty entries then follows the point count.
void tidy_polyline_after_edit(core::PolylineGeometry& polyline);

// Drops inner points within 5 of a neighbour, or on one horizontal or vertical run (within 5) with both.
void simplify_orthogonal_points(std::vector<core::Vec2>& points);
// Drops inner points within 2 of a neighbour, or within 2 of the chord of their neighbours where the path
// turns by less than 8 degrees.
void simplify_free_points(std::vector<core::Vec2>& points);

// True when no entry has an in or out offset; true for an empty list.
bool handles_all_empty(std::span<const core::PolylineHandle> handles);

}  // namespace quillmere::plugins::line_element
