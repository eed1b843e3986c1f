#pragma once

// What a polyline connector does when its bound ends are re-attached. A curved polyline whose end attaches
// automatically searches the sides and handle lengths (and a few detours) for the path that crosses its
// targets least, leaves them most squarely and is shortest. An elbow polyline is routed by the elbow route
// choice, or, without a route, stretched leg by leg to its new ends and tidied, or built afresh. While a
// drag is in progress an elbow connector gets a route around the board's elements that is kept per
// connector and computed again only when its ends move by more than one unit or change sides; the connector
// system spends a budget per drag frame on those routes, showing the ones it puts off shifted onto their
// new ends until their turn comes, and routes what is left when the drag ends.
//
// The connector's points are in its own frame; target boxes, anchors and routes are board units. The
// connector system keeps connectors under an identity transform, so the two agree in practice.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line/system/route_shaping.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::utils {
class Clock;
}  // namespace quillmere::utils

namespace quillmere::plugins::line {

class RouteBoardIndex;

using HandleList = std::vector<core::PolylineHandle>;

// A bound end's target as the update sees it: its board transform (the drag preview when there is one) and
// its board box; each unknown when the target lacks it.
struct EndTarget {
  std::optional<core::Transform> transform;
  std::optional<core::Rect> box;
};

// The sides and targets the drag route of a connector is computed for.
struct DragRouteEnds {
  OptionalSide start_side;
  OptionalSide end_side;
  EndTarget start_target;
  EndTarget end_target;
};

// The route a dragged elbow connector follows, kept from the first drag-time update of the connector until
// the connector system's next run without a drag.
struct DragRouteEntry {
  // Board boxes of the elements the route keeps clear of, gathered with the route: all of them on the board,
  // or, with the run's index, those the route and its shaping can meet.
  std::vector<core::Rect> obstacles;
  // How many obstacles the board had when they were gathered.
  std::size_t board_obstacles = 0;
  // Board points; none when the router found nothing.
  std::optional<RoutePath> route;
  core::Vec2 start_anchor;
  core::Vec2 end_anchor;
  OptionalSide start_side;
  OptionalSide end_side;
  // How often the router ran for this entry.
  std::size_t router_runs = 0;
  // A route put off by the run's routing budget: the connector shows `route` shifted onto the anchors it
  // now has (or its plain path when the sides changed), and the router runs for these ends, anchors and
  // points on a later run or when the drag ends.
  bool pending = false;
  DragRouteEnds pending_ends;
  core::Vec2 pending_start_anchor;
  core::Vec2 pending_end_anchor;
  // The connector's plain path when the route was put off, in its own frame: what it shows should the
  // router find nothing.
  std::optional<RoutePath> pending_plain;
  // The run of the connector system that last routed the entry: the routes put off longest go first.
  std::uint64_t routed_run = 0;
};

// The connector system's cache of drag routes, by connector.
using DragCache = std::unordered_map<core::Entity, DragRouteEntry>;

// One path tried by the curved search.
struct CurveCandidate {
  RoutePath points;
  std::optional<HandleList> handles;
  // Target boxes the path runs through: 0, 1 or 2.
  int crossings = 0;
  float misalignment = 0.0f;
  float length = 0.0f;
  OptionalSide start_side;
  OptionalSide end_side;
};

// What the update did.
struct PolylineEndsUpdate {
  // False for a polyline of fewer than two points, which the caller leaves alone entirely.
  bool ran = false;
  // An end resolved to a changed status, or the curved search or the elbow route changed a side: the
  // binding is to be written back.
  bool binding_changed = false;
  // How many times the elbow route choice was asked (0 or 1).
  std::size_t routes_chosen = 0;
};

// The curved search's first handle variant: the first out offset and the last in offset kept when they lie
// within 45° of their sides' normals (either way), else laid along the normal at their own length, at least
// 48; a missing one counts as 48 along the normal and stays missing. An in offset points out of the end's
// target, as the curve arrives travelling into it. An end without a normal keeps its offset.
HandleList adjust_end_handles(const HandleList& handles, std::optional<core::Vec2> start_normal,
                              std::optional<core::Vec2> end_normal);

// Whether a segment of the flattened path crosses the rectangle (line_element::segment_crosses_rect).
bool path_hits_rect(std::span<const core::Vec2> points, const std::optional<HandleList>& handles,
                    const core::Rect& rect);

// The length of the flattened path.
float path_length(std::span<const core::Vec2> points, const std::optional<HandleList>& handles);

// Fewer crossings, then less misalignment, then a shorter path; ties keep the best.
bool curve_candidate_beats(const CurveCandidate& candidate, const CurveCandidate& best);

// The best sides, handles and detours for a curved polyline with `handles` (not empty); none when no end is
// bound, every bound end is fixed, or a bound end gives no point on a side it may take.
std::optional<CurveCandidate> search_curve_sides(const core::WorldContext& world,
                                                 const line_element::LineBinding& binding,
                                                 std::span<const core::Vec2> points, const HandleList& handles,
                                                 const EndTarget& start_target, const EndTarget& end_target);

// The old path walked from `first`, each leg keeping its axis and absorbing a share of the change in x (or
// y) in proportion to its length, and ending at `last`.
RoutePath stretch_elbow_legs(std::span<const core::Vec2> old_points, core::Vec2 first, core::Vec2 last);

// The path from its start stub straight through one corner to its end stub: the corner that turns less
// against the stubs, else the one nearer the start. Paths of fewer than five points are returned as they are.
RoutePath shortcut_elbow_path(std::span<const core::Vec2> path, bool start_side_known, bool end_side_known);

// An elbow path without a route fitted to new ends: stretched, tidied, shortcut unless that crosses a
// target box (`connector` maps the points to the board), and finished.
RoutePath stretch_and_tidy(std::span<const core::Vec2> old_points, core::Vec2 first, core::Vec2 last,
                           OptionalSide start_side, OptionalSide end_side, const EndTarget& start_target,
                           const EndTarget& end_target, const std::optional<core::Transform>& connector);

// Leads the dragged elbow connector's present path around the board's elements with the route kept in the
// cache, computing it afresh when an end moved by more than one unit or changed side. The connector's
// points are rewritten in place without recording a change: the route is a preview of the drag.
// With `defer` a route that would be computed afresh is put off instead (the entry is marked pending): the
// kept route, when its sides still hold, is shifted onto the new anchors leg by leg, and the connector keeps
// its plain path otherwise, until route_pending_drag_routes routes it.
void apply_drag_route(core::WorldContext& world, core::Entity connector, const core::InteractionState* state,
                      const DragRouteEnds& ends, DragCache& cache, RouteBoardIndex* index = nullptr,
                      bool defer = false);

// How much routing one drag run of the connector system may do for the routes it put off.
struct DragRouteBudget {
  // Milliseconds of the clock to spend routing, and routes, beyond which no more are started: a route starts
  // only when one as long as the run's routes so far on average still ends within the time. The first
  // put-off route of a run is always routed.
  double milliseconds = 3.0;
  std::size_t most_routes = static_cast<std::size_t>(-1);
  // The connector system's run, for routing the entries put off longest first.
  std::uint64_t run = 0;
};

// Routes the cache's pending entries, those without a route for their sides first, then those routed
// longest ago, while the budget lasts on `clock` (all of them without a budget), and shows each as
// apply_drag_route would have had it routed at once. Gives the routes made.
std::size_t route_pending_drag_routes(core::WorldContext& world, const core::InteractionState* state,
                                      DragCache& cache, RouteBoardIndex* index, const DragRouteBudget* budget,
                                      const utils::Clock& clock);

// The polyline branch of re-attaching bound ends, for connector `connector` with `polyline` (a copy of its
// geometry) and `binding` (a copy of its binding, or null when it has none; the caller writes it back).
// Writes the connector's PolylineGeometry and BoundingBox when they change.
PolylineEndsUpdate update_polyline_ends(core::WorldContext& world, core::Entity connector,
                                        const core::PolylineGeometry& polyline, line_element::LineBinding* binding,
                                        const core::InteractionState* state, bool drag, DragCache& cache,
                                        RouteBoardIndex* index = nullptr, bool defer_drag_route = false);

}  // namespace quillmere::plugins::line
