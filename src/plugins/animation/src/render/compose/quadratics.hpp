#pragma once

// Cubic segments of a path approximated by quadratic curves, in the normalised space of the composition
// (x / width, y / height), three points per curve: start, control, end.

#include <cstdint>
#include <utility>
#include <vector>

#include "document/model/animated_value.hpp"
#include "document/value/affine_matrix.hpp"
#include "quillmere/core/spatial/cubic_bezier.hpp"

namespace quillmere::plugins::animation {

using lottie::AffineMatrix;
using lottie::BezierPath;
using core::Vec2;

struct Cubic {
  Vec2 p0, p1, p2, p3;
};

// De Casteljau at `s`: the part before and the part after.
std::pair<Cubic, Cubic> split_cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float s);

// The tangent of vertex `index`, or (0, 0) when its list is shorter than the vertex list.
inline Vec2 tangent_at(const std::vector<Vec2>& tangents, std::size_t index) {
  return index < tangents.size() ? tangents[index] : Vec2{};
}

// The cubic of segment `index` (from vertex index to the next, the last closing onto the first), mapped.
Cubic path_segment(const BezierPath& path, std::size_t index, const AffineMatrix& matrix);
std::size_t path_segment_count(const BezierPath& path);

// Appends the path's quadratics mapped by `matrix` and normalised by (width, height); returns their number.
std::int32_t emit_quadratics(const BezierPath& path, const AffineMatrix& matrix, std::vector<Vec2>& curves,
                             float width, float height);

}  // namespace quillmere::plugins::animation
