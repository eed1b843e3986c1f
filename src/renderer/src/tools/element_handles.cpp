/*
 * Finds the drag handle under the pointer and runs a handle drag from press to release or cancel.
 * The element behaviors answer the hit test, and press_element_handle turns a hit into a
 * HandleEditSession in SelectState, with component snapshots taken at that moment.
 * drag_element_handle shows the edit through a preview point and transform overrides in the
 * interaction state. release_element_handle applies the last previewed point, compares the
 * components with the snapshots and sends the difference as a commit event that can be undone. The
 * session's started flag tells a plain click from a drag.
 */
#include "quillmere/renderer/tools/element_handles.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/tools/select_commands.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;

// Scan radius around the pointer in screen pixels; the zoom is clamped so that a far zoomed-out view still
// asks a bounded area.
constexpr float scan_radius_pixels = 500.0f;
constexpr float scan_min_zoom = 0.01f;

bool has_flag(std::uint32_t flags, std::uint32_t flag) { return (flags & flag) != 0; }

// The hit carries the entity that was asked, so a handle found through a group member names that
// member and not the group.
std::optional<HandleHit> ask(const core::ToolCallContext& context, Entity entity, Vec2 point) {
  const auto handle = core::behavior_handle_at_point(context.behaviors, context.world, entity, point,
                                                     context.input.zoom);
  if (!handle) return std::nullopt;
  return HandleHit{entity, handle->position, handle->handle_id, handle->flags};
}

// Whether the member's handles were asked already through another member of its group.
bool asked_for_group(const core::ToolCallContext& context, Entity member,
                     std::vector<const core::ElementBehavior*>& asked) {
  const core::ElementBehavior* behavior = context.behaviors.find(context.world, member);
  // Behaviors whose handles belong to each element alone are not recorded, so every such member
  // gets asked.
  if (behavior == nullptr || !behavior->handles_belong_to_group()) return false;
  // Members are matched by the behavior object itself: two members that resolve to the same
  // pointer share one question, while members with different behaviors are asked separately.
  if (std::find(asked.begin(), asked.end(), behavior) != asked.end()) return true;
  // A member without bounds or a transform is never asked, so it does not stand for the group.
  if (context.world.get<core::BoundingBox>(member) && context.world.get<core::Transform>(member)) {
    asked.push_back(behavior);
  }
  return false;
}

// The selected entity's own handles win over those of its members. Members come into play only
// when group_member_entities gives a list, and the first suitable hit in that order is returned.
std::optional<HandleHit> lone_selection_handle(const core::ToolCallContext& context, Entity selected, Vec2 point) {
  if (auto hit = ask(context, selected, point)) return hit;
  const auto members = group_member_entities(context.world, selected);
  if (!members) return std::nullopt;
  std::vector<const core::ElementBehavior*> asked;
  for (const Entity member : *members) {
    if (asked_for_group(context, member, asked)) continue;
    auto hit = ask(context, member, point);
    // The member itself is not selected here, only its group, so a handle counts only if it is
    // flagged as usable without selection.
    if (hit && has_flag(hit->flags, handle_flag_unselected)) return hit;
  }
  return std::nullopt;
}

// Whether any selected entity can be a group that members name. Far entities need their GroupMember read
// only then, which keeps the scan to arithmetic on the two queried components for most of the board.
bool selection_may_hold_groups(const core::WorldContext& world, const std::unordered_set<Entity>& selected) {
  return std::any_of(selected.begin(), selected.end(), [&](Entity entity) {
    return static_cast<bool>(world.get<core::Group>(entity)) || static_cast<bool>(world.get<core::GroupMembers>(entity));
  });
}

// The best candidate so far; the key has a meaning only while hit is set.
struct ScanBest {
  std::optional<HandleHit> hit;
  StackingKey key;
};

