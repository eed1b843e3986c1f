#pragma once

#include <cstdint>

#include "quillmere/core/spatial/vec2.hpp"

// Distances from a point to the straight and cubic pieces that connectors and freehand strokes are made
// of, in 32-bit floats.
namespace quillmere::core {

struct SegmentDistance {
  float distance = 0.0f;
  float squared = 0.0f;

  friend constexpr bool operator==(const SegmentDistance&, const SegmentDistance&) = default;
};

// The distance from p to the segment a–b (to a when the segment's squared length is below 1e-10).
SegmentDistance point_segment_distance(Vec2 p, Vec2 a, Vec2 b);

// How many points point_cubic_distance samples on the curve: a third of half its control polygon and chord
// (a rough length), truncated and held to 64..256 steps, plus one. A negative or NaN estimate counts as 0.
std::uint32_t cubic_distance_samples(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

// The least distance from p to the curve's cubic_distance_samples points, evenly spaced in t. A NaN
// distance never replaces the minimum, so the result is the largest finite float when every sample is NaN.
float point_cubic_distance(Vec2 p, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

}  // namespace quillmere::core
