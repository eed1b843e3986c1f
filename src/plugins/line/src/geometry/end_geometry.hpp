#pragma once

#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"

// What the connector tool's end binding, its end operations and its route shaping say alike about ends.
namespace quillmere::plugins::line {

// An end stub that faces its target is at least this long.
inline constexpr float facing_stub_min = 10.0f;

inline bool is_vertical_side(line_element::BindingSide side) {
  return side == line_element::BindingSide::Top || side == line_element::BindingSide::Bottom;
}

// A point of a target's own box on the board.
inline core::Vec2 to_world(core::Vec2 local, const core::Transform& transform) {
  return line_element::rect_point_to_world(local.x, local.y, transform);
}

}  // namespace quillmere::plugins::line