// Looks for handles that elements offer without being selected and returns the one with the
// highest stacking key. The cheap distance test runs first, the component lookups next and the
// behavior call last, since this visits every entity with bounds and a transform.
std::optional<HandleHit> scan_unselected(const core::ToolCallContext& context, Vec2 point) {
  const core::WorldContext& world = context.world;
  const std::unordered_set<Entity> selected(context.interaction.selection.begin(),
                                            context.interaction.selection.end());
  const bool groups_selected = selection_may_hold_groups(world, selected);
  // World units per scan: at zoom 2 the radius is 500 / 2 = 250, and at the floor it is 500 / 0.01
  // = 50000. The floor also keeps a zoom of zero from dividing by zero.
  const float radius = scan_radius_pixels / std::max(context.input.zoom, scan_min_zoom);
  const float radius_squared = radius * radius;
  std::unordered_set<Entity> asked_groups;
  ScanBest best;

  world.query<const core::BoundingBox, const core::Transform>().for_each(
      [&](Entity entity, const core::BoundingBox& bounds, const core::Transform& transform) {
        // The world-aligned box of a rotated element is centred where its unrotated box is: the rotation
        // turns about that centre, so no trigonometry is needed for the distance test.
        const core::Rect box = core::placed_bounds(bounds, transform);
        const float dx = (box.min_x + box.max_x) * 0.5f - point.x;
        const float dy = (box.min_y + box.max_y) * 0.5f - point.y;
        const bool near = dx * dx + dy * dy <= radius_squared;
        // With a group selected, far entities must go on, because a member of a selected group is
        // asked at any distance. The distance is tested again below for entities that belong to no
        // group.
        if (!near && !groups_selected) return;
        if (selected.contains(entity)) return;
        if (world.get<core::Parent>(entity)) return;
        if (const auto member = world.get<core::GroupMember>(entity)) {
          const Entity group = member->group;
          // Members of an unselected group offer nothing. For a selected group the insert succeeds
          // once, so the first member the query reaches answers for the whole group.
          if (!selected.contains(group) || !asked_groups.insert(group).second) return;
        } else if (!near) {
          return;
        }
        auto hit = ask(context, entity, point);
        if (!hit || !has_flag(hit->flags, handle_flag_unselected)) return;
        const StackingKey key = stacking_key(world, entity);
        // The comparison is strict, so of two hits with equal keys the one visited first stays.
        if (!best.hit || best.key < key) best = ScanBest{std::move(hit), key};
      });
  return best.hit;
}

std::optional<Entity> group_of(const core::WorldContext& world, Entity entity) {
  if (const auto member = world.get<core::GroupMember>(entity)) return member->group;
  return std::nullopt;
}

bool is_selected(const core::InteractionState& interaction, Entity entity) {
  return std::find(interaction.selection.begin(), interaction.selection.end(), entity) != interaction.selection.end();
}

// The element and the entities its kind says a handle edit of it may change as well (a table border's
// neighbouring cells), each once.
std::vector<std::pair<Entity, ComponentSnapshot>> edit_snapshots(const core::ToolCallContext& context, Entity entity) {
  std::vector<Entity> entities{entity};
  if (context.plugins != nullptr) {
    const std::vector<Entity> also = core::plugins_handle_edit_entities(*context.plugins, context.world, entity);
    entities.insert(entities.end(), also.begin(), also.end());
  }
  std::vector<std::pair<Entity, ComponentSnapshot>> snapshots;
  // A repeated entity would be compared twice in edit_commands and put its commands into the
  // commit twice.
  std::unordered_set<Entity> taken;
  for (const Entity e : entities) {
    if (taken.insert(e).second) snapshots.emplace_back(e, snapshot_line_components(context, e));
  }
  return snapshots;
}

// Moves the handle by the pointer's travel since the press instead of placing it under the
// pointer, so grabbing it off centre causes no jump. A handle at (100, 50) pressed at (103, 52)
// and dragged to (113, 52) is proposed at (110, 50).
Vec2 proposed_point(const core::ToolCallContext& context, const SelectState& state, const HandleEditSession& edit) {
  return edit.start + (context.input.world_position - state.press_world);
}

// Removes what a drag put into the interaction state. The preview holds the point a release
// applies, so the release has to read it before calling this.
void drop_handle_chrome(core::InteractionState& interaction) {
  interaction.remove_tool_state(kHandleEditPreviewState);
  interaction.remove_tool_state(kLineSnapState);
  // The snap markers a dragged end showed go with the drag, also when the edit changed nothing and the
  // selection chrome is not drawn again.
  std::erase_if(interaction.preview_items,
                [](const core::PreviewItem& item) { return std::holds_alternative<core::preview::Dot>(item); });
  interaction.needs_redraw = true;
  interaction.clear_transform_overrides();
}

std::optional<nlohmann::json> value_of(const ComponentSnapshot& snapshot, const std::string& key) {
  for (const auto& [name, json] : snapshot) {
    if (name == key) return json;
  }
  return std::nullopt;
}

struct EditCommands {
  std::vector<core::WorldCommand> forward;
  std::vector<core::WorldCommand> inverse;
};

