#pragma once

// The passes that bring a rough path into elbow form: horizontal and vertical runs that leave and enter
// the bound targets at right angles to their sides, without needless corners, back-and-forth detours or
// little steps next to the ends. They are the connector element's elbow router (line_element/geometry/
// elbow_router.hpp) with the tolerances of the connector system's choice of sides; they keep no state and
// read no world; points are board units and a side is one of the four sides or none.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {

using RoutePath = std::vector<core::Vec2>;
using OptionalSide = std::optional<line_element::BindingSide>;

// Every slanted run becomes two axis-parallel runs. The first run turns as its start side asks (vertical
// first out of top and bottom), the last so that it reaches the end perpendicular to its side, a single run
// as its end side asks, else its start side; every other run goes along its longer axis first. Points
// within 0.5 of the previous one are dropped.
RoutePath orthogonalize_route(std::span<const core::Vec2> path, OptionalSide start_side, OptionalSide end_side);

// Drops repeated points, then corners between runs that line up within 0.5, then detours out and back
// (four points whose first and last line up). `keep_first` and `keep_last` protect the stubs at the ends.
RoutePath simplify_route(std::span<const core::Vec2> path, bool keep_first, bool keep_last);

// Replaces the first and last runs by stubs along the sides' board normals: at most 60 long, or 0.45 of
// the ends' distance (10 to 60) between facing sides, and no longer than the path's own first run along
// the normal. An end without a side or target transform keeps its run.
void rebuild_end_stubs(RoutePath& path, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                       OptionalSide end_side, const std::optional<core::Transform>& end_target);

// Stubs, then between facing sides the symmetric six-point path when it is no worse in rectangle hits,
// bends and length (+ 1); otherwise the path made orthogonal, simplified and freed of jogs at its ends.
void finish_elbow_route(RoutePath& path, OptionalSide start_side, const std::optional<core::Transform>& start_target,
                        OptionalSide end_side, const std::optional<core::Transform>& end_target,
                        std::span<const core::Rect> obstacles);

// Puts a corner (next x, this y) into every run that moves more than 0.5 on both axes.
void insert_route_corners(RoutePath& path);

// Puts the end points in front and behind when the path does not already start or end within 0.5 of them,
// then tidies the path.
void attach_route_ends(RoutePath& path, std::optional<core::Vec2> start, std::optional<core::Vec2> end,
                       OptionalSide start_side, OptionalSide end_side);

// Removes middle points that lie within 1 of the line through both neighbours, along x or along y.
void drop_collinear_points(RoutePath& path);

// Straightens steps (a middle run of at most 32 between two runs of the same direction) at the ends of
// the path while that removes a bend or more than 1 of length, keeps the end runs perpendicular to their
// sides and, with obstacles, crosses no more of them.
void remove_end_jogs(RoutePath& path, OptionalSide start_side, OptionalSide end_side,
                     std::span<const core::Rect> obstacles);

// The rectangles that some run of the path crosses (only touching a run's end does not count); 0 for an
// empty path.
std::size_t count_rect_hits(std::span<const core::Vec2> path, std::span<const core::Rect> obstacles);

// Whether two rectangles overlap or touch (core::rects_overlap leaves touching ones out, so callers
// qualify the name).
bool rects_overlap(const core::Rect& a, const core::Rect& b);

}  // namespace quillmere::plugins::line
