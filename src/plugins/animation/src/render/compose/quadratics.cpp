/*
 * Turns path segments into cubics and approximates these by quadratic curves for the frame's point
 * list. emit_quadratics takes each segment in order, writes a straight one as a single curve, and
 * cuts a curved one into a number of pieces chosen from its shape. Mapping by the matrix comes
 * first and division by width and height last, so piece counts are judged in the mapped space.
 * Dashing uses path_segment and split_cubic on their own.
 */
#include "render/compose/quadratics.hpp"

#include <cmath>

#include "document/value/saturating_int.hpp"

namespace quillmere::plugins::animation {
namespace {

Vec2 mix(Vec2 a, Vec2 b, float s) { return a + (b - a) * s; }
float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }
float length_squared(Vec2 v) { return v.x * v.x + v.y * v.y; }

// Pieces a curved segment is cut into: about twice its polygon's length over its chord, from 3 to 8; a
// segment whose ends meet (a loop) gets 2.
std::int32_t curved_piece_count(const Cubic& c) {
  const float chord = distance(c.p0, c.p3);
  const float polygon = distance(c.p0, c.p1) + distance(c.p1, c.p2) + distance(c.p2, c.p3);
  // A zero chord makes this quotient infinite or NaN; the next line then discards the result.
  // Otherwise chord 100 with polygon 130 gives ceil(2.6) = 3 pieces, and polygon 420 gives 9, held
  // to 8.
  const std::int32_t m = lottie::saturating_i32(std::ceil(2.0f * polygon / chord));
  if (chord <= 0.001f) return 2;
  if (m < 3) return 2;
  if (m >= 8) return 8;
  return m;
}

void append_normalised(std::vector<Vec2>& curves, Vec2 point, float width, float height) {
  curves.push_back({point.x / width, point.y / height});
}

}  // namespace

std::pair<Cubic, Cubic> split_cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float s) {
  const Vec2 p01 = mix(p0, p1, s);
  const Vec2 p12 = mix(p1, p2, s);
  const Vec2 p23 = mix(p2, p3, s);
  const Vec2 p012 = mix(p01, p12, s);
  const Vec2 p123 = mix(p12, p23, s);
  const Vec2 p0123 = mix(p012, p123, s);
  // Both halves hold the same p0123, so they meet without a gap.
  return {Cubic{p0, p01, p012, p0123}, Cubic{p0123, p123, p23, p3}};
}

std::size_t path_segment_count(const BezierPath& path) {
  const std::size_t vertices = path.vertices.size();
  if (vertices == 0) return 0;
  // A closed path has one more segment, back to its first vertex; an open path of one vertex has
  // none.
  return path.closed ? vertices : vertices - 1;
}

Cubic path_segment(const BezierPath& path, std::size_t index, const AffineMatrix& matrix) {
  const std::size_t next = index + 1 == path.vertices.size() ? 0 : index + 1;
  const Vec2 a = path.vertices[index];
  const Vec2 b = path.vertices[next];
  // Tangents are offsets from their vertex, so they are added before mapping; mapped alone they
  // would pick up the matrix's translation.
  return {apply(matrix, a), apply(matrix, a + tangent_at(path.out_tangents, index)),
          apply(matrix, b + tangent_at(path.in_tangents, next)), apply(matrix, b)};
}

std::int32_t emit_quadratics(const BezierPath& path, const AffineMatrix& matrix, std::vector<Vec2>& curves,
                             float width, float height) {
  const std::size_t segments = path_segment_count(path);
  std::int32_t emitted = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t next = i + 1 == path.vertices.size() ? 0 : i + 1;
    const Vec2 out = tangent_at(path.out_tangents, i);
    const Vec2 in = tangent_at(path.in_tangents, next);
    // Squared lengths are compared, so handles under 0.001 in the path's own units, before the
    // matrix, count as straight.
    if (length_squared(out) < 1e-6f && length_squared(in) < 1e-6f) {
      const Vec2 start = apply(matrix, path.vertices[i]);
      const Vec2 end = apply(matrix, path.vertices[next]);
      append_normalised(curves, start, width, height);
      // A control point halfway between the ends makes the quadratic a straight line while keeping
      // three points per curve, which the sink's curve index relies on.
      append_normalised(curves, (start + end) * 0.5f, width, height);
      append_normalised(curves, end, width, height);
      ++emitted;
      continue;
    }
    const Cubic c = path_segment(path, i, matrix);
    const std::int32_t pieces = curved_piece_count(c);
    const float count = static_cast<float>(pieces);
    Vec2 start = c.p0;
    for (std::int32_t j = 0; j < pieces; ++j) {
      const float s0 = static_cast<float>(j) / count;
      const float s1 = static_cast<float>(j + 1) / count;
      const Vec2 end = core::cubic_bezier_point(c.p0, c.p1, c.p2, c.p3, s1);
      // A quadratic's middle is start/4 + control/2 + end/4, which is solved for control below:
      // with both ends at 0 and a middle of 3, control is 6.
      const Vec2 mid = core::cubic_bezier_point(c.p0, c.p1, c.p2, c.p3, (s0 + s1) * 0.5f);
      // The control point that puts the quadratic's middle on the cubic's.
      const Vec2 control = mid * 2.0f - (start + end) * 0.5f;
      append_normalised(curves, start, width, height);
      append_normalised(curves, control, width, height);
      append_normalised(curves, end, width, height);
      // Reusing the computed point makes neighbouring pieces share their end exactly.
      start = end;
    }
    emitted += pieces;
  }
  return emitted;
}

}  // namespace quillmere::plugins::animation
