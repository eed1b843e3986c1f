#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

// Measures of elbow paths and of the sides their bound ends leave through, shared by the connector
// element's drawing of bound ends and by the connector tool's route passes. Points are board units.
namespace quillmere::plugins::line_element {

// A side value that names no side.
inline constexpr std::uint8_t no_side = 255;

// The unit vector out of a side of a target placed by `transform`: the side's own normal scaled by the
// transform's scale, rotated by its rotation and normalised; (0, 0) when that is degenerate.
core::Vec2 side_normal_world(BindingSide side, const core::Transform& transform);

enum class SegmentAxisKind : std::uint8_t { Horizontal = 0, Vertical = 1, Other = 2 };

struct SegmentAxis {
  // +1 or −1: the direction along the axis.
  float sign = 1.0f;
  SegmentAxisKind axis = SegmentAxisKind::Other;
  // The extent along the axis.
  float length = 0.0f;

  friend constexpr bool operator==(const SegmentAxis&, const SegmentAxis&) = default;
};

// Other when the segment is at most 1 long or moves more than 1 on both axes; vertical when it moves at
// most 1 in x, horizontal when at most 1 in y.
SegmentAxis classify_segment_axis(core::Vec2 a, core::Vec2 b);

// Changes between mostly horizontal (|dx| ≥ |dy|) and mostly vertical runs; runs of 0.01 or shorter are
// skipped.
std::size_t count_direction_changes(std::span<const core::Vec2> path);

// The sum of the run lengths.
float polyline_length(std::span<const core::Vec2> path);

// The side an automatically anchored end should meet its target from, seen from the connector's other
// end `other` (board units). A side whose anchor can be reached from `other` without crossing the target's
// board box is a candidate; the current side is kept while it is within 24 of the nearest candidate, which
// stops the end flickering between two sides of similar distance. When `other` is behind every side (inside
// the box), the side facing it wins only beyond a margin of clamp(0.1 × min(w, h), 2, 12) in the target's
// own frame; within it the current side stays.
BindingSide choose_auto_side(const core::BoundingBox& box, const core::Transform& transform, core::Vec2 other,
                             BindingSide current, const core::Geometry* geometry);

}  // namespace quillmere::plugins::line_element
