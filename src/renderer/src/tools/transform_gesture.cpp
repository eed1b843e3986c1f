// The start and the end of the select tool's transform gestures: what a gesture records when it starts, the
// commit that turns its overrides into world commands, and the cancel that leaves the world as at the press.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/frame/select_drag.hpp"
#include "quillmere/renderer/host/history_join.hpp"
#include "quillmere/renderer/tools/frame_cache.hpp"
#include "quillmere/renderer/tools/select_commands.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/renderer/tools/transform_snap.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;

// Marks that no element was handed out at the press. finish_transform tests for index 0, so a
// commit carrying this value is not joined to a spawn step.
constexpr Entity no_spawned_entity{0, 1};

bool is_resize(const DragMode& mode) { return std::holds_alternative<drag_mode::Resize>(mode); }
bool is_move(const DragMode& mode) { return std::holds_alternative<drag_mode::Move>(mode); }
bool is_rotate(const DragMode& mode) { return std::holds_alternative<drag_mode::Rotate>(mode); }


// The elements a gesture starts from, each listed once and in selection order, with a group's
// members standing at the place of their group.
struct Collected {
  std::vector<Entity> entities;
  std::unordered_set<Entity> from_group;  // brought in by a selected group: they always take part
};

// Step 2 of the start: the selection with groups replaced by their members where the gesture works on the
// members (every rotation; moves and resizes of groups that have no size of their own).
Collected collect_elements(core::ToolCallContext& context, const DragMode& mode) {
  Collected out;
  const core::WorldContext& world = context.world;
  std::unordered_set<Entity> seen;
  const auto take = [&](Entity entity) {
    // An element selected both directly and through its group is kept once, at its first position.
    // Recorded twice, it would be transformed twice.
    if (seen.insert(entity).second) out.entities.push_back(entity);
  };
  const std::vector<Entity> selection = context.interaction.selection;
  for (const Entity entity : selection) {
    const bool group = static_cast<bool>(world.get<core::Group>(entity));
    // Plain elements are taken as they are, and so is a group that resizes by its own size unless
    // the gesture rotates. Rotating a selected group of three members therefore yields three
    // entities, while moving such a sized group yields one.
    if (!group || (!is_rotate(mode) && core::behavior_resizes_by_size(context.behaviors, world, entity))) {
      take(entity);
      continue;
    }
    // record_frame runs after this collection, so dropping the cached frame here makes it measure
    // the opened group without the cached one.
    remove_frame_cache(context.interaction);
    const auto members = group_member_entities(world, entity);
    if (!members) {
      // A group whose members cannot be listed stands in for itself, so the gesture does not lose
      // it.
      take(entity);
      continue;
    }
    for (const Entity member : *members) {
      out.from_group.insert(member);
      take(member);
    }
  }
  return out;
}

// Stores the start JSON of the component types the element's behaviour names for this kind of
// gesture. restore_start and gesture_commands later compare these with the world, so a component
// missing from the list is neither put back on cancel nor committed. Without a component registry
// nothing is recorded, and an entity with no snapshots gets no entry.
void snapshot_keys_into(core::ToolCallContext& context, SelectState& state, Entity entity, bool resize) {
  if (context.components == nullptr) return;
  ComponentSnapshot snapshot;
  for (std::string& key : core::behavior_resized_component_types(context.behaviors, context.world, entity, resize)) {
    if (auto json = context.components->snapshot_component(context.world, entity, key)) {
      snapshot.emplace_back(std::move(key), std::move(*json));
    }
  }
  if (!snapshot.empty()) state.start_components[entity] = std::move(snapshot);
}

// Every component of the entity as (key, JSON); the key is the JSON's "type".
ComponentSnapshot whole_entity(const core::ComponentRegistry& registry, const core::WorldContext& world,
                               Entity entity) {
  ComponentSnapshot snapshot;
  for (nlohmann::json& json : registry.serialize_entity(world, entity)) {
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string()) continue;
    // The key is copied out before the JSON is moved, because the iterator points into that same
    // JSON.
    std::string key = type->get<std::string>();
    snapshot.emplace_back(std::move(key), std::move(json));
  }
  return snapshot;
}

