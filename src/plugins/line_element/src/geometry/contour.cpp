/*
 * Builds the outline of a shape around its own origin and finds where a bound connector end lies
 * on it. shape_contour_polygon turns a kind and a size into points; the containment, nearest-point
 * and side-point queries run on that polygon, while circles and ellipses are worked out from their
 * radii and box kinds fall back to their bounding box. resolve_endpoint_point joins these queries,
 * choosing one by the endpoint's anchor. Coordinates are local, with Top at +y. A result of none
 * means that the caller's fallback applies, so it must stay distinct from a point at the origin.
 */
#include "quillmere/plugins/line_element/geometry/contour.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "geometry/contour_parts.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::plugins::line_element {

using core::Vec2;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The smaller of two values where a value that is not a number gives way to the other; `a` when both are
// not numbers. Degenerate sizes then shrink the outline instead of spreading NaN through a valid axis.
float min_of(float a, float b) {
  if (std::isnan(a)) return std::isnan(b) ? a : b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

// The counterpart of min_of. std::max alone would not do: its result with a NaN depends on the
// order of the arguments.
float max_of(float a, float b) {
  if (std::isnan(a)) return std::isnan(b) ? a : b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// A size clamped at 0, a value that is not a number counting as 0.
float non_negative(float v) { return max_of(v, 0.0f); }

// Relies on the order of the kind constants: those from triangle up to kind_count are taken to
// have a polygon. A new kind placed in that range without a case in shape_contour_polygon gets an
// empty polygon rather than none.
bool has_outline(std::uint32_t kind) { return kind >= core::Geometry::triangle && kind < core::Geometry::kind_count; }

bool is_box_kind(std::uint32_t kind) {
  return kind == core::Geometry::rect || kind == core::Geometry::rounded_rect || kind == core::Geometry::document;
}

void star_points(float w, float h, ContourPolygon& out) {
  const float hw = w / 2, hh = h / 2;
  const float m = min_of(hw, hh);
  // From a half size of 0.001 up, r equals m and cancels out, so the tips lie on the ellipse with
  // half axes hw and hh. For 200 × 100, m = r = 50 and the first tip is (0, -50); the notch after
  // it has radius 19.1 and lands at about (22.5, -15.5). Below 0.001, r stays put and the star
  // shrinks instead of dividing by zero.
  const float r = max_of(m, 0.001f);
  for (int i = 0; i < 10; ++i) {
    const float radius = i % 2 == 0 ? m : 0.382f * m;
    const float angle = static_cast<float>(i) * pi / 5 - pi / 2;
    out.push_back({std::cos(angle) * radius * hw / r, std::sin(angle) * radius * hh / r});
  }
}

void arrow_both_points(float w, float h, ContourPolygon& out) {
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // sizes; the polygon then stays empty.
  if (!(w > 0) || !(h > 0)) return;
  const float hw = w / 2, hh = h / 2;
  const float s = 0.4f * hh;
  // The cap of 0.45 · hw keeps the two heads apart, leaving a shaft of at least 1.1 · hw between
  // them. For 200 × 100, s = 20 and l = min(45, 47.5) = 45, so the shaft runs from x = -55 to 55.
  const float l = min_of(0.45f * hw, 0.95f * hh);
  out.insert(out.end(), {{-hw, 0},
                         {l - hw, -hh},
                         {l - hw, -s},
                         {hw - l, -s},
                         {hw - l, -hh},
                         {hw, 0},
                         {hw - l, hh},
                         {hw - l, s},
                         {l - hw, s},
                         {l - hw, hh}});
}

void cross_points(float w, float h, ContourPolygon& out) {
  if (!(w > 0) || !(h > 0)) return;
  const float hw = w / 2, hh = h / 2;
  // The smaller half size sets the thickness of both bars, so they stay equally thick in a
  // stretched shape: 200 × 100 gives c = 20 and bars 40 thick.
  const float c = 0.4f * min_of(hw, hh);
  out.insert(out.end(), {{-c, -hh},
                         {c, -hh},
                         {c, -c},
                         {hw, -c},
                         {hw, c},
                         {c, c},
                         {c, hh},
                         {-c, hh},
                         {-c, c},
                         {-hw, c},
                         {-hw, -c},
                         {-c, -c}});
}

void speech_bubble_points(float w, float h, ContourPolygon& out) {
  const float hw = non_negative(w) / 2, hh = non_negative(h) / 2;
  if (hw <= 1e-4f || hh <= 1e-4f) return;
  const float tail = 0.4f * hh;
  // The body spans from -hh to hh - tail, so its half height is hh - tail / 2, and the radius
  // follows the smaller half size of the body rather than of the whole box. For 200 × 100, tail =
  // 20, the body ends at y = 30 and r = 0.18 · 40 = 7.2.
  const float r = 0.18f * min_of(hw, hh - 0.5f * tail);
  arc_points(r, {r - hw, r - hh}, pi, 1.5f * pi, out);
  arc_points(r, {hw - r, r - hh}, 1.5f * pi, 2 * pi, out);
  arc_points(r, {hw - r, hh - tail - r}, 0, pi / 2, out);
  out.push_back({-0.17f * hw, hh - tail});
  out.push_back({-0.5f * hw, hh});  // the tail's tip
  out.push_back({-0.5f * hw, hh - tail});
  arc_points(r, {r - hw, hh - tail - r}, pi / 2, pi, out);
  // Repeats the first point, which is why `out` has to be empty on entry. The queries close the
  // polygon themselves, so this adds an edge without length: the ray test skips it as parallel,
  // the even-odd test sees no crossing and the nearest-point search uses its start point.
  out.push_back(out.front());
}

// A circle of the cloud in unit coordinates.
struct Lobe {
  float x;
  float y;
  float radius;
};

// c3, the small circle in the middle, fills the shape's inside and has no part in its outline.
constexpr std::array<Lobe, 7> cloud_circles{{{-0.7f, 0.13f, 0.42f},
                                             {-0.24f, -0.25f, 0.4f},
                                             {0.21f, -0.38f, 0.48f},
                                             {0.01f, 0.01f, 0.16f},
                                             {-0.1f, 0.42f, 0.35f},
                                             {0.3f, 0.38f, 0.35f},
                                             {0.71f, 0.14f, 0.42f}}};
// Indices into cloud_circles in the order the lobes follow each other around the outline.
// Consecutive entries, including last to first, are intersected with each other, so a changed
// order joins circles that are not neighbours.
constexpr std::array<std::size_t, 6> cloud_lobe_order{2, 6, 5, 4, 0, 1};

// The outer intersection of two neighbouring lobes, in unit coordinates; none when their centres coincide.
std::optional<Vec2> outer_intersection(const Lobe& a, const Lobe& b) {
  const float ddx = b.x - a.x, ddy = b.y - a.y;
  const float d = std::sqrt(ddx * ddx + ddy * ddy);
  if (d <= 1e-4f) return std::nullopt;
  // `along` is the distance from a's centre to the chord through both crossings, and k is half
  // that chord. Lobes 2 and 6 have d ≈ 0.721, along ≈ 0.398 and k ≈ 0.268, giving crossings near
  // (0.29, 0.09) and (0.68, -0.28); the second is farther from the origin and is returned. The max
  // with 0 keeps the root real when the circles do not reach each other.
  const float along = (d * d + a.radius * a.radius - b.radius * b.radius) / (2 * d);
  const float k = std::sqrt(std::max(a.radius * a.radius - along * along, 0.0f));
  const Vec2 m{a.x + ddx * along / d, a.y + ddy * along / d};
  const Vec2 normal{-ddy * k / d, ddx * k / d};
  const Vec2 first = m + normal;
  const Vec2 second = m - normal;
  const float first_sq = first.x * first.x + first.y * first.y;
  const float second_sq = second.x * second.x + second.y * second.y;
  return first_sq > second_sq ? first : second;
}

// The cloud's outline in unit coordinates, before the scale by the half size: a fixed shape, so its
// trigonometry is done once; empty if its lobes could not be joined.
ContourPolygon unit_cloud_outline() {
  ContourPolygon out;
  std::array<Vec2, 6> crossings{};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto x = outer_intersection(cloud_circles[cloud_lobe_order[i]], cloud_circles[cloud_lobe_order[(i + 1) % 6]]);
    if (!x) return {};
    crossings[i] = *x;
  }
  constexpr float step_angle = 0.2617994f;  // pi / 12
  for (std::size_t i = 0; i < 6; ++i) {
    const Lobe& lobe = cloud_circles[cloud_lobe_order[i]];
    // crossings[i] joins lobe i to the next one, so a lobe's arc starts at the crossing stored for
    // its predecessor; the first lobe takes the last entry. This is why all six are computed
    // before any arc is drawn.
    const Vec2 from = crossings[i == 0 ? 5 : i - 1];
    const Vec2 to = crossings[i];
    const float a0 = std::atan2(from.y - lobe.y, from.x - lobe.x);
    const float a1 = std::atan2(to.y - lobe.y, to.x - lobe.x);
    float sweep = a1 - a0;
    // Brings the sweep into a positive turn, since atan2 jumps at ±pi. `alt` is then the same pair
    // of ends joined the other way round, with a negative angle.
    if (!(sweep > 0)) sweep += 2 * pi;
    const float alt = sweep - 2 * pi;
    // Of the two arcs between the crossings, the one bulging away from the centre.
    const auto origin_distance_sq = [&](float angle) {
      const float px = lobe.x + lobe.radius * std::cos(angle);
      const float py = lobe.y + lobe.radius * std::sin(angle);
      return px * px + py * py;
    };
    const float arc = origin_distance_sq(a0 + alt / 2) > origin_distance_sq(a0 + sweep / 2) ? alt : sweep;
    // Steps of at most 15 degrees, and no fewer than four, so that a short arc still looks round.
    // An arc of 100 degrees gets ceil(6.67) = 7 steps.
    const int steps = std::max(static_cast<int>(std::ceil(std::abs(arc) / step_angle)), 4);
    // Later lobes skip k = 0, because the previous arc already ended at that crossing.
    for (int k = i == 0 ? 0 : 1; k <= steps; ++k) {
      const float angle = a0 + (static_cast<float>(k) / static_cast<float>(steps)) * arc;
      out.push_back({std::cos(angle) * lobe.radius + lobe.x, std::sin(angle) * lobe.radius + lobe.y});
    }
  }
  out.push_back(out.front());
  return out;
}

void cloud_points(float w, float h, ContourPolygon& out) {
  const float hw = w / 2, hh = h / 2;
  if (hw <= 1e-4f || hh <= 1e-4f) return;
  // Built on the first call that gets this far and reused for every size, since scaling x by hw
  // and y by hh is all that differs between two clouds.
  static const ContourPolygon unit = unit_cloud_outline();
  out.reserve(unit.size());
  for (const Vec2& p : unit) out.push_back({p.x * hw, p.y * hh});
}

// cos and sin of pi + k·pi/24 (entries 0 .. 24, the upper half ellipse) and of k·pi/24 (entries 25 .. 49,
// the lower one), k = 0 .. 24: the cylinder's fixed angles.
struct HalfTurnTable {
  std::array<float, 50> cos{};
  std::array<float, 50> sin{};
};

const HalfTurnTable& cylinder_angles() {
  static const HalfTurnTable table = [] {
    HalfTurnTable t;
    for (int k = 0; k <= 24; ++k) {
      const float upper = pi + static_cast<float>(k) * pi / 24;
      const float lower = static_cast<float>(k) * pi / 24;
      t.cos[k] = std::cos(upper);
      t.sin[k] = std::sin(upper);
      t.cos[25 + k] = std::cos(lower);
      t.sin[25 + k] = std::sin(lower);
    }
    return t;
  }();
  return table;
}

void database_points(float w, float h, ContourPolygon& out) {
  const float hw = non_negative(w) / 2, hh = non_negative(h) / 2;
  if (hw <= 1e-4f || hh <= 1e-4f) return;
  // The rim is 0.3 · hw high but at most 0.45 · hh, so the two rims never use up the height: 100 ×
  // 200 gives 15, while 400 × 100 would give 60 and is cut to 22.5. The inner max keeps the upper
  // bound from falling below the lower one, which std::clamp requires.
  const float ry = std::clamp(0.3f * hw, 1e-4f, std::max(0.45f * hh, 1e-4f));
  const HalfTurnTable& angles = cylinder_angles();
  out.reserve(53);
  // The half ellipse at the -y end, from (-hw, ry - hh) through (0, -hh) to (hw, ry - hh). The
  // second loop mirrors it at +hh going back, so the outline runs round once; 25 + 1 + 25 + 1 + 1
  // points make up the 53 reserved.
  for (int k = 0; k <= 24; ++k) out.push_back({angles.cos[k] * hw, angles.sin[k] * ry + ry - hh});
  out.push_back({hw, hh - ry});
  for (int k = 0; k <= 24; ++k) out.push_back({angles.cos[25 + k] * hw, angles.sin[25 + k] * ry + hh - ry});
  out.push_back({-hw, ry - hh});
  out.push_back(out.front());
}

// The even-odd rule over the implicitly closed polygon; fewer than three points contain nothing.
bool polygon_contains(std::span<const Vec2> polygon, float x, float y) {
  if (polygon.size() < 3) return false;
  bool inside = false;
  std::size_t j = polygon.size() - 1;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 a = polygon[i], b = polygon[j];
    // An edge counts when exactly one of its ends lies above y. A vertex shared by two edges is
    // therefore not counted twice on a pass through it, and a horizontal edge fails the first
    // test, which keeps the division from meeting a zero height.
    if ((y < a.y) != (y < b.y) && x < (y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
    j = i;
  }
  return inside;
}

std::optional<Vec2> nearest_polygon_point(std::span<const Vec2> polygon, float x, float y) {
  if (polygon.size() < 2) return std::nullopt;
  float best_sq = std::numeric_limits<float>::infinity();
  Vec2 best;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 p = polygon[i];
    const Vec2 q = polygon[(i + 1) % polygon.size()];
    const Vec2 e = q - p;
    const float e_sq = e.x * e.x + e.y * e.y;
    Vec2 candidate = p;
    // An edge no longer than 0.01 is represented by its start point, which avoids dividing by a
    // vanishing length, for example on the repeated closing point.
    if (e_sq > 1e-4f) {
      const float u = std::clamp(((x - p.x) * e.x + (y - p.y) * e.y) / e_sq, 0.0f, 1.0f);
      candidate = p + e * u;
    }
    const float dx = x - candidate.x, dy = y - candidate.y;
    const float d_sq = dx * dx + dy * dy;
    // The strict comparison keeps the earliest edge on a tie and never accepts a NaN distance. If
    // no candidate is accepted, best_sq is still infinite and the result is none.
    if (d_sq < best_sq) {
      best_sq = d_sq;
      best = candidate;
    }
  }
  if (!std::isfinite(best_sq)) return std::nullopt;
  return best;
}

Vec2 round_radii(const core::Geometry& geometry) {
  const float rx = geometry.values[0];
  // A circle stores just one radius, in values[0], so values[1] must not be read as its second
  // one.
  return {rx, geometry.kind == core::Geometry::circle ? rx : geometry.values[1]};
}

}  // namespace

