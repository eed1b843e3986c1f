/*
 * Turns a shape's geometry and a stroke inset into the path its stroke follows, around the origin
 * with y downwards. The inset comes from the stroke's thickness and pattern, is folded into
 * Insets, and a switch on the kind picks the builder. Most straight-edged kinds make a ring of
 * vertices and leave the offsetting to inset_polygon; rectangles and curved kinds shrink their own
 * dimensions and write the closed path themselves, with handles given relative to their point. The
 * builders that check their size return an empty outline when it is not positive.
 */
#include "geometry/shape_outline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/outline_paths.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Geometry;
using core::PolylineHandle;
using core::Vec2;

constexpr float pi = std::numbers::pi_v<float>;
// Floor for the divisor in stroke_half_inset, so that a scale of 0 cannot divide by zero.
constexpr float smallest_scale = 0.001f;
constexpr float smallest_lid_radius = 0.0001f;
// The notches between a star's points lie at this fraction of the outer radius.
constexpr float star_inner_radius = 0.382f;

// The two insets and their larger and smaller; a NaN in either makes all four follow the horizontal one.
struct Insets {
  float x;
  float y;
  float larger;
  float smaller;

  // Insets of 3 and 1 give a larger of 3 and a smaller of 1. Polygons, the cloud and the cylinder
  // shrink by the larger on both axes, while the circle and the corner radii give up only the
  // smaller.
  Insets(float inset_x, float inset_y) : x(inset_x), y(inset_y) {
    const bool comparable = !std::isnan(inset_x) && !std::isnan(inset_y);
    larger = comparable ? std::max(inset_x, inset_y) : inset_x;
    smaller = comparable ? std::min(inset_x, inset_y) : inset_x;
  }
};

// Half the width and height, each clamped at 0; `valid` when both are above 0.
struct HalfSize {
  float hw;
  float hh;

  explicit HalfSize(const Geometry& geometry)
      : hw(max0(geometry.values[0]) / 2), hh(max0(geometry.values[1]) / 2) {}
  // Both comparisons are false for NaN, so a NaN size counts as invalid too.
  bool valid() const { return hw > 0.0f && hh > 0.0f; }
};

// A point's handles when only one of them is there.
PolylineHandle in(Vec2 handle) { return PolylineHandle{handle, std::nullopt}; }
PolylineHandle out(Vec2 handle) { return PolylineHandle{std::nullopt, handle}; }

// The distance is negated because inset_polygon moves the edges inwards for a negative value. One
// distance serves all edges: insets of 4 and 2 become 4 all round.
ShapeOutline inset(std::span<const Vec2> vertices, const Insets& insets) {
  return inset_polygon(vertices, -insets.larger);
}

// Spreads the vertices evenly by angle over the ellipse that fills the box, so an oblong box gives
// a stretched polygon. `start` turns the first vertex away from the right-hand end of the
// horizontal axis; with y downwards, growing angles run clockwise on screen.
ShapeOutline polygon_outline(const HalfSize& half, int vertex_count, float start, const Insets& insets) {
  if (!half.valid()) return {};
  std::vector<Vec2> vertices;
  vertices.reserve(static_cast<std::size_t>(vertex_count));
  for (int i = 0; i < vertex_count; ++i) {
    const float angle = 2 * pi * static_cast<float>(i) / static_cast<float>(vertex_count) + start;
    vertices.push_back({half.hw * std::cos(angle), half.hh * std::sin(angle)});
  }
  return inset(vertices, insets);
}

// Builds the arrow pointing right. The head's length is tied to both half sizes so that it stays
// in proportion: a 100 by 40 box has half sizes 50 and 20, so the head is min(35, 19) = 19 long,
// starts at x = 31, and the shaft reaches 8 above and below the axis.
ShapeOutline arrow_outline(const HalfSize& half, bool pointing_right, const Insets& insets) {
  if (!half.valid()) return {};
  const float g = 0.4f * half.hh;
  const float head = std::min(0.7f * half.hw, 0.95f * half.hh);
  const float m = half.hw - head;
  std::array<Vec2, 7> vertices{{{-half.hw, -g}, {m, -g}, {m, -half.hh}, {half.hw, 0}, {m, half.hh}, {m, g},
                                {-half.hw, g}}};
  // Mirroring also reverses the direction in which the points run round, so inset_polygon gets
  // this ring the other way round from the right arrow's.
  if (!pointing_right) {
    for (Vec2& vertex : vertices) vertex.x = -vertex.x;
  }
  return inset(vertices, insets);
}