// Records the frame the gesture is measured against. With no frame it returns at once, leaving
// start_frame and start_union empty as begin_transform reset them. It reads drag_mode from the
// state, so the mode must be set before the call.
void record_frame(core::ToolCallContext& context, SelectState& state, std::span<const Entity> collected) {
  const auto frame = selection_frame(context, collected);
  if (!frame) return;
  state.start_frame = frame->rect;
  // The union is built from each element's world bounds, separately from the frame, which may be
  // rotated. Bounds of 0 to 10 and 20 to 50 along x unite to 0 to 50. Elements without shown
  // geometry are left out, and if none has any the union stays empty.
  std::optional<core::Rect> united;
  for (const Entity entity : collected) {
    const auto shown = shown_geometry(context.behaviors, context.world, context.interaction, entity);
    if (!shown) continue;
    const core::Rect bounds = shown->behavior->world_bounds(shown->transform, shown->bounds);
    united = united ? core::Rect{std::min(united->min_x, bounds.min_x), std::min(united->min_y, bounds.min_y),
                                 std::max(united->max_x, bounds.max_x), std::max(united->max_y, bounds.max_y)}
                   : bounds;
  }
  state.start_union = united;
  state.start_frame_rotation = state.frame_rotation = frame->rotation;
  // A frame without a pivot of its own turns about the middle of its rectangle: x from 10 to 30
  // gives a pivot x of 20.
  state.pivot = frame->pivot.value_or(
      core::Vec2{(frame->rect.min_x + frame->rect.max_x) * 0.5f, (frame->rect.min_y + frame->rect.max_y) * 0.5f});
  if (is_rotate(state.drag_mode)) {
    // The pointer's angle about the pivot in radians, the base from which the turn is measured. A
    // pointer straight along +x from the pivot gives 0, one straight along +y gives about 1.571.
    const core::Vec2 p = context.input.world_position;
    state.start_pointer_angle = std::atan2(p.y - state.pivot.y, p.x - state.pivot.x);
  }
}

// Rotation has no test of its own: an element that can be moved can be rotated.
bool takes_part(core::ToolCallContext& context, const DragMode& mode, Entity entity) {
  if (is_resize(mode)) return core::behavior_can_resize(context.behaviors, context.world, entity);
  return core::behavior_can_move(context.behaviors, context.world, entity);
}

// Captures one element's start. The record holds both the Transform stored in the world, which
// restore and commit compare against, and the shown one, which may come from an override. An
// element with no effective transform gets no record and so stays out of the gesture.
void record_element(core::ToolCallContext& context, SelectState& state, Entity entity) {
  const core::WorldContext& world = context.world;
  const auto shown = effective_transform(world, context.interaction, entity);
  if (!shown) return;
  // The position is the fallback centre, which makes the stored offset zero. With geometry, a
  // position of (10, 10) and a centre of (60, 30) store an offset of (50, 20).
  core::Vec2 centre = shown->position;
  if (const auto geometry = shown_geometry(context.behaviors, world, context.interaction, entity)) {
    centre = geometry->behavior->center(geometry->transform, geometry->bounds);
  }
  const auto own = world.get<core::Transform>(entity);
  state.drag_start_records.push_back(DragStartRecord{entity, own ? *own : *shown, centre - shown->position, *shown});

  const bool resize = is_resize(state.drag_mode);
  snapshot_keys_into(context, state, entity, resize);
  // Past this point only resizes of elements that have a size of their own continue, since start
  // sizes and member snapshots serve only those.
  if (!resize || !core::behavior_resizes_by_size(context.behaviors, world, entity)) return;
  if (const auto bounds = world.get<core::BoundingBox>(entity)) {
    state.start_sizes[entity] = core::Vec2{bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y};
  }
  if (context.components == nullptr || !world.get<core::Group>(entity)) return;
  if (const auto members = group_member_entities(world, entity)) {
    // Members of a group resized by its size have no start record from this call. Each is saved
    // whole instead, so whatever components the resize changes in them can be restored and
    // committed.
    for (const Entity member : *members) {
      ComponentSnapshot all = whole_entity(*context.components, world, member);
      if (!all.empty()) state.start_components[member] = std::move(all);
    }
  }
}

