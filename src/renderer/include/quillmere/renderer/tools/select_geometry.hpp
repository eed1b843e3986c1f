#pragma once

// Element geometry the select tool's gestures share: the frame handle under the pointer, the pointer inside
// an element's box, world transforms and the overrides that preview them, the view test and descendants.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
class ElementBehavior;
class ElementBehaviors;
struct InputState;
struct InteractionState;
struct ToolCallContext;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// The reach of a frame handle, in screen pixels.
inline constexpr float resize_handle_radius_pixels = 13.0f;

// The handle of the current selection's frame within reach of the point (world units): 0 to 7, clockwise
// from the top-left corner, corners before edge midpoints. The handle style limits the search to corners
// (1), to edge midpoints (2) or to nothing (3). None without a frame.
std::optional<std::uint8_t> resize_handle_at(core::ToolCallContext& context, core::Vec2 point);

// The resize cursor of a handle, as if the frame were not rotated; "default" outside 0 to 7.
core::CursorKind resize_handle_cursor(std::uint8_t handle);

// The point turned by `angle` radians about the pivot; unchanged below 1e-4 radians.
core::Vec2 rotate_point_about(core::Vec2 point, core::Vec2 pivot, float angle);

// The pointer in the element's own box, measured from the box's min corner (from the element's position
// without a BoundingBox). A scale factor of (nearly) 0 leaves its axis undivided. None without a transform.
std::optional<core::Vec2> pointer_in_element_box(const core::ToolCallContext& context, core::Entity entity);

// The world transform the element is shown with (overrides applied along its parent chain), else its own
// Transform; none without either.
std::optional<core::Transform> effective_transform(const core::WorldContext& world,
                                                   const core::InteractionState& interaction, core::Entity entity);

// What the element's behaviour answers geometric questions from: the behaviour, the effective transform and
// the BoundingBox. Unlike the core's dispatch it sees transform overrides, so a running gesture is measured
// where it is shown.
struct ShownGeometry {
  const core::ElementBehavior* behavior = nullptr;
  core::Transform transform;
  core::BoundingBox bounds;
};
// None when the element lacks a behaviour, a transform or a BoundingBox.
std::optional<ShownGeometry> shown_geometry(const core::ElementBehaviors& behaviors, const core::WorldContext& world,
                                            const core::InteractionState& interaction, core::Entity entity);

// Makes the element show the world-space transform `world_space`: the override is kept in the space of the
// element's parent (relative to the parent's bounds centre, undoing the parent's scale and rotation), so
// that effective_transform gives `world_space` back.
void set_world_transform_override(const core::WorldContext& world, core::InteractionState& interaction,
                                  core::Entity entity, const core::Transform& world_space);

// After the parent's override changed: its children follow it through their own Transform as override,
// except those carrying PreviewParentOnly, which lose any override they have.
void override_children_for_preview(const core::WorldContext& world, core::InteractionState& interaction,
                                   core::Entity parent);

// The same with the parent's children (those with a Transform, in world order) already known, so the world
// is not walked.
void override_children_for_preview(const core::WorldContext& world, core::InteractionState& interaction,
                                   std::span<const core::Entity> children);

// Whether the rectangle (world units) meets the view, touching edges included; always true while the
// viewport has no area.
bool is_rect_in_view(const core::InputState& input, const core::Rect& rect);

// Every descendant of the roots with its distance from the nearest root (1 for a child); roots are left out.
std::unordered_map<core::Entity, std::int32_t> collect_descendants_with_depth(const core::WorldContext& world,
                                                                             std::span<const core::Entity> roots);

}  // namespace quillmere::renderer
