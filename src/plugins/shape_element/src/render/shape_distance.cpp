/*
 * Computes how far a point lies from the outline of a shape, and how large a quad must be to hold
 * the shape with its margins. shape_distance chooses by type number and builds each shape from the
 * primitives above it: a minimum joins two areas, a maximum cuts one by another. The primitives
 * mostly fold the point into one symmetric part, find the nearest outline point there and then
 * apply the sign. Nothing is stored between calls.
 */
#include "render/shape_distance.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::shape_element {
namespace {

struct V {
  float x = 0.0f, y = 0.0f;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, float s) { return {a.x * s, a.y * s}; }
V operator*(V a, V b) { return {a.x * b.x, a.y * b.y}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y; }
float length(V a) { return std::sqrt(dot(a, a)); }
V vabs(V a) { return {std::fabs(a.x), std::fabs(a.y)}; }
V vmax(V a, float s) { return {std::max(a.x, s), std::max(a.y, s)}; }
float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
// Edges of zero length (a shape of zero size) would divide zero by zero.
float safe_len2(V e) { return std::max(dot(e, e), 1e-12f); }

// d is how far the point lies beyond the box on each axis. Outside, the positive parts form the
// distance; inside, the larger negative part is the nearest edge. With b = (10, 5), the point (13,
// 9) gives d = (3, 4) and 5, and (7, 0) gives d = (-3, -5) and -3.
float box(V p, V b) {
  const V d = vabs(p) - b;
  return length(vmax(d, 0.0f)) + std::min(std::max(d.x, d.y), 0.0f);
}

// Measures against a box shrunk by r on each side, then takes r off again, which rounds the
// corners. With b = (10, 5) and r = 2, the square corner (10, 5) gives q = (2, 2) and about 0.83,
// so it lies outside.
float rounded_box(V p, V b, float r) {
  const V q = vabs(p) - b + V{r, r};
  return length(vmax(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float ellipse(V p, float a, float b) {
  p = vabs(p);
  if (std::fabs(a - b) < 0.0001f) return length(p) - a;
  // The iteration below works with a as the longer half axis, so the point's coordinates are
  // swapped together with the axes; the distance is unchanged by that mirroring.
  if (a < b) {
    std::swap(a, b);
    std::swap(p.x, p.y);
  }
  // Newton's method on the angle t of the nearest outline point, started in the middle of the
  // first quadrant. f is the derivative of half the squared distance and fp is the derivative of
  // f. A step is skipped when fp is near zero, and the clamp keeps t in the quadrant the point was
  // folded into.
  float t = 0.7853981633f;
  for (int i = 0; i < 4; ++i) {
    const float c = std::cos(t), s = std::sin(t);
    const float dx = a * c - p.x, dy = b * s - p.y;
    const float f = dx * (-a * s) + dy * (b * c);
    const float fp = a * a * s * s + b * b * c * c - dx * a * c - dy * b * s;
    if (std::fabs(fp) > 0.0001f) t -= f / fp;
    t = std::clamp(t, 0.0f, 1.5707963268f);
  }
  const float d = length(p - V{a * std::cos(t), b * std::sin(t)});
  // d itself has no sign; putting the point into the ellipse equation tells inside (below 1) from
  // outside.
  return (p.x * p.x) / (a * a) + (p.y * p.y) / (b * b) < 1.0f ? -d : d;
}

// The vertices must follow the outline in order, in either direction; starting j at the last one
// closes the loop. Squared distances are compared so that one square root at the end is enough.
template <std::size_t N>
float polygon(V p, const std::array<V, N>& v) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1.0f;
  for (std::size_t i = 0, j = N - 1; i < N; j = i, ++i) {
    const V e = v[j] - v[i];
    const V w = p - v[i];
    const V b = w - e * std::clamp(dot(w, e) / safe_len2(e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    // Each edge that crosses the horizontal line through p on one side of the point flips the
    // sign, so an odd number of crossings means inside. Pairing >= with < lets a corner shared by
    // two edges count once.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

float triangle(V p, V p0, V p1, V p2) {
  const V e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
  const V v0 = p - p0, v1 = p - p1, v2 = p - p2;
  const V pq0 = v0 - e0 * std::clamp(dot(v0, e0) / safe_len2(e0), 0.0f, 1.0f);
  const V pq1 = v1 - e1 * std::clamp(dot(v1, e1) / safe_len2(e1), 0.0f, 1.0f);
  const V pq2 = v2 - e2 * std::clamp(dot(v2, e2) / safe_len2(e2), 0.0f, 1.0f);
  // s is the winding direction, which lets the corners come in either order: dy is positive when
  // the point is on the inner side of all three edges.
  const float s = sign(e0.x * e2.y - e0.y * e2.x);
  const float dx = std::min({dot(pq0, pq0), dot(pq1, pq1), dot(pq2, pq2)});
  const float dy = std::min({s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x),
                             s * (v2.x * e2.y - v2.y * e2.x)});
  return -std::sqrt(dx) * sign(dy);
}

// The apex is at the origin and q is (half the base, height). a is the offset from the slanted
// side and b the offset from the base. With q = (3, 4) and p = (0, 2), a has length 1.2 and b has
// length 2, so the result is -1.2.
float isosceles(V p, V q) {
  p.x = std::fabs(p.x);
  const V a = p - q * std::clamp(dot(p, q) / safe_len2(q), 0.0f, 1.0f);
  const V b = p - q * V{std::clamp(q.x != 0.0f ? p.x / q.x : 0.0f, 0.0f, 1.0f), 1.0f};
  const float s = -sign(q.y);
  const float dx = std::min(dot(a, a), dot(b, b));
  const float dy = std::min(s * (p.x * q.y - p.y * q.x), s * (p.y - q.y));
  return -std::sqrt(dx) * sign(dy);
}

float rhombus(V p, V b) {
  p = vabs(p);
  // h places the nearest point on the edge between the two corners, from -1 at (b.x, 0) to 1 at
  // (0, b.y). With b = (3, 4) and the point at the centre, h is -0.28, the nearest point is (1.92,
  // 1.44) and the result is -2.4.
  const V t = b - p * 2.0f;
  const float h = std::clamp((t.x * b.x - t.y * b.y) / safe_len2(b), -1.0f, 1.0f);
  const float d = length(p - b * V{1.0f - h, 1.0f + h} * 0.5f);
  return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

// r is the distance from the centre to a flat side, not to a corner. The folds bring the point to
// the side at y = r, whose half length is kz * r; the caller passes 0.866 of the half size so that
// the corners reach the full half size.
float hexagon(V p, float r) {
  const V k{-0.866025404f, 0.5f};
  const float kz = 0.577350269f;
  p = vabs(p);
  p = p - k * (2.0f * std::min(dot(k, p), 0.0f));
  p = p - V{std::clamp(p.x, -kz * r, kz * r), r};
  return length(p) * sign(p.y);
}

// Like the hexagon, r reaches to a flat side, with one more fold because there are more sides. The
// caller's factor of 0.9239 puts the corners at the given half size.
float octagon(V p, float r) {
  const V k{-0.9238795325f, 0.3826834324f};
  const float kz = 0.4142135624f;
  p = vabs(p);
  p = p - k * (2.0f * std::min(dot(k, p), 0.0f));
  const V k2{-k.x, k.y};
  p = p - k2 * (2.0f * std::min(dot(k2, p), 0.0f));
  p = p - V{std::clamp(p.x, -kz * r, kz * r), r};
  return length(p) * sign(p.y);
}

// Point up on screen: the fold works with y up, so the point comes in mirrored.
float star(V p, float r, float rf) {
  const V k1{0.809016994f, -0.587785252f};
  const V k2{-k1.x, k1.y};
  p.y = -p.y;
  p.x = std::fabs(p.x);
  p = p - k1 * (2.0f * std::max(dot(k1, p), 0.0f));
  p = p - k2 * (2.0f * std::max(dot(k2, p), 0.0f));
  p.x = std::fabs(p.x);
  p.y -= r;
  // ba points from the tip to the neighbouring inner corner of a star of radius 1, and h scales it
  // up to r. rf is the inner radius as a share of the outer one: with r = 10 and rf = 0.382 the
  // inner corners lie 3.82 from the centre.
  const V ba = V{-k1.y, k1.x} * rf - V{0.0f, 1.0f};
  const float h = std::clamp(dot(p, ba) / dot(ba, ba), 0.0f, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}

// The regular shapes are drawn at the smaller half size and stretched to the box.
template <typename F>
float stretched(V p, float hx, float hy, F&& shape) {
  const float m = std::min(hx, hy);
  if (m <= 0.0001f) return 1.0f;
  // The outline is exact, but distances along the longer axis come out short. For a hexagon with
  // half sizes (20, 10), the point (24, 0) becomes (12, 0) and gives 2, although it lies 4 past
  // the corner.
  const V stretch{hx / m, hy / m};
  return shape(V{p.x / stretch.x, p.y / stretch.y}, m) * std::min(stretch.x, stretch.y);
}

}  // namespace

float ellipse_distance(Float2 p, float a, float b) { return ellipse({p[0], p[1]}, a, b); }

float shape_distance(std::uint32_t type, Float2 point, Float2 half, float corner_radius, Float2 scale) {
  const V p{point[0], point[1]};
  const float hx = half[0], hy = half[1];
  const float m = std::min(hx, hy);
  switch (type) {
    case 1: return box(p, {hx, hy});
    // Scaling the radius by the smaller scale keeps the corners circular under uneven scaling:
    // radius 4 at scale (2, 3) becomes 8.
    case 2: return rounded_box(p, {hx, hy}, corner_radius * std::min(scale[0], scale[1]));
    case 4: {
      const float body = rounded_box(p, {hx, hy}, 0.12f * m);
      // The top right corner is cut off along a diagonal, with the cut measured from the height on
      // both axes. With hx = hy = 10 the fold is 5, and the cut runs from (5, -10) to (10, -5).
      const float fold = 0.25f * 2.0f * hy;
      const V d0{hx - fold, -hy};
      return std::max(body, dot(p - d0, V{1.0f, -1.0f}) * 0.7071067811865476f);
    }
    case 5: return isosceles(p + V{0.0f, hy}, {hx, 2.0f * hy});
    case 6: return rhombus(p, {hx, hy});
    case 7: {
      if (m <= 0.0001f) return 1.0f;
      std::array<V, 5> v;
      for (int i = 0; i < 5; ++i) {
        // The first corner is at the top, as y points down, and the others follow in steps of 72
        // degrees. The corners already lie on the stretched ellipse, so no stretched() call is
        // needed.
        const float theta = -1.5707963268f + static_cast<float>(i) * 6.2831853072f / 5.0f;
        v[i] = {std::cos(theta) * hx, std::sin(theta) * hy};
      }
      return polygon(p, v);
    }
    case 8: return stretched(p, hx, hy, [](V q, float mm) { return hexagon(q, 0.86602540f * mm); });
    case 9: return stretched(p, hx, hy, [](V q, float mm) { return star(q, mm, 0.382f); });
    case 10: return stretched(p, hx, hy, [](V q, float mm) { return octagon(q, 0.92387953f * mm); });
    case 11:
    case 12: {
      // Mirroring the point lets one right-pointing arrow outline serve both directions.
      const V q = type == 12 ? V{-p.x, p.y} : p;
      const float sh = 0.40f * hy;
      // The head length is limited by the height so that a long arrow keeps a compact head: half
      // sizes (100, 20) give k = 19, and the shaft ends at e = 81.
      const float k = std::min(0.70f * hx, 0.95f * hy);
      const float e = hx - k;
      const std::array<V, 7> v{V{-hx, -sh}, V{e, -sh}, V{e, -hy}, V{hx, 0.0f}, V{e, hy}, V{e, sh}, V{-hx, sh}};
      return polygon(q, v);
    }
    case 13: {
      // The circles (centre x, centre y, radius) are laid out for a box of half size 1, so the
      // point is scaled down first and the result is scaled back by the smaller half size.
      const V n{p.x / std::max(hx, 1e-6f), p.y / std::max(hy, 1e-6f)};
      constexpr std::array<std::array<float, 3>, 7> circles{{{-0.70f, 0.13f, 0.42f},
                                                             {-0.24f, -0.25f, 0.40f},
                                                             {0.21f, -0.38f, 0.48f},
                                                             {0.01f, 0.01f, 0.16f},
                                                             {-0.10f, 0.42f, 0.35f},
                                                             {0.30f, 0.38f, 0.35f},
                                                             {0.71f, 0.14f, 0.42f}}};
      float d = 1e9f;
      for (const auto& c : circles) d = std::min(d, length(n - V{c[0], c[1]}) - c[2]);
      return d * m;
    }
    case 14: {
      const float t = 0.40f * m;
      return std::min(box(p, {hx, t}), box(p, {t, hy}));
    }
    case 15: {
      // The cap height follows the width but is limited by the height: half sizes (50, 20) give
      // min(15, 9) = 9, leaving a body of half height 11. The inner max keeps the upper bound from
      // falling below the lower one, which clamp requires.
      const float c = std::clamp(0.30f * hx, 1e-6f, std::max(0.45f * hy, 1e-6f));
      const float body = box(p, {hx, hy - c});
      const float top = ellipse(p - V{0.0f, -(hy - c)}, hx, c);
      const float bottom = ellipse(p - V{0.0f, hy - c}, hx, c);
      return std::min({body, top, bottom});
    }
    case 16: {
      const float sh = 0.40f * hy;
      // At most 0.45 of hx goes to each head, so the two heads leave a shaft between them.
      const float k = std::min(0.45f * hx, 0.95f * hy);
      const float jl = -hx + k, jr = hx - k;
      const std::array<V, 10> v{V{-hx, 0.0f}, V{jl, -hy}, V{jl, -sh}, V{jr, -sh}, V{jr, -hy},
                                V{hx, 0.0f},  V{jr, hy},  V{jr, sh},  V{jl, sh},  V{jl, hy}};
      return polygon(p, v);
    }
    case 17: {
      const float th = 0.40f * hy;
      const V body_half{hx, hy - th / 2.0f};
      const float body = rounded_box(p - V{0.0f, -th / 2.0f}, body_half, 0.18f * std::min(body_half.x, body_half.y));
      const V tip{-0.50f * hx, hy};
      V a{-0.50f * hx, hy - th};
      V b{-0.17f * hx, hy - th};
      // The tail's base lies on the body's lower edge; extending both sides by 30 percent pushes
      // it into the body so that the two areas overlap. With hy = 10 the edge is at y = 6 and the
      // base moves up to 4.8.
      a = a + (a - tip) * 0.30f;
      b = b + (b - tip) * 0.30f;
      return std::min(body, triangle(p, tip, a, b));
    }
    // Numbers without a case of their own, such as 3, are measured as ellipses.
    default: return ellipse(p, hx, hy);
  }
}

Float2 shape_quad_half_extent(std::uint32_t type, Float2 s, Float2 shadow_offset, float blur_radius, float zoom) {
  const float blur = 3.0f * blur_radius;
  // The anti-aliasing margin is constant on screen, so it shrinks in world units as the zoom
  // grows: 0.75 at zoom 2. The lower limit avoids a division by zero.
  const float aa = 1.5f / std::max(zoom, 0.001f);
  const float stroke = 0.05f * std::min(s[0], s[1]);
  Float2 extra{std::fabs(shadow_offset[0]) + blur + aa + stroke, std::fabs(shadow_offset[1]) + blur + aa + stroke};
  if (type == 4) {
    extra[0] = std::max(extra[0], 0.5f * s[0]);
    extra[0] += stroke;
    extra[1] += stroke;
  } else if (type == 13) {
    extra[0] = std::max(extra[0], 0.18f * s[0]);
  }
  Float2 out{};
  for (int i = 0; i < 2; ++i) {
    // For sizes of at least 0.001 this comes to (s + extra) / 2: a size of 100 with 10 extra gives
    // 55. An axis of size zero stays at zero whatever the margins are.
    const float factor = 1.0f + extra[i] / std::max(s[i], 0.001f);
    out[i] = s[i] * factor * 0.5f;
  }
  return out;
}

}  // namespace quillmere::plugins::shape_element