// Who hangs under whom, found with one walk of the world: every (child, parent) pair of children that have
// a Transform, in world order.
struct Hierarchy {
  // Both fields hold the same pairs: links keep the world order for reproducible walks, and
  // children give quick lookup by parent. A child without a Transform is absent from both, so a
  // walk down from its parent does not pass through it.
  std::vector<std::pair<Entity, Entity>> links;
  std::unordered_map<Entity, std::vector<Entity>> children;
};

Hierarchy read_hierarchy(const core::WorldContext& world) {
  Hierarchy out;
  world.query<const core::Parent, const core::Transform>().for_each(
      [&](Entity child, const core::Parent& parent, const core::Transform&) {
        out.links.emplace_back(child, parent.entity);
        out.children[parent.entity].push_back(child);
      });
  return out;
}

// Depth below the nearest root of every descendant of the roots (1 for a child).
std::unordered_map<Entity, std::int32_t> depths_below(const Hierarchy& hierarchy,
                                                      const std::unordered_set<Entity>& roots) {
  std::unordered_map<Entity, std::int32_t> depths;
  std::vector<std::pair<Entity, std::int32_t>> level;
  // Roots seed the search at depth 0 but do not appear in the result. With root A, its child B and
  // B's child C, the map holds B at 1 and C at 2.
  for (const Entity root : roots) level.emplace_back(root, 0);
  // Breadth first, so every descendant gets its shortest distance from a root.
  while (!level.empty()) {
    std::vector<std::pair<Entity, std::int32_t>> next;
    for (const auto& [entity, depth] : level) {
      const auto found = hierarchy.children.find(entity);
      if (found == hierarchy.children.end()) continue;
      for (const Entity child : found->second) {
        // A root found below another root is skipped because it already moves by itself; its own
        // children then count from it, at depth 1. The same test stops a parent cycle from
        // looping.
        if (roots.contains(child) || depths.contains(child)) continue;
        depths.emplace(child, depth + 1);
        next.emplace_back(child, depth + 1);
      }
    }
    level = std::move(next);
  }
  return depths;
}

// Elements whose Follower names a moved element (a frame's members) move with it, and so do the elements
// that follow those in turn; each comes one level below its leader, so the leader's move is known first.
template <typename Follow>
void follow_leaders(const core::WorldContext& world, const std::unordered_set<Entity>& transformed,
                    const std::unordered_map<Entity, std::int32_t>& depths, Follow&& follow) {
  std::vector<std::pair<Entity, Entity>> links;
  world.query<const core::Follower>().for_each(
      [&](Entity entity, const core::Follower& follower) { links.emplace_back(entity, follower.leader); });
  if (links.empty()) return;
  std::unordered_map<Entity, std::int32_t> leader_depths;
  // A transformed leader counts as depth 0. Otherwise the depth found through followers is
  // preferred to the one found through parents, and nullopt means the leader is not known to move,
  // at least not yet.
  const auto depth_of = [&](Entity leader) -> std::optional<std::int32_t> {
    if (transformed.contains(leader)) return 0;
    if (const auto found = leader_depths.find(leader); found != leader_depths.end()) return found->second;
    if (const auto found = depths.find(leader); found != depths.end()) return found->second;
    return std::nullopt;
  };
  // Each pass reaches one level further down the chains of followers; a cycle ends when nothing is new.
  for (bool added = true; added;) {
    added = false;
    for (const auto& [entity, leader] : links) {
      if (transformed.contains(entity) || leader_depths.contains(entity)) continue;
      const auto depth = depth_of(leader);
      if (!depth) continue;
      // The depth is noted before the callback, which may refuse the entity, for instance when it
      // has no Transform or is already recorded. Its own followers are still reached through it.
      leader_depths.emplace(entity, *depth + 1);
      follow(entity, leader, *depth + 1);
      added = true;
    }
  }
}

