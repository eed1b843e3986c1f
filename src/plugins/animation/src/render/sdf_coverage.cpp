/*
 * Computes the colour of one point of a baked frame straight from the curve, path, frame and grid
 * lists. shade_fragment finds the point's grid cell and walks its path list in order, blending
 * each visible path over the result so far. A path's coverage comes from its distance to the
 * quadratic curves, for fills combined with a winding number that tells inside from outside, and
 * is then scaled by its matte. Indices are used as they stand, so the lists must be consistent
 * beforehand.
 */
#include "render/sdf_coverage.hpp"

#include <algorithm>
#include <cmath>

#include "document/value/saturating_int.hpp"

namespace quillmere::plugins::animation {
namespace {

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 v) { return std::sqrt(dot(v, v)); }

// Needs edge0 below edge1, which for the coverage functions means an aa above 0.
float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

Vec2 quadratic_point(Vec2 p0, Vec2 p1, Vec2 p2, float t) {
  const float r = 1.0f - t;
  return p0 * (r * r) + p1 * (2.0f * r * t) + p2 * (t * t);
}

// The padded box of the curve's three points holds p (bounds inclusive).
bool near_curve(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2, float pad) {
  const float min_x = std::min({p0.x, p1.x, p2.x}) - pad;
  const float max_x = std::max({p0.x, p1.x, p2.x}) + pad;
  const float min_y = std::min({p0.y, p1.y, p2.y}) - pad;
  const float max_y = std::max({p0.y, p1.y, p2.y}) + pad;
  return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y;
}

// A curve whose control point sits on its end has no direction there; the x axis stands in,
// avoiding a division by zero.
Vec2 unit_or_x(Vec2 v) {
  const float l = length(v);
  return l < 1e-6f ? Vec2{1.0f, 0.0f} : v * (1.0f / l);
}

struct CurvePoints {
  Vec2 p0, p1, p2;
};

CurvePoints curve_at(const SdfGeometryView& geometry, std::int64_t curve) {
  const auto first = static_cast<std::size_t>(curve) * 3;
  return {geometry.curves[first], geometry.curves[first + 1], geometry.curves[first + 2]};
}

float stroke_coverage(const SdfGeometryView& geometry, Vec2 p, const PathGpu& path, float aa) {
  const float w = path.stroke_width;
  // A curve lies within the box of its three points, so one skipped here is further away than the
  // cutoff of w / 2 + 2 aa below and could not change the result.
  const float pad = 2.0f * aa + w;
  float d = 1e10f;
  for (std::int32_t k = 0; k < path.curve_count; ++k) {
    const CurvePoints c = curve_at(geometry, std::int64_t{path.curve_start} + k);
    if (near_curve(p, c.p0, c.p1, c.p2, pad)) d = std::min(d, distance_to_bezier(p, c.p0, c.p1, c.p2));
  }
  if (path.curve_count > 0) {
    const CurvePoints first = curve_at(geometry, path.curve_start);
    const CurvePoints last = curve_at(geometry, std::int64_t{path.curve_start} + path.curve_count - 1);
    // Ends that meet within 0.001 count as closed and get no caps.
    const bool closed = length(last.p2 - first.p0) < 0.001f;
    if (!closed && path.line_cap == LINE_CAP_ROUND) {
      d = std::min({d, length(p - first.p0), length(p - last.p2)});
    } else if (!closed && path.line_cap == LINE_CAP_SQUARE) {
      // The start tangent points into the path, so it is negated to face outward; the end tangent
      // already does.
      const Vec2 t0 = unit_or_x(first.p1 - first.p0);
      const Vec2 t1 = unit_or_x(last.p2 - last.p1);
      d = std::min({d, distance_to_cap(p, first.p0, t0 * -1.0f, w), distance_to_cap(p, last.p2, t1, w)});
    }
  }
  if (d > w * 0.5f + 2.0f * aa) return 0.0f;
  // Coverage is one half exactly at the stroke's edge. With w = 0.02, aa = 0.001 and d = 0.0095,
  // the point is 0.0005 inside the edge and gets 0.84375.
  return 1.0f - smoothstep(-aa, aa, d - w * 0.5f);
}

float fill_coverage(const SdfGeometryView& geometry, Vec2 p, const PathGpu& path, float aa) {
  const float pad = 2.0f * aa;
  // The winding is taken slightly off p in y, so a point level with a vertex or a horizontal edge
  // is normally tested beside it. Distances still use p.
  const Vec2 q = p + Vec2{0.0f, 0.00001f};
  float winding = 0.0f;
  float d = 1e10f;
  for (std::int32_t k = 0; k < path.curve_count; ++k) {
    const CurvePoints c = curve_at(geometry, std::int64_t{path.curve_start} + k);
    // Summed for all curves, before the proximity test: a distant curve still decides whether the
    // point is enclosed.
    winding += curve_winding(q, c.p0, c.p1, c.p2);
    if (near_curve(p, c.p0, c.p1, c.p2, pad)) d = std::min(d, distance_to_bezier(p, c.p0, c.p1, c.p2));
  }
  const float turns = std::fabs(winding);
  // Two turns are inside under the nonzero rule; otherwise the remainder by 2 decides, so 2 is
  // outside and 3 inside.
  const bool inside =
      path.fill_rule == FILL_RULE_NONZERO ? turns > 0.5f : (turns - 2.0f * std::floor(turns * 0.5f)) > 0.5f;
  return 1.0f - smoothstep(-aa, aa, inside ? -d : d);
}

}  // namespace

