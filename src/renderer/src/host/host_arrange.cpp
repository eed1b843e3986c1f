/*
 * Changes the selected elements directly in the world and records each edit as forward and inverse
 * commands. The operations share one path: remember the JSON from before, make the change, read
 * the JSON again and record what differs. Grouping and ungrouping hand their action to the world's
 * commit actions, while stacking steps and alignment queue a world_commit event. Without a
 * component registry, grouping and stacking still work but record nothing, and alignment does
 * nothing.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/distribution.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "quillmere/renderer/host/host.hpp"

// The panel's arrangement of the selection: grouping, stacking steps and alignment, each one undoable edit
// made in the world and recorded as one action.
namespace quillmere::renderer {

using core::Entity;
using core::WorldCommand;
using nlohmann::json;

namespace {
namespace arranging {

bool by_bits(Entity a, Entity b) { return a.to_bits() < b.to_bits(); }

// Sorting comes first because std::unique only drops equal neighbours.
void sort_unique(std::vector<Entity>& entities) {
  std::sort(entities.begin(), entities.end(), by_bits);
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
}

bool contains(const std::vector<Entity>& entities, Entity entity) {
  return std::find(entities.begin(), entities.end(), entity) != entities.end();
}

// The inverse list is built in the order of the changes; undoing takes the last change back first.
json action_object(std::vector<WorldCommand>& forward, std::vector<WorldCommand>& inverse) {
  // Reverses the caller's list in place, so a pair of lists can be turned into an action only
  // once.
  std::reverse(inverse.begin(), inverse.end());
  return json{{"forward", core::world_commands_to_json(forward)}, {"inverse", core::world_commands_to_json(inverse)}};
}

// The box is local to the element when it has a transform; without one it is taken as board
// coordinates already. An element without a box gives nullopt.
std::optional<core::Rect> board_rect(const core::WorldContext& world, Entity entity) {
  const auto box = world.get<core::BoundingBox>(entity);
  if (!box) return std::nullopt;
  if (const auto transform = world.get<core::Transform>(entity)) return core::transformed_aabb(*box, *transform);
  return core::Rect{box->min.x, box->min.y, box->max.x, box->max.y};
}

core::Rect unite(const core::Rect& a, const core::Rect& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

// Overlapping or touching: every side compared with less-or-equal.
bool meets(const core::Rect& a, const core::Rect& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

std::optional<json> group_member_json(const core::ComponentRegistry* registry, const core::WorldContext& world,
                                      Entity entity) {
  if (!registry) return std::nullopt;
  return registry->serialize_component(world, entity, core::GroupMember::registry_key);
}

// A group about to be dissolved, as it was: its components and its members' memberships.
struct DissolvedGroup {
  Entity group;
  std::vector<json> components;
  // In the order of the group's own list; nullopt where there was no membership JSON to keep.
  std::vector<std::pair<Entity, std::optional<json>>> members;
};

// Has to run before dissolve_group, since it reads the member list and memberships from the world.
// Without a registry the members are still listed, but without any JSON.
DissolvedGroup remember_group(const core::ComponentRegistry* registry, const core::WorldContext& world, Entity group) {
  DissolvedGroup remembered{group, {}, {}};
  if (registry) remembered.components = registry->serialize_entity(world, group);
  if (const auto list = world.get<core::GroupMembers>(group)) {
    for (const Entity member : list->members) {
      remembered.members.emplace_back(member, group_member_json(registry, world, member));
    }
  }
  return remembered;
}

// The forward commands that remove a dissolved group without taking its members along (a despawn of a group
// that still lists members may delete them elsewhere), and the spawn that brings it back.
void record_group_removal(const DissolvedGroup& group, std::vector<WorldCommand>& forward,
                          std::vector<WorldCommand>& inverse) {
  forward.emplace_back(WorldCommand::RemoveComponent{group.group, std::string(core::GroupMembers::registry_key)});
  forward.emplace_back(WorldCommand::Despawn{group.group});
  // Callers append this last, so after the reversal the group is spawned before the member changes
  // that refer to it.
  if (!group.components.empty()) inverse.emplace_back(WorldCommand::Spawn{group.group, group.components});
}

}  // namespace arranging
}  // namespace

void Host::group_selection() {
  using namespace arranging;
  const std::vector<Entity> selection = selected_entities();
  if (selection.size() < 2) return;

  // Every candidate is checked before anything changes, so that a refused grouping leaves the selected
  // groups as they were.
  std::vector<Entity> groups;
  std::vector<Entity> candidates;
  // Selected groups are replaced by their members, one level deep: selecting A and a group of B
  // and C gives the candidates A, B and C. A member that is itself a group stays whole.
  for (const Entity entity : selection) {
    if (!world.world.has<core::Group>(entity)) {
      candidates.push_back(entity);
      continue;
    }
    if (contains(groups, entity)) continue;
    groups.push_back(entity);
    if (const auto list = world.get<core::GroupMembers>(entity)) {
      candidates.insert(candidates.end(), list->members.begin(), list->members.end());
    }
  }
  // A group's list may name entities that are no longer in the world.
  std::erase_if(candidates, [&](Entity entity) { return !world.world.contains(entity); });
  for (const Entity candidate : candidates) {
    // One unsuitable candidate refuses the whole grouping: an element with a parent, a locked one,
    // or a member of a group outside the selection. Members of the selected groups pass, because
    // those groups are dissolved below.
    if (world.world.has<core::Parent>(candidate) || world.world.has<core::Locked>(candidate)) return;
    if (const auto member = world.get<core::GroupMember>(candidate); member && !contains(groups, member->group)) return;
  }
  // Counted again without duplicates: a group with the single member B, selected together with B,
  // leaves one candidate and no new group.
  sort_unique(candidates);
  if (candidates.size() < 2) return;

  const bool recording = component_registry != nullptr;
  std::vector<std::optional<json>> before;
  std::vector<DissolvedGroup> dissolved;
  // Both snapshots must precede dissolve_group, or the former memberships and groups could not be
  // restored on undo.
  if (recording) {
    before.reserve(candidates.size());
    for (const Entity candidate : candidates) {
      before.push_back(group_member_json(component_registry.get(), world, candidate));
    }
    for (const Entity group : groups) dissolved.push_back(remember_group(component_registry.get(), world, group));
  }

  // Ungrouping uses this output as its next selection; here the new group is selected instead, so
  // it is ignored.
  std::vector<Entity> scratch;
  for (const Entity group : groups) dissolve_group(group, scratch);

  const Entity created = allocate_element_entity();
  (void)world.insert_component(created, core::Group{});
  (void)world.insert_component(created, core::Transform{});
  (void)world.insert_component(created, core::GroupMembers{candidates});
  for (const Entity candidate : candidates) (void)world.insert_component(candidate, core::GroupMember{created});
  // Asked for only after the list and the memberships are written, because the call is given
  // nothing but the new group. If there are no bounds, the group gets no box.
  if (const auto bounds = group_member_bounds(created)) {
    (void)world.insert_component(created,
                                 core::BoundingBox{{bounds->min_x, bounds->min_y}, {bounds->max_x, bounds->max_y}});
  }

  if (recording) {
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
    // Serialized once the list and box are in, so redo spawns the group complete.
    forward.emplace_back(WorldCommand::Spawn{created, component_registry->serialize_entity(world, created)});
    // Undone, the group goes without its members: a group despawned while it still lists them takes
    // them along.
    inverse.emplace_back(WorldCommand::Despawn{created});
    inverse.emplace_back(WorldCommand::RemoveComponent{created, std::string(core::GroupMembers::registry_key)});
    // `before` was filled in the order of `candidates`, which has not changed since, so one index
    // serves both. A null pointer passed on means that the element had no membership on that side.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::optional<json> after = group_member_json(component_registry.get(), world, candidates[i]);
      if (after == before[i]) continue;
      push_component_change(forward, inverse, candidates[i], before[i] ? &*before[i] : nullptr,
                                                 after ? &*after : nullptr);
    }
    // The old groups go after their members have moved over; undone, they come back before the members
    // name them again.
    for (const DissolvedGroup& group : dissolved) record_group_removal(group, forward, inverse);
    // After the reversal the inverse reads: spawn the old groups, give the members back their
    // former memberships, remove the new group's list, despawn the new group.
    core::push_commit_action(world, action_object(forward, inverse));
  }

  const Entity only[] = {created};
  select_entities(only);
}

void Host::ungroup_selection() {
  using namespace arranging;
  const std::vector<Entity> selection = selected_entities();
  if (selection.empty()) return;
  // A locked group is not dissolved; it stays in the selection like an ordinary element.
  const auto dissolves = [&](Entity entity) {
    return world.world.has<core::Group>(entity) && !world.world.has<core::Locked>(entity);
  };

  // All groups are remembered before the first is dissolved, each one once even if the selection
  // repeats it.
  std::vector<DissolvedGroup> dissolved;
  for (const Entity entity : selection) {
    if (!dissolves(entity)) continue;
    const auto remembered = [&](const DissolvedGroup& d) { return d.group == entity; };
    if (std::any_of(dissolved.begin(), dissolved.end(), remembered)) continue;
    dissolved.push_back(remember_group(component_registry.get(), world, entity));
  }

  // Gathers what dissolve_group hands out and the selected elements that were left alone; this
  // becomes the new selection.
  std::vector<Entity> next;
  for (const Entity entity : selection) {
    if (dissolves(entity)) {
      dissolve_group(entity, next);
    } else {
      next.push_back(entity);
    }
  }
  sort_unique(next);

  if (component_registry) {
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
    // Membership changes are recorded ahead of all group removals, so undo first spawns the groups
    // and then restores the memberships that name them.
    for (const DissolvedGroup& group : dissolved) {
      for (const auto& [member, was] : group.members) {
        const std::optional<json> now = group_member_json(component_registry.get(), world, member);
        if (now == was) continue;
        push_component_change(forward, inverse, member, was ? &*was : nullptr,
                                                   now ? &*now : nullptr);
      }
    }
    for (const DissolvedGroup& group : dissolved) record_group_removal(group, forward, inverse);
    // With nothing dissolved there are no commands, and no empty step enters the history.
    if (!forward.empty()) core::push_commit_action(world, action_object(forward, inverse));
  }

  // Happens when the dissolved groups handed out nothing and no other element was selected.
  if (next.empty()) {
    emit_selection_event("toolbar_hide");
    request_render();
    return;
  }
  select_entities(next);
}

// ---- Z-order ----

namespace {
namespace arranging {

// Working copy of one element's stacking value, kept equal to the world by `move` during a step.
struct OrderRecord {
  Entity entity;
  std::int32_t value = 0;
};

// The registry key and JSON of the element's first component (in registry order) that carries the stacking
// value as "zIndex".
std::optional<std::pair<std::string, json>> z_carrying_component(const core::ComponentRegistry& registry,
                                                                  const core::WorldContext& world, Entity entity,
                                                                  bool snapshot) {
  for (const auto& factory : registry.factories()) {
    // The two forms are the factory's own; the step reads `serialize` before the change and
    // `snapshot` after it.
    std::optional<json> component = snapshot ? factory->snapshot(world, entity) : factory->serialize(world, entity);
    if (component && component->is_object() && component->contains("zIndex")) {
      return std::pair{std::string(factory->name()), std::move(*component)};
    }
  }
  return std::nullopt;
}

}  // namespace arranging
}  // namespace

void Host::step_selection_z_order(std::int32_t step) {
  using namespace arranging;
  // Moves each unlocked selected element past the nearest unselected one that meets the
  // selection's area. Only the sign of `step` counts, so 3 moves as far as 1, and 0 moves nothing.
  std::vector<Entity> selection = selected_entities();
  if (selection.empty()) return;
  if (plugin_registry) {
    // A plug-in that arranges one of these elements keeps their stacking as it is: the step is cancelled.
    if (core::plugins_manage_any(plugin_registry->plugins, world, selection)) return;
    // The first plug-in that takes the step has handled it, and nothing is changed or recorded
    // here.
    for (const core::ElementPlugin& plugin : plugin_registry->iter()) {
      if (plugin.take_z_order_step(world, selection)) return;
    }
  }

  std::vector<OrderRecord> order;
  // Elements in other layers get no record: a selected one among them is not moved, and an
  // unselected one is no obstacle.
  for (auto [entity, z] : world.query<const core::ZIndex>()) {
    if (z.layer == core::ZIndex::normal_layer) order.push_back(OrderRecord{entity, z.value});
  }
  // Equal values are ordered by entity bits, so the scans below always meet ties in the same
  // order.
  std::stable_sort(order.begin(), order.end(), [](const OrderRecord& a, const OrderRecord& b) {
    return a.value != b.value ? a.value < b.value : a.entity.to_bits() < b.entity.to_bits();
  });

  // Sorted with the same comparison that binary_search uses; the lookup would fail without it.
  std::sort(selection.begin(), selection.end(), by_bits);
  const auto selected = [&](Entity entity) {
    return std::binary_search(selection.begin(), selection.end(), entity, by_bits);
  };

  // Only the selected elements can move, so only theirs are taken before: the others' stacking JSON comes
  // out the same afterwards.
  const core::ComponentRegistry* registry = component_registry.get();
  struct Before {
    Entity entity;
    std::pair<std::string, json> component;
  };
  std::vector<Before> before;
  std::optional<core::Rect> selection_union;
  // Bounds are read when a scan reaches a record; a large board is mostly never scanned.
  std::vector<std::optional<std::optional<core::Rect>>> bounds(order.size());
  // The outer optional tells whether the bounds were read, the inner one whether the element has
  // any, so an element without a box is not looked up twice. The returned references stay valid
  // because `bounds` is never resized.
  const auto bounds_of = [&](std::size_t index) -> const std::optional<core::Rect>& {
    if (!bounds[index]) bounds[index] = board_rect(world, order[index].entity);
    return *bounds[index];
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!selected(order[i].entity)) continue;
    if (registry) {
      if (auto component = z_carrying_component(*registry, world, order[i].entity, false)) {
        before.push_back(Before{order[i].entity, std::move(*component)});
      }
    }
    // Locked elements count towards the area too, although they do not move.
    if (const auto& rect = bounds_of(i)) selection_union = selection_union ? unite(*selection_union, *rect) : *rect;
  }

  if (selection_union && step != 0) {
    // Tested against the area of the whole selection, not the moving element alone: an element
    // lying in the gap between two selected ones is an obstacle as well. Elements without bounds
    // are passed over.
    const auto passable = [&](std::size_t index) {
      if (selected(order[index].entity)) return false;
      const auto& rect = bounds_of(index);
      return rect && meets(*rect, *selection_union);
    };
    // Writes the world and the record together but does not sort `order` again; positions stay
    // those from before the step. The values used as targets belong to unselected elements, which
    // do not change.
    const auto move = [&](std::size_t index, std::int32_t value) {
      set_z_index(world, order[index].entity, value);
      order[index].value = value;
    };
    const std::size_t count = order.size();
    if (step > 0) {
      for (std::size_t i = count; i-- > 0;) {
        if (!selected(order[i].entity) || world.world.has<core::Locked>(order[i].entity)) continue;
        // The first match upwards is the nearest: with the element at 4 and obstacles at 7 and 9,
        // it gets 8. With no obstacle above, it keeps its value.
        for (std::size_t j = i + 1; j < count; ++j) {
          if (!passable(j)) continue;
          move(i, order[j].value + 1);
          break;
        }
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        if (!selected(order[i].entity) || world.world.has<core::Locked>(order[i].entity)) continue;
        // The mirror case: an element at 9 with obstacles at 7 and 4 gets 6. The decrement inside
        // the test starts the scan at i - 1 and ends it at once for i = 0, without the unsigned
        // index wrapping.
        for (std::size_t j = i; j-- > 0;) {
          if (!passable(j)) continue;
          move(i, order[j].value - 1);
          break;
        }
      }
    }
  }

  if (registry) {
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
    // Locked elements and those with no obstacle in the way compare equal here and add no command.
    for (Before& kept : before) {
      auto now = z_carrying_component(*registry, world, kept.entity, true);
      if (!now || *now == kept.component) continue;
      forward.emplace_back(WorldCommand::SetComponent{kept.entity, std::move(now->second)});
      inverse.emplace_back(WorldCommand::SetComponent{kept.entity, std::move(kept.component.second)});
    }
    // A step that changed nothing leaves no commit behind, though the toolbar event below is still
    // sent.
    if (!forward.empty()) {
      queue_event(core::UiEvent{"world_commit", json{{"actions", json::array({action_object(forward, inverse)})}}});
    }
  }
  emit_selection_event("toolbar_show");
  request_render();
}

// ---- Alignment and distribution ----

void Host::align_selection(AlignMode mode) {
  using namespace arranging;
  // Without a registry the move could not be recorded, so it is not made at all.
  if (!component_registry) return;
  const core::ComponentRegistry& registry = *component_registry;

  std::vector<core::DistributionItem> items;
  // Locked elements and those without a box are left out of the common area as well, so they do
  // not serve as an anchor for the others.
  for (const Entity entity : selected_entities()) {
    if (world.world.has<core::Locked>(entity)) continue;
    if (const auto rect = board_rect(world, entity)) items.push_back(core::DistributionItem{entity, *rect});
  }
  const bool distributing = mode == AlignMode::distribute_h || mode == AlignMode::distribute_v;
  // Distribution needs an element between the two outer ones, so it takes three; alignment takes
  // two.
  if (items.size() < (distributing ? 3u : 2u)) return;
  core::Rect all = items.front().rect;
  for (const auto& item : items) all = unite(all, item.rect);

  std::vector<core::MoveOffset> moves;
  if (distributing) {
    moves = core::distribute_offsets(items, all, mode == AlignMode::distribute_h);
  } else {
    // Each element is compared with the common area. With horizontal spans 10 to 30 and 40 to 100,
    // the area is 10 to 100: aligning left gives 0 and -30, while centring on 55 gives 35 and -15.
    for (const auto& [entity, b] : items) {
      float dx = 0.0f;
      float dy = 0.0f;
      switch (mode) {
        case AlignMode::left: dx = all.min_x - b.min_x; break;
        case AlignMode::center_h: dx = (all.min_x + all.max_x) * 0.5f - (b.min_x + b.max_x) * 0.5f; break;
        case AlignMode::right: dx = all.max_x - b.max_x; break;
        case AlignMode::top: dy = all.min_y - b.min_y; break;
        case AlignMode::center_v: dy = (all.min_y + all.max_y) * 0.5f - (b.min_y + b.max_y) * 0.5f; break;
        case AlignMode::bottom: dy = all.max_y - b.max_y; break;
        default: break;
      }
      core::push_move_offset(moves, entity, dx, dy);
    }
  }

  std::vector<WorldCommand> forward;
  std::vector<WorldCommand> inverse;
  for (const core::MoveOffset& move : moves) {
    // Components that the element's behaviour names as depending on a move. They are read before
    // the transform changes, so the record can cover them too.
    std::vector<std::string> dependent;
    if (plugin_registry) {
      if (const auto* behavior = plugin_registry->behaviors.find(world, move.entity)) {
        dependent = behavior->move_dependent_components(world, move.entity);
      }
    }
    std::vector<std::optional<json>> was;
    was.reserve(dependent.size());
    for (const std::string& key : dependent) was.push_back(registry.snapshot_component(world, move.entity, key));

    json old_transform;
    json new_transform;
    {
      // The mutable access is confined to this block and has ended before the change is marked and
      // the components are read again. An element without a transform is skipped, so it neither
      // moves nor gets a command.
      auto transform = world.get_mut<core::Transform>(move.entity);
      if (!transform) continue;
      old_transform = transform_component_json(*transform);
      transform->position.x += move.dx;
      transform->position.y += move.dy;
      new_transform = transform_component_json(*transform);
    }
    world.changes.mark_changed<core::Transform>(move.entity);
    forward.emplace_back(WorldCommand::SetComponent{move.entity, std::move(new_transform)});
    inverse.emplace_back(WorldCommand::SetComponent{move.entity, std::move(old_transform)});

    for (std::size_t k = 0; k < dependent.size(); ++k) {
      std::optional<json> now = registry.snapshot_component(world, move.entity, dependent[k]);
      // A component that is missing after the move or came out the same gets no command.
      if (!now || now == was[k]) continue;
      forward.emplace_back(WorldCommand::SetComponent{move.entity, std::move(*now)});
      // Undo restores the old component, or removes it if the element did not have it before the
      // move.
      if (was[k]) {
        inverse.emplace_back(WorldCommand::SetComponent{move.entity, std::move(*was[k])});
      } else {
        inverse.emplace_back(WorldCommand::RemoveComponent{move.entity, dependent[k]});
      }
    }
  }
  if (forward.empty()) return;
  // All moves share one action, so a single undo puts every moved element back.
  queue_event(core::UiEvent{"world_commit", json{{"actions", json::array({action_object(forward, inverse)})}}});
  emit_selection_event("toolbar_show");
  flush_events();
  request_render();
}

}  // namespace quillmere::renderer