// Pairs a record with its depth for sorting only; the depth is dropped when the record goes into
// the state.
struct FollowerCandidate {
  FollowerRecord record;
  std::int32_t depth = 0;
};

// Gathers what must move along with the transformed elements: members of groups moved as a whole,
// descendants through Parent, members of descendant groups, and elements that follow a leader. An
// entity reachable in several ways keeps the leader and depth of its first discovery, so the order
// of these steps decides which one it follows.
void collect_followers(core::ToolCallContext& context, SelectState& state, const Hierarchy& hierarchy,
                       const std::unordered_set<Entity>& transformed) {
  const core::WorldContext& world = context.world;
  std::vector<FollowerCandidate> followers;
  std::unordered_set<Entity> following;
  const auto follow = [&](Entity entity, Entity leader, std::int32_t depth) {
    // Entities that have their own start record are refused, otherwise they would be moved once
    // for themselves and again with their leader.
    if (transformed.contains(entity) || following.contains(entity)) return;
    const auto transform = world.get<core::Transform>(entity);
    if (!transform) return;
    following.insert(entity);
    followers.push_back(FollowerCandidate{FollowerRecord{entity, *transform, leader}, depth});
  };
  const auto follow_members = [&](Entity group) {
    if (const auto members = group_member_entities(world, group)) {
      for (const Entity member : *members) follow(member, group, 0);
    }
  };

  for (const DragStartRecord& record : state.drag_start_records) {
    // A group that moves by its own size was not opened up by collect_elements, so its members
    // have no start records and come in here as followers.
    if (world.get<core::Group>(record.entity) &&
        core::behavior_resizes_by_size(context.behaviors, world, record.entity)) {
      follow_members(record.entity);
    }
  }
  const auto depths = depths_below(hierarchy, transformed);
  std::vector<Entity> descendant_groups;
  // The walk goes over the links rather than the depth map, whose order is unspecified, so
  // followers are found in world order.
  for (const auto& [child, parent] : hierarchy.links) {
    const auto depth = depths.find(child);
    if (depth == depths.end()) continue;
    follow(child, parent, depth->second);
    if (world.get<core::Group>(child)) descendant_groups.push_back(child);
  }
  for (const Entity group : descendant_groups) follow_members(group);
  follow_leaders(world, transformed, depths, follow);

  // The sort is stable, so entries of equal depth keep the order in which they were found: depths
  // 2, 0, 1, 1 become 0, 1, 1, 2 with the two ones unswapped.
  std::stable_sort(followers.begin(), followers.end(),
                   [](const FollowerCandidate& a, const FollowerCandidate& b) { return a.depth < b.depth; });
  for (FollowerCandidate& follower : followers) {
    state.drag_follower_records.push_back(follower.record);
    if (!state.start_components.contains(follower.record.entity)) {
      // The false asks for the component types of a non-resize gesture, which fits because
      // followers are gathered only for moves.
      snapshot_keys_into(context, state, follower.record.entity, false);
    }
  }
}

// The children of every element the gesture changes, kept so the updates need not walk the world.
void keep_gesture_children(SelectState& state, Hierarchy& hierarchy) {
  // Copies the child lists out of the hierarchy; an element without children gets no entry. This
  // has to run after collect_followers, whose records it reads as well.
  const auto keep = [&](Entity entity) {
    const auto found = hierarchy.children.find(entity);
    if (found != hierarchy.children.end()) state.gesture_children.emplace(entity, found->second);
  };
  for (const DragStartRecord& record : state.drag_start_records) keep(record.entity);
  for (const FollowerRecord& record : state.drag_follower_records) keep(record.entity);
}

