// The select tool's keys: in-place editing, typing into a table cell, deleting the selection and nudging it.

#include <algorithm>
#include <cmath>
#include <span>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/key_neighbours.hpp"
#include "quillmere/renderer/tools/select_commands.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/renderer/tools/text_editing.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;

constexpr float nudge_epsilon = 1.1920929e-7f;

bool is_arrow(std::string_view key) {
  return key == "ArrowLeft" || key == "ArrowRight" || key == "ArrowUp" || key == "ArrowDown";
}

// The key's name as the rules read it: a named key (by its typed text or its physical code), else the typed
// text.
std::string_view key_name(const core::tool_event::KeyDown& key) {
  static constexpr std::string_view named[] = {"Escape", "ArrowLeft", "ArrowRight", "ArrowUp",
                                               "ArrowDown", "Backspace", "Delete", "Enter"};
  for (const std::string_view name : named) {
    if (key.key == name || key.code == name) return name;
  }
  return key.key;
}

// The component the element edits in place, as the registry serialises it now.
std::optional<nlohmann::json> edited_component(const core::ToolCallContext& context, Entity entity) {
  if (context.components == nullptr) return std::nullopt;
  const auto name = core::behavior_text_component_type(context.behaviors, context.world, entity);
  if (!name) return std::nullopt;
  return context.components->snapshot_component(context.world, entity, *name);
}

// Hands the key to the element's editor; a taken key that changed the edited component is recorded for the
// host to commit.
bool edit_with_key(core::ToolCallContext& context, Entity entity, const core::tool_event::KeyDown& key,
                   bool snapshot) {
  std::optional<nlohmann::json> before;
  if (snapshot) before = edited_component(context, entity);
  if (!core::behavior_edit_key(context.behaviors, context.world, entity, key.key, key_name(key), key.modifiers)) {
    return false;
  }
  if (before) {
    if (auto after = edited_component(context, entity); after && *after != *before) {
      core::record_component_edit(context.world, entity, std::move(*before), std::move(*after));
    }
  }
  return true;
}

bool is_descendant_of_any(const core::WorldContext& world, Entity entity, const std::unordered_set<Entity>& roots) {
  std::unordered_set<Entity> seen{entity};
  auto parent = world.get<core::Parent>(entity);
  while (parent) {
    const Entity up = parent->entity;
    if (roots.contains(up)) return true;
    if (!seen.insert(up).second) return false;
    parent = world.get<core::Parent>(up);
  }
  return false;
}

// The world offset in the space of the element's parent, where its own Transform lives.
Vec2 offset_in_parent_space(const core::ToolCallContext& context, Entity entity, Vec2 offset) {
  const auto parent = context.world.get<core::Parent>(entity);
  if (!parent) return offset;
  const auto frame = effective_transform(context.world, context.interaction, parent->entity);
  if (!frame) return offset;
  const Vec2 turned = rotate_point_about(offset, Vec2{}, -frame->rotation);
  const auto divide = [](float value, float scale) { return std::abs(scale) > 1e-6f ? value / scale : value; };
  return Vec2{divide(turned.x, frame->scale.x), divide(turned.y, frame->scale.y)};
}

// Moves the selection to the element the arrow key leads to from `from` (a table's neighbouring cell),
// ending the editing of `from` first when it is edited. False when the key leads nowhere.
bool select_neighbour(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state, Entity from,
                      std::string_view arrow_key, bool editing) {
  const auto neighbour = core::behavior_neighbour_for_key(context.behaviors, context.world, from, arrow_key);
  if (!neighbour || !context.world.world.contains(*neighbour)) return false;
  if (editing) end_text_editing(context, state);
  state.last_clicked_entity = *neighbour;
  set_select_state(context.interaction, state);
  const Entity selected[] = {*neighbour};
  (void)set_selection(context, selected);
  context.interaction.needs_redraw = true;
  out.events.push_back(SelectTool::selection_info(context, selected, "toolbar_show"));
  return true;
}

