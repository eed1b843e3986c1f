#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The line from a node's parent to the node: from the side of the parent that faces the child to the side of
// the child that faces the parent, in the child's branch colour, as an S-shaped cubic (curved maps) or an
// elbow of axis-aligned segments (elbow maps). Where the plain shape would run through another visible node
// of any map, the line is routed around the nodes with the connector element's orthogonal router, and in a
// curved map the route's corners are rounded into arcs. The connector element draws the result.
namespace quillmere::plugins::mindmap_node {

// The curve: a LineGeometry with both control points. Bounds: its four points, widened by 8.
struct MindMapConnectorCurve {
  core::LineGeometry line;
  core::Rect bounds;

  friend bool operator==(const MindMapConnectorCurve&, const MindMapConnectorCurve&) = default;
};

// A routed or elbow line: a PolylineGeometry. Bounds: its points and the ends of their handles, widened by 8.
struct MindMapConnectorPolyline {
  core::PolylineGeometry polyline;
  core::Rect bounds;

  friend bool operator==(const MindMapConnectorPolyline&, const MindMapConnectorPolyline&) = default;
};

using MindMapConnectorPath = std::variant<MindMapConnectorCurve, MindMapConnectorPolyline>;

const core::Rect& connector_path_bounds(const MindMapConnectorPath& path);

// Where a node is drawn right now, when that differs from its Transform (a node being dragged shows its
// preview transform); none leaves the node at its Transform.
using MindMapTransformResolver = std::function<std::optional<core::Transform>(core::Entity)>;

// The connector of a child node; none when the entity is no node or has no parent. A parent that is no node
// counts as a box of no size at its transform; a missing transform is the identity. Every visible node of
// the world other than the two ends is an obstacle. When the router finds no way round, the plain curve or
// elbow is the answer even though it crosses a node.
std::optional<MindMapConnectorPath> mind_map_connector_path(const core::WorldContext& world,
                                                            const MindMapTransformResolver* resolver,
                                                            core::Entity child);

// Writes the path's geometry onto the connector entity: a curve as its LineGeometry (taking away a
// PolylineGeometry), a polyline as its PolylineGeometry (taking away a LineGeometry). A geometry that already
// matches (curve ends within 0.01, equal control points and colour; polyline points, colour and joint equal)
// is left alone, so an unchanged connector records no change. The bounds are the caller's to write.
void apply_connector_path(core::WorldContext& world, core::Entity connector, const MindMapConnectorPath& path);

}  // namespace quillmere::plugins::mindmap_node