// The component as it stands in the world. Callers treat an empty result as the component being
// absent.
std::optional<nlohmann::json> component_now(const core::ToolCallContext& context, Entity entity,
                                            std::string_view key) {
  if (context.components == nullptr) return std::nullopt;
  return context.components->snapshot_component(context.world, entity, key);
}

// The order start_components is read in: records, followers, then the rest by id, so a commit comes out
// the same on every run.
std::vector<Entity> snapshot_order(const SelectState& state, std::span<const FollowerRecord> followers) {
  // With records A and B, follower D, and snapshots for B, C and D, the result is B, D, C: A has
  // no snapshot, and C is neither a record nor a follower. Followers come as an argument because
  // finish_transform has already moved them out of the state.
  std::vector<Entity> order;
  std::unordered_set<Entity> listed;
  const auto add = [&](Entity entity) {
    if (state.start_components.contains(entity) && listed.insert(entity).second) order.push_back(entity);
  };
  for (const DragStartRecord& record : state.drag_start_records) add(record.entity);
  for (const FollowerRecord& record : followers) add(record.entity);
  std::vector<Entity> rest;
  for (const auto& [entity, snapshot] : state.start_components) {
    if (!listed.contains(entity)) rest.push_back(entity);
  }
  std::sort(rest.begin(), rest.end(), [](Entity a, Entity b) { return a.to_bits() < b.to_bits(); });
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

// The comparison is exact, without a tolerance, so even the smallest difference is restored or
// committed. The extra data counts too.
bool same_transform(const core::Transform& a, const core::Transform& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.scale.x == b.scale.x &&
         a.scale.y == b.scale.y && a.rotation == b.rotation && a.extra == b.extra;
}

// Puts every snapshot component and start Transform of the gesture back where it differs from the world.
void restore_start(core::ToolCallContext& context, const SelectState& state) {
  core::WorldContext& world = context.world;
  if (context.components != nullptr) {
    for (const auto& [entity, snapshot] : state.start_components) {
      // An element that disappeared during the gesture is not brought back.
      if (!world.world.contains(entity)) continue;
      for (const auto& [key, start] : snapshot) {
        const auto now = component_now(context, entity, key);
        // Components equal to their start are left alone, so putting things back raises no
        // needless change. A differing one is replaced, and one that has since been removed is
        // created again.
        if (now && *now == start) continue;
        if (now) {
          (void)context.components->replace_component(world, entity, start);
        } else {
          (void)context.components->create_component(world, entity, start);
        }
      }
    }
  }
  // Start Transforms go back after the snapshot components. Only an element whose Transform
  // differs is written and marked as changed.
  const auto put_back = [&](Entity entity, const core::Transform& start) {
    auto transform = world.get_mut<core::Transform>(entity);
    if (!transform || same_transform(*transform, start)) return;
    *transform = start;
    world.changes.mark_changed<core::Transform>(entity);
  };
  for (const DragStartRecord& record : state.drag_start_records) put_back(record.entity, record.start);
  for (const FollowerRecord& record : state.drag_follower_records) put_back(record.entity, record.start);
}

// Ends the gesture but deliberately keeps drag_start_records and start_components, because
// finish_transform still builds its commands from them afterwards. Paths that commit nothing clear
// start_components themselves, and begin_transform clears both.
void reset_gesture(SelectState& state) {
  state.drag_mode = drag_mode::None{};
  state.drag_active = false;
  state.drag_follower_records.clear();
  state.start_sizes.clear();
  state.gesture_children.clear();
  state.frame_rotation = 0.0f;
}

// Makes the transforms shown during the drag the real ones in the world. Followers are written
// only on request, which finish_transform makes for moves.
void write_overrides(core::ToolCallContext& context, const SelectState& state, bool with_followers) {
  core::WorldContext& world = context.world;
  const auto apply = [&](Entity entity) {
    const auto shown = context.interaction.transform_override(entity);
    if (!shown) {
      // An element without an override keeps its Transform but is still marked as touched,
      // provided it exists.
      if (world.world.contains(entity)) world.changes.mark_touched(entity);
      return;
    }
    auto transform = world.get_mut<core::Transform>(entity);
    if (!transform || same_transform(*transform, *shown)) return;
    *transform = *shown;
    world.changes.mark_changed<core::Transform>(entity);
  };
  for (const DragStartRecord& record : state.drag_start_records) apply(record.entity);
  if (with_followers) {
    for (const FollowerRecord& record : state.drag_follower_records) apply(record.entity);
  }
}

// Remembers the frame of a multiple selection after the gesture. It must run before reset_gesture,
// which clears the drag mode and the frame rotation read here. A selection of one or none is not
// cached.
void update_frame_cache(core::ToolCallContext& context, const SelectState& state) {
  const std::vector<Entity> selection = context.interaction.selection;
  if (selection.size() <= 1) return;
  std::vector<std::uint64_t> ids;
  ids.reserve(selection.size());
  for (const Entity entity : selection) ids.push_back(entity.to_bits());
  // Sorting makes the key independent of selection order, so selecting B then A matches a cache
  // made for A then B.
  std::sort(ids.begin(), ids.end());
  // A rotation stores the angle the frame has just reached. Other gestures do not turn the frame,
  // so they keep the cached angle if it belongs to the same selection, and otherwise use the
  // state's.
  float rotation = state.frame_rotation;
  if (!is_rotate(state.drag_mode)) {
    if (const FrameCache* cached = frame_cache(context.interaction); cached != nullptr && cached->ids == ids) {
      rotation = cached->rotation;
    }
  }
  const auto rect = rotated_bounds_union(context, selection, rotation);
  if (!rect) return;
  set_frame_cache(context.interaction,
                  FrameCache{std::move(ids), {rect->min_x, rect->min_y, rect->max_x, rect->max_y}, rotation});
}

void push_selection_event(core::ToolResponse& out, core::ToolCallContext& context) {
  const std::vector<Entity> selection = context.interaction.selection;
  out.events.push_back(SelectTool::selection_info(context, selection, "toolbar_show"));
}

// The commands that redo the gesture and those that undo it. Both are filled in the same order;
// gesture_commit_event reverses the inverse list.
struct Commands {
  std::vector<core::WorldCommand> forward;
  std::vector<core::WorldCommand> inverse;
};

// Derives the commands by comparing the recorded start with the world as it is now, so the
// overrides must already be written and the behaviours' hooks already run.
Commands gesture_commands(core::ToolCallContext& context, const SelectState& state,
                          std::span<const FollowerRecord> followers) {
  Commands out;
  std::vector<std::pair<Entity, core::Transform>> starts;
  // An entity gets one start Transform at most, and its start record wins over a follower record.
  std::unordered_set<Entity> listed;
  for (const DragStartRecord& record : state.drag_start_records) {
    if (listed.insert(record.entity).second) starts.emplace_back(record.entity, record.start);
  }
  for (const FollowerRecord& record : followers) {
    if (listed.insert(record.entity).second) starts.emplace_back(record.entity, record.start);
  }
  for (const auto& [entity, start] : starts) {
    const auto now = context.world.get<core::Transform>(entity);
    // Elements that did not move, or no longer have a Transform, yield no command. One moved from
    // x 10 to 25 yields a forward command that sets 25 and an inverse that sets 10.
    if (!now || same_transform(*now, start)) continue;
    out.forward.emplace_back(core::WorldCommand::SetComponent{entity, core::transform_to_json(*now)});
    out.inverse.emplace_back(core::WorldCommand::SetComponent{entity, core::transform_to_json(start)});
  }
  for (const Entity entity : snapshot_order(state, followers)) {
    if (entity.generation == 0) continue;
    for (const auto& [key, start] : state.start_components.at(entity)) {
      // This stays empty when the component is gone by now, so the pair passed on describes a
      // change from present to absent.
      ComponentState after;
      if (auto now = component_now(context, entity, key)) after.emplace(key, std::move(*now));
      push_component_change_commands(out.forward, out.inverse, entity, ComponentState{std::in_place, key, start},
                                     after);
    }
  }
  return out;
}

core::UiEvent gesture_commit_event(Commands& commands) {
  // Undo has to run backwards: steps done as A, B are undone as B, A. The list is reversed in
  // place, so a Commands value may go through here only once.
  std::reverse(commands.inverse.begin(), commands.inverse.end());
  return world_commit_event(commands.forward, commands.inverse);
}

}  // namespace

