/*
 * Works out the box a label gets in each kind of shape: width, height and the offset of its centre
 * from the shape's centre. shape_text_area fits the box inside the outline by fixed fractions,
 * while bounds_text_area uses the full extent, less the outline's width for the box-like kinds and
 * the database. The shape codec recognises a label's layout mode by comparing it with the second,
 * so changing those numbers also changes how existing labels are written.
 */
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"

#include <algorithm>

#include "geometry/shape_outline.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Geometry;

constexpr float sqrt2 = 1.4142135f;
// The label keeps this far from a rectangle's edges on each side.
constexpr float rect_padding = 24.0f;

}  // namespace

TextArea db_text_area(float inset_width, float width, float height) {
  const float ry = db_lid_radius(std::max(width, 0.0f) / 2, std::max(height, 0.0f) / 2);
  const float below_lid = 2.54f * ry - 0.46f * height;
  const float floor = -0.04f * height;
  const float top = below_lid > floor ? below_lid : floor;
  const float bottom = 0.4f * height;
  return TextArea{std::max(0.6f * inset_width, 0.0f), std::max(bottom - top, 0.0f), {0, (bottom + top) / 2}};
}

TextArea shape_text_area(const Geometry& geometry) {
  const float a = geometry.values[0];
  const float b = geometry.values[1];
  switch (geometry.kind) {
    case Geometry::circle:
      // The inscribed square of a circle with radius a has the side sqrt2 * a: radius 50 gives a
      // width of 70.7.
      return {sqrt2 * a, 0.95f * sqrt2 * a, {}};
    case Geometry::rect:
      return {std::max(a - rect_padding, 0.0f), std::max(b - rect_padding, 0.0f), {}};
    case Geometry::rounded_rect:
    case Geometry::document:
      return {a, b, {}};
    case Geometry::ellipse:
      return {sqrt2 * a, sqrt2 * b, {}};
    case Geometry::triangle:
      return {0.5f * a, 0.5f * b, {0, 0.24f * b}};
    case Geometry::diamond:
      return {0.52f * a, 0.52f * b, {}};
    case Geometry::pentagon:
      return {0.58f * a, 0.55f * b, {}};
    case Geometry::hexagon:
      return {0.52f * a, 0.72f * b, {}};
    case Geometry::star:
      return {0.38f * a, 0.28f * b, {0, -0.005f * b}};
    case Geometry::octagon:
      return {0.58f * a, 0.73f * b, {}};
    case Geometry::arrow_right:
      return {0.7f * a, 0.42f * b, {-0.125f * a, 0}};
    case Geometry::arrow_left:
      return {0.7f * a, 0.42f * b, {0.125f * a, 0}};
    case Geometry::arrow_both:
      return {0.5f * a, 0.4f * b, {}};
    case Geometry::speech_bubble:
      return {0.78f * a, 0.58f * b, {0, -0.1f * b}};
    case Geometry::cloud:
      return {0.56f * a, 0.42f * b, {0, -0.035f * b}};
    case Geometry::db:
      return db_text_area(a, a, b);
    case Geometry::cross: {
      const float side = b < a ? b : a;
      return {0.38f * side, 0.38f * side, {}};
    }
    default:
      return {};
  }
}

TextArea bounds_text_area(const Geometry& geometry, float inset) {
  const float a = geometry.values[0];
  const float b = geometry.values[1];
  switch (geometry.kind) {
    case Geometry::rect:
    case Geometry::rounded_rect:
    case Geometry::document:
      return {std::max(a - inset, 0.0f), std::max(b - inset, 0.0f), {}};
    case Geometry::speech_bubble:
      // The body without its tail is 0.8 of the height, centred a tenth above the middle.
      return {std::max(a - inset, 0.0f), std::max(0.8f * b - inset, 0.0f), {0, -0.1f * b}};
    case Geometry::db:
      return db_text_area(std::max(a - inset, 0.0f), a, b);
    default: {
      const core::Vec2 extent = core::geometry_extent(geometry);
      return {extent.x, extent.y, {}};
    }
  }
}

}  // namespace quillmere::plugins::shape
