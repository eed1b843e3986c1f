#pragma once

// Dashed strokes: the pattern read from a stroke's dash entries, and one path cut into the open pieces the
// pattern keeps on.

#include <optional>
#include <vector>

#include "document/model/shapes.hpp"
#include "document/value/affine_matrix.hpp"

namespace quillmere::plugins::animation {

using lottie::AffineMatrix;
using lottie::BezierPath;

// Dash and gap elements one path is cut with at most: a tiny dash on a long path would cut without end.
inline constexpr int max_dash_elements = 4'096;

struct DashPattern {
  std::vector<float> lengths;  // d1, gap, d2, gap, ...
  float offset = 0.0f;
};

// "d" entries append a dash, the last "g" is the gap after each dash and the last "o" the offset; without a
// dash or with a gap of 0 or less the stroke is solid (no pattern).
std::optional<DashPattern> dash_pattern(const std::vector<lottie::StrokeDash>& dashes, float t);

// The pieces of `path`, mapped by `matrix` first, that the pattern keeps on; each an open path of at least
// two vertices, in the matrix's space.
std::vector<BezierPath> dash_path(const BezierPath& path, const AffineMatrix& matrix, const DashPattern& pattern);

}  // namespace quillmere::plugins::animation
