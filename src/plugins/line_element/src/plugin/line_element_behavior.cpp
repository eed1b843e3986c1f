/*
 * Answers the questions asked about a connector during selection and handle dragging. Hit testing
 * is done here, by measuring the distance from the pointer to the stroke in the connector's own
 * frame; picking, adjusting, previewing and committing handles are passed on to the geometry
 * functions. The drag methods share a handle id and an interaction state, which map_point may
 * change and apply_handle_edit only reads. The behavior has no fields, so one object can serve
 * many connectors.
 */
#include "plugin/line_element_behavior.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/curve_distance.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/handle_commit.hpp"
#include "quillmere/plugins/line_element/geometry/handle_drag_preview.hpp"
#include "quillmere/plugins/line_element/geometry/handle_pick.hpp"

namespace quillmere::plugins::line_element {

namespace {

// The distance from p to the polyline's path, every segment straight or curved by its handles.
float polyline_distance(core::Vec2 p, const core::PolylineGeometry& polyline) {
  const auto handles = polyline_handles(polyline);
  // An empty view stands for a polyline without handles, so segment_cubic can be called the same
  // way in both cases.
  const std::span<const core::PolylineHandle> handle_view =
      handles ? std::span<const core::PolylineHandle>(*handles) : std::span<const core::PolylineHandle>();
  // With fewer than two points the loop does not run and the distance stays infinite, which no
  // finite reach can match.
  float nearest = std::numeric_limits<float>::infinity();
  // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an empty
  // list.
  for (std::size_t i = 0; i + 1 < polyline.points.size(); ++i) {
    if (const auto cubic = segment_cubic(polyline.points, handle_view, i)) {
      nearest = std::min(nearest, core::point_cubic_distance(p, cubic->p0, cubic->c1, cubic->c2, cubic->p3));
    } else {
      nearest =
          std::min(nearest, core::point_segment_distance(p, polyline.points[i], polyline.points[i + 1]).distance);
    }
  }
  return nearest;
}

}  // namespace

// Geometry alone is not enough: an entity without an EntityType, or with another name, is refused.
// LineElementBehavior is registered with this test as its condition, so loosening it would hand
// other entities to that behavior.
bool is_connector(const core::WorldContext& world, core::Entity entity) {
  if (!world.world.has<core::LineGeometry>(entity) && !world.world.has<core::PolylineGeometry>(entity)) return false;
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == "line";
}

bool LineElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform,
                                   const core::BoundingBox& bounds, const core::WorldContext& world,
                                   core::Entity entity, float tolerance) const {
  const core::Rect box{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y};
  // The pointer is brought into the connector's frame so that it can be compared with the stored
  // points directly. The pivot must come from the same bounds and transform that place the
  // connector, or rotated and scaled connectors would be picked beside their stroke.
  const core::Vec2 local = world_to_local_point(point, transform_pivot(world, entity, box), transform);
  // The tolerance is in board units; the path lies in the connector's own, scaled frame.
  const float scale = std::max({std::abs(transform.scale.x), std::abs(transform.scale.y), 1e-3f});
  // With tolerance 8 and scale (2, 1) the larger axis counts and the reach is 4; a thickness of 3
  // then adds 1.5, so a hit lies within 5.5 local units. The thickness is not divided, as it is
  // already in the local frame. The floor of 1e-3 avoids dividing by zero at scale 0, and a
  // negative tolerance counts as 0.
  const float reach = std::max(tolerance, 0.0f) / scale;
  // The line geometry is looked at first, so an entity that had both would be judged by its line
  // alone.
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    // No cubic means a straight line, measured from start to end.
    const auto cubic = line_cubic(*line);
    const float distance = cubic ? core::point_cubic_distance(local, cubic->p0, cubic->c1, cubic->c2, cubic->p3)
                                 : core::point_segment_distance(local, line->start, line->end).distance;
    return distance <= reach + line->thickness * 0.5f;
  }
  if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    return polyline_distance(local, *polyline) <= reach + polyline->thickness * 0.5f;
  }
  return false;
}

std::optional<core::ElementHandle> LineElementBehavior::handle_at_point(core::Vec2 point,
                                                                      const core::Transform& transform,
                                                                      const core::BoundingBox& bounds,
                                                                      const core::WorldContext& world,
                                                                      core::Entity entity, float zoom) const {
  return connector_handle_at(point, transform, bounds, world, entity, zoom);
}

core::Vec2 LineElementBehavior::map_point(std::uint32_t handle_id, core::Vec2 point, const core::WorldContext& world,
                                          core::Entity entity, core::InteractionState& interaction,
                                          float zoom) const {
  return adjust_connector_handle_drag(handle_id, point, world, entity, interaction, zoom);
}

// An explicit false is an answer, unlike an empty optional, which would give none.
std::optional<bool> LineElementBehavior::can_resize(const core::WorldContext&, core::Entity) const { return false; }

std::vector<std::string> LineElementBehavior::snapshot_component_types() const {
  // These are names of registered components, so a renamed registry key has to be changed here
  // too.
  return {"line.element.polyline", "line.element.geometry", "line.label", "transform"};
}

std::optional<std::vector<core::HandleFollower>> LineElementBehavior::kind_list_b(const core::WorldContext& world,
                                                                                  core::Entity entity,
                                                                                  std::uint32_t handle_id,
                                                                                  core::Vec2 point) const {
  // The world is const here: the preview is computed from the dragged point and nothing is stored.
  return drag_preview_transforms(world, entity, handle_id, point);
}

// Here the drag reaches the world, which is why it is the one method of this behavior that takes a
// mutable world.
bool LineElementBehavior::apply_handle_edit(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world,
                                            core::Entity entity, const core::InteractionState& interaction,
                                            float zoom) const {
  return commit_handle_drag(handle_id, point, world, entity, interaction, zoom);
}

// The entity is not examined, since is_connector has already decided which entities get this
// behavior.
bool LineElementBehavior::is_line_like(const core::WorldContext&, core::Entity) const { return true; }

}  // namespace quillmere::plugins::line_element
