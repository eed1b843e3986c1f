#pragma once

#include <expected>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kavelo::font_atlas {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// A quadratic Bézier curve: start, control and end point.
struct Quad {
  Point p0;
  Point p1;
  Point p2;
};

struct Box {
  double x_min = 0.0;
  double y_min = 0.0;
  double x_max = 0.0;
  double y_max = 0.0;
  double width() const { return x_max - x_min; }
  double height() const { return y_max - y_min; }
};

// A glyph outline in font units (y up) as quadratic curves, contours kept in order, with the filled side on
// the left of the direction of travel (outer contours counter-clockwise) whatever the font's convention.
struct Outline {
  std::vector<Quad> curves;
  Box bounds;  // exact bounds of the curves, extrema included
  bool empty() const { return curves.empty(); }
};

// Approximates a cubic by quadratics whose distance from it stays within `tolerance` (same units): each piece
// takes the control point (3 (p1 + p2) - p0 - p3) / 4, whose largest deviation is sqrt(3) / 36 times
// |p3 - 3 p2 + 3 p1 - p0|; pieces above the tolerance are halved.
void cubic_to_quadratics(Point p0, Point p1, Point p2, Point p3, double tolerance, std::vector<Quad>& out);

// Exact bounds of quadratic curves (end points and the extremum of each axis).
Box curve_bounds(const std::vector<Quad>& curves);

// Loads a glyph unscaled and unhinted and reads its outline; straight segments become quadratics with the
// control point in their middle, cubics are approximated within `cubic_tolerance` font units.
std::expected<Outline, std::string> load_outline(FT_Face face, FT_UInt glyph, double cubic_tolerance);

// Nonzero winding number of the curves around a point (curves of closed contours).
int winding_number(const std::vector<Quad>& curves, Point point);

}  // namespace kavelo::font_atlas