ShapeOutline double_arrow_outline(const HalfSize& half, const Insets& insets) {
  if (!half.valid()) return {};
  const float g = 0.4f * half.hh;
  // The cap of 0.45 of the half width keeps the two heads apart: xr is at least 0.55 * hw and xl
  // is its negative, so a piece of shaft remains between them.
  const float head = std::min(0.45f * half.hw, 0.95f * half.hh);
  const float xr = half.hw - head;
  const float xl = head - half.hw;
  const std::array<Vec2, 10> vertices{{{-half.hw, 0}, {xl, -half.hh}, {xl, -g}, {xr, -g}, {xr, -half.hh},
                                       {half.hw, 0}, {xr, half.hh}, {xr, g}, {xl, g}, {xl, half.hh}}};
  return inset(vertices, insets);
}

// Ten points, alternately on the outer and the inner radius, starting at the top. They are laid
// out on a circle of radius m and then stretched by hw / m and hh / m, which takes the outer
// points to the ellipse filling the box. The size check has to come first, as it keeps m above 0
// for these divisions.
ShapeOutline star_outline(const HalfSize& half, const Insets& insets) {
  if (!half.valid()) return {};
  const float m = std::min(half.hw, half.hh);
  std::array<Vec2, 10> vertices;
  for (int i = 0; i < 10; ++i) {
    const float angle = static_cast<float>(i) * pi / 5 - pi / 2;
    const float radius = i % 2 == 0 ? m : star_inner_radius * m;
    vertices[static_cast<std::size_t>(i)] = {radius * std::cos(angle) * half.hw / m,
                                             radius * std::sin(angle) * half.hh / m};
  }
  return inset(vertices, insets);
}

ShapeOutline cross_outline(const HalfSize& half, const Insets& insets) {
  if (!half.valid()) return {};
  const float hw = half.hw;
  const float hh = half.hh;
  // Both bars get the same thickness, taken from the shorter side: a 100 by 40 box gives t = 8,
  // bars 16 thick.
  const float t = 0.4f * std::min(hw, hh);
  const std::array<Vec2, 12> vertices{{{-t, -hh}, {t, -hh}, {t, -t}, {hw, -t}, {hw, t}, {t, t}, {t, hh}, {-t, hh},
                                       {-t, t}, {-hw, t}, {-hw, -t}, {-t, -t}}};
  return inset(vertices, insets);
}

// Keeps the two insets apart, unlike the polygon kinds: 100 by 60 with insets 3 and 1 leaves 94 by
// 58, with corners at 47 and 29 from the centre.
ShapeOutline rect_outline(const Geometry& geometry, const Insets& insets) {
  const float width = max0(geometry.values[0] - 2 * insets.x);
  const float height = max0(geometry.values[1] - 2 * insets.y);
  // Written as negated comparisons so that NaN is turned away together with zero.
  if (!(width > 0.0f) || !(height > 0.0f)) return {};
  const float x = width / 2;
  const float y = height / 2;
  return ShapeOutline{{{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}}, std::nullopt, core::LineJoint::Sharp};
}

ShapeOutline rounded_rect_outline(const Geometry& geometry, const Insets& insets) {
  const float a = max0(geometry.values[0] - 2 * insets.x) / 2;
  const float b = max0(geometry.values[1] - 2 * insets.y) / 2;
  if (!(a > 0.0f) || !(b > 0.0f)) return {};
  // The radius shrinks along with the inset and is capped at half of each side, so that
  // neighbouring corners cannot overlap. 100 by 60 with radius 10 and insets of 1 gives a = 49, b
  // = 29 and r = 9.
  const float r = std::min(b, std::min(a, max0(geometry.values[2] - insets.smaller)));
  const float q = quarter_circle_kappa * r;
  // The points come in pairs, the end of one corner arc and the start of the next. Only the arc
  // side of a point has a handle, which leaves the edges straight. Points and handles must stay
  // equally long and in step, with the first entry of each repeated last.
  return ShapeOutline{{{r - a, -b}, {a - r, -b}, {a, r - b}, {a, b - r}, {a - r, b}, {r - a, b}, {-a, b - r},
                       {-a, r - b}, {r - a, -b}},
                      std::vector<PolylineHandle>{in({-q, 0}), out({q, 0}), in({0, -q}), out({0, q}), in({q, 0}),
                                                  out({-q, 0}), in({0, q}), out({0, -q}), in({-q, 0})},
                      core::LineJoint::Rounded};
}

