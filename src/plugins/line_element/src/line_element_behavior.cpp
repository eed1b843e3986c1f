/*
 * Answers the select tool's questions about a connector: its boxes, whether the pointer is on its
 * stroke, which handle is under the pointer and whether it may be moved. Pointer positions arrive
 * as board points while the geometry is stored in the connector's own frame, so hit testing and
 * double clicks first turn the point back about the connector's pivot. Picking, dragging,
 * previewing and committing handles are passed on to the handle geometry functions. A double click
 * takes a longer path: its box point becomes a board point, then a point in the connector's frame,
 * and is stored as a marker component.
 */
#include "line_element_behavior.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/handle_targets.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/curve_distance.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/components.hpp"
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
  // The span only views the handles, so `handles` has to stay in scope for the whole loop. A
  // polyline without handles passes an empty view.
  const std::span<const core::PolylineHandle> handle_view =
      handles ? std::span<const core::PolylineHandle>(*handles) : std::span<const core::PolylineHandle>();
  // Stays infinite when there is no segment, which puts a polyline of fewer than two points beyond
  // any finite reach. The loop tests `i + 1 < size` because `size - 1` would wrap around for an
  // empty list.
  float nearest = std::numeric_limits<float>::infinity();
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

constexpr float hit_reach_pixels = 8.0f;
// Floor for the zoom used as a divisor: it limits the reach to 8 / 0.01 = 800 units and keeps a
// zero zoom from making it infinite.
constexpr float least_zoom = 0.01f;

core::Vec2 rect_centre(const core::BoundingBox& bounds) {
  return core::Vec2{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f};
}

// The box enclosing the four corners of the bounds, each mapped about `pivot`.
core::Rect mapped_corners_box(const core::BoundingBox& bounds, core::Vec2 pivot, const core::Transform& transform) {
  // All four corners are mapped, since after a rotation any of them can become an extreme of the
  // box.
  const core::Vec2 corners[4] = {
      {bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.min.y}, {bounds.max.x, bounds.max.y},
      {bounds.min.x, bounds.max.y}};
  // Starts inside out, so the first mapped corner replaces all four sides. The lower start is the
  // negated `max()` because `min()` of a float is the smallest positive normal value, not the most
  // negative one.
  core::Rect box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const core::Vec2 corner : corners) {
    const core::Vec2 mapped = apply_transform_to_point(corner, pivot, transform);
    box.min_x = std::min(box.min_x, mapped.x);
    box.min_y = std::min(box.min_y, mapped.y);
    box.max_x = std::max(box.max_x, mapped.x);
    box.max_y = std::max(box.max_y, mapped.y);
  }
  return box;
}

// The board point of a point the select tool measured in the element's box: it turned the pointer back
// about the transform's position, divided it by the scale and took the box's minimum corner off.
core::Vec2 board_point_of_box_point(const core::WorldContext& world, core::Entity entity, core::Vec2 point) {
  // Without a transform the point is returned as it came, and the box's minimum corner is not
  // added either.
  const auto transform = core::resolve_world_transform(world, entity);
  if (!transform) return point;
  core::Vec2 d = point;
  // The tool's steps are undone in reverse order: add the corner, scale, rotate, move. With
  // minimum corner (10, 0), scale (2, 1), a quarter turn and position (100, 50), the point (5, 0)
  // becomes (15, 0), (30, 0), (0, 30) and finally (100, 80).
  if (const auto bounds = world.get<core::BoundingBox>(entity)) d = d + bounds->min;
  // A scale within 1e-6 of zero is skipped, on each axis separately, so that coordinate passes
  // through unscaled. The test uses the magnitude, so a negative, mirroring scale is still
  // applied.
  if (std::abs(transform->scale.x) > 1e-6f) d.x *= transform->scale.x;
  if (std::abs(transform->scale.y) > 1e-6f) d.y *= transform->scale.y;
  const float r = transform->rotation;
  if (std::abs(r) > 1e-4f) {
    const float c = std::cos(r);
    const float s = std::sin(r);
    d = core::Vec2{d.x * c - d.y * s, d.x * s + d.y * c};
  }
  return d + transform->position;
}

}  // namespace

// Having a geometry is not enough, because the outline polylines of shapes carry one too; the
// entity type must also be named "line". An entity without a type is refused.
bool is_connector(const core::WorldContext& world, core::Entity entity) {
  if (!world.world.has<core::LineGeometry>(entity) && !world.world.has<core::PolylineGeometry>(entity)) return false;
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == "line";
}

// A binding component with both ends empty counts the same as no binding at all, so the
// component's presence alone does not pin the connector.
bool connector_is_movable(const core::WorldContext& world, core::Entity entity) {
  const auto binding = world.get<LineBinding>(entity);
  return !binding || (!binding->start && !binding->end);
}

void mark_double_click(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) {
  if (!world.world.contains(entity)) return;
  core::Vec2 position{};
  if (point) {
    position = *point;
    const auto own = world.get<core::Transform>(entity);
    const auto bounds = world.get<core::BoundingBox>(entity);
    if (own && bounds) {
      // Under a parent the points live in the parent's frame: the composed transform maps them, about (0, 0).
      const core::Transform transform = core::resolve_world_transform(world, entity).value_or(*own);
      // Uses the same pivot and inverse mapping as `hit_test`, so the marker lies in the frame of
      // the stored geometry points. The entity's own transform is the fallback when no composed
      // one can be resolved.
      position = world_to_local_point(*point, transform_pivot(world, entity, rect_of(*bounds)), transform);
    }
  }
  (void)world.insert_component(entity, LineDoubleClickMarker{position.x, position.y});
}

