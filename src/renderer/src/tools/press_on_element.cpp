// What a primary press on an element selects, with the modifiers and the rules of table cells, and whether
// it arms a move of the selection.

#include <algorithm>
#include <optional>
#include <vector>

#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/renderer/tools/text_editing.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;


bool contains(std::span<const Entity> list, Entity entity) {
  return std::find(list.begin(), list.end(), entity) != list.end();
}

bool belongs_to(const core::WorldContext& world, Entity entity, Entity table) {
  return core::table_parent_of(world, entity) == table;
}

bool in_cell_context(const core::ToolCallContext& context, Entity table) {
  const std::vector<Entity>& selection = context.interaction.selection;
  return contains(selection, table) ||
         std::any_of(selection.begin(), selection.end(),
                     [&](Entity selected) { return belongs_to(context.world, selected, table); });
}

// Ctrl on a cell of a table in cell context: the cell joins or leaves the table's selected cells; the last
// cell leaving selects the table itself.
void toggle_cell(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state, Entity cell,
                 Entity table) {
  std::vector<Entity> cells;
  for (const Entity selected : context.interaction.selection) {
    if (selected != table && belongs_to(context.world, selected, table)) cells.push_back(selected);
  }
  if (const auto found = std::find(cells.begin(), cells.end(), cell); found != cells.end()) {
    cells.erase(found);
  } else {
    cells.push_back(cell);
  }
  state.last_clicked_entity = cell;
  if (cells.empty()) cells.push_back(table);
  select_only(out, context, state, cells);
}

std::optional<Entity> range_anchor(const core::ToolCallContext& context, const SelectState& state, Entity table) {
  if (state.last_clicked_entity != no_select_entity && belongs_to(context.world, state.last_clicked_entity, table)) {
    return state.last_clicked_entity;
  }
  for (const Entity selected : context.interaction.selection) {
    if (belongs_to(context.world, selected, table)) return selected;
  }
  return std::nullopt;
}

// Shift on a cell in cell context: every cell of the table whose centre lies in the box spanned by the
// anchor's centre and the pressed cell's, widened by half a unit so that cells of one row or column count
// despite rounding. The anchor stays, so a second shift-press re-spans from the same cell.
void select_cell_range(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state, Entity cell,
                       Entity table) {
  const Entity alone[] = {cell};
  const auto anchor = range_anchor(context, state, table);
  const std::optional<Vec2> a = anchor ? entity_bounds_centre(context.world, *anchor) : std::nullopt;
  if (!a) {
    state.last_clicked_entity = cell;
    select_only(out, context, state, alone);
    return;
  }
  const std::optional<Vec2> c = entity_bounds_centre(context.world, cell);
  if (!c) {
    select_only(out, context, state, alone);
    return;
  }
  const core::Rect range{std::min(a->x, c->x) - 0.5f, std::min(a->y, c->y) - 0.5f, std::max(a->x, c->x) + 0.5f,
                         std::max(a->y, c->y) + 0.5f};
  std::vector<Entity> kept;
  if (const auto members = context.world.get<core::GroupMembers>(table)) {
    for (const Entity member : members->members) {
      if (!belongs_to(context.world, member, table)) continue;
      const auto centre = entity_bounds_centre(context.world, member);
      if (centre && centre->x >= range.min_x && centre->x <= range.max_x && centre->y >= range.min_y &&
          centre->y <= range.max_y) {
        kept.push_back(member);
      }
    }
  }
  if (kept.empty()) {
    select_only(out, context, state, alone);
  } else {
    select_only(out, context, state, kept);
  }
}

// A press on an element of a table: in the cells' context Ctrl or Meta toggles the cell and Shift selects a
// range; a plain press on the lone selected cell edits its text; a cell of the selected table waits for the
// release (a click selects the cell, a drag moves the table). No answer when none of these applies.
std::optional<core::ToolResponse> press_in_table(core::ToolCallContext& context, SelectState& state,
                                                 core::KeyModifiers modifiers, Vec2 press_screen, Entity element,
                                                 Entity table) {
  core::InteractionState& interaction = context.interaction;
  const bool shift = modifiers.shift;
  const bool toggle = modifiers.ctrl || modifiers.meta;
  core::ToolResponse out = core::ToolResponse::handled();
  if (in_cell_context(context, table)) {
    if (toggle) {
      toggle_cell(out, context, state, element, table);
      return out;
    }
    if (shift) {
      select_cell_range(out, context, state, element, table);
      return out;
    }
  }
  if (!shift && !toggle && interaction.selection.size() == 1 && interaction.selection[0] == element) {
    state.last_clicked_entity = no_select_entity;
    return begin_text_editing_at_pointer(context, state);
  }
  if (!shift && contains(interaction.selection, table) && !contains(interaction.selection, element)) {
    state.press_entity = element;
    state.moved_past_threshold = false;
    state.click_armed = false;
    state.marquee = MarqueeKind::none;
    state.record_press(press_screen, context.input.world_position);
    state.pressed = true;
    interaction.set_cursor(core::CursorKind::Named::Default);
    set_select_state(interaction, state);
    return out;
  }
  return std::nullopt;
}

