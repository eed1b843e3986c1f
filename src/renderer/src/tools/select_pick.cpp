/*
 * Finds the entity under the pointer and decides which entity a press on it should select. The
 * pick functions walk candidates, run the behaviour's hit test on those that qualify and let a
 * TopmostHit keep the winner; the target functions then replace the hit by its parent or group
 * where needed. Candidates come from the bounds tree, topped up with entities whose stored box may
 * be stale and sorted back into the order of the world's query. When the tree cannot be used, the
 * whole query is walked instead, so callers need not know which route was taken.
 */
#include "quillmere/renderer/tools/select_pick.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;

// The behaviour's hit test under the transform the entity is shown with. `own` is the entity's Transform,
// which is its world transform when it has neither a parent nor an override.
bool hits(const core::ToolCallContext& context, Entity entity, const core::BoundingBox& bounds,
          const core::Transform& own, bool has_parent) {
  const core::ElementBehavior* behavior = context.behaviors.find(context.world, entity);
  if (behavior == nullptr) return false;
  const core::InteractionState& interaction = context.interaction;
  std::optional<core::Transform> transform;
  if (has_parent || interaction.transform_overrides.contains(entity)) {
    transform = core::world_transform(interaction, context.world, entity);
    // An entity whose world transform cannot be worked out counts as not hit, instead of being
    // tested with its own Transform in the wrong place.
    if (!transform) return false;
  } else {
    transform = own;
  }
  return behavior->hit_test(context.input.world_position, *transform, bounds, context.world, entity,
                            context.input.zoom);
}

// Entities whose box in the index may be out of date: overridden ones, those whose Transform, BoundingBox or
// Parent changed since the index was last brought up to date, and everything below them.
std::vector<Entity> entities_index_may_miss(const core::WorldContext& world,
                                            const core::InteractionState& interaction) {
  // A set, so an entity that both changed and has an override enters the list once.
  core::EntitySet moved = world.changes.changed_entities_of<core::Transform, core::BoundingBox, core::Parent>();
  for (const auto& [entity, transform] : interaction.transform_overrides) moved.insert(entity);
  std::vector<Entity> list(moved.begin(), moved.end());
  if (list.empty()) return list;
  // Moving a parent shifts its children on screen although no component of theirs changes, so they
  // have to be added here. An entity may end up listed twice; indexed_area_candidates removes
  // repeats.
  for (const auto& [descendant, depth] : collect_descendants_with_depth(world, list)) list.push_back(descendant);
  return list;
}

std::optional<std::vector<Entity>> indexed_candidates(const core::ToolCallContext& context,
                                                      const core::BoundsTree* index) {
  return indexed_pick_candidates(context.world, context.interaction, context.input, index);
}

// Calls visit(entity, bounds, transform) for every candidate in the world's iteration order.
template <typename Visit>
void for_each_candidate(const core::ToolCallContext& context, const core::BoundsTree* index, Visit&& visit) {
  const core::WorldContext& world = context.world;
  if (const auto near = indexed_candidates(context, index)) {
    for (const Entity entity : *near) {
      // Both reads are dereferenced unchecked because indexed_area_candidates keeps only entities
      // present in both storages. A visitor must therefore not remove these components during the
      // walk.
      const auto bounds = world.get<core::BoundingBox>(entity);
      const auto transform = world.get<core::Transform>(entity);
      visit(entity, *bounds, *transform);
    }
    return;
  }
  world.query<const core::BoundingBox, const core::Transform>().for_each(visit);
}

}  // namespace

// The two components are read independently: an entity lacking ZIndex or ZOrder keeps the
// StackingKey defaults for the fields it would have set.
StackingKey stacking_key(const core::WorldContext& world, Entity entity) {
  StackingKey key;
  if (const auto z = world.get<core::ZIndex>(entity)) {
    key.layer = z->layer;
    key.value = z->value;
  }
  if (const auto order = world.get<core::ZOrder>(entity)) key.order = order->level;
  return key;
}