// With 32 cells a side, (0.5, 0.25) is column 16 of row 8, cell 272. Points beyond the box use the
// border cells.
std::uint32_t get_grid_cell(Vec2 p) {
  const auto column = lottie::saturating_u32(std::clamp(p.x, 0.0f, 0.999f) * static_cast<float>(GRID_SIZE));
  const auto row = lottie::saturating_u32(std::clamp(p.y, 0.0f, 0.999f) * static_cast<float>(GRID_SIZE));
  return std::min(row, GRID_SIZE - 1) * GRID_SIZE + std::min(column, GRID_SIZE - 1);
}

// The nearest point is where the offset from p is perpendicular to the tangent, a cubic in t with
// coefficients k3 to k0. Newton's method runs from five seeds since the cubic can have several
// roots, and the closest candidate wins. For the straight curve (0, 0), (1, 0), (2, 0) and p = (1,
// 1), it reaches t = 0.5 in one step, at distance 1.
float distance_to_bezier(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2) {
  const Vec2 a = p1 - p0;
  const Vec2 b = p0 - p1 * 2.0f + p2;
  const Vec2 c = p0 - p;
  const float k3 = dot(b, b);
  const float k2 = 3.0f * dot(a, b);
  const float k1 = 2.0f * dot(a, a) + dot(c, b);
  const float k0 = dot(c, a);
  float best = std::min(dot(c, c), dot(p2 - p, p2 - p));
  for (const float seed : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    float t = seed;
    for (int step = 0; step < 4; ++step) {
      const float f = ((k3 * t + k2) * t + k1) * t + k0;
      const float slope = (3.0f * k3 * t + 2.0f * k2) * t + k1;
      if (std::fabs(slope) > 1e-8f) t -= f / slope;
    }
    // Clamped after the steps, so each candidate is a point of the curve itself.
    t = std::clamp(t, 0.0f, 1.0f);
    const Vec2 offset = quadratic_point(p0, p1, p2, t) - p;
    best = std::min(best, dot(offset, offset));
  }
  return std::sqrt(best);
}

// Expects a unit `outward`. Behind the end it returns a huge distance, leaving the result to the
// curve. With w = 2, a point 1.5 along and 0.5 across gets 1 + 0.5 = 1.5.
float distance_to_cap(Vec2 p, Vec2 end, Vec2 outward, float w) {
  const float h = w * 0.5f;
  const Vec2 r = p - end;
  const float along = dot(r, outward);
  const float across = std::fabs(dot(r, Vec2{-outward.y, outward.x}));
  if (along <= 0.0f) return 1e10f;
  if (along <= h) return across;
  // Beyond the cap the distance to its rectangle is measured from the stroke's half width, as `across` is
  // within it, so that the stroke ends exactly h past the end point, with square corners.
  const float beyond = along - h;
  return h + (across <= h ? beyond : std::sqrt(beyond * beyond + (across - h) * (across - h)));
}

