/*
 * Turns the link between a mind map node and its parent into a drawable path. Both boxes are
 * placed first, then the map's style and the offset between the centres fix the ends of the plain
 * shape. The remaining visible nodes become obstacles, and the outcomes are tried in turn: a route
 * to another side when the child's facing side is walled in, the plain curve or elbow when it is
 * clear, and a route between the plain ends when it is not. The obstacle list is refilled for each
 * connector, so one is finished before the next begins.
 */
#include "quillmere/plugins/mindmap_node/geometry/mind_map_connector_path.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "geometry/connector_route.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Vec2;

// A manual map connects along the axis on which the centres lie this much further apart than on the other.
constexpr float axis_dominance = 1.25f;
// Centres closer than this along the connection axis take the side's direction instead of their own.
constexpr float along_axis_dead_zone = 1.0f;
// In a manual map, ends this close across the axis are drawn straight when one centre lies in the other's box.
constexpr float straighten_distance = 12.0f;

// The corner radii tried in turn, widest first, and the radius taken unchecked when none keeps clear.
constexpr std::array<float, 7> curve_route_radii = {160.0f, 120.0f, 88.0f, 64.0f, 48.0f, 32.0f, 16.0f};
constexpr float curve_route_fallback_radius = 8.0f;
constexpr std::array<float, 6> side_route_radii = {88.0f, 64.0f, 48.0f, 32.0f, 16.0f, 8.0f};
constexpr float side_route_fallback_radius = 4.0f;
// The child's sides a blocked end tries, in this order.
constexpr std::array<RouteSide, 4> child_side_order = {3, 1, 0, 2};

// The defaults, origin and unit scale, stand for an entity with no known placement and leave sizes
// multiplied by the scale unchanged.
struct Placement {
  Vec2 position;
  Vec2 scale{1.0f, 1.0f};
};

// A resolver's answer wins over the stored Transform; a null or empty resolver, or one with no
// answer for this entity, falls through to it. Both ends and all obstacles are placed here, so a
// link and the boxes it avoids agree on where nodes are shown.
Placement node_placement(const core::WorldContext& world, const MindMapTransformResolver* resolver,
                         core::Entity entity) {
  if (resolver != nullptr && *resolver) {
    if (const auto shown = (*resolver)(entity)) return {shown->position, shown->scale};
  }
  if (const auto transform = world.get<core::Transform>(entity)) return {transform->position, transform->scale};
  return {};
}

// What the path reads of the child, copied so that no borrow is held while the world is searched.
struct ChildFacts {
  core::Entity parent;
  core::Entity root;
  std::string branch_color;
  MindMapSide side = MindMapSide::Right;
  float width = 0.0f;
  float height = 0.0f;
};

// An entity that is no mind map node, or a node without a parent, yields nothing, and so gets no
// connector. A missing side is read as Right.
std::optional<ChildFacts> child_facts(const core::WorldContext& world, core::Entity child) {
  const auto node = get_mind_map_node(world, child);
  if (!node || !node->parent) return std::nullopt;
  return ChildFacts{.parent = *node->parent,
                    .root = node->root,
                    .branch_color = node->branch_color,
                    .side = node->side.value_or(MindMapSide::Right),
                    .width = node->width,
                    .height = node->height};
}

struct MapStyle {
  bool horizontal = true;
  bool curved = true;
  bool manual = false;
};

// Read from the root, not from either end, so that all links of a map share one style. A root that
// holds no node gives the defaults: horizontal, curved and not manual.
MapStyle map_style(const core::WorldContext& world, core::Entity root) {
  const auto node = get_mind_map_node(world, root);
  if (!node) return {};
  return {.horizontal = node->direction == MindMapDirection::Horizontal,
          .curved = node->connector_style == MindMapConnectorStyle::Curved,
          .manual = !node->auto_layout};
}

// The absolute scale keeps a mirrored node's size from turning negative, which would put the ends
// on the wrong edges. A parent that is no node has zero size, so its link starts at its centre.
Vec2 node_size(const core::WorldContext& world, core::Entity entity, const Placement& placement) {
  const auto node = get_mind_map_node(world, entity);
  if (!node) return {};
  return {node->width * std::fabs(placement.scale.x), node->height * std::fabs(placement.scale.y)};
}

