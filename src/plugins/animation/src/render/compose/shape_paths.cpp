/*
 * Evaluates shape items at a frame time into paths of vertices with in and out tangents, the form
 * the quadratic and dashing code reads. Rectangles, ellipses and polystars are built from their
 * animated values as closed paths, while free paths are copied from a keyframe or blended between
 * two. Tangents are offsets from their vertex, and y grows downward, so outlines start at the left
 * or top and run clockwise for positive sizes.
 */
#include "render/compose/shape_paths.hpp"

#include <algorithm>
#include <cmath>

#include "document/value/keyframe_eval.hpp"
#include "document/value/saturating_int.hpp"
#include "render/compose/quadratics.hpp"

namespace quillmere::plugins::animation {
namespace {

using lottie::eval_scalar;
using lottie::eval_vec2;

constexpr float quarter_turn = 1.5707964f;
constexpr float full_turn = 6.2831855f;

struct Vertex {
  Vec2 point;
  Vec2 in;
  Vec2 out;
};

BezierPath closed_path(std::initializer_list<Vertex> vertices) {
  BezierPath path;
  path.closed = true;
  for (const Vertex& v : vertices) {
    path.vertices.push_back(v.point);
    path.in_tangents.push_back(v.in);
    path.out_tangents.push_back(v.out);
  }
  return path;
}

// Weighting both ends gives exactly b at p = 1, where a + (b - a) could be off by rounding.
Vec2 blend(Vec2 a, Vec2 b, float p) { return a * (1.0f - p) + b * p; }

BezierPath blend_paths(const BezierPath& a, const BezierPath& b, float p) {
  // Keyframes may differ in vertex count; the surplus is dropped, so 5 blended with 4 gives 4
  // vertices. Whether the result is closed comes from the earlier key alone.
  const std::size_t count = std::min(a.vertices.size(), b.vertices.size());
  BezierPath path;
  path.closed = a.closed;
  path.vertices.reserve(count);
  path.in_tangents.reserve(count);
  path.out_tangents.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    path.vertices.push_back(blend(a.vertices[j], b.vertices[j], p));
    // A tangent list shorter than its vertex list reads as zero offsets instead of past its end.
    path.in_tangents.push_back(blend(tangent_at(a.in_tangents, j), tangent_at(b.in_tangents, j), p));
    path.out_tangents.push_back(blend(tangent_at(a.out_tangents, j), tangent_at(b.out_tangents, j), p));
  }
  return path;
}

}  // namespace

BezierPath rectangle_path(const lottie::RectItem& rect, float t) {
  const Vec2 centre = eval_vec2(rect.position, t);
  const Vec2 size = eval_vec2(rect.size, t);
  const float hw = size.x * 0.5f;
  const float hh = size.y * 0.5f;
  // fmin takes the other operand when one is NaN.
  const float r = std::fmin(eval_scalar(rect.roundness, t), std::fmin(hw, hh));
  const float left = centre.x - hw;
  const float right = centre.x + hw;
  const float top = centre.y - hh;
  const float bottom = centre.y + hh;
  // Negative radii, from the roundness or from a negative size, also end up here and give sharp
  // corners.
  if (r < 0.01f) {
    return closed_path({{{left, top}, {}, {}}, {{right, top}, {}, {}}, {{right, bottom}, {}, {}}, {{left, bottom}, {}, {}}});
  }
  const float c = r * circle_handle;
  // Two vertices per corner, one where the arc leaves each side. The vertical sides carry handles
  // that lie along their own line, so they stay straight.
  return closed_path({
      {{left, top + r}, {0, c}, {0, -c}},
      {{left + r, top}, {-c, 0}, {0, 0}},
      {{right - r, top}, {0, 0}, {c, 0}},
      {{right, top + r}, {0, -c}, {0, c}},
      {{right, bottom - r}, {0, -c}, {0, c}},
      {{right - r, bottom}, {c, 0}, {0, 0}},
      {{left + r, bottom}, {0, 0}, {-c, 0}},
      {{left, bottom - r}, {0, c}, {0, -c}},
  });
}

