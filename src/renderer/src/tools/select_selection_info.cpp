/*
 * Builds the "selection" event that describes a set of elements: an entry for each one, and a box
 * around them all. Each entry takes its rectangle from the element's behaviour or, for a group,
 * from its members, and widens a running union that the loop over the elements shares. That union
 * can be written to the payload only after the loop has ended. An element without shown geometry
 * still gets an entry, with null bounds and rotation, and adds nothing to the union.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using nlohmann::json;

core::Rect unite(const core::Rect& a, const core::Rect& b) {
  return core::Rect{std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
                    std::max(a.max_y, b.max_y)};
}

// An empty optional stands for "nothing yet", so the first rectangle is taken as it is. Starting
// from a zero rectangle would drag the origin into the union: x 10 to 20 joined with 15 to 40 must
// give 10 to 40, not 0 to 40.
void unite_into(std::optional<core::Rect>& running, const core::Rect& rect) {
  running = running ? unite(*running, rect) : rect;
}

// The behaviour's world box; a box that is not finite is no box, and would poison the union.
std::optional<core::Rect> world_box_of(const ShownGeometry& geometry) {
  const core::Rect box = geometry.behavior->world_bounds(geometry.transform, geometry.bounds);
  return box.is_finite() ? std::optional(box) : std::nullopt;
}

// An entry's oriented rectangle and the box it adds to "overall_bounds".
struct EntryBounds {
  // Empty when nothing could be measured; the entry's "bounds" and "rotation" are then null.
  std::optional<core::OrientedRect> oriented;
  // Can be empty while the oriented rectangle is set, so readers need a fallback.
  std::optional<core::Rect> world_box;
};

EntryBounds element_bounds(const core::ToolCallContext& context, Entity entity) {
  const auto geometry = shown_geometry(context.behaviors, context.world, context.interaction, entity);
  if (!geometry) return {};
  const core::ElementBehavior& behavior = *geometry->behavior;
  const core::OrientedRect oriented =
      behavior.oriented_bounds(geometry->transform, geometry->bounds, context.world, entity);
  return EntryBounds{oriented, world_box_of(*geometry)};
}

// A group's rectangle is the union of its members' oriented rectangles, turned by their common rotation when
// they share one (within common_rotation_tolerance of the first) and unrotated otherwise.
EntryBounds group_bounds(const core::ToolCallContext& context, const core::GroupMembers& members) {
  std::optional<core::Rect> rect;
  std::optional<float> first_rotation;
  bool common_rotation = true;
  std::optional<core::Rect> world_box;
  for (const Entity member : members.members) {
    const auto geometry = shown_geometry(context.behaviors, context.world, context.interaction, member);
    // A member without shown geometry is passed over entirely, so it can neither widen the
    // rectangle nor supply the reference angle.
    if (!geometry) continue;
    const core::ElementBehavior& behavior = *geometry->behavior;
    const core::OrientedRect oriented =
        behavior.oriented_bounds(geometry->transform, geometry->bounds, context.world, member);
    unite_into(rect, oriented.rect);
    // Each angle is compared with the first, not with its neighbour, so small steps cannot add up
    // unnoticed: with tolerance t, angles 0, 0.8t and 1.6t fail at the third. Once failed, the
    // flag stays false.
    if (!first_rotation) {
      first_rotation = oriented.angle;
    } else if (common_rotation && std::abs(oriented.angle - *first_rotation) > common_rotation_tolerance) {
      common_rotation = false;
    }
    if (const auto box = world_box_of(*geometry)) unite_into(world_box, *box);
  }
  // The rectangle and the first rotation are set in the same pass, so a rectangle here guarantees
  // that the rotation below can be dereferenced.
  if (!rect) return {};
  return EntryBounds{core::OrientedRect{*rect, common_rotation ? *first_rotation : 0.0f}, world_box.value_or(*rect)};
}

json entity_type_json(const core::WorldContext& world, Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type ? json(type->name) : json(nullptr);
}

// Lists the members in stored order, including those that group_bounds passes over for lack of
// geometry. A missing type or link becomes null, so each object keeps the same keys.
json group_members_json(const core::WorldContext& world, const core::GroupMembers& members) {
  json list = json::array();
  for (const Entity member : members.members) {
    json object = json::object();
    put_wire_id(object, world, member);
    object["entity_type"] = entity_type_json(world, member);
    const auto link = world.get<core::EntityLink>(member);
    object["link_url"] = link ? json(link->url) : json(nullptr);
    list.push_back(std::move(object));
  }
  return list;
}

// Besides returning the entry, this widens `overall`, which the caller carries from one element to
// the next.
json entry_json(const core::ToolCallContext& context, Entity entity, std::optional<core::Rect>& overall) {
  const core::WorldContext& world = context.world;
  const auto members = world.get<core::GroupMembers>(entity);
  EntryBounds bounds;
  // A group is measured through its members only; one without a member list keeps empty bounds and
  // does not fall back to element_bounds.
  if (world.world.has<core::Group>(entity)) {
    if (members) bounds = group_bounds(context, *members);
  } else {
    bounds = element_bounds(context, entity);
  }
  // When no finite world box exists, the oriented rectangle stands in, taken without its angle.
  if (bounds.oriented) unite_into(overall, bounds.world_box.value_or(bounds.oriented->rect));

  json entry = json::object();
  put_wire_id(entry, world, entity);
  // The rectangle is written unturned and its angle goes separately under "rotation", so a reader
  // needs both to place the frame.
  entry["bounds"] = bounds.oriented ? rect_json(bounds.oriented->rect) : json(nullptr);
  entry["rotation"] = bounds.oriented ? core::f32_to_json(bounds.oriented->angle) : json(nullptr);
  entry["locked"] = world.world.has<core::Locked>(entity);
  // Without a plugin registry this is an empty array, not null.
  entry["capabilities"] = context.plugins ? json(context.plugins->entity_tags(world, entity)) : json::array();
  entry["entity_type"] = entity_type_json(world, entity);
  entry["group_members"] = members ? group_members_json(world, *members) : json(nullptr);
  return entry;
}

}  // namespace

// Entries follow the order of `entities`. An empty span is valid and gives an empty "selection"
// with null "overall_bounds", which is what a release that clears the selection sends with
// "toolbar_hide".
core::UiEvent SelectTool::selection_info(const core::ToolCallContext& context, std::span<const Entity> entities,
                                         std::string_view reason) {
  std::optional<core::Rect> overall;
  json entries = json::array();
  for (const Entity entity : entities) entries.push_back(entry_json(context, entity, overall));
  json payload{{"reason", reason},
               {"selection", std::move(entries)},
               {"overall_bounds", overall ? rect_json(*overall) : json(nullptr)}};
  return core::UiEvent{"selection", std::move(payload)};
}

}  // namespace quillmere::renderer
