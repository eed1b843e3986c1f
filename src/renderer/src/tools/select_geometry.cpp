/*
 * Geometry shared by the select tool's pointer and key handling: hit tests on the resize handles,
 * conversion between world, parent and element space, preview overrides, a view test and a walk
 * down the parent links. Most conversions start from effective_transform, which prefers the
 * transform shown during an interaction to the stored one. set_world_transform_override goes the
 * other way, turning a world placement into the parent-relative form in which an override is kept.
 * Overrides live in the interaction state; the stored components are only read here.
 */
#include "quillmere/renderer/tools/select_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;

// Scale factors this close to 0 are not divided by.
constexpr float negligible_scale = 1.1920929e-7f;

// A collapsed axis yields 1, so the caller's product stays finite and that axis passes through
// unscaled. The sign is kept: 4 gives 0.25, -2 gives -0.5.
float inverse_or_one(float scale) { return std::abs(scale) > negligible_scale ? 1.0f / scale : 1.0f; }

Vec2 bounds_centre(const core::WorldContext& world, Entity entity) {
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!bounds) return Vec2{};
  return Vec2{(bounds->min.x + bounds->max.x) * 0.5f, (bounds->min.y + bounds->max.y) * 0.5f};
}

// The handle positions in index order: corners at even indices, the midpoint of the neighbouring corners at
// odd ones.
std::array<Vec2, 8> handle_points(const SelectionFrame& frame) {
  const core::Rect& r = frame.rect;
  // Without a pivot of its own the frame turns about its centre.
  const Vec2 pivot = frame.pivot.value_or(Vec2{(r.min_x + r.max_x) * 0.5f, (r.min_y + r.max_y) * 0.5f});
  const std::array<Vec2, 4> corners{Vec2{r.min_x, r.min_y}, Vec2{r.max_x, r.min_y}, Vec2{r.max_x, r.max_y},
                                    Vec2{r.min_x, r.max_y}};
  std::array<Vec2, 8> points;
  // Corners are turned first and the midpoints taken from the turned corners, so the midpoints
  // need no rotation of their own.
  for (std::size_t i = 0; i < 4; ++i) points[2 * i] = rotate_point_about(corners[i], pivot, frame.rotation);
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec2 a = points[2 * i];
    // The modulo closes the ring: for i = 3 the neighbours are points 6 and 0, which puts handle 7
    // in the middle of the min_x edge.
    const Vec2 b = points[(2 * i + 2) % 8];
    points[2 * i + 1] = Vec2{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
  }
  return points;
}