void regular_polygon_points(float w, float h, int n, float start, ContourPolygon& out) {
  const float hw = w / 2, hh = h / 2;
  const float m = min_of(hw, hh);
  // As in star_points, r cancels out at normal sizes. A hexagon of 200 × 100 starting at 0 has its
  // second vertex at (100 · cos 60°, 50 · sin 60°) = (50, 43.3): the vertices lie on the ellipse,
  // so the polygon need not touch all sides of its box.
  const float r = max_of(m, 0.001f);
  for (int i = 0; i < n; ++i) {
    const float angle = 2 * static_cast<float>(i) * pi / static_cast<float>(n) + start;
    out.push_back({std::cos(angle) * m * hw / r, std::sin(angle) * m * hh / r});
  }
}

void block_arrow_points(float w, float h, bool pointing_right, ContourPolygon& out) {
  const float hw = w / 2, hh = h / 2;
  const float s = 0.4f * hh;
  // The head is at most 0.7 · hw long, leaving some shaft in narrow shapes. For 200 × 100, l =
  // min(70, 47.5) = 47.5, so the neck is at x = 52.5 and the tip at x = 100. Mirroring reverses
  // the winding, which the even-odd, nearest-point and ray tests do not depend on.
  const float l = min_of(0.7f * hw, 0.95f * hh);
  const float nx = hw - l;
  const float sign = pointing_right ? 1.0f : -1.0f;
  out.insert(out.end(), {{-hw * sign, -s},
                         {nx * sign, -s},
                         {nx * sign, -hh},
                         {hw * sign, 0},
                         {nx * sign, hh},
                         {nx * sign, s},
                         {-hw * sign, s}});
}

