#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {
struct InteractionState;
}

// The outlines connector ends attach to, and where a bound end meets them. Everything is in the target's
// local frame: origin at the shape's centre, the axes before its rotation and scale, units of its own width
// and height. The outlines are the connector's own (the shape's size alone, no corner radius, fold or
// stroke), built afresh by every call that needs one; nothing is cached.
//
// Three states of an outline are distinct: none (circle, rect, roundedRect, ellipse and document, which are
// answered analytically or by the box), an empty polygon (a kind with an outline whose size is degenerate),
// and a polygon with points. A polygon is closed implicitly: its last point joins its first; some kinds
// repeat points, which every query accepts.
namespace quillmere::plugins::line_element {

using ContourPolygon = std::vector<core::Vec2>;

// A point of the outline with the side of the shape's box it is reported on and its position along that
// side: 0 at the side's least coordinate, 1 at its greatest (x for top and bottom, y for left and right).
struct NearestOutline {
  float t = 0.0f;
  BindingSide side = BindingSide::Top;
  core::Vec2 point;

  friend constexpr bool operator==(const NearestOutline&, const NearestOutline&) = default;
};

// The outward unit direction of a side: top (0, +1), right (+1, 0), bottom (0, −1), left (−1, 0).
core::Vec2 side_direction(BindingSide side);

// The outline of the kinds triangle to cross; none for circle, rect, roundedRect, ellipse and document.
std::optional<ContourPolygon> shape_contour_polygon(const core::Geometry& geometry);

// None without a geometry, else shape_contour_polygon.
std::optional<ContourPolygon> contour_polygon(const core::Geometry* geometry);

// The full width and height: a circle 2r × 2r, an ellipse 2rx × 2ry, every other kind its two size values.
core::Vec2 shape_size(const core::Geometry& geometry);

// Inside or on the outline. Rectangles, rounded rectangles and documents are their boxes (corners and fold
// ignored); radii below 0.001 count as 0.001; an outline of fewer than three points contains nothing.
bool contour_contains_point(const core::Geometry& geometry, core::Vec2 local);

// The outline point nearest to the local point: radially for circles and ellipses (none within 1e-4 of the
// centre, which is equally near everywhere), along the polygon's edges for the other outlined kinds; none
// for rect, roundedRect and document, whose callers keep their own point.
std::optional<NearestOutline> contour_nearest_point(const core::Geometry& geometry, core::Vec2 local);

// Where a fixedSide anchor at t (clamped to 0..1) on the side meets the outline: the ray from the centre
// through the point at t on that side of the shape's box. None for rect, roundedRect and document.
std::optional<core::Vec2> contour_side_point(const core::Geometry& geometry, BindingSide side, float t);

// contour_side_point of an ellipse with radii rx and ry (each at least 0.001).
std::optional<core::Vec2> ellipse_side_point(float rx, float ry, BindingSide side, float t);

// The nearest crossing at a distance above 0 of the ray from the origin along (dx, dy) with the polygon's
// edges, its last point joined to its first. The direction need not be a unit vector.
std::optional<core::Vec2> ray_polygon_hit(std::span<const core::Vec2> polygon, float dx, float dy);

// ray_polygon_hit along the side's outward direction; a value that names no side is taken as top.
std::optional<core::Vec2> side_direction_hit(std::span<const core::Vec2> polygon, BindingSide side);

// The auto-centred anchor of a side: where the side's ray meets the outline, else side_midpoint_fallback.
core::Vec2 side_anchor_point(const core::Rect& box, BindingSide side, const core::Geometry* geometry);

// The point at t (clamped to 0..1) along a side of the box.
core::Vec2 side_point_at(const core::Rect& box, BindingSide side, float t);

// top (0, max y), right (max x, 0), bottom (0, min y), left (min x, 0): the origin's coordinate along the
// side, so the side's middle only for a box centred on the origin.
core::Vec2 side_midpoint_fallback(const core::Rect& box, BindingSide side);

// Where one bound end attaches to its target, in the target's local frame: autoCenter at the side's anchor;
// fixedSide on the outline at its t, else on the box side; fixedPoint at the outline point nearest its
// stored point, else at the stored point. The time taken goes to this thread's "resolve" timer.
core::Vec2 resolve_endpoint_point(const BindingEndpoint& endpoint, const core::Rect& box, BindingSide side,
                                  const core::Geometry* geometry,
                                  const utils::Clock& clock = utils::system_clock());

// Stores the snap record as the tool state "line.snap", replacing any earlier one, and asks for a redraw.
void set_line_snap_state(core::InteractionState& state, const LineSnap& snap);

}  // namespace quillmere::plugins::line_element
