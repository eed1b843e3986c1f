#pragma once

// What the fill and the stroke tessellators share: curves made polygons, and the coordinate limit.

#include <vector>

#include "document/affine.hpp"
#include "document/tessellate.hpp"

namespace quillmere::plugins::pdf {

// Beyond this the sweep's arithmetic loses the intersections it must find, and it can fail or loop.
inline constexpr double tessellation_coordinate_limit = 1e7;

// Appends the subpath's start and the points along its pieces, curves cut so that no chord strays from the
// curve by more than tolerance (with at most a fixed number of chords per curve).
void flatten_subpath(const TessSubpath& subpath, float tolerance, std::vector<Point2d>& points);

// How many points a segment of this kind holds.
std::size_t path_segment_point_count(PathSegmentKind kind);

// Every point of the segment finite and within the coordinate limit.
bool segment_within_limits(const PathSegment& segment);

// Every point of the path finite and within the coordinate limit.
bool path_within_limits(const TessPath& path);

}  // namespace quillmere::plugins::pdf