// One locked or held element blocks the whole list, and a group counts as locked as soon as one of
// its members carries Locked. An empty list gives false.
bool any_locked(const core::WorldContext& world, std::span<const Entity> entities) {
  for (const Entity entity : entities) {
    if (world.get<core::Locked>(entity) || is_held_by_other_user(world, entity)) return true;
    if (!world.get<core::Group>(entity)) continue;
    if (const auto members = group_member_entities(world, entity)) {
      if (std::any_of(members->begin(), members->end(),
                      [&](Entity member) { return static_cast<bool>(world.get<core::Locked>(member)); })) {
        return true;
      }
    }
  }
  return false;
}

// One movable element is enough; an empty selection gives false.
bool any_movable(const core::ToolCallContext& context) {
  return std::any_of(context.interaction.selection.begin(), context.interaction.selection.end(),
                     [&](Entity entity) { return core::behavior_can_move(context.behaviors, context.world, entity); });
}

void SelectTool::notify_drag_started(core::ToolCallContext& context, std::span<const Entity> entities) {
  if (context.plugins == nullptr) return;
  core::plugins_drag_start(*context.plugins, context, entities);
}

// Starts a gesture at the press. The mode is stored and the leftovers of the last gesture are
// cleared first, since the recording steps read the mode from the state and append to these lists.
// The world's components are only read here, so a press released without a drag leaves nothing to
// commit.
void SelectTool::begin_transform(core::ToolCallContext& context, SelectState& state, DragMode mode,
                                 core::Vec2 press_screen) {
  state.drag_mode = mode;
  // The press is not yet a drag. finish_transform takes its restoring path for as long as this
  // stays false.
  state.drag_active = false;
  // A caller that hands out an element at the press has to set drag_spawned after this call, or it
  // is lost here.
  state.drag_spawned = no_spawned_entity;
  state.press_screen = press_screen;
  state.press_world = context.input.world_position;
  state.drag_start_records.clear();
  state.drag_follower_records.clear();
  state.start_sizes.clear();
  state.start_components.clear();
  state.gesture_children.clear();
  // A gesture without a frame must not snap to, or resize from, the frame of an earlier one.
  state.start_frame.reset();
  state.start_union.reset();
  clear_move_snap(state);

  const Collected collected = collect_elements(context, mode);
  // The frame covers all collected elements, including those the loop below leaves out because
  // they cannot be moved or resized.
  record_frame(context, state, collected.entities);
  for (const Entity entity : collected.entities) {
    if (!collected.from_group.contains(entity) && !takes_part(context, mode, entity)) continue;
    record_element(context, state, entity);
  }

  // Read for every mode, because the kept children are needed by resizes and rotations too.
  // Followers are collected for moves only.
  Hierarchy hierarchy = read_hierarchy(context.world);
  if (is_move(mode)) {
    std::unordered_set<Entity> transformed;
    for (const DragStartRecord& record : state.drag_start_records) transformed.insert(record.entity);
    collect_followers(context, state, hierarchy, transformed);
  }
  keep_gesture_children(state, hierarchy);
  context.interaction.needs_redraw = true;
}