void arc_points(float r, Vec2 centre, float a0, float a1, ContourPolygon& out) {
  for (int k = 0; k <= 8; ++k) {
    // Eight steps of 0.125 put both ends on the arc. Points are appended without clearing, which
    // lets the speech bubble chain its corners, and a1 below a0 would run the arc the other way.
    const float angle = a0 + static_cast<float>(k) * 0.125f * (a1 - a0);
    out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
  }
}

std::optional<Vec2> ellipse_radial_point(float rx, float ry, float x, float y) {
  const float ax = std::max(std::abs(rx), 0.001f);
  const float ay = std::max(std::abs(ry), 0.001f);
  // k is 1 on the ellipse and grows linearly along a ray, so dividing by it slides the point onto
  // the outline. With radii 100 and 50, (30, 20) has k = 0.5 and becomes (60, 40). This is the
  // point in the same direction from the centre, not the closest one by distance.
  const float k = std::sqrt(x * x / (ax * ax) + y * y / (ay * ay));
  if (!(k > 1e-4f)) return std::nullopt;
  return Vec2{x / k, y / k};
}

NearestOutline nearest_side_and_t(float w, float h, float px, float py) {
  const float hw = std::max(std::abs(w), 0.001f) / 2;
  const float hh = std::max(std::abs(h), 0.001f) / 2;
  const float d_top = std::abs(hh - py);
  const float d_bottom = std::abs(py + hh);
  const float d_left = std::abs(px + hw);
  const float d_right = std::abs(hw - px);
  const BindingSide vertical = d_top <= d_bottom ? BindingSide::Top : BindingSide::Bottom;
  const float d_vertical = vertical == BindingSide::Top ? d_top : d_bottom;
  BindingSide side;
  // Ties favour top over bottom, either of them over left and right, and left over right. In a 200
  // × 100 box the point (90, 40) is 10 away from both top and right, so it belongs to Top with t =
  // 190 / 200 = 0.95.
  if (d_vertical <= d_left) {
    side = d_vertical > d_right ? BindingSide::Right : vertical;
  } else {
    side = d_left > d_right ? BindingSide::Right : BindingSide::Left;
  }
  const bool along_x = side == BindingSide::Top || side == BindingSide::Bottom;
  const float t = along_x ? std::clamp((px + hw) / (2 * hw), 0.0f, 1.0f) : std::clamp((py + hh) / (2 * hh), 0.0f, 1.0f);
  return {t, side, {px, py}};
}