// Keeps two winners, one among selectable elements and one among non-selectable elements with a
// click action. The second takes precedence whatever the stacking: a non-selectable button under a
// selectable shape is returned if both are hit.
std::optional<Entity> pick_top_level_at_pointer(core::ToolCallContext& context, const core::BoundsTree* index) {
  const core::WorldContext& world = context.world;
  TopmostHit selectable;
  TopmostHit clickable;
  for_each_candidate(context, index,
                     [&](Entity entity, const core::BoundingBox& bounds, const core::Transform& transform) {
                       if (world.world.has<core::Parent>(entity)) return;
                       const bool non_selectable = world.world.has<core::NonSelectable>(entity);
                       // A non-selectable element without a click action is transparent to the
                       // pointer, so whatever lies beneath it can still be picked.
                       if (non_selectable && !world.world.has<core::ClickAction>(entity)) return;
                       // Passing false is right because parented entities have already returned.
                       // The hit test comes after the component checks, so it runs only for
                       // entities that could win.
                       if (!hits(context, entity, bounds, transform, false)) return;
                       (non_selectable ? clickable : selectable).offer(world, entity);
                     });
  return clickable.entity ? clickable.entity : selectable.entity;
}

std::optional<Entity> pick_text_child_at_pointer(core::ToolCallContext& context, const core::BoundsTree* index) {
  const core::WorldContext& world = context.world;
  TopmostHit winner;
  for_each_candidate(context, index,
                     [&](Entity entity, const core::BoundingBox& bounds, const core::Transform& transform) {
                       if (!world.world.has<core::Parent>(entity) || world.world.has<core::NonSelectable>(entity)) {
                         return;
                       }
                       if (!core::behavior_has_text(context.behaviors, world, entity)) return;
                       // Passing true makes hits resolve the world transform, since a child's own
                       // Transform does not say where it is shown.
                       if (!hits(context, entity, bounds, transform, true)) return;
                       winner.offer(world, entity);
                     });
  return winner.entity;
}

std::optional<Entity> pick_selection_target_at_pointer(core::ToolCallContext& context, const core::BoundsTree* index) {
  std::optional<Entity> hit = pick_top_level_at_pointer(context, index);
  // Children are searched only when no top-level element was hit, which costs a second walk but
  // lets text be picked where it reaches beyond its parent.
  if (!hit) hit = pick_text_child_at_pointer(context, index);
  if (!hit) return std::nullopt;
  return selection_target_of(context.world, context.interaction, *hit);
}

// Maps a hit to what a press selects. A child is settled by its parent, an element outside a live
// group stands for itself, and a group member gives way to its group, except that table cells can
// be reached in a second step.
Entity selection_target_of(const core::WorldContext& world, const core::InteractionState& interaction,
                           Entity entity) {
  if (world.world.has<core::Parent>(entity)) return parent_selection_target(world, entity);
  const auto member = world.get<core::GroupMember>(entity);
  if (!member) return entity;
  const Entity group = member->group;
  if (!world.world.contains(group)) return entity;
  if (!core::is_table_cell_or_child(world, entity)) return group;
  const auto& selection = interaction.selection;
  // With table T and cells A and B, a press on A gives T while nothing is selected. Once T or one
  // of its cells is selected, a press on A gives A and a press on B gives B, so one can go from
  // cell to cell without selecting the table again.
  const bool table_or_cell_selected =
      std::any_of(selection.begin(), selection.end(), [&](Entity selected) {
        return selected == group || core::table_parent_of(world, selected) == group;
      });
  return table_or_cell_selected ? entity : group;
}

// Climbs one level only, from a child to its parent or to the group that parent belongs to. An
// entity without a parent is returned unchanged.
Entity parent_selection_target(const core::WorldContext& world, Entity entity) {
  const auto parent = world.get<core::Parent>(entity);
  if (!parent) return entity;
  const Entity up = parent->entity;
  // A non-selectable parent cannot take the selection, so the child takes it itself, unless
  // PreviewParentOnly sends it to the parent regardless.
  if (!world.world.has<core::PreviewParentOnly>(entity) && world.world.has<core::NonSelectable>(up)) return entity;
  if (const auto member = world.get<core::GroupMember>(up)) return member->group;
  return up;
}