// The first handle of the given indices within the radius of the point.
std::optional<std::uint8_t> first_within(const std::array<Vec2, 8>& points, std::array<std::uint8_t, 4> order,
                                         Vec2 point, float radius) {
  // The order given decides, not the distance: where two handles overlap, the earlier index wins
  // even if the other is nearer.
  for (const std::uint8_t index : order) {
    const Vec2 d = point - points[index];
    if (std::sqrt(d.x * d.x + d.y * d.y) <= radius) return index;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> resize_handle_at(core::ToolCallContext& context, Vec2 point) {
  // A copy: the frame asks the plug-ins, which may change the interaction state meanwhile.
  const std::vector<Entity> selection = context.interaction.selection;
  const auto frame = selection_frame(context, selection);
  if (!frame) return std::nullopt;
  const std::uint8_t style = selection_handle_style(context, selection);
  if (style == no_handles_style) return std::nullopt;

  const std::array<Vec2, 8> points = handle_points(*frame);
  // The radius is set in screen pixels and compared in world units, so it shrinks as the zoom
  // grows and the handles stay equally easy to hit. The lower bound keeps a zoom of 0 from
  // dividing by zero.
  const float radius = resize_handle_radius_pixels / std::max(context.input.zoom, 0.0001f);
  // Style 1 offers corners only and style 2 edge midpoints only; other styles offer both. Corners
  // are tried first, so on a frame small enough for the circles to overlap a corner beats an edge.
  if (style != 2) {
    if (const auto corner = first_within(points, {0, 2, 4, 6}, point, radius)) return corner;
    if (style == 1) return std::nullopt;
  }
  return first_within(points, {1, 3, 5, 7}, point, radius);
}

// The table follows the index order of handle_points, and opposite handles (0 and 4, 1 and 5)
// share a cursor. An index past the table gets the default cursor.
core::CursorKind resize_handle_cursor(std::uint8_t handle) {
  using Named = core::CursorKind::Named;
  static constexpr std::array<Named, 8> cursors{Named::NwseResize, Named::NsResize, Named::NeswResize,
                                                Named::EwResize,   Named::NwseResize, Named::NsResize,
                                                Named::NeswResize, Named::EwResize};
  return handle < cursors.size() ? core::CursorKind(cursors[handle]) : core::CursorKind(Named::Default);
}

// The angle is in radians; a quarter turn takes (1, 0) about the origin to (0, 1). A negated angle
// undoes the turn, which is how a world offset is brought into a parent's space when nudging.
Vec2 rotate_point_about(Vec2 point, Vec2 pivot, float angle) {
  if (std::abs(angle) < 0.0001f) return point;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const Vec2 d = point - pivot;
  return Vec2{pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c};
}

// Undoes the transform in reverse order: position, then rotation, then scale. With position (100,
// 50), no rotation, scale 2 and bounds starting at (-10, -10), a pointer at (120, 70) becomes (20,
// 20), then (10, 10), and ends as (20, 20) from the box's min corner. Without bounds the answer
// stays relative to the element's origin.
std::optional<Vec2> pointer_in_element_box(const core::ToolCallContext& context, Entity entity) {
  const auto transform = effective_transform(context.world, context.interaction, entity);
  if (!transform) return std::nullopt;
  Vec2 d = context.input.world_position - transform->position;
  const float r = transform->rotation;
  if (std::abs(r) > 0.0001f) {
    const float c = std::cos(r);
    const float s = std::sin(r);
    // The transposed rotation matrix, which turns by -r.
    d = Vec2{d.x * c + d.y * s, d.y * c - d.x * s};
  }
  if (std::abs(transform->scale.x) > negligible_scale) d.x /= transform->scale.x;
  if (std::abs(transform->scale.y) > negligible_scale) d.y /= transform->scale.y;
  if (const auto bounds = context.world.get<core::BoundingBox>(entity)) d = d - bounds->min;
  return d;
}

// The fallback is the stored transform as it stands, with no parent composed into it. Empty only
// when neither source has one.
std::optional<core::Transform> effective_transform(const core::WorldContext& world,
                                                   const core::InteractionState& interaction, Entity entity) {
  if (auto shown = core::world_transform(interaction, world, entity)) return shown;
  if (const auto own = world.get<core::Transform>(entity)) return *own;
  return std::nullopt;
}

// Behaviour, transform and bounds come together or not at all, so a caller need not test them one
// by one.
std::optional<ShownGeometry> shown_geometry(const core::ElementBehaviors& behaviors, const core::WorldContext& world,
                                            const core::InteractionState& interaction, Entity entity) {
  const core::ElementBehavior* behavior = behaviors.find(world, entity);
  if (behavior == nullptr) return std::nullopt;
  const auto transform = effective_transform(world, interaction, entity);
  if (!transform) return std::nullopt;
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!bounds) return std::nullopt;
  return ShownGeometry{behavior, *transform, *bounds};
}

void set_world_transform_override(const core::WorldContext& world, core::InteractionState& interaction,
                                  Entity entity, const core::Transform& world_space) {
  const auto parent = world.get<core::Parent>(entity);
  const auto parent_transform = parent ? effective_transform(world, interaction, parent->entity) : std::nullopt;
  // With no parent, or a parent without a transform, world space and the element's own space are
  // taken as the same.
  if (!parent_transform) {
    interaction.set_transform_override(entity, world_space);
    return;
  }
  // The inverse of composing under the parent: the child's position is relative to the parent's bounds
  // centre in the parent's unscaled, unrotated space.
  const core::Transform& p = *parent_transform;
  const Vec2 c = bounds_centre(world, parent->entity);
  const float inv_x = inverse_or_one(p.scale.x);
  const float inv_y = inverse_or_one(p.scale.y);
  // For a parent at (100, 0) with scale 2, no rotation and bounds centre (10, 10), a world
  // position of (140, 20) gives d = (20, 0). Adding the scaled centre (20, 20) back and halving
  // gives the local position (20, 10).
  const Vec2 d = world_space.position - p.position - Vec2{c.x * p.scale.x, c.y * p.scale.y};
  const float cos_r = std::cos(p.rotation);
  const float sin_r = std::sin(p.rotation);
  core::Transform local;
  local.position = Vec2{(d.x * cos_r + d.y * sin_r + c.x * p.scale.x) * inv_x,
                        (d.y * cos_r - d.x * sin_r + c.y * p.scale.y) * inv_y};
  local.scale = Vec2{world_space.scale.x * inv_x, world_space.scale.y * inv_y};
  local.rotation = world_space.rotation - p.rotation;
  local.extra = 0.0f;
  interaction.set_transform_override(entity, local);
}

// Pins the parent's direct children at their stored transforms for the preview; deeper descendants
// get no override here. Children marked PreviewParentOnly lose any override instead.
void override_children_for_preview(const core::WorldContext& world, core::InteractionState& interaction,
                                   Entity parent) {
  std::vector<std::pair<Entity, core::Transform>> following;
  world.query<const core::Parent, const core::Transform>().for_each(
      [&](Entity child, const core::Parent& link, const core::Transform& transform) {
        if (link.entity != parent) return;
        if (world.world.has<core::PreviewParentOnly>(child)) {
          interaction.transform_overrides.erase(child);
          // The override is erased straight from the map, so the redraw has to be requested here.
          interaction.needs_redraw = true;
        } else {
          following.emplace_back(child, transform);
        }
      });
  for (const auto& [child, transform] : following) interaction.set_transform_override(child, transform);
}

// The same rule for children the caller has already gathered. Their parent is not checked, and one
// without a Transform is skipped unless it is marked PreviewParentOnly.
void override_children_for_preview(const core::WorldContext& world, core::InteractionState& interaction,
                                   std::span<const Entity> children) {
  for (const Entity child : children) {
    if (world.world.has<core::PreviewParentOnly>(child)) {
      interaction.transform_overrides.erase(child);
      interaction.needs_redraw = true;
    } else if (const auto transform = world.get<core::Transform>(child)) {
      interaction.set_transform_override(child, *transform);
    }
  }
}

bool is_rect_in_view(const core::InputState& input, const core::Rect& rect) {
  const Vec2 viewport = input.viewport_size;
  // A viewport without a known size counts everything as visible. Written as a negated comparison,
  // the test also catches NaN.
  if (!(viewport.x > 0.0f) || !(viewport.y > 0.0f)) return true;
  const float zoom = std::max(std::abs(input.zoom), negligible_scale);
  // Half the viewport in world units: 800 by 600 pixels at zoom 2 shows 200 to each side of the
  // centre and 150 above and below.
  const float half_w = viewport.x / 2.0f / zoom;
  const float half_h = viewport.y / 2.0f / zoom;
  const Vec2 c = input.view_center;
  return core::rects_intersect(core::Rect{c.x - half_w, c.y - half_h, c.x + half_w, c.y + half_h}, rect);
}

// Roots are left out of the result, and their direct children have depth 1. For a chain A, B, C
// with root A the answer is B at 1 and C at 2; with A and B both as roots it is C alone, at 1. The
// map has no useful order, so a caller that needs parents before children must sort by depth.
std::unordered_map<Entity, std::int32_t> collect_descendants_with_depth(const core::WorldContext& world,
                                                                       std::span<const Entity> roots) {
  std::unordered_map<Entity, std::vector<Entity>> children;
  // Parent links point upwards only, so they are inverted once here rather than searched again for
  // each entity visited.
  for (auto [child, parent] : world.query<const core::Parent>()) children[parent.entity].push_back(child);

  const std::unordered_set<Entity> root_set(roots.begin(), roots.end());
  std::unordered_map<Entity, std::int32_t> depths;
  std::vector<std::pair<Entity, std::int32_t>> stack;
  for (const Entity root : roots) stack.emplace_back(root, 0);
  while (!stack.empty()) {
    const auto [entity, depth] = stack.back();
    stack.pop_back();
    const auto found = children.find(entity);
    if (found == children.end()) continue;
    for (const Entity child : found->second) {
      // Skipping entities already recorded also ends the walk when parent links form a cycle.
      if (root_set.contains(child) || depths.contains(child)) continue;
      depths.emplace(child, depth + 1);
      stack.emplace_back(child, depth + 1);
    }
  }
  return depths;
}

}  // namespace quillmere::renderer
