#pragma once

// The shader's signed distances, kept here with the same constants so that they can be checked without a
// GPU. Distances are in world units, negative inside; p is relative to the shape centre with y down, half
// is half the scaled size.

#include <array>
#include <cstdint>

namespace quillmere::plugins::shape_element {

using Float2 = std::array<float, 2>;

float ellipse_distance(Float2 p, float a, float b);
// `corner_radius` and `scale` as in the instance record (the rounded rectangle scales its radius).
float shape_distance(std::uint32_t shape_type, Float2 p, Float2 half, float corner_radius = 0.0f,
                     Float2 scale = {1.0f, 1.0f});

// Half the quad's size on each axis as the vertex stage grows it: the scaled size plus the shadow, blur,
// anti-aliasing and stroke margins (and the document's and cloud's extra room), halved.
Float2 shape_quad_half_extent(std::uint32_t shape_type, Float2 scaled_size, Float2 shadow_offset, float blur_radius,
                              float zoom);

}  // namespace quillmere::plugins::shape_element