Vec2 side_direction(BindingSide side) {
  switch (side) {
    case BindingSide::Right: return {1, 0};
    case BindingSide::Bottom: return {0, -1};
    case BindingSide::Left: return {-1, 0};
    case BindingSide::Top: break;
  }
  return {0, 1};
}

std::optional<ContourPolygon> shape_contour_polygon(const core::Geometry& geometry) {
  // None says that the kind has no polygon; an empty polygon says that the size was too small for
  // one. The queries below cope with both, since they check the number of points themselves.
  if (!has_outline(geometry.kind)) return std::nullopt;
  const float w = geometry.values[0], h = geometry.values[1];
  ContourPolygon out;
  switch (geometry.kind) {
    case core::Geometry::triangle: out = {{0, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}; break;
    case core::Geometry::diamond: out = {{0, h / 2}, {w / 2, 0}, {0, -h / 2}, {-w / 2, 0}}; break;
    case core::Geometry::pentagon: regular_polygon_points(w, h, 5, -pi / 2, out); break;
    case core::Geometry::hexagon: regular_polygon_points(w, h, 6, 0, out); break;
    case core::Geometry::star: star_points(w, h, out); break;
    // Starting at 22.5 degrees turns flat edges, not corners, towards the four sides. In a 100 ×
    // 100 box the right edge lies at x = 50 · cos 22.5° ≈ 46.2.
    case core::Geometry::octagon: regular_polygon_points(w, h, 8, pi / 8, out); break;
    case core::Geometry::arrow_right: block_arrow_points(w, h, true, out); break;
    case core::Geometry::arrow_left: block_arrow_points(w, h, false, out); break;
    case core::Geometry::arrow_both: arrow_both_points(w, h, out); break;
    case core::Geometry::speech_bubble: speech_bubble_points(w, h, out); break;
    case core::Geometry::cloud: cloud_points(w, h, out); break;
    case core::Geometry::db: database_points(w, h, out); break;
    case core::Geometry::cross: cross_points(w, h, out); break;
    default: break;
  }
  return out;
}

std::optional<ContourPolygon> contour_polygon(const core::Geometry* geometry) {
  if (geometry == nullptr) return std::nullopt;
  return shape_contour_polygon(*geometry);
}

// Circles and ellipses store radii and the other kinds full width and height, so code that needs a
// size has to go through this conversion.
Vec2 shape_size(const core::Geometry& geometry) {
  if (geometry.kind == core::Geometry::circle) return {2 * geometry.values[0], 2 * geometry.values[0]};
  if (geometry.kind == core::Geometry::ellipse) return {2 * geometry.values[0], 2 * geometry.values[1]};
  return {geometry.values[0], geometry.values[1]};
}

bool contour_contains_point(const core::Geometry& geometry, Vec2 local) {
  const float x = local.x, y = local.y;
  switch (geometry.kind) {
    case core::Geometry::circle: {
      const float r = geometry.values[0];
      return x * x + y * y <= r * r;
    }
    case core::Geometry::rect:
    case core::Geometry::rounded_rect:
    case core::Geometry::document:
      // All three kinds are tested as their plain box, edges included; rounded corners are not cut
      // off.
      return std::abs(x) <= geometry.values[0] / 2 && std::abs(y) <= geometry.values[1] / 2;
    case core::Geometry::ellipse: {
      const float rx = std::max(std::abs(geometry.values[0]), 0.001f);
      const float ry = std::max(std::abs(geometry.values[1]), 0.001f);
      return x * x / (rx * rx) + y * y / (ry * ry) <= 1;
    }
    default: break;
  }
  const auto polygon = shape_contour_polygon(geometry);
  return polygon && polygon_contains(*polygon, x, y);
}

std::optional<NearestOutline> contour_nearest_point(const core::Geometry& geometry, Vec2 local) {
  // Boxes give none, so resolve_endpoint_point leaves a fixed point on them exactly where it was
  // stored.
  if (is_box_kind(geometry.kind)) return std::nullopt;
  std::optional<Vec2> point;
  Vec2 size;
  if (geometry.kind == core::Geometry::circle || geometry.kind == core::Geometry::ellipse) {
    const Vec2 radii = round_radii(geometry);
    point = ellipse_radial_point(radii.x, radii.y, local.x, local.y);
    size = {2 * radii.x, 2 * radii.y};
  } else {
    const auto polygon = shape_contour_polygon(geometry);
    if (!polygon) return std::nullopt;
    point = nearest_polygon_point(*polygon, local.x, local.y);
    size = shape_size(geometry);
  }
  if (!point) return std::nullopt;
  // Side and t are measured on the bounding box from the outline point, not from the input. For a
  // circle of radius 50, (15, 20) moves out to (30, 40), which is 10 from the top, giving Top with
  // t = 80 / 100 = 0.8.
  return nearest_side_and_t(size.x, size.y, point->x, point->y);
}

std::optional<Vec2> ellipse_side_point(float rx, float ry, BindingSide side, float t) {
  const float ax = std::max(std::abs(rx), 0.001f);
  const float ay = std::max(std::abs(ry), 0.001f);
  const float u = std::clamp(t, 0.0f, 1.0f);
  Vec2 p;
  switch (side) {
    case BindingSide::Top: p = {2 * ax * u - ax, ay}; break;
    case BindingSide::Right: p = {ax, 2 * ay * u - ay}; break;
    case BindingSide::Bottom: p = {2 * ax * u - ax, -ay}; break;
    case BindingSide::Left: p = {-ax, 2 * ay * u - ay}; break;
  }
  // t picks a point on the side of the bounding box, and dividing by k pulls it in to the ellipse.
  // With radii 100 and 50, Top at t = 1 is the corner (100, 50), where k = √2, so the result is
  // about (70.7, 35.4). A NaN t fails the check below and gets the end of the side's axis instead.
  const float k = std::sqrt(p.x * p.x / (ax * ax) + p.y * p.y / (ay * ay));
  if (!(k > 1e-4f)) {
    const std::array<Vec2, 4> diamond{{{0, ay}, {ax, 0}, {0, -ay}, {-ax, 0}}};
    return side_direction_hit(diamond, side);
  }
  return Vec2{p.x / k, p.y / k};
}

std::optional<Vec2> contour_side_point(const core::Geometry& geometry, BindingSide side, float t) {
  if (geometry.kind == core::Geometry::circle || geometry.kind == core::Geometry::ellipse) {
    const Vec2 radii = round_radii(geometry);
    return ellipse_side_point(radii.x, radii.y, side, t);
  }
  const auto polygon = shape_contour_polygon(geometry);
  if (!polygon) return std::nullopt;
  const float a = geometry.values[0], b = geometry.values[1];
  const float hw = a / 2, hh = b / 2;
  const float u = std::clamp(t, 0.0f, 1.0f);
  Vec2 d;
  switch (side) {
    case BindingSide::Top: d = {a * u - hw, hh}; break;
    case BindingSide::Right: d = {hw, b * u - hh}; break;
    case BindingSide::Bottom: d = {a * u - hw, -hh}; break;
    case BindingSide::Left: d = {-hw, b * u - hh}; break;
  }
  // The ray aims from the origin at the box point for t, and the outline point is where it first
  // meets the polygon. On a 200 × 100 diamond, Right at t = 0.75 aims at (100, 25) and hits at
  // about (66.7, 16.7). A direction without usable length falls through to the middle of the side.
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  d = length > 0 && std::isfinite(length) ? Vec2{d.x / length, d.y / length} : Vec2{};
  if (d.x * d.x + d.y * d.y > 1e-4f) return ray_polygon_hit(*polygon, d.x, d.y);
  return side_direction_hit(*polygon, side);
}

std::optional<Vec2> ray_polygon_hit(std::span<const Vec2> polygon, float dx, float dy) {
  if (polygon.size() < 2) return std::nullopt;
  std::optional<float> nearest;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 p = polygon[i];
    const Vec2 q = polygon[(i + 1) % polygon.size()];
    const float ex = q.x - p.x, ey = q.y - p.y;
    const float den = dx * ey - dy * ex;
    if (!(std::abs(den) >= 1e-10f)) continue;
    // Solves s · d = p + u · e for the ray from the origin and the edge from p. s must be positive
    // to leave out edges behind the origin, and u within 0 … 1 keeps the hit on the edge, both
    // ends included so that a ray through a vertex is not lost. The smallest s wins where a
    // concave outline is met several times.
    const float s = (ey * p.x - ex * p.y) / den;
    const float u = (p.x * dy - p.y * dx) / den;
    if (s > 0 && u >= 0 && u <= 1 && (!nearest || s < *nearest)) nearest = s;
  }
  if (!nearest || !std::isfinite(*nearest)) return std::nullopt;
  const Vec2 hit{dx * *nearest, dy * *nearest};
  if (!std::isfinite(hit.x) || !std::isfinite(hit.y)) return std::nullopt;
  return hit;
}