// Builds the difference between the snapshots from the press and the components as they are now,
// so it gives a result only after the edit has been applied. The first inner loop finds changed
// and removed components, the second finds added ones.
EditCommands edit_commands(const core::ToolCallContext& context, const HandleEditSession& edit) {
  EditCommands out;
  for (const auto& [entity, before] : edit.snapshots) {
    const ComponentSnapshot after = snapshot_line_components(context, entity);
    for (const auto& [key, value] : before) {
      // Stays empty when the edit removed the component, which makes the call below record a
      // removal.
      ComponentState now;
      if (auto json = value_of(after, key)) now.emplace(key, std::move(*json));
      push_component_change_commands(out.forward, out.inverse, entity, ComponentState{std::in_place, key, value}, now);
    }
    for (const auto& [key, value] : after) {
      // Components that existed before were compared in the loop above; only additions are left.
      if (value_of(before, key)) continue;
      push_component_change_commands(out.forward, out.inverse, entity, std::nullopt, ComponentState{std::in_place, key, value});
    }
  }
  // Undo runs the edit's additions and removals backwards: a component added after one was removed must go
  // before the removed one comes back. Values set again keep the edit's own order, as a snapshot lists them:
  // a kind's whole component set again may reset a component listed after it (a connector's "line" object
  // resets its transform), which must then be put back after it.
  std::vector<core::WorldCommand> restored_values;
  std::vector<core::WorldCommand> structural;
  for (core::WorldCommand& command : out.inverse) {
    auto& target = std::holds_alternative<core::WorldCommand::SetComponent>(command.kind) ? restored_values : structural;
    target.push_back(std::move(command));
  }
  // If an edit replaced A by B, the loops recorded the inverse as add A, remove B. Reversed, it
  // becomes remove B, add A.
  std::reverse(structural.begin(), structural.end());
  // The commands in out.inverse were moved from above, so the list is replaced and not appended
  // to.
  out.inverse = std::move(structural);
  out.inverse.insert(out.inverse.end(), std::make_move_iterator(restored_values.begin()),
                     std::make_move_iterator(restored_values.end()));
  return out;
}

}  // namespace

// A lone selected element's handles win over those of unselected elements, even ones stacked above
// it. With none or several selected, only the scan answers, and it skips the selected entities
// themselves.
std::optional<HandleHit> find_handle_at(const core::ToolCallContext& context, Vec2 point) {
  const std::vector<Entity>& selection = context.interaction.selection;
  if (selection.size() == 1) {
    if (auto hit = lone_selection_handle(context, selection[0], point)) return hit;
  }
  return scan_unselected(context, point);
}

core::CursorKind handle_hover_cursor(const HandleHit& hit) {
  // Without the resize flag the handle id is not consulted, and the hover shows the plain move
  // cursor.
  if (!has_flag(hit.flags, handle_flag_resize_cursor)) return core::CursorKind::Named::Move;
  return handle_drag_cursor(hit.handle_id);
}

core::CursorKind handle_drag_cursor(std::uint32_t handle_id) {
  // The top byte of the id picks the cursor: 0x01000005 shifted by 24 is 1 and gives EwResize,
  // while an id below 0x01000000 gives 0 and falls through to Move.
  switch (handle_id >> 24) {
    case 1:
      return core::CursorKind::Named::EwResize;
    case 2:
      return core::CursorKind::Named::NsResize;
    default:
      return core::CursorKind::Named::Move;
  }
}

// Returns true only when a handle is under the pointer and its cursor was set. On false the cursor
// and the stored state are left as they were.
bool hover_element_handle(core::ToolCallContext& context, SelectState& state) {
  core::InteractionState& interaction = context.interaction;
  if (interaction.selection.empty()) return false;
  const Vec2 pointer = context.input.world_position;
  // The selection's own resize handles win where both kinds overlap. With a locked element in the
  // selection that test is skipped.
  if (!any_locked(context.world, interaction.selection) && resize_handle_at(context, pointer)) return false;
  const auto hit = find_handle_at(context, pointer);
  if (!hit) return false;
  interaction.set_cursor(handle_hover_cursor(*hit));
  set_select_state(interaction, state);
  return true;
}

// Arms an edit session but applies nothing yet; the element changes only on release. A press on a
// locked element is still reported as handled, so it is used up without starting a session.
core::ToolResponse press_element_handle(core::ToolCallContext& context, SelectState& state, const HandleHit& hit,
                                        Vec2 press_screen) {
  core::ToolResponse out = core::ToolResponse::handled();
  core::InteractionState& interaction = context.interaction;
  const Entity element[] = {hit.entity};
  if (any_locked(context.world, element)) {
    interaction.set_cursor(core::CursorKind::Named::Default);
    return out;
  }
  const auto group = group_of(context.world, hit.entity);
  // An unselected element is selected by the press. If its group is selected, the selection stays
  // on the group, so dragging a member's handle does not break it up.
  if (!is_selected(interaction, hit.entity) && !(group && is_selected(interaction, *group))) {
    if (set_selection(context, element)) out.events.push_back(SelectTool::selection_info(context, element, "toolbar_show"));
  }
  state.marquee = MarqueeKind::none;
  state.moved_past_threshold = false;
  state.pressed = true;
  state.press_screen = press_screen;
  state.press_world = context.input.world_position;
  // The snapshots must be taken here, before the edit, because the release compares against them.
  // The session begins with started false until the pointer has travelled far enough.
  state.handle_edit = HandleEditSession{edit_snapshots(context, hit.entity), hit.entity, hit.position, hit.handle_id, false};
  interaction.set_cursor(handle_hover_cursor(hit));
  interaction.needs_redraw = true;
  set_select_state(interaction, state);
  return out;
}

