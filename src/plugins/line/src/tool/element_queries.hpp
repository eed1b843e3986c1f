#pragma once

// The connector element's outline and routing queries as the connector tool asks them. The element keeps no
// shape outlines or router of its own yet, so these are the least forms the tool needs: kinds drawn as
// boxes, circles and ellipses answer exactly; no kind offers an outline polygon, so every other kind is
// taken as its box; the router tries the plain elbow paths and paths around the obstacles' common box.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line::tool_queries {

// A local outline point with its side and its share along that side.
struct ContourHit {
  core::Vec2 local;
  line_element::BindingSide side = line_element::BindingSide::Top;
  float t = 0.5f;
};

// The outline polygon in the shape's local frame; none for every kind at present (see above).
std::optional<std::vector<core::Vec2>> contour_polygon(const core::Geometry& geometry);

// The nearest point where the ray from the polygon's centre along the side's outward direction meets it.
std::optional<core::Vec2> side_direction_hit(std::span<const core::Vec2> polygon, line_element::BindingSide side);

// Whether the local point lies inside the shape: within the ellipse for circles and ellipses, within the
// half size around the centre for every other kind.
bool contour_contains_point(const core::Geometry& geometry, core::Vec2 local);

// The outline point nearest to the local point; none for the kinds taken as boxes.
std::optional<ContourHit> contour_nearest_point(const core::Geometry& geometry, core::Vec2 local);

// Where a fixedSide anchor at t on that side meets the outline; none for the kinds taken as boxes.
std::optional<core::Vec2> contour_side_point(const core::Geometry& geometry, line_element::BindingSide side,
                                             float t);

// The full width and height (a circle 2r by 2r, an ellipse 2rx by 2ry).
core::Vec2 shape_size(const core::Geometry& geometry);

// An obstacle-avoiding orthogonal path from start to end, leaving a sided end along its side by up to 48
// units; none when there are no obstacles or no tried path keeps clear of them.
std::optional<std::vector<core::Vec2>> route_orthogonal_default(core::Vec2 start, core::Vec2 end,
                                                                std::optional<line_element::BindingSide> start_side,
                                                                std::optional<line_element::BindingSide> end_side,
                                                                std::span<const core::Rect> obstacles);

// Whether the axis-parallel segment runs through the obstacle's inside shrunk by 0.5.
bool segment_hits_obstacle(core::Vec2 a, core::Vec2 b, const core::Rect& obstacle);

// The outward unit direction of a side: top (0, 1), right (1, 0), bottom (0, −1), left (−1, 0).
core::Vec2 side_direction(line_element::BindingSide side);

}  // namespace quillmere::plugins::line::tool_queries