std::optional<Vec2> side_direction_hit(std::span<const Vec2> polygon, BindingSide side) {
  const Vec2 d = side_direction(side);  // any value naming no side gives top's direction
  return ray_polygon_hit(polygon, d.x, d.y);
}

Vec2 side_midpoint_fallback(const core::Rect& box, BindingSide side) {
  switch (side) {
    case BindingSide::Right: return {box.max_x, 0};
    case BindingSide::Bottom: return {0, box.min_y};
    case BindingSide::Left: return {box.min_x, 0};
    case BindingSide::Top: break;
  }
  return {0, box.max_y};
}

Vec2 side_anchor_point(const core::Rect& box, BindingSide side, const core::Geometry* geometry) {
  if (const auto polygon = contour_polygon(geometry)) {
    // Kinds without a polygon, and polygons the ray misses, take the box side's point on the axis
    // through the local origin.
    if (const auto hit = side_direction_hit(*polygon, side)) return *hit;
  }
  return side_midpoint_fallback(box, side);
}

Vec2 side_point_at(const core::Rect& box, BindingSide side, float t) {
  // t grows with x on Top and Bottom and with y on Left and Right, the same sense as in
  // contour_side_point, so switching between the two does not flip a position.
  const float u = std::clamp(t, 0.0f, 1.0f);
  switch (side) {
    case BindingSide::Right: return {box.max_x, box.min_y + u * (box.max_y - box.min_y)};
    case BindingSide::Bottom: return {box.min_x + u * (box.max_x - box.min_x), box.min_y};
    case BindingSide::Left: return {box.min_x, box.min_y + u * (box.max_y - box.min_y)};
    case BindingSide::Top: break;
  }
  return {box.min_x + u * (box.max_x - box.min_x), box.max_y};
}