// Every visible node but the two ends, as its world box. Kept between calls: the list is rebuilt for every
// connector, and the engine runs on one thread.
ConnectorObstacles collect_obstacles(const core::WorldContext& world, const MindMapTransformResolver* resolver,
                                     core::Entity parent, core::Entity child) {
  thread_local std::vector<RouteObstacle> obstacles;
  obstacles.clear();
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    if (entity == parent || entity == child || world.world.has<MindMapHidden>(entity)) continue;
    // Without a BoundingBox the node is taken as centred on its position; a stored box may lie off
    // centre, so its four edges are used as they are.
    core::Rect local{-node.width * 0.5f, -node.height * 0.5f, node.width * 0.5f, node.height * 0.5f};
    if (const auto bounds = world.get<core::BoundingBox>(entity)) {
      local = {bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
    }
    const Placement at = node_placement(world, resolver, entity);
    // A negative scale swaps the edges, hence the min and max below: position 100, local edges -40
    // and 60 and scale -1 give 140 and 40, stored as 40 to 140.
    const float x1 = at.position.x + local.min_x * at.scale.x;
    const float x2 = at.position.x + local.max_x * at.scale.x;
    const float y1 = at.position.y + local.min_y * at.scale.y;
    const float y2 = at.position.y + local.max_y * at.scale.y;
    obstacles.push_back(RouteObstacle{
        .outline = std::nullopt,
        .box = core::Rect{std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)}});
  }
  return obstacles;
}

// The plain shape's ends, control points and sides.
struct ConnectorEnds {
  Vec2 start;
  Vec2 end;
  Vec2 control1;
  Vec2 control2;
  // As connector_ends assigns them, 1 and 3 are the edges at larger and smaller x, 0 and 2 those
  // at larger and smaller y.
  RouteSide start_side = 1;
  RouteSide end_side = 3;
  bool horizontal = true;
};

// An automatic map keeps its own direction whatever the offset. In a manual one, an offset of
// (100, 70) is horizontal since 100 exceeds 87.5, while (100, 90) has no dominant axis and falls
// back to the map's direction.
bool connects_horizontally(const MapStyle& style, Vec2 d) {
  if (!style.manual) return style.horizontal;
  if (std::fabs(d.x) > axis_dominance * std::fabs(d.y)) return true;
  if (std::fabs(d.y) > axis_dominance * std::fabs(d.x)) return false;
  return style.horizontal;
}

bool within_band(float value, float center, float extent) {
  return value >= center - extent * 0.5f && value <= center + extent * 0.5f;
}

