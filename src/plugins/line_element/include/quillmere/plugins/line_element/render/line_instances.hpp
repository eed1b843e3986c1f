#pragma once

// The per-instance GPU records of connectors. Each is read by its program from one vertex buffer in slot 0,
// stepped per instance; the programs make their quads from the vertex index, so there are no per-vertex
// attributes. All fields are 32-bit floats, tightly packed; enumerations travel as floats and are read back
// by rounding. Colours are straight (not premultiplied) RGBA.

#include <array>
#include <cstddef>

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::line_element {

// One drawable piece of a connector: a cubic cut into `segment_count` sub-segments (a straight piece is a
// cubic with its control points on the chord), or the filled corner between two straight pieces
// (`arrow_mode` −1: `p0` the corner point, `p1` and `p2` the unit directions arriving and leaving).
struct LineInstance {
  std::array<float, 2> p0{};               // 0, location 0
  std::array<float, 2> p1{};               // 8, location 1
  std::array<float, 2> p2{};               // 16, location 2
  std::array<float, 2> p3{};               // 24, location 3; unused by a corner
  std::array<float, 4> color{};            // 32, location 4
  float thickness = 0.0f;                  // 48, location 5: world units
  float segment_count = 1.0f;              // 52, location 6: a whole number ≥ 1
  float arrow_mode = 0.0f;                 // 56, location 7: 0 none, 1 end, 2 start, 3 both, −1 corner
  float arrow_style = 0.0f;                // 60, location 8
  float line_pattern = 0.0f;               // 64, location 9: 0 solid, 1 dashed, 2 dotted, 3 wavy
  float pattern_offset = 0.0f;             // 68, location 10: pattern phase at the start
  // 72, location 11: > 0 the period; 0 or −1..0 the default period; < −1 the period |value|. Negative
  // values also make the pattern continuous across sub-segment and junction ends.
  float pattern_spacing = 0.0f;
  std::array<float, 2> arrow_dir_start{};  // 76, location 12: arrow direction, else junction clip normal
  std::array<float, 2> arrow_dir_end{};    // 84, location 13
  // 92, location 14: x the cap flags (1 round caps, 2 flat anti-aliased start, 4 flat anti-aliased end),
  // y the label gap's rotation in radians.
  std::array<float, 2> caps_stroke{};
  std::array<float, 4> gap_data{};         // 100, location 15: label gap centre xy, half size zw

  friend bool operator==(const LineInstance&, const LineInstance&) = default;
};
static_assert(sizeof(LineInstance) == 116);
static_assert(offsetof(LineInstance, p0) == 0);
static_assert(offsetof(LineInstance, p1) == 8);
static_assert(offsetof(LineInstance, p2) == 16);
static_assert(offsetof(LineInstance, p3) == 24);
static_assert(offsetof(LineInstance, color) == 32);
static_assert(offsetof(LineInstance, thickness) == 48);
static_assert(offsetof(LineInstance, segment_count) == 52);
static_assert(offsetof(LineInstance, arrow_mode) == 56);
static_assert(offsetof(LineInstance, arrow_style) == 60);
static_assert(offsetof(LineInstance, line_pattern) == 64);
static_assert(offsetof(LineInstance, pattern_offset) == 68);
static_assert(offsetof(LineInstance, pattern_spacing) == 72);
static_assert(offsetof(LineInstance, arrow_dir_start) == 76);
static_assert(offsetof(LineInstance, arrow_dir_end) == 84);
static_assert(offsetof(LineInstance, caps_stroke) == 92);
static_assert(offsetof(LineInstance, gap_data) == 100);

// One arrow head.
struct ArrowInstance {
  std::array<float, 2> tip{};        // 0, location 0: world units
  std::array<float, 2> direction{};  // 8, location 1: the unit vector the tip points along
  std::array<float, 4> color{};      // 16, location 2
  float thickness = 0.0f;            // 32, location 3: the connector's stroke width; sizes the head
  float style = 0.0f;                // 36, location 4: 0 triangle … 5 triangleThin

  friend bool operator==(const ArrowInstance&, const ArrowInstance&) = default;
};
static_assert(sizeof(ArrowInstance) == 40);
static_assert(offsetof(ArrowInstance, tip) == 0);
static_assert(offsetof(ArrowInstance, direction) == 8);
static_assert(offsetof(ArrowInstance, color) == 16);
static_assert(offsetof(ArrowInstance, thickness) == 32);
static_assert(offsetof(ArrowInstance, style) == 36);

// One edit handle of a selected connector: a disc with a ring, sized in screen pixels.
struct HandleInstance {
  std::array<float, 2> center{};        // 0, location 0: world units
  float radius = 0.0f;                  // 8, location 1: screen pixels
  float padding0 = 0.0f;                // 12
  std::array<float, 4> fill_color{};    // 16, location 2
  std::array<float, 4> border_color{};  // 32, location 3
  float border_width = 0.0f;            // 48, location 4: screen pixels
  std::array<float, 3> padding1{};      // 52

  friend bool operator==(const HandleInstance&, const HandleInstance&) = default;
};
static_assert(sizeof(HandleInstance) == 64);
static_assert(offsetof(HandleInstance, center) == 0);
static_assert(offsetof(HandleInstance, radius) == 8);
static_assert(offsetof(HandleInstance, fill_color) == 16);
static_assert(offsetof(HandleInstance, border_color) == 32);
static_assert(offsetof(HandleInstance, border_width) == 48);

inline constexpr std::size_t line_instance_stride = sizeof(LineInstance);
inline constexpr std::size_t arrow_instance_stride = sizeof(ArrowInstance);
inline constexpr std::size_t handle_instance_stride = sizeof(HandleInstance);

gpu::VertexBufferLayout line_instance_layout();
gpu::VertexBufferLayout arrow_instance_layout();
gpu::VertexBufferLayout handle_instance_layout();

}  // namespace quillmere::plugins::line_element
