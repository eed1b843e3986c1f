#pragma once

// The stroke shaders' distance and coverage rules, on the CPU with the same constants, so that they can be
// checked against tables without reading pixels.

#include <optional>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::pen_element {

// The distance from p to the chord a–b; a chord shorter than 0.01 counts as its first point.
float dist_to_segment(core::Vec2 p, core::Vec2 a, core::Vec2 b);

// The distance and whether anti-aliasing applies (cap_aa 1) or the edge is hard (0: the nearest point lies
// beyond an end whose flag is clear, an interior join).
struct CappedDistance {
  float distance = 1e10f;
  float cap_aa = 1.0f;
};
CappedDistance dist_to_segment_caps(core::Vec2 p, core::Vec2 a, core::Vec2 b, bool start_cap_aa, bool end_cap_aa);

// The least distance from p to the six chords through the cubic's samples at t = 1/6 .. 5/6; 1e10 when p
// lies outside the control hull grown by max_dist.
float distance_to_cubic(core::Vec2 p, core::Vec2 p0, core::Vec2 p1, core::Vec2 p2, core::Vec2 p3, float max_dist);
// The highlighter's form, with the segment's cap flags: the first chord honours the start cap, the last
// the end cap; of equal distances the earlier chord's answer is kept.
CappedDistance distance_to_cubic_caps(core::Vec2 p, core::Vec2 p0, core::Vec2 p1, core::Vec2 p2, core::Vec2 p3,
                                      float max_dist, bool start_cap, bool end_cap);

// The coverage at `distance` from the centre line, or none where the fragment is discarded.
std::optional<float> pen_alpha(float distance, float thickness, float zoom);
std::optional<float> highlighter_alpha(float distance, float thickness, float zoom, bool allow_aa);

}  // namespace quillmere::plugins::pen_element