void drag_element_handle(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state,
                         Vec2 pointer_screen) {
  if (!state.handle_edit) return;
  core::InteractionState& interaction = context.interaction;
  HandleEditSession& edit = *state.handle_edit;
  bool starting = false;
  if (!edit.started) {
    const Vec2 travel = pointer_screen - state.press_screen;
    // Travel is measured in screen coordinates, so the threshold feels the same at each zoom. Once
    // started is set the test is skipped, and moving back close to the press point does not end
    // the drag.
    if (std::hypot(travel.x, travel.y) < handle_drag_threshold) {
      interaction.set_cursor(core::CursorKind::Named::Move);
      set_select_state(interaction, state);
      return;
    }
    out.events.push_back(SelectTool::selection_info(context, interaction.selection, "toolbar_hide"));
    edit.started = true;
    starting = true;
  }
  const float zoom = context.input.zoom;
  // The behavior may turn the proposed point into another one. That result is stored as the
  // preview and applied by the release, so the element ends up where it was shown.
  const Vec2 point = core::behavior_map_point(context.behaviors, context.world, edit.entity, edit.handle_id,
                                              proposed_point(context, state, edit), interaction, zoom);
  set_handle_edit_preview(interaction, HandleEditPreview{edit.entity, edit.handle_id, point});
  for (const core::HandleFollower& follower :
       core::behavior_kind_list_b(context.behaviors, context.world, edit.entity, edit.handle_id, point)) {
    // Followers are shown moved through overrides, which drop_handle_chrome clears again on
    // release or cancel.
    interaction.set_transform_override(follower.entity, follower.transform);
  }
  // Copied, since the call below also receives the context that owns this list.
  const std::vector<Entity> selection = interaction.selection;
  refresh_selection_chrome(context, selection);
  interaction.set_cursor(starting ? core::CursorKind(core::CursorKind::Named::Move) : handle_drag_cursor(edit.handle_id));
  interaction.needs_redraw = true;
  set_select_state(interaction, state);
}

// Ends the press whether or not it became a drag. A session that never started applies no edit and
// sends no event; only its preview state is cleared.
core::ToolResponse release_element_handle(core::ToolCallContext& context, SelectState& state) {
  core::ToolResponse out = core::ToolResponse::handled();
  core::InteractionState& interaction = context.interaction;
  // Taking the session out first means the state written back at the end holds none, whichever
  // branch runs.
  std::optional<HandleEditSession> taken = std::exchange(state.handle_edit, std::nullopt);
  if (taken && taken->started) {
    const HandleEditSession& edit = *taken;
    // The unmapped point serves only as a fallback for when no preview matches this session.
    Vec2 final_point = proposed_point(context, state, edit);
    // A preview of another element or handle is stale and ignored.
    if (const HandleEditPreview* preview = handle_edit_preview(interaction);
        preview != nullptr && preview->entity == edit.entity && preview->handle_id == edit.handle_id) {
      final_point = preview->position;
    }
    const bool changed = core::behavior_apply_handle_edit(context.behaviors, context.world, edit.entity, edit.handle_id,
                                                          final_point, interaction, context.input.zoom);
    drop_handle_chrome(interaction);
    if (changed) {
      context.world.changes.changed.insert(edit.entity);
      // A copy is needed because set_selection works on the very list it would otherwise be given
      // by reference.
      const std::vector<Entity> selection = interaction.selection;
      (void)set_selection(context, selection);
      const EditCommands commands = edit_commands(context, edit);
      // An edit can report a change and still leave the snapshotted components equal; then no
      // empty commit is sent.
      if (!commands.forward.empty()) out.events.push_back(world_commit_event(commands.forward, commands.inverse));
      out.events.push_back(SelectTool::selection_info(context, interaction.selection, "toolbar_show"));
    }
  } else if (taken) {
    drop_handle_chrome(interaction);
  }
  state.pressed = false;
  interaction.set_cursor(core::CursorKind::Named::Default);
  set_select_state(interaction, state);
  return out;
}

void cancel_element_handle(core::ToolCallContext& context, SelectState& state) {
  // Without a session this does nothing, so it may be called at any time. With one, no inverse
  // commands are needed, because the edit is applied only on release.
  if (!state.handle_edit) return;
  state.handle_edit.reset();
  drop_handle_chrome(context.interaction);
  context.interaction.set_cursor(core::CursorKind::Named::Default);
  context.interaction.needs_redraw = true;
  set_select_state(context.interaction, state);
}

}  // namespace quillmere::renderer
