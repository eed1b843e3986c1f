#pragma once

#include <cstdint>
#include <string_view>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// A database shape (a cylinder) shows three arcs below its lid, the rings. Each ring is a child entity of
// the shape carrying its own connector polyline, kept in step with the shape's geometry and stroke.
namespace quillmere::plugins::shape {

// Marks a ring entity of a database shape with its slot, 0 (top) to 2. A ring carries exactly its
// PolylineGeometry, LineElementNoSelection, DbTopRing, Parent (the shape), an identity Transform, LocalZ 1
// and PreviewParentOnly. No registry key: rings are rebuilt from their shape, never exchanged.
struct DbTopRing {
  static constexpr std::string_view type_path = "quillmere_plugin_shape::factory::DbTopRing";

  std::uint8_t index = 0;

  friend constexpr bool operator==(const DbTopRing&, const DbTopRing&) = default;
};

inline constexpr std::uint8_t db_ring_count = 3;

// Creates, updates or removes the rings of `shape` so that they follow its geometry and its outline
// polyline (null when it has none) at the shape's scale. Rings exist only for a db with a visible stroke
// (positive thickness and alpha): anything else removes them. Rings are updated in place by slot; missing
// slots are filled; a ring with an index above 2 or a repeated index is despawned. Always completes.
void sync_db_top_rings(core::WorldContext& world, core::Entity shape, const core::Geometry& geometry,
                       const core::PolylineGeometry* outline, float scale_x, float scale_y);

// Despawns every entity that has a DbTopRing and whose Parent is the shape.
void despawn_db_top_rings(core::WorldContext& world, core::Entity shape);

// True when the shape was spawned since the tracker's last clear and each of its rings was created since
// then too (a shape without rings has none that are older): no frame has seen them yet, so rebuilding them
// in place gives what despawning and spawning them again would, without the churn.
bool db_top_rings_unseen(const core::WorldContext& world, core::Entity shape);

// Rewrites the outline polyline of a shape from its Geometry, its polyline's own thickness and pattern and
// its Transform's scale, then its rings. Does nothing without a Geometry or a PolylineGeometry, nor when the
// geometry has no outline (the polyline keeps its points).
void sync_shape_outline_polyline(core::WorldContext& world, core::Entity shape);

}  // namespace quillmere::plugins::shape