// Tab (Shift+Tab backwards) carries the selection on to the next element of `from`'s order (a table's next
// cell), ending the editing of `from` when it is edited and beginning that of the next one, so typing goes
// on in it. False when `from` has no such order or is at its end.
bool select_in_tab_order(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state, Entity from,
                         bool backwards, bool editing) {
  const auto next = core::behavior_next_in_tab_order(context.behaviors, context.world, from, backwards);
  if (!next || !context.world.world.contains(*next)) return false;
  if (editing) end_text_editing(context, state);
  state.last_clicked_entity = *next;
  set_select_state(context.interaction, state);
  const Entity selected[] = {*next};
  (void)set_selection(context, selected);
  if (editing && core::behavior_edit_with_text(context.behaviors, context.world, *next, std::nullopt)) {
    context.interaction.push_editing_entity(*next);
  }
  context.interaction.needs_redraw = true;
  out.events.push_back(SelectTool::selection_info(context, selected, "toolbar_show"));
  return true;
}

struct NudgeRecord {
  Entity entity;
  core::Transform before;
  core::Transform after;
};

// A key while an element is edited in place: Escape ends the editing; Tab and an arrow at the text's edge
// move on to the neighbouring element; any other key goes to the edited element's editor, or to the first
// of its texted children that takes it; an Enter nobody takes ends the editing.
core::ToolResponse key_while_editing(core::ToolCallContext& context, SelectState& state,
                                     const core::tool_event::KeyDown& key) {
  const std::string_view name = key_name(key);
  const core::KeyModifiers& m = key.modifiers;
  if (name == "Escape") {
    end_text_editing(context, state);
    return core::ToolResponse::handled();
  }
  const Entity edited = context.interaction.editing_entities.back();
  // An arrow that would leave the text moves on to the neighbouring element, when the element has one;
  // Shift extends the text selection instead, Ctrl and Meta move by words and lines.
  if (name == "Tab" && !m.ctrl && !m.meta && !m.alt) {
    // Within an element that has an order of its own, Tab stays on the board: at the order's end it is
    // taken with nothing changed.
    core::ToolResponse out = core::ToolResponse::handled();
    if (select_in_tab_order(out, context, state, edited, m.shift, true)) return out;
    if (core::is_table_cell_or_child(context.world, edited)) return out;
  }
  if (is_arrow(name) && !m.shift && !m.ctrl && !m.meta &&
      core::behavior_caret_at_edge(context.behaviors, context.world, edited, name)) {
    core::ToolResponse out = core::ToolResponse::handled();
    if (select_neighbour(out, context, state, edited, name, true)) return out;
  }
  const bool snapshot = !m.ctrl && !m.meta &&
                        (name == "Backspace" || name == "Delete" || name == "Enter" ||
                         utils::is_single_printable_utf8(key.key));
  if (edit_with_key(context, edited, key, snapshot)) return core::ToolResponse::handled();
  std::vector<Entity> children;
  context.world.query<const core::Parent>().for_each([&](Entity entity, const core::Parent& parent) {
    if (parent.entity == edited) children.push_back(entity);
  });
  for (const Entity child : children) {
    if (!core::behavior_has_text(context.behaviors, context.world, child)) continue;
    if (edit_with_key(context, child, key, snapshot)) return core::ToolResponse::handled();
  }
  if (name == "Enter") {
    end_text_editing(context, state);
    return core::ToolResponse::handled();
  }
  return core::ToolResponse::ignored();
}

// Enter or a typed character on a lone selected cell begins its editing, the character typed into it. False
// when the cell does not take it.
bool begin_editing_cell(core::ToolCallContext& context, Entity cell, const core::tool_event::KeyDown& key) {
  std::optional<std::string> text;
  if (key_name(key) != "Enter") text = key.key;
  // The character that starts the editing is an edit like those typed after it: without its record, one
  // character typed before the editing ends (by Tab, a click elsewhere) would never be committed.
  std::optional<nlohmann::json> before = edited_component(context, cell);
  if (!core::behavior_edit_with_text(context.behaviors, context.world, cell, std::move(text))) return false;
  if (auto after = edited_component(context, cell); before && after && *after != *before) {
    core::record_component_edit(context.world, cell, std::move(*before), std::move(*after));
  }
  context.interaction.push_editing_entity(cell);
  context.interaction.needs_redraw = true;
  return true;
}