// Ctrl or Meta takes the target out of the selection or adds it.
core::ToolResponse toggle_in_selection(core::ToolCallContext& context, SelectState& state, Entity target,
                                       bool contained, Vec2 press_screen) {
  core::ToolResponse out = core::ToolResponse::handled();
  std::vector<Entity> list = context.interaction.selection;
  if (contained) {
    list.erase(std::remove(list.begin(), list.end(), target), list.end());
  } else {
    list.push_back(target);
  }
  const bool changed = set_selection(context, list);
  state.moved_past_threshold = false;
  state.click_armed = true;
  state.marquee = MarqueeKind::none;
  state.record_press(press_screen, context.input.world_position);
  if (changed) {
    out.events.push_back(SelectTool::selection_info(context, list, list.empty() ? "toolbar_hide" : "toolbar_show"));
  }
  set_select_state(context.interaction, state);
  return out;
}

// Shift adds the target to the selection.
core::ToolResponse add_to_selection(core::ToolCallContext& context, SelectState& state, Entity target) {
  core::ToolResponse out = core::ToolResponse::handled();
  std::vector<Entity> list = context.interaction.selection;
  list.push_back(target);
  const bool changed = set_selection(context, list);
  state.click_armed = true;
  state.press_entity = no_select_entity;
  context.interaction.set_cursor(core::CursorKind::Named::Default);
  set_select_state(context.interaction, state);
  if (changed) out.events.push_back(SelectTool::selection_info(context, list, "toolbar_show"));
  return out;
}

// A press on a selected element arms a move of the whole selection, unless it is locked or nothing of it
// moves.
core::ToolResponse press_on_selected(SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                                     Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  const std::vector<Entity> selection = interaction.selection;
  if (any_locked(context.world, selection) || !any_movable(context)) {
    interaction.set_cursor(core::CursorKind::Named::Default);
    return out;
  }
  tool.begin_transform(context, state, drag_mode::Move{}, press_screen);
  state.click_armed = true;
  state.press_entity = no_select_entity;
  interaction.set_cursor(core::CursorKind::Named::Grabbing);
  out.events.push_back(SelectTool::selection_info(context, selection, "toolbar_hide"));
  set_select_state(interaction, state);
  return out;
}

// A press on an unselected element selects it alone and arms its move when it may move.
core::ToolResponse select_pressed_alone(SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                                        Entity target, Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  const Entity alone[] = {target};
  const bool changed = set_selection(context, alone);
  state.last_clicked_entity = core::is_table_cell_or_child(context.world, target) ? target : no_select_entity;
  if (!any_locked(context.world, alone) && core::behavior_can_move(context.behaviors, context.world, target)) {
    tool.begin_transform(context, state, drag_mode::Move{}, press_screen);
    state.click_armed = true;
    state.press_entity = no_select_entity;
    interaction.set_cursor(core::CursorKind::Named::Grabbing);
    out.events.push_back(SelectTool::selection_info(context, alone, "toolbar_hide"));
  } else {
    state.marquee = MarqueeKind::none;
    state.click_armed = true;
    state.press_entity = no_select_entity;
    interaction.set_cursor(core::CursorKind::Named::Default);
  }
  set_select_state(interaction, state);
  if (changed) out.events.push_back(SelectTool::selection_info(context, alone, "toolbar_show"));
  return out;
}

}  // namespace

core::ToolResponse SelectTool::press_on_element(core::ToolCallContext& context, SelectState& state,
                                                core::KeyModifiers modifiers, Vec2 press_screen, Entity element) {
  core::InteractionState& interaction = context.interaction;
  if (is_held_by_other_user(context.world, element) ||
      is_held_by_other_user(context.world, selection_target_of(context.world, interaction, element))) {
    interaction.set_cursor(core::CursorKind::Named::NotAllowed);
    set_select_state(interaction, state);
    return core::ToolResponse::handled();
  }
  if (const std::optional<Entity> table = core::table_parent_of(context.world, element)) {
    if (auto out = press_in_table(context, state, modifiers, press_screen, element, *table)) return std::move(*out);
  }
  const bool shift = modifiers.shift;
  const bool toggle = modifiers.ctrl || modifiers.meta;
  const Entity target = selection_target_of(context.world, interaction, element);
  const bool contained = contains(interaction.selection, target);
  if (toggle && !shift) return toggle_in_selection(context, state, target, contained, press_screen);
  if (shift && !contained) return add_to_selection(context, state, target);
  if (contained) return press_on_selected(*this, context, state, press_screen);
  return select_pressed_alone(*this, context, state, target, press_screen);
}

}  // namespace quillmere::renderer
