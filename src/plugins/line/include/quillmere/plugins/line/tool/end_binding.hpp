#pragma once

// Which element a connector end drawn by the connector tool would attach to under the pointer, and how: to
// the middle of a side (autoCenter), along a side (fixedSide), at a fixed outline point (fixedPoint), or not
// at all although the element is near (free). Pointer tolerances are screen pixels divided by the zoom, the
// zoom taken as at least 0.01.

#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

using line_element::BindingSide;

struct AnchorMarker {
  core::Vec2 local;
  core::Vec2 world;
  BindingSide side = BindingSide::Top;
};

using AnchorMarkers = std::array<AnchorMarker, 4>;

struct OutlinePoint {
  float t = 0.0f;
  core::Vec2 local;
  core::Vec2 world;
  BindingSide side = BindingSide::Top;
  float distance = 0.0f;
};

enum class BindKind : std::uint8_t { AutoCenter, FixedSide, FixedPoint, Free };

struct BindCandidate {
  BindKind kind = BindKind::Free;
  BindingSide side = BindingSide::Top;
  // FixedSide: t along the side; FixedPoint: the local x.
  float t = 0.5f;
  // FixedPoint only.
  float local_y = 0.0f;
  core::Entity target;
  // Where the connector end goes when it binds.
  core::Vec2 snapped;
  // The marker shown highlighted: the chosen anchor of an autoCenter binding.
  std::optional<BindingSide> highlighted;
  AnchorMarkers markers{};

  bool binds() const { return kind != BindKind::Free; }
  // The bound end this candidate gives; none for a free one.
  std::optional<line_element::BindingEndpoint> endpoint() const;
};

// The zoom as every tolerance divides by it.
float tolerance_zoom(float zoom);

core::Vec2 world_to_local(core::Vec2 p, const core::Transform& transform);

// Top, right, bottom, left: each side's middle of the box, or where the ray from the outline's centre in
// that side's direction meets the outline of a shape that has one.
AnchorMarkers anchor_markers(const core::BoundingBox& box, const core::Transform& transform,
                             const core::Geometry* geometry);

float edge_snap_radius(const core::BoundingBox& box, const core::Geometry* geometry, float snap_world);

OutlinePoint nearest_outline_point(const core::BoundingBox& box, const core::Transform& transform,
                                   const core::Geometry* geometry, core::Vec2 local, core::Vec2 world_point);

// The best target among the world's connectable elements for the world point p; the lowest cost wins and
// a tie goes to the element examined later, in the store's order.
std::optional<BindCandidate> find_bind_candidate(const core::WorldContext& world, core::Vec2 p, float zoom,
                                                 bool dragging);

// The same evaluation for one element already hovered, with a wider reach (90 pixels) and a free threshold
// of 22 pixels whether dragging or not.
std::optional<BindCandidate> retest_hovered_target(const core::WorldContext& world, core::Entity element,
                                                   core::Vec2 p, float zoom);

// Replaces the preview items by the four markers (radius 6, border 1, white or blue for the highlighted
// side, blue border) and asks for a redraw.
void push_anchor_markers(core::InteractionState& state, const AnchorMarkers& markers,
                         std::optional<BindingSide> highlighted);

// The element's world transform through its parents, else its own Transform.
std::optional<core::Transform> target_transform(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::line
