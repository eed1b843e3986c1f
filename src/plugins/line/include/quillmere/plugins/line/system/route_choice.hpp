#pragma once

// Which sides of its two targets a bound elbow connector leaves and enters, and which path it takes between
// them. Every allowed pair of sides is tried with a path shaped from the connector's present points and,
// unless the shape is to be kept, the router's path around the board's elements; each candidate is measured
// against the elements and the other connectors, and the best is kept by an order of criteria that prefers
// the sides the ends already have. Nothing is kept between calls. Points are board units.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line/system/route_shaping.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

class RouteBoardIndex;

// The chosen path with the sides it leaves and enters by (BindingSide values).
using line_element::ElbowRoute;

// Another connector's path on the board with the box around its points.
struct ConnectorPath {
  RoutePath points;
  core::Rect box;
};

// What a candidate path is judged by.
struct RouteMeasures {
  // Obstacle boxes the path runs through, each counted once.
  std::uint64_t hits = 0;
  // Other connectors the path crosses or touches, each counted once.
  std::uint64_t crossings = 0;
  std::uint64_t bends = 0;
  float length = 0.0f;
};

// One tried pair of sides with its kept path.
struct RouteCandidate {
  RoutePath path;
  line_element::BindingSide start_side = line_element::BindingSide::Top;
  line_element::BindingSide end_side = line_element::BindingSide::Top;
  RouteMeasures measures;
  // How many of the two sides differ from the ones stored in the ends (0 to 2).
  int side_changes = 0;
};

// The board boxes of every element with a BoundingBox and a board transform, except the excluded entities
// and connectors (a shape's outline, which carries a shape Geometry too, still counts). With an interaction
// state, dragged elements count where they are shown.
std::vector<core::Rect> collect_obstacle_rects(const core::WorldContext& world, std::span<const core::Entity> excluded,
                                               const core::InteractionState* state);

// The same boxes as the router's obstacles, without outlines.
std::vector<line_element::RouteObstacle> collect_obstacles(const core::WorldContext& world,
                                                           std::span<const core::Entity> excluded,
                                                           const core::InteractionState* state);

// The paths of every connector on the board but `connector` and its targets, in board units: a curved line
// as 13 points of its cubic, a polyline flattened. Shape outlines and connectors without a board transform
// are left out, and so are empty paths.
std::vector<ConnectorPath> collect_connector_paths(const core::WorldContext& world, core::Entity connector,
                                                   std::span<const core::Entity> targets);

// The side first, then the other three in the order top, right, bottom, left.
std::array<line_element::BindingSide, 4> side_try_order(line_element::BindingSide side);

// Where a path on `side` of the end's target starts, on the target's box: the side's middle for an
// automatic end; for a fixed end only its own side, at its point moved onto that side of the box. None for
// another side of a fixed end, or without the target's box or transform.
std::optional<core::Vec2> route_anchor_on_side(const line_element::BindingEndpoint& end,
                                               const core::WorldContext& world, line_element::BindingSide side);

// The obstacles some segment of the path runs through (line_element::segment_hits_obstacle).
std::uint64_t count_obstacle_hits(std::span<const core::Vec2> path,
                                  std::span<const line_element::RouteObstacle> obstacles);

// The connector paths that the path crosses or touches; only paths whose box comes within 8 of the path's
// box are tested, and sharing an end point (within 0.5) is no crossing.
std::uint64_t count_connector_crossings(std::span<const core::Vec2> path, std::span<const ConnectorPath> paths);

// The line as a path of points: its two ends, or 13 points along its cubic when it is curved.
RoutePath flatten_line_path(const core::LineGeometry& line);

// The polyline as a path of points: a curved segment becomes 12 points along its cubic.
RoutePath flatten_polyline_path(std::span<const core::Vec2> points,
                                const std::optional<std::vector<core::PolylineHandle>>& handles);

// Whether the candidate replaces the best so far. `keep_shape` asks a change of sides to buy at least three
// fewer obstacle hits. Ties keep the best.
bool route_candidate_beats(const RouteCandidate& candidate, const RouteCandidate& best, bool keep_shape);

// Between a base path and the router's alternative for one pair of sides: whether the alternative is taken.
bool router_path_beats(const RouteMeasures& alternative, const RouteMeasures& base);

// The best pair of sides and path for a connector whose ends are both bound; none with an end absent, fewer
// than two current points (board units) or no side pair that gives both anchors. `keep_shape` keeps the
// current points' shape (no end stubs, no router). The target transforms shape the end stubs. With the
// run's index the obstacles and connector paths near the paths tried are looked up in it; without one the
// whole board is walked. The choice is the same either way.
std::optional<ElbowRoute> choose_elbow_route(core::Entity connector,
                                             const std::optional<line_element::BindingEndpoint>& start,
                                             const std::optional<line_element::BindingEndpoint>& end,
                                             const core::WorldContext& world,
                                             std::span<const core::Vec2> current_points, bool keep_shape,
                                             const std::optional<core::Transform>& start_target,
                                             const std::optional<core::Transform>& end_target,
                                             RouteBoardIndex* index = nullptr);

}  // namespace quillmere::plugins::line