// A rounded body above a tail at the lower left. The tail is not moved by the horizontal inset.
ShapeOutline speech_bubble_outline(const HalfSize& half, const Insets& insets) {
  if (!half.valid()) return {};
  const float hw = half.hw;
  const float hh = half.hh;
  const float left = insets.x - hw;
  const float right = hw - insets.x;
  if (!(left < right)) return {};
  const float tail = 0.4f * hh;
  const float top = insets.y - hh;
  // The tail takes 0.4 of the half height, so in a box 100 high the body ends at y = 30 and the
  // tail reaches 50. Body and tail tip both move up by the vertical inset, which keeps the tail's
  // height.
  const float bottom = hh - tail - insets.y;
  if (!(top < bottom)) return {};
  // hh - tail / 2 is half the body's height without the tail. A 100 by 100 box gives 0.18 *
  // min(50, 40) = 7.2 before the inset is taken off.
  const float r0 = max0(0.18f * std::min(hw, hh - tail / 2) - insets.smaller);
  const float r = std::min((bottom - top) / 2, std::min((right - left) / 2, r0));
  const float q = quarter_circle_kappa * r;
  const PolylineHandle none;
  // The three points of the tail have no handles, so their edges stay straight. Each needs its
  // empty entry all the same, to keep the handles in step with the points.
  return ShapeOutline{{{left + r, top},
                       {right - r, top},
                       {right, top + r},
                       {right, bottom - r},
                       {right - r, bottom},
                       {-0.17f * hw, bottom},
                       {-0.5f * hw, hh - insets.y},
                       {-0.5f * hw, bottom},
                       {left + r, bottom},
                       {left, bottom - r},
                       {left, top + r},
                       {left + r, top}},
                      std::vector<PolylineHandle>{in({-q, 0}), out({q, 0}), in({0, -q}), out({0, q}), in({q, 0}), none,
                                                  none, none, out({-q, 0}), in({0, q}), out({0, -q}), in({-q, 0})},
                      core::LineJoint::Rounded};
}

ShapeOutline cloud_outline(const Geometry& geometry, const Insets& insets) {
  const float hw = geometry.values[0] / 2;
  const float hh = geometry.values[1] / 2;
  if (!(hw > 0.0f) || !(hh > 0.0f)) return {};
  // A negative inset counts as 0 and cannot enlarge the cloud. An inset that uses up the half size
  // passes 0 on to cloud_outline_path, where db_outline would return an empty outline.
  const float e = max0(insets.larger);
  return cloud_outline_path(max0(hw - e), max0(hh - e));
}

// The cylinder's silhouette: the upper half of the lid, the right side, the lower half of the base and the
// left side. The arcs below the lid are the rings, separate entities.
ShapeOutline db_outline(const HalfSize& half, const Insets& insets) {
  if (!half.valid()) return {};
  const float e = max0(insets.larger);
  const float a = max0(half.hw - e);
  const float b = max0(half.hh - e);
  if (!(a > 0.0f) || !(b > 0.0f)) return {};
  // Taken from the half sizes after the inset, so the lid flattens together with the body.
  const float ry = db_lid_radius(a, b);
  const float qa = quarter_circle_kappa * a;
  const float qy = quarter_circle_kappa * ry;
  // Four quarter ellipses joined by two straight sides. The middles of lid and base have a handle
  // on both sides, because two arcs meet there; the side points have one only, on the arc's side.
  return ShapeOutline{{{-a, ry - b}, {0, -b}, {a, ry - b}, {a, b - ry}, {0, b}, {-a, b - ry}, {-a, ry - b}},
                      std::vector<PolylineHandle>{{std::nullopt, Vec2{0, -qy}},
                                                  {Vec2{-qa, 0}, Vec2{qa, 0}},
                                                  {Vec2{0, -qy}, std::nullopt},
                                                  {std::nullopt, Vec2{0, qy}},
                                                  {Vec2{qa, 0}, Vec2{-qa, 0}},
                                                  {Vec2{0, qy}, std::nullopt},
                                                  {std::nullopt, Vec2{0, -qy}}},
                      core::LineJoint::Rounded};
}

}  // namespace