ConnectorEnds connector_ends(const MapStyle& style, MindMapSide side, const Placement& p, Vec2 parent_size,
                             const Placement& c, Vec2 child_size) {
  const Vec2 d = c.position - p.position;
  ConnectorEnds ends;
  ends.horizontal = connects_horizontally(style, d);
  const float along = ends.horizontal ? d.x : d.y;
  // j is the direction from parent to child along the axis, as +1 or -1. It picks the parent's
  // edge to leave from and the opposite edge of the child to arrive at.
  const float j = std::fabs(along) > along_axis_dead_zone ? (along > 0.0f ? 1.0f : -1.0f) : mind_map_side_sign(side);

  // Across the axis each end sits at its centre, unless a manual map draws nearly aligned ends straight.
  float parent_across = ends.horizontal ? p.position.y : p.position.x;
  float child_across = ends.horizontal ? c.position.y : c.position.x;
  // Parent at 100 and child at 108 with a child extent of 40: the band 88 to 128 holds 100, so the
  // child's end moves to 100 and the link is straight. The parent's end moves only when the first
  // test fails, and when both fail the two ends stay at their centres.
  if (style.manual && std::fabs(parent_across - child_across) <= straighten_distance) {
    const float child_extent = ends.horizontal ? child_size.y : child_size.x;
    const float parent_extent = ends.horizontal ? parent_size.y : parent_size.x;
    if (within_band(parent_across, child_across, child_extent)) {
      child_across = parent_across;
    } else if (within_band(child_across, parent_across, parent_extent)) {
      parent_across = child_across;
    }
  }

  if (ends.horizontal) {
    ends.start = {p.position.x + j * parent_size.x * 0.5f, parent_across};
    ends.end = {c.position.x - j * child_size.x * 0.5f, child_across};
    // Half the signed gap, so both control points lie midway along the axis: ends at 50 and 250
    // give k = 100 and both controls at 150. This also holds when the boxes overlap and k changes
    // sign.
    const float k = (ends.end.x - ends.start.x) * 0.5f;
    ends.control1 = {ends.start.x + k, ends.start.y};
    ends.control2 = {ends.end.x - k, ends.end.y};
    ends.start_side = j > 0.0f ? 1 : 3;
    ends.end_side = j > 0.0f ? 3 : 1;
  } else {
    // The same construction with the axes swapped.
    ends.start = {parent_across, p.position.y + j * parent_size.y * 0.5f};
    ends.end = {child_across, c.position.y - j * child_size.y * 0.5f};
    const float k = (ends.end.y - ends.start.y) * 0.5f;
    ends.control1 = {ends.start.x, ends.start.y + k};
    ends.control2 = {ends.end.x, ends.end.y - k};
    ends.start_side = j > 0.0f ? 0 : 2;
    ends.end_side = j > 0.0f ? 2 : 0;
  }
  return ends;
}

// The route's corners rounded with the first radius whose arcs keep clear, else with the fallback unchecked.
template <std::size_t N>
RoundedPolyline rounded_clear_of(std::span<const Vec2> route, const std::array<float, N>& radii, float fallback,
                                 ConnectorObstacles obstacles) {
  for (const float radius : radii) {
    // Each radius rounds the original route afresh, never an already rounded one, so a failed try
    // leaves nothing behind.
    RoundedPolyline rounded = round_polyline_corners(route, radius);
    if (!rounded_path_hits_obstacles(rounded.points, rounded.handles, obstacles)) return rounded;
  }
  return round_polyline_corners(route, fallback);
}

// With to_side set the radii start at 88 instead of 160 and go down to a fallback of 4 instead of
// 8.
MindMapConnectorPath rounded_route_path(std::span<const Vec2> route, bool to_side, utils::Color color,
                                        ConnectorObstacles obstacles) {
  RoundedPolyline rounded = to_side
                                ? rounded_clear_of(route, side_route_radii, side_route_fallback_radius, obstacles)
                                : rounded_clear_of(route, curve_route_radii, curve_route_fallback_radius, obstacles);
  return connector_polyline_path(std::move(rounded.points), std::move(rounded.handles), color, true, false);
}

// An elbow route: every leg axis-aligned, then cleaned of repeated points and straight runs.
MindMapConnectorPath elbow_route_path(std::span<const Vec2> route, RouteSide start_side, utils::Color color,
                                      ConnectorObstacles obstacles) {
  const std::vector<Vec2> squared = square_diagonal_steps(route, start_side, obstacles);
  return connector_polyline_path(simplify_polyline(squared), std::nullopt, color, false, true);
}

// When the child's facing side is walled in, the cheapest route to one of its other sides (a later side only
// when strictly cheaper); none when no side can be reached.
std::optional<ConnectorSideRoute> route_around_blocked_end(const ConnectorEnds& ends, const ConnectorChildBox& child,
                                                           ConnectorObstacles obstacles) {
  // An open facing side gives the same empty result as a search that found nothing; either way the
  // caller goes on to the plain shape.
  if (!anchor_blocked(ends.end, ends.end_side, obstacles)) return std::nullopt;
  std::optional<ConnectorSideRoute> best;
  for (const RouteSide side : child_side_order) {
    if (side == ends.end_side) continue;
    auto found = route_to_child_side(ends.start, ends.start_side, child, side, obstacles);
    // Costs of 40, 40 and 30 pick the third side; 40, 40 and 45 keep the first.
    if (found && (!best || found->cost < best->cost)) best = std::move(found);
  }
  return best;
}

