#pragma once

// The Bezier paths of the drawable shape items at a frame time: rectangles, ellipses and polystars built
// from their evaluated numbers, and animated paths with their keyframes blended vertex by vertex.

#include "document/model/shapes.hpp"

namespace quillmere::plugins::animation {

using lottie::BezierPath;

// Cubic handle length of a quarter circle of radius 1.
inline constexpr float circle_handle = 0.5522848f;
// A polystar of more points is drawn with this many: a document can ask for billions.
inline constexpr std::int32_t max_polystar_points = 1'024;

BezierPath rectangle_path(const lottie::RectItem& rect, float t);
BezierPath ellipse_path(const lottie::EllipseItem& ellipse, float t);
BezierPath polystar_path(const lottie::PolystarItem& star, float t);
// An empty keyframe list gives an empty open path; a blended pair keeps the smaller vertex count, and a
// tangent missing from either list blends as (0, 0).
BezierPath evaluate_path(const lottie::AnimatedPath& path, float t);

// floor(max(points, 3)) held to 3 ... max_polystar_points; NaN counts as 3.
std::int32_t polystar_point_count(float points);

}  // namespace quillmere::plugins::animation