// Counts crossings of the ray from q towards +x: +1 for rising y, −1 for falling. A zero y belongs
// to one side only, so a vertex shared by two segments is not counted twice.
float segment_winding(Vec2 q, Vec2 a, Vec2 b) {
  const Vec2 u = a - q;
  const Vec2 v = b - q;
  const float det = u.x * v.y - u.y * v.x;
  if (u.y <= 0.0f) return v.y > 0.0f && det > 0.0f ? 1.0f : 0.0f;
  return v.y <= 0.0f && det < 0.0f ? -1.0f : 0.0f;
}

float curve_winding(Vec2 q, Vec2 p0, Vec2 p1, Vec2 p2) {
  if (q.y < std::min({p0.y, p1.y, p2.y}) || q.y > std::max({p0.y, p1.y, p2.y})) return 0.0f;
  // With the whole curve to the right of q, the net crossings depend only on the heights of its
  // ends, so the chord gives the same answer as the curve.
  if (q.x < std::min({p0.x, p1.x, p2.x})) return segment_winding(q, p0, p2);
  float winding = 0.0f;
  Vec2 from = p0;
  for (int i = 1; i <= 8; ++i) {
    const Vec2 to = quadratic_point(p0, p1, p2, static_cast<float>(i) / 8.0f);
    winding += segment_winding(q, from, to);
    from = to;
  }
  return winding;
}

float path_coverage(const SdfGeometryView& geometry, Vec2 p, const PathGpu& path, float aa) {
  return path.stroke_width > 0.001f ? stroke_coverage(geometry, p, path, aa) : fill_coverage(geometry, p, path, aa);
}

// The colour channels are not multiplied by color[3], so the blend in shade_fragment needs them to
// hold it already. The matte is the strongest of its sources, not their sum: 0.3 and 0.8 give 0.8,
// or 0.2 when inverted. Sources count even without the visible flag.
std::array<float, 4> render_path(const SdfGeometryView& geometry, Vec2 p, const PathGpu& path, float aa) {
  const float coverage = path_coverage(geometry, p, path, aa);
  float alpha = coverage * path.color[3];
  float matte = 1.0f;
  if (path.matte_path_count > 0) {
    float strongest = 0.0f;
    for (std::int32_t j = 0; j < path.matte_path_count; ++j) {
      const PathGpu& source = geometry.paths[static_cast<std::size_t>(std::int64_t{path.matte_path_start} + j)];
      strongest = std::max(strongest, path_coverage(geometry, p, source, aa) * source.color[3]);
    }
    if ((path.flags & PATH_FLAG_MATTE_INVERTED) != 0) strongest = 1.0f - strongest;
    matte = std::clamp(strongest, 0.0f, 1.0f);
    alpha *= matte;
  }
  return {path.color[0] * coverage * matte, path.color[1] * coverage * matte, path.color[2] * coverage * matte, alpha};
}

FragmentShade shade_fragment(const SdfGeometryView& geometry, std::uint32_t frame_index, Vec2 p, float aa) {
  const FrameGpu& frame = geometry.frames[frame_index];
  const auto table = static_cast<std::uint32_t>(frame.grid_offset);
  const std::uint32_t offset = geometry.grid[table + get_grid_cell(p)];
  const std::uint32_t list = table + GRID_CELLS + offset;
  const std::uint32_t count = std::min(geometry.grid[list], MAX_PATHS_PER_CELL);
  FragmentShade shade;
  std::array<float, 4> result{};
  for (std::uint32_t i = 0; i < count; ++i) {
    ++shade.paths_read;
    // Grid entries are frame-local, so path_start is added; matte indices were rebased and are
    // used directly.
    const PathGpu& path = geometry.paths[static_cast<std::uint32_t>(frame.path_start) + geometry.grid[list + 1 + i]];
    if ((path.flags & PATH_FLAG_VISIBLE) == 0) continue;
    const std::array<float, 4> c = render_path(geometry, p, path, aa);
    // Later paths cover earlier ones: half-transparent blue (0, 0, 0.5, 0.5) over opaque red gives
    // (0.5, 0, 0.5, 1).
    for (std::size_t k = 0; k < 4; ++k) result[k] = c[k] + result[k] * (1.0f - c[3]);
  }
  shade.color = result;
  shade.discarded = result[3] < 0.001f;
  return shade;
}

}  // namespace quillmere::plugins::animation