BezierPath ellipse_path(const lottie::EllipseItem& ellipse, float t) {
  const Vec2 centre = eval_vec2(ellipse.position, t);
  const Vec2 size = eval_vec2(ellipse.size, t);
  const float rx = size.x * 0.5f;
  const float ry = size.y * 0.5f;
  // Handles follow the axis they point along: horizontal ones at top and bottom scale with rx,
  // vertical ones at the sides with ry.
  const float cx = rx * circle_handle;
  const float cy = ry * circle_handle;
  const float x = centre.x;
  const float y = centre.y;
  return closed_path({
      {{x, y - ry}, {-cx, 0}, {cx, 0}},
      {{x + rx, y}, {0, -cy}, {0, cy}},
      {{x, y + ry}, {cx, 0}, {-cx, 0}},
      {{x - rx, y}, {0, cy}, {0, -cy}},
  });
}

std::int32_t polystar_point_count(float points) {
  // Tested first because std::max would return the NaN as it is.
  if (std::isnan(points)) return 3;
  // Fractions are dropped and small counts raised: 5.9 gives 5, 1 gives 3. The upper cap bounds
  // the vertices polystar_path reserves and builds.
  const float floored = std::floor(std::max(points, 3.0f));
  return std::min(lottie::saturating_i32(floored), max_polystar_points);
}

BezierPath polystar_path(const lottie::PolystarItem& star, float t) {
  const Vec2 centre = eval_vec2(star.position, t);
  const std::int32_t n = polystar_point_count(eval_scalar(star.points, t));
  const float outer_radius = eval_scalar(star.outer_radius, t);
  const float outer_roundness = eval_scalar(star.outer_roundness, t);
  const float inner_radius = eval_scalar(star.inner_radius, t);
  const float inner_roundness = eval_scalar(star.inner_roundness, t);
  // The quarter turn back puts the first vertex straight above the centre at rotation 0.
  const float start = eval_scalar(star.rotation, t) * lottie::degrees_to_radians - quarter_turn;
  const bool is_star = star.star_type == 1;
  // A star alternates outer and inner vertices, so 5 points make 10 vertices 36 degrees apart; a
  // polygon makes 5 at 72 degrees and ignores the inner values.
  const std::int32_t count = is_star ? 2 * n : n;
  const float step = full_turn / static_cast<float>(count);

  BezierPath path;
  path.closed = true;
  path.vertices.reserve(static_cast<std::size_t>(count));
  path.in_tangents.reserve(static_cast<std::size_t>(count));
  path.out_tangents.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const bool outer = !is_star || i % 2 == 0;
    const float radius = outer ? outer_radius : inner_radius;
    const float roundness = outer ? outer_roundness : inner_roundness;
    const float angle = static_cast<float>(i) * step + start;
    path.vertices.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    Vec2 tangent{};
    if (std::fabs(roundness) > 0.001f) {
      // Roundness is a percentage of half the radius: radius 100 at roundness 50 gives handles of
      // 25.
      const float length = radius * roundness / 100.0f * 0.5f;
      // The handle is perpendicular to the radius, and its mirror image becomes the in tangent, so
      // the outline passes smoothly through the vertex.
      tangent = Vec2{std::cos(angle + quarter_turn), std::sin(angle + quarter_turn)} * length;
    }
    path.in_tangents.push_back(tangent * -1.0f);
    path.out_tangents.push_back(tangent);
  }
  return path;
}

BezierPath evaluate_path(const lottie::AnimatedPath& path, float t) {
  if (const auto* fixed = std::get_if<BezierPath>(&path)) return *fixed;
  const auto& keys = std::get<std::vector<lottie::PathKeyframe>>(path);
  // front and back below need at least one key; without keys the path has no vertices and yields
  // no curves.
  if (keys.empty()) return {};
  const lottie::KeyframeSpan span = lottie::keyframe_span(keys, t);
  switch (span.kind) {
    case lottie::KeyframeSpan::Kind::First:
      return keys.front().value;
    case lottie::KeyframeSpan::Kind::Last:
      return keys.back().value;
    // A held key keeps its own value, with all its vertices, until the next key takes over.
    case lottie::KeyframeSpan::Kind::Hold:
      return keys[span.index].value;
    case lottie::KeyframeSpan::Kind::Between:
      break;
  }
  // Only a span between two keys gets here, so index + 1 names the later one.
  return blend_paths(keys[span.index].value, keys[span.index + 1].value, span.progress);
}

}  // namespace quillmere::plugins::animation