// Deleting is a change like any other: locked elements, those another user holds and groups with a locked
// member stay.
core::ToolResponse delete_selection(core::ToolCallContext& context, const std::vector<Entity>& selection) {
  core::ToolResponse out = core::ToolResponse::handled();
  std::vector<Entity> kept;
  for (const Entity entity : selection) {
    const Entity one[] = {entity};
    if (!any_locked(context.world, one)) kept.push_back(entity);
  }
  if (kept.empty()) return out;
  for (const Entity entity : kept) {
    if (!context.world.world.has<core::Parent>(entity)) out.commands.emplace_back(core::WorldCommand::Despawn{entity});
  }
  (void)set_selection(context, std::span<const Entity>{});
  context.interaction.clear_preview_items();
  context.interaction.needs_redraw = true;
  out.events.push_back(SelectTool::selection_info(context, std::span<const Entity>{}, "toolbar_hide"));
  return out;
}

// One screen pixel (ten with Shift) in world units, in the arrow's direction.
Vec2 nudge_offset(std::string_view arrow, bool shift, float zoom) {
  const float step = (shift ? 10.0f : 1.0f) / std::max(zoom, 0.01f);
  Vec2 offset;
  if (arrow == "ArrowLeft") offset = {-step, 0.0f};
  if (arrow == "ArrowRight") offset = {step, 0.0f};
  if (arrow == "ArrowUp") offset = {0.0f, -step};
  if (arrow == "ArrowDown") offset = {0.0f, step};
  return offset;
}

// A group is moved through its members, also beside other selected elements: moving only the group's own
// transform would leave every member where it was.
std::vector<Entity> selection_through_groups(const core::WorldContext& world, const std::vector<Entity>& selection) {
  std::vector<Entity> moved_set;
  for (const Entity entity : selection) {
    if (world.world.has<core::Group>(entity)) {
      if (auto members = group_member_entities(world, entity)) {
        moved_set.insert(moved_set.end(), members->begin(), members->end());
        continue;
      }
    }
    moved_set.push_back(entity);
  }
  return moved_set;
}

// Elements that follow a nudged element (a frame's members) are nudged with it, and so are their own
// followers; one moved through its parent already is not moved again.
void add_nudged_followers(const core::WorldContext& world, const std::unordered_set<Entity>& roots,
                          std::unordered_set<Entity>& taken, std::vector<Entity>& to_move) {
  std::vector<std::pair<Entity, Entity>> follower_links;
  world.query<const core::Follower>().for_each(
      [&](Entity entity, const core::Follower& follower) { follower_links.emplace_back(entity, follower.leader); });
  for (bool added = !follower_links.empty(); added;) {
    added = false;
    for (const auto& [entity, leader] : follower_links) {
      if (!taken.contains(leader) || taken.contains(entity) || is_descendant_of_any(world, entity, roots)) continue;
      taken.insert(entity);
      to_move.push_back(entity);
      added = true;
    }
  }
}

// The elements whose own transforms a nudge of the selection moves.
std::vector<Entity> entities_to_nudge(const core::ToolCallContext& context, const std::vector<Entity>& selection) {
  const core::WorldContext& world = context.world;
  const std::vector<Entity> moved_set = selection_through_groups(world, selection);
  // Descendants follow their parent through its transform; a member of a group among them is moved itself.
  const std::unordered_set<Entity> roots(moved_set.begin(), moved_set.end());
  std::vector<Entity> to_move;
  std::unordered_set<Entity> taken;
  for (const Entity entity : moved_set) {
    if (!core::behavior_can_move(context.behaviors, world, entity)) continue;
    if (is_descendant_of_any(world, entity, roots)) continue;
    if (taken.insert(entity).second) to_move.push_back(entity);
  }
  const auto descendants = collect_descendants_with_depth(world, to_move);
  for (const auto& [descendant, depth] : descendants) {
    if (!world.world.has<core::Group>(descendant)) continue;
    if (const auto members = group_member_entities(world, descendant)) {
      for (const Entity member : *members) {
        if (!descendants.contains(member) && !is_descendant_of_any(world, member, roots) &&
            taken.insert(member).second) {
          to_move.push_back(member);
        }
      }
    }
  }
  add_nudged_followers(world, roots, taken, to_move);
  return to_move;
}