// Ends the gesture in one of three ways: a press that never became a drag is put back, a drop
// claimed by a plugin sends the plugin's event, and an ordinary drag is written to the world and
// committed with its inverse. All three clear the gesture and reset the cursor.
core::ToolResponse SelectTool::finish_transform(core::ToolCallContext& context, SelectState& state) {
  core::ToolResponse out = core::ToolResponse::handled();
  core::InteractionState& interaction = context.interaction;
  // Taken out of the state at once, so no later gesture can join its commit to this element's
  // creation.
  const Entity spawned = std::exchange(state.drag_spawned, no_spawned_entity);
  // The drop of an element handed out at the press completes its creation: one undo step with it.
  const auto commit_event = [spawned](core::UiEvent event) {
    if (spawned.index != 0) mark_joins_spawn_step(event, spawned);
    return event;
  };

  if (!state.drag_active) {
    // A press that never became a drag; an element that resized itself meanwhile goes back too.
    restore_start(context, state);
    // Must follow the restore, which still reads the follower records cleared here.
    reset_gesture(state);
    state.start_components.clear();
    interaction.clear_transform_overrides();
    interaction.dragging = false;
    if (context.plugins != nullptr) core::plugins_drag_cancel(*context.plugins, context);
    state.pressed = false;
    interaction.set_cursor(core::CursorKind{});
    set_select_state(interaction, state);
    if (!interaction.selection.empty()) push_selection_event(out, context);
    return out;
  }

  if (context.plugins != nullptr) {
    // An event returned by a plugin replaces the tool's own commit: the overrides are not written
    // by write_overrides and no commands are built.
    if (auto dropped = core::plugins_drag_commit(*context.plugins, context)) {
      state.pressed = false;
      reset_gesture(state);
      interaction.set_cursor(core::CursorKind{});
      const std::vector<Entity> selection = interaction.selection;
      (void)set_selection(context, selection);
      set_select_state(interaction, state);
      out.events.push_back(commit_event(std::move(*dropped)));
      return out;
    }
  }

  // Both flags are read now because reset_gesture sets the mode to None before the commands are
  // built.
  const bool move = is_move(state.drag_mode);
  const bool resize = is_resize(state.drag_mode);
  write_overrides(context, state, move);
  for (const DragStartRecord& record : state.drag_start_records) {
    // The hooks run after the overrides are written, so they see the final transforms, and before
    // the commands are built, so changes they make to snapshotted components become part of the
    // same commit.
    core::behavior_kind_hook_c(context.behaviors, context.world, record.entity, resize);
  }
  for (const FollowerRecord& record : state.drag_follower_records) {
    core::behavior_kind_hook_c(context.behaviors, context.world, record.entity, resize);
  }
  end_select_drag(interaction);
  update_frame_cache(context, state);

  // The commands still need this gesture's followers after the stored state has dropped them.
  const std::vector<FollowerRecord> followers = std::move(state.drag_follower_records);
  reset_gesture(state);
  const std::vector<Entity> selection = interaction.selection;
  (void)set_selection(context, selection);
  interaction.set_cursor(core::CursorKind{});
  set_select_state(interaction, state);
  push_selection_event(out, context);

  // Followers of a move are committed with it, so one undo puts them back together with their
  // leaders.
  Commands commands = gesture_commands(context, state, move ? std::span<const FollowerRecord>(followers)
                                                            : std::span<const FollowerRecord>());
  // A drag that ended exactly where it began has no forward commands and sends no commit event, so
  // it adds no undo step.
  if (!commands.forward.empty()) out.events.push_back(commit_event(gesture_commit_event(commands)));
  // The selection is reported again after the commit event, this time only if something is
  // selected.
  if (!selection.empty()) push_selection_event(out, context);
  return out;
}

// Abandons the gesture, whether or not it had become a drag, and returns no events. The restore
// comes first because it needs the follower records and start snapshots that the next steps clear.
void SelectTool::cancel_transform(core::ToolCallContext& context, SelectState& state) {
  core::InteractionState& interaction = context.interaction;
  restore_start(context, state);
  reset_gesture(state);
  state.start_components.clear();
  state.drag_spawned = no_spawned_entity;
  state.pressed = false;
  clear_move_snap(state);
  interaction.clear_transform_overrides();
  interaction.dragging = false;
  if (context.plugins != nullptr) core::plugins_drag_cancel(*context.plugins, context);
  interaction.set_cursor(core::CursorKind{});
  set_select_state(interaction, state);
}

}  // namespace quillmere::renderer