// No entity is passed in, so its pivot cannot be looked up and the centre of the bounds is used;
// `oriented_bounds` has the entity and asks for the pivot.
core::Rect LineElementBehavior::world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const {
  return mapped_corners_box(bounds, rect_centre(bounds), transform);
}

// A coarse test: the empty corners beside a diagonal line count as inside. `hit_test` measures the
// distance to the stroke itself.
bool LineElementBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                         const core::BoundingBox& bounds) const {
  const core::Rect box = world_bounds(transform, bounds);
  return point.x >= box.min_x && point.x <= box.max_x && point.y >= box.min_y && point.y <= box.max_y;
}

bool LineElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform,
                                   const core::BoundingBox& bounds, const core::WorldContext& world,
                                   core::Entity entity, float zoom) const {
  const core::Vec2 local = world_to_local_point(point, transform_pivot(world, entity, rect_of(bounds)), transform);
  // The reach shrinks as the board is enlarged, so it stays constant on screen: 8 units at zoom 1,
  // 4 at zoom 2.
  const float reach = hit_reach_pixels / std::max(zoom, least_zoom);
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    const auto cubic = line_cubic(*line);
    const float distance = cubic ? core::point_cubic_distance(local, cubic->p0, cubic->c1, cubic->c2, cubic->p3)
                                 : core::point_segment_distance(local, line->start, line->end).distance;
    return distance <= line->thickness * 0.5f + reach;
  }
  // Reached only when there is no line geometry; an entity with both is tested as a line.
  if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    if (polyline->points.size() < 2) return false;
    return polyline_distance(local, *polyline) <= polyline->thickness * 0.5f + reach;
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
  // `interaction` is passed on as mutable, so the drag can record its state there;
  // `apply_handle_edit` later receives it read-only.
  return adjust_connector_handle_drag(handle_id, point, world, entity, interaction, zoom);
}

std::optional<bool> LineElementBehavior::can_move(const core::WorldContext& world, core::Entity entity) const {
  return connector_is_movable(world, entity);
}

std::optional<bool> LineElementBehavior::can_resize(const core::WorldContext& world, core::Entity entity) const {
  return connector_is_movable(world, entity);
}

std::optional<bool> LineElementBehavior::joins_selection_bounds(const core::WorldContext& world,
                                                                core::Entity entity) const {
  return connector_is_movable(world, entity);
}

core::Vec2 LineElementBehavior::center(const core::Transform& transform, const core::BoundingBox& bounds) const {
  const core::Vec2 c = rect_centre(bounds);
  // Scales about the origin, not about the centre: bounds (0, 0) to (10, 4) with scale 2 and
  // position (100, 50) give (110, 54).
  return core::Vec2{c.x * transform.scale.x + transform.position.x, c.y * transform.scale.y + transform.position.y};
}

core::OrientedRect LineElementBehavior::outline_bounds(const core::Transform& transform,
                                                       const core::BoundingBox& bounds) const {
  const core::Vec2 s = transform.scale;
  const core::Vec2 p = transform.position;
  // The rectangle is scaled and moved but not turned; the rotation is handed over beside it for
  // the receiver to apply.
  return core::OrientedRect{
      core::Rect{bounds.min.x * s.x + p.x, bounds.min.y * s.y + p.y, bounds.max.x * s.x + p.x, bounds.max.y * s.y + p.y},
      transform.rotation};
}

core::OrientedRect LineElementBehavior::oriented_bounds(const core::Transform& transform,
                                                        const core::BoundingBox& bounds,
                                                        const core::WorldContext& world, core::Entity entity) const {
  return core::OrientedRect{mapped_corners_box(bounds, transform_pivot(world, entity, rect_of(bounds)), transform),
                            transform.rotation};
}

bool LineElementBehavior::counter_scales_attached(const core::WorldContext&, core::Entity) const { return true; }

bool LineElementBehavior::has_text(const core::WorldContext&, core::Entity) const { return true; }

void LineElementBehavior::select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const {
  // The conversion has to come first, because `mark_double_click` expects a board point and turns
  // it into the connector's frame itself.
  mark_double_click(world, entity, board_point_of_box_point(world, entity, point));
}

std::vector<std::string> LineElementBehavior::snapshot_component_types() const {
  // These are the names the component factories are registered under, not C++ type names, so they
  // must match the registry's spelling exactly.
  return {"line.element.polyline", "line.element.geometry", "line.label", "transform"};
}

std::optional<std::vector<core::HandleFollower>> LineElementBehavior::kind_list_b(const core::WorldContext& world,
                                                                                  core::Entity entity,
                                                                                  std::uint32_t handle_id,
                                                                                  core::Vec2 point) const {
  // Works on a read-only world, so the dragged state is only computed here; the edit is written by
  // `apply_handle_edit`.
  return drag_preview_transforms(world, entity, handle_id, point);
}

bool LineElementBehavior::apply_handle_edit(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world,
                                            core::Entity entity, const core::InteractionState& interaction,
                                            float zoom) const {
  return commit_handle_drag(handle_id, point, world, entity, interaction, zoom);
}

bool LineElementBehavior::is_line_like(const core::WorldContext&, core::Entity) const { return true; }

}  // namespace quillmere::plugins::line_element
