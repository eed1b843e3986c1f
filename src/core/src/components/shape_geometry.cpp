/*
 * Works out the local box and the overall size of a shape from its kind and first two values.
 * Those values are radii for circles and ellipses, and full width and height for the others.
 * Polygons and stars get their box from their actual vertices, so it can be smaller than the
 * nominal size, while geometry_extent still reports the nominal size for them.
 */
#include "quillmere/core/components/shape_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/box_extent.hpp"

namespace quillmere::core {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
constexpr float star_inner_radius = 0.382f;

// The cloud's lobes reach past its nominal box; these are the reach in half-size units.
constexpr float cloud_left = 1.12f;
constexpr float cloud_right = 1.13f;
constexpr float cloud_top = 0.86f;
constexpr float cloud_bottom = 0.77f;
// The extent doubles the larger reach on each axis. For a width of 100 the cloud's box runs from
// -56 to 56.5, 112.5 wide, while its extent is 113.
constexpr float cloud_extent_x = 1.13f;
constexpr float cloud_extent_y = 0.86f;

Rect half_size_box(float width, float height) { return Rect{-width / 2, -height / 2, width / 2, height / 2}; }

Rect regular_polygon_box(float width, float height, int vertex_count, float start_angle) {
  const float hw = std::max(width, 0.0f) / 2;
  const float hh = std::max(height, 0.0f) / 2;
  // Written as a negated comparison so that NaN, like zero or a negative size, also yields the
  // default box.
  if (!(hw > 0.0f) || !(hh > 0.0f)) return Rect{};
  BoxExtent accumulator;
  for (int i = 0; i < vertex_count; ++i) {
    const float angle = start_angle + two_pi * static_cast<float>(i) / static_cast<float>(vertex_count);
    accumulator.add({std::cos(angle) * hw, std::sin(angle) * hh});
  }
  return accumulator.box;
}

Rect star_box(float width, float height) {
  const float hw = std::max(width, 0.0f) / 2;
  const float hh = std::max(height, 0.0f) / 2;
  if (!(hw > 0.0f) || !(hh > 0.0f)) return Rect{};
  const float m = std::min(hw, hh);
  BoxExtent accumulator;
  for (int k = 0; k < 10; ++k) {
    const float angle = static_cast<float>(k) * std::numbers::pi_v<float> / 5 - std::numbers::pi_v<float> / 2;
    // Even steps are the outer tips and odd ones the inner corners. The star is built on the
    // smaller half size m, then stretched by hw / m and hh / m. At 200 by 100 the first tip is (0,
    // -50), but the lowest tips only reach about y = 40.5.
    const float radius = k % 2 == 0 ? m : star_inner_radius * m;
    accumulator.add({radius * std::cos(angle) * hw / m, radius * std::sin(angle) * hh / m});
  }
  return accumulator.box;
}

}  // namespace

Rect geometry_local_bounds(const Geometry& geometry) {
  const float a = geometry.values[0];
  const float b = geometry.values[1];
  switch (geometry.kind) {
    case Geometry::circle:
      return Rect{-a, -a, a, a};
    case Geometry::ellipse:
      return Rect{-a, -b, a, b};
    case Geometry::pentagon:
      return regular_polygon_box(a, b, 5, -std::numbers::pi_v<float> / 2);
    case Geometry::hexagon:
      return regular_polygon_box(a, b, 6, 0.0f);
    case Geometry::octagon:
      // Starting an eighth of pi round gives the octagon flat sides, so at width 100 its box
      // reaches only about 46.2 each way.
      return regular_polygon_box(a, b, 8, std::numbers::pi_v<float> / 8);
    case Geometry::star:
      return star_box(a, b);
    case Geometry::cloud:
      return Rect{-cloud_left * a / 2, -cloud_top * b / 2, cloud_right * a / 2, cloud_bottom * b / 2};
    default:
      return half_size_box(a, b);
  }
}

Vec2 geometry_extent(const Geometry& geometry) {
  const float a = geometry.values[0];
  const float b = geometry.values[1];
  switch (geometry.kind) {
    case Geometry::circle:
      return Vec2{2 * a, 2 * a};
    case Geometry::ellipse:
      return Vec2{2 * a, 2 * b};
    case Geometry::cloud:
      return Vec2{cloud_extent_x * a, cloud_extent_y * b};
    default:
      return Vec2{a, b};
  }
}

}  // namespace quillmere::core