// A group counts as held as soon as one of its members is. The reverse does not apply: a member is
// not reported as held because its group is. Without a RemoteLocks resource nothing is held.
bool is_held_by_other_user(const core::WorldContext& world, Entity entity) {
  const auto* locks = world.resource<RemoteLocks>();
  if (locks == nullptr) return false;
  if (locks->holders.contains(entity)) return true;
  if (!world.world.has<core::Group>(entity)) return false;
  const auto members = group_member_entities(world, entity);
  return members && std::any_of(members->begin(), members->end(),
                                [&](Entity member) { return locks->holders.contains(member); });
}

// The candidates near the pointer, ordered as the world's query of BoundingBox and Transform visits them, or
// none when the index cannot stand in for the full walk.
std::optional<std::vector<Entity>> indexed_pick_candidates(const core::WorldContext& world,
                                                          const core::InteractionState& interaction,
                                                          const core::InputState& input,
                                                          const core::BoundsTree* index) {
  // The reach is constant on screen, so in world units it doubles at zoom 0.5 and halves at zoom
  // 2. The floor of 0.01 keeps a zoom of zero from dividing by zero.
  const float reach = pick_reach_pixels / std::max(input.zoom, 0.01f);
  const core::Vec2 at = input.world_position;
  return indexed_area_candidates(world, interaction, core::Rect{at.x - reach, at.y - reach, at.x + reach, at.y + reach},
                                 index);
}

// Returns no value when the index cannot be relied on and the caller must walk the world, but an
// empty list when there is nothing to visit. The result may include entities outside the area, so
// callers still have to run their own test.
std::optional<std::vector<Entity>> indexed_area_candidates(const core::WorldContext& world,
                                                          const core::InteractionState& interaction,
                                                          const core::Rect& area, const core::BoundsTree* index) {
  // Only changed and overridden entities are added back below, so after a structural change the
  // index is not used at all.
  if (index == nullptr || index->empty() || world.changes.structure_changed) return std::nullopt;
  const auto* bounds_storage = world.world.storage<core::BoundingBox>();
  const auto* transform_storage = world.world.storage<core::Transform>();
  // Without one of the storages no entity can have both components, so the full query would visit
  // nothing either.
  if (bounds_storage == nullptr || transform_storage == nullptr) return std::vector<Entity>{};

  std::vector<Entity> candidates;
  index->query_rect_into(core::Vec2{area.min_x, area.min_y}, core::Vec2{area.max_x, area.max_y}, candidates);
  const std::vector<Entity> unsure = entities_index_may_miss(world, interaction);
  // These are added without regard to the area, because their stored boxes cannot tell whether
  // they are near it.
  candidates.insert(candidates.end(), unsure.begin(), unsure.end());

  // The query walks the smaller storage (the first named, BoundingBox, on equal sizes) in its dense order.
  const bool by_transform = transform_storage->size() < bounds_storage->size();
  // Pairs each entity with its position in the storage the query would walk. With 5 transforms and
  // 8 boxes, the transform positions are used.
  std::vector<std::pair<std::uint32_t, Entity>> placed;
  placed.reserve(candidates.size());
  for (const Entity entity : candidates) {
    // The tree may still name an entity that has gone or lost a component. The storages are asked
    // by index alone, so the check that the entity itself still exists is needed as well.
    if (!world.world.contains(entity) || !bounds_storage->contains(entity.index) ||
        !transform_storage->contains(entity.index)) {
      continue;
    }
    placed.emplace_back(by_transform ? transform_storage->position_of(entity.index)
                                     : bounds_storage->position_of(entity.index),
                        entity);
  }
  // Visiting order affects the order of area selections, so both routes have to agree on it.
  std::sort(placed.begin(), placed.end());
  candidates.clear();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // Repeats of an entity share one position and are neighbours after sorting, so comparing with
    // the previous entry is enough: (4,B), (1,A), (4,B) becomes A, B.
    if (i == 0 || placed[i].second != placed[i - 1].second) candidates.push_back(placed[i].second);
  }
  return candidates;
}

}  // namespace quillmere::renderer