Vec2 stroke_half_inset(std::uint32_t pattern, float thickness, float scale_x, float scale_y) {
  if (pattern != core::PolylineGeometry::dashed && pattern != core::PolylineGeometry::dotted) return Vec2{};
  const float half = thickness / 2;
  // Thickness 4 gives 1 at scale 2, and 4 at scale -0.5, as mirroring must not turn the inset
  // outwards.
  return Vec2{half / std::max(std::abs(scale_x), smallest_scale), half / std::max(std::abs(scale_y), smallest_scale)};
}

ShapeOutline shape_outline(const Geometry& geometry, float thickness, std::uint32_t pattern, float scale_x,
                           float scale_y) {
  // A solid stroke's path does not depend on the scale, so rescaling a shape changes only the path
  // of dashed and dotted strokes.
  const Vec2 insets = pattern == core::PolylineGeometry::solid
                          ? Vec2{thickness / 2, thickness / 2}
                          : stroke_half_inset(pattern, thickness, scale_x, scale_y);
  return shape_outline_points(geometry, insets.x, insets.y);
}

ShapeOutline shape_outline_points(const Geometry& geometry, float inset_x, float inset_y) {
  const Insets insets(inset_x, inset_y);
  const HalfSize half(geometry);
  const float w = geometry.values[0];
  const float h = geometry.values[1];
  switch (geometry.kind) {
    case Geometry::circle: {
      // For a circle the first value is the radius, and for an ellipse the two values are the
      // radii. The remaining kinds store full width and height.
      const float radius = max0(w - insets.smaller);
      if (!(radius > 0.0f)) return {};
      return ellipse_outline(radius, radius);
    }
    case Geometry::ellipse: {
      const float rx = max0(w - insets.x);
      const float ry = max0(h - insets.y);
      if (!(rx > 0.0f) || !(ry > 0.0f)) return {};
      return ellipse_outline(rx, ry);
    }
    case Geometry::rect:
      return rect_outline(geometry, insets);
    case Geometry::rounded_rect:
      return rounded_rect_outline(geometry, insets);
    case Geometry::document:
      return {};
    case Geometry::triangle: {
      // The triangle and the diamond go to inset_polygon without the size check that the other
      // polygons make here.
      const std::array<Vec2, 3> vertices{{{0, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}};
      return inset(vertices, insets);
    }
    case Geometry::diamond: {
      const std::array<Vec2, 4> vertices{{{0, -h / 2}, {w / 2, 0}, {0, h / 2}, {-w / 2, 0}}};
      return inset(vertices, insets);
    }
    case Geometry::pentagon:
      return polygon_outline(half, 5, -pi / 2, insets);
    case Geometry::hexagon:
      return polygon_outline(half, 6, 0.0f, insets);
    case Geometry::octagon:
      // An eighth of pi turns the octagon so that flat sides, not corners, face the four axis
      // directions.
      return polygon_outline(half, 8, pi / 8, insets);
    case Geometry::star:
      return star_outline(half, insets);
    case Geometry::arrow_right:
      return arrow_outline(half, true, insets);
    case Geometry::arrow_left:
      return arrow_outline(half, false, insets);
    case Geometry::arrow_both:
      return double_arrow_outline(half, insets);
    case Geometry::speech_bubble:
      return speech_bubble_outline(half, insets);
    case Geometry::cloud:
      return cloud_outline(geometry, insets);
    case Geometry::db:
      return db_outline(half, insets);
    case Geometry::cross:
      return cross_outline(half, insets);
    default:
      return {};
  }
}

// Takes the smaller of 0.45 of the half height and 0.3 of the half width: half sizes 50 and 40
// give min(18, 15) = 15. The floors keep the radius above 0 for an empty shape. The label area
// uses this as well, so a change here moves both lid and text.
float db_lid_radius(float half_width, float half_height) {
  return std::min(std::max(0.45f * half_height, smallest_lid_radius), std::max(0.3f * half_width, smallest_lid_radius));
}

}  // namespace quillmere::plugins::shape