// Each moved element's transform before and after the nudge; those it leaves in place are left out.
std::vector<NudgeRecord> nudge_records(const core::ToolCallContext& context, const std::vector<Entity>& to_move,
                                       Vec2 offset) {
  std::vector<NudgeRecord> records;
  for (const Entity entity : to_move) {
    const auto transform = context.world.get<core::Transform>(entity);
    if (!transform) continue;
    core::Transform after = *transform;
    const Vec2 local = offset_in_parent_space(context, entity, offset);
    after.position = after.position + local;
    if (after.position == transform->position) continue;
    records.push_back(NudgeRecord{entity, *transform, after});
  }
  return records;
}

// Writes the nudged transforms into the world and answers with their commit.
core::ToolResponse commit_nudge(core::ToolCallContext& context, const std::vector<Entity>& selection,
                                const std::vector<NudgeRecord>& records) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  for (const NudgeRecord& record : records) {
    if (auto transform = context.world.get_mut<core::Transform>(record.entity)) {
      *transform = record.after;
      context.world.changes.mark_changed<core::Transform>(record.entity);
    }
    // The stored transform is what is shown now.
    if (interaction.transform_overrides.erase(record.entity) > 0) interaction.needs_redraw = true;
  }
  (void)set_selection(context, selection);
  if (records.empty()) return out;
  std::vector<core::WorldCommand> forward;
  std::vector<core::WorldCommand> inverse;
  for (const NudgeRecord& record : records) {
    forward.emplace_back(core::WorldCommand::SetComponent{record.entity, core::transform_to_json(record.after)});
    inverse.emplace_back(core::WorldCommand::SetComponent{record.entity, core::transform_to_json(record.before)});
  }
  std::reverse(inverse.begin(), inverse.end());
  out.events.push_back(world_commit_event(forward, inverse));
  out.events.push_back(SelectTool::selection_info(context, interaction.selection, "toolbar_show"));
  return out;
}

// An arrow moves the selection by a screen pixel; locked or unmovable selections take the key unmoved.
core::ToolResponse nudge_selection(core::ToolCallContext& context, const std::vector<Entity>& selection,
                                   std::string_view arrow, bool shift) {
  const Vec2 offset = nudge_offset(arrow, shift, context.input.zoom);
  if (any_locked(context.world, selection) || !any_movable(context) ||
      offset.x * offset.x + offset.y * offset.y <= nudge_epsilon) {
    return core::ToolResponse::handled();
  }
  return commit_nudge(context, selection, nudge_records(context, entities_to_nudge(context, selection), offset));
}

}  // namespace

core::ToolResponse SelectTool::on_key_down(core::ToolCallContext& context, SelectState& state,
                                           const core::tool_event::KeyDown& key) {
  core::InteractionState& interaction = context.interaction;
  if (!interaction.editing_entities.empty()) return key_while_editing(context, state, key);
  const std::string_view name = key_name(key);
  const core::KeyModifiers& m = key.modifiers;
  const std::vector<Entity> selection = interaction.selection;
  const bool one_cell = selection.size() == 1 && core::is_table_cell_or_child(context.world, selection[0]);
  if (!m.ctrl && !m.meta && !m.alt && one_cell && (name == "Enter" || utils::is_single_printable_utf8(key.key)) &&
      begin_editing_cell(context, selection[0], key)) {
    return core::ToolResponse::handled();
  }
  if (name == "Tab" && !m.ctrl && !m.meta && !m.alt && one_cell) {
    core::ToolResponse out = core::ToolResponse::handled();
    (void)select_in_tab_order(out, context, state, selection[0], m.shift, false);
    return out;
  }
  if ((name == "Delete" || name == "Backspace") && !selection.empty()) return delete_selection(context, selection);
  if (is_arrow(name) && !m.ctrl && !m.meta && one_cell) {
    // A selected cell is not nudged out of its table: the arrow selects the neighbouring cell, and at the
    // table's edge the key is taken with nothing changed.
    core::ToolResponse out = core::ToolResponse::handled();
    (void)select_neighbour(out, context, state, selection[0], name, false);
    return out;
  }
  if (!is_arrow(name) || m.ctrl || m.meta || selection.empty()) return core::ToolResponse::ignored();
  return nudge_selection(context, selection, name, m.shift);
}

}  // namespace quillmere::renderer