// The plain curve is also the last resort: when it hits a node but no route exists, it is drawn
// across that node, so the link does not vanish.
MindMapConnectorPath curved_path(const ConnectorEnds& ends, utils::Color color, ConnectorObstacles obstacles) {
  if (!obstacles.empty() && cubic_hits_obstacles(ends.start, ends.control1, ends.control2, ends.end, obstacles)) {
    if (const auto route = route_both_ways(ends.start, ends.start_side, ends.end, ends.end_side, obstacles)) {
      return rounded_route_path(*route, false, color, obstacles);
    }
  }
  return connector_curve_path(ends.start, ends.control1, ends.control2, ends.end, color);
}

// The plain elbow turns twice, halfway between the ends: from (0, 0) to (100, 40) horizontally it
// runs through (50, 0) and (50, 40). As with the curve, it is kept when it is blocked but no route
// is found.
MindMapConnectorPath elbow_path(const ConnectorEnds& ends, utils::Color color, ConnectorObstacles obstacles) {
  std::vector<Vec2> points;
  if (ends.horizontal) {
    const float m = (ends.start.x + ends.end.x) * 0.5f;
    points = simplify_polyline(std::array{ends.start, Vec2{m, ends.start.y}, Vec2{m, ends.end.y}, ends.end});
  } else {
    const float m = (ends.start.y + ends.end.y) * 0.5f;
    points = simplify_polyline(std::array{ends.start, Vec2{ends.start.x, m}, Vec2{ends.end.x, m}, ends.end});
  }
  if (!obstacles.empty() && polyline_hits_obstacles(points, obstacles)) {
    if (auto route = route_both_ways(ends.start, ends.start_side, ends.end, ends.end_side, obstacles)) {
      return elbow_route_path(*route, ends.start_side, color, obstacles);
    }
  }
  return connector_polyline_path(simplify_polyline(points), std::nullopt, color, false, true);
}

}  // namespace

// Each alternative of the variant must have a bounds member for the visitor to compile. The
// returned reference points into the path and must not outlive it.
const core::Rect& connector_path_bounds(const MindMapConnectorPath& path) {
  return std::visit([](const auto& variant) -> const core::Rect& { return variant.bounds; }, path);
}

std::optional<MindMapConnectorPath> mind_map_connector_path(const core::WorldContext& world,
                                                            const MindMapTransformResolver* resolver,
                                                            core::Entity child) {
  const auto facts = child_facts(world, child);
  if (!facts) return std::nullopt;
  const std::array<float, 3> rgb = parse_hex_color_text(facts->branch_color);
  const utils::Color color{rgb[0], rgb[1], rgb[2], 1.0f};

  const Placement p = node_placement(world, resolver, facts->parent);
  const Placement c = node_placement(world, resolver, child);
  // The same formula as node_size, fed from the copied facts, so the child's node is not looked up
  // again.
  const Vec2 child_size{facts->width * std::fabs(c.scale.x), facts->height * std::fabs(c.scale.y)};
  const Vec2 parent_size = node_size(world, facts->parent, p);
  const MapStyle style = map_style(world, facts->root);
  const ConnectorEnds ends = connector_ends(style, facts->side, p, parent_size, c, child_size);

  const ConnectorObstacles obstacles = collect_obstacles(world, resolver, facts->parent, child);
  const ConnectorChildBox child_box{c.position, child_size.x, child_size.y};
  // This comes before the plain shape because that shape, and the route that replaces it, both
  // arrive at the facing side and cannot help when that side is walled in.
  if (const auto around = route_around_blocked_end(ends, child_box, obstacles)) {
    if (style.curved) return rounded_route_path(around->points, true, color, obstacles);
    // Only the child's side changes; the route still leaves the parent by the side chosen in
    // connector_ends.
    return elbow_route_path(around->points, ends.start_side, color, obstacles);
  }
  return style.curved ? curved_path(ends, color, obstacles) : elbow_path(ends, color, obstacles);
}

}  // namespace quillmere::plugins::mindmap_node
