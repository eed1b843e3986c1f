#pragma once

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// The point at `t` of the cubic Bézier curve from p0 to p3 with controls c1 and c2, from the Bernstein
// weights (1−t)³, 3(1−t)²t, 3(1−t)t² and t³, in 32-bit floats.
Vec2 cubic_bezier_point(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float t);

}  // namespace quillmere::core
