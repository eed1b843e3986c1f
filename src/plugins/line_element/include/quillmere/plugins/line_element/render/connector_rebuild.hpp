#pragma once

// The rebuild of one connector's stroke segments from its state in this frame: bound ends placed where their
// targets are shown (elbow paths re-fitted, curves given new sides and handles), the handle being dragged,
// the label carried along the connector with the gap under it, and the pieces that other connectors' labels
// cut out. Everything is computed on copies: the connector's components are never written. The only world
// state written is the transform override of the connector's label, so that the label follows the
// connector while previews last.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

class ConnectorGpuStore;

// What one rebuild reads. `transform` is the connector's transform for this frame (connector_world_transform)
// and `pivot` the point it turns about; without an interaction state the stored geometry is drawn as it is.
struct ConnectorRebuildInput {
  core::Entity entity;
  const core::LineGeometry* line = nullptr;
  const core::PolylineGeometry* polyline = nullptr;
  std::optional<core::Transform> transform;
  core::Vec2 pivot;
};

// Pushes the connector's segments into the store, the line's first when it has both geometries, and returns
// their ids in push order (possibly none).
std::vector<std::uint64_t> rebuild_connector_segments(const core::WorldContext& world,
                                                      core::InteractionState* interaction,
                                                      const ConnectorRebuildInput& input, ConnectorGpuStore& store);

// The same, appending to `ids`, so that a caller can reuse the list's storage.
void append_connector_segments(const core::WorldContext& world, core::InteractionState* interaction,
                               const ConnectorRebuildInput& input, ConnectorGpuStore& store,
                               std::vector<std::uint64_t>& ids);

// A polyline's points and handles as its selection handles show them in this frame (local units): bound ends
// placed where their targets are (an elbow re-fitted but not finished off, a curve given new sides), then the
// dragged handle's preview, then auto-smooth handles.
struct EditedPolyline {
  std::vector<core::Vec2> points;
  std::optional<std::vector<core::PolylineHandle>> handles;
  // The handle the preview drags, when a preview names the connector.
  std::optional<ConnectorHandle> preview;
  // The point a dragged segment middle inserted.
  std::optional<std::size_t> inserted;
};

// Nothing is pushed into the store; it is only the scope the placement shares with the rebuild.
EditedPolyline edited_polyline_for_handles(const core::WorldContext& world, core::InteractionState* interaction,
                                           const ConnectorRebuildInput& input, ConnectorGpuStore& store);

// The visible pieces of a straight segment under the gap boxes (each taken as its axis-aligned hull): none
// when no box takes anything off, so the segment stays as it is; otherwise the pieces left, possibly none.
// Each piece carries the segment's look, its dash phase continued by the length cut off before it, and only
// the arrow heads at the segment's true ends.
std::optional<std::vector<StrokeSegment>> cut_gap_pieces(const StrokeSegment& segment, std::span<const GapBox> gaps);

}  // namespace quillmere::plugins::line_element
