#pragma once

// The steps the contour queries are built from, apart for their tests.

#include "quillmere/plugins/line_element/geometry/contour.hpp"

namespace quillmere::plugins::line_element {

// n vertices on the ellipse with half axes w/2 and h/2, the first at `start` radians; below a half size of
// 0.001 the polygon shrinks in proportion.
void regular_polygon_points(float w, float h, int n, float start, ContourPolygon& out);

// The seven points of a block arrow pointing to +x, or to −x (every x negated, same order).
void block_arrow_points(float w, float h, bool pointing_right, ContourPolygon& out);

// Nine points on the circle of radius r about the centre, from angle a0 to a1.
void arc_points(float r, core::Vec2 centre, float a0, float a1, ContourPolygon& out);

// Where the ray from the centre through (x, y) meets the ellipse; none within 1e-4 (in the ellipse's own
// measure) of the centre.
std::optional<core::Vec2> ellipse_radial_point(float rx, float ry, float x, float y);

// The side of a w × h box centred on the origin nearest to the point, with the point's position along it.
NearestOutline nearest_side_and_t(float w, float h, float px, float py);

}  // namespace quillmere::plugins::line_element