// The side is a parameter of its own and endpoint.side is not read here, so a caller can try sides
// other than the stored one.
Vec2 resolve_endpoint_point(const BindingEndpoint& endpoint, const core::Rect& box, BindingSide side,
                            const core::Geometry* geometry, const utils::Clock& clock) {
  const double started = steady_ms(clock);
  Vec2 point;
  switch (endpoint.anchor) {
    case BindingAnchor::AutoCenter: point = side_anchor_point(box, side, geometry); break;
    case BindingAnchor::FixedSide: {
      std::optional<Vec2> on_outline;
      if (geometry != nullptr) on_outline = contour_side_point(*geometry, side, endpoint.t);
      point = on_outline ? *on_outline : side_point_at(box, side, endpoint.t);
      break;
    }
    case BindingAnchor::FixedPoint: {
      // For this anchor t holds the local x coordinate, not a fraction along a side, so it must
      // not be clamped to 0 … 1. The point is then moved onto the outline where
      // contour_nearest_point finds one, and otherwise stays as stored.
      point = {endpoint.t, endpoint.local_y};
      if (geometry != nullptr) {
        if (const auto nearest = contour_nearest_point(*geometry, point)) point = nearest->point;
      }
      break;
    }
  }
  prepare_timers().resolve_ms += steady_ms(clock) - started;
  return point;
}

void set_line_snap_state(core::InteractionState& state, const LineSnap& snap) {
  state.set_tool_state(renderer::kLineSnapState, snap);
  // Storing the snap does not set this flag here by itself, so it is raised explicitly for the new
  // state to be drawn.
  state.needs_redraw = true;
}

}  // namespace quillmere::plugins::line_element
