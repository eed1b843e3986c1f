// The select tool's primary release: ends what the press began, in one fixed order: a handed-out element,
// an armed click, a press on the selection, a press into edited text, a transform gesture, a handle edit,
// and otherwise the click, box or lasso that becomes the new selection.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/frame/select_drag.hpp"
#include "quillmere/renderer/tools/element_handles.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_marquee.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/renderer/tools/text_editing.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;


// Names of the engine's own events. A click action is board data any member can write; raised under one of
// these names it would become the clicking user's own commit, or forge the tool's selection or presence.
constexpr std::array<std::string_view, 3> reserved_event_names = {"world_commit", "selection", "preview"};

bool is_reserved_event_name(std::string_view name) {
  return std::find(reserved_event_names.begin(), reserved_event_names.end(), name) != reserved_event_names.end();
}

// The area selection's targets added to `list`, each once.
void append_targets(std::vector<Entity>& list, std::vector<Entity> targets) {
  if (list.empty()) {
    list = std::move(targets);
    return;
  }
  std::unordered_set<Entity> present(list.begin(), list.end());
  for (const Entity target : targets) {
    if (present.insert(target).second) list.push_back(target);
  }
}

// A handed-out element, once spawned, becomes the selection.
core::ToolResponse release_hand_out(core::ToolCallContext& context, SelectState& state, const PendingSpawn& spawn) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  state.marquee = MarqueeKind::none;
  state.moved_past_threshold = false;
  state.pressed = false;
  interaction.set_cursor(core::CursorKind::Named::Default);
  if (spawn.spawned.index != 0) {
    const Entity spawned[] = {spawn.spawned};
    const bool changed = set_selection(context, spawned);
    set_select_state(interaction, state);
    if (changed) out.events.push_back(SelectTool::selection_info(context, spawned, "toolbar_show"));
  } else {
    set_select_state(interaction, state);
  }
  return out;
}

// An armed click fires its action, unless it names an event of the engine; a text scroll is taken here.
core::ToolResponse release_click(core::ToolCallContext& context, SelectState& state, PendingClick& click) {
  core::ToolResponse out = core::ToolResponse::handled();
  state.moved_past_threshold = false;
  state.marquee = MarqueeKind::none;
  state.click_armed = false;
  state.pressed = false;
  set_select_state(context.interaction, state);
  if (!click.action) return out;
  core::ClickAction& action = click.action->action;
  core::UiEvent event{std::move(action.action), std::move(action.payload)};
  if (is_reserved_event_name(event.name)) {
    utils::logger("quillmere_renderer").warn("click action '{}' refused: it names an event of the engine", event.name);
  } else if (!handle_text_scroll_event(context.world, event)) {
    out.events.push_back(std::move(event));
  }
  return out;
}

// A pressed element that did not move is selected alone.
core::ToolResponse release_pressed_element(core::ToolCallContext& context, SelectState& state) {
  core::ToolResponse out = core::ToolResponse::handled();
  const Entity pressed[] = {std::exchange(state.press_entity, no_select_entity)};
  state.moved_past_threshold = false;
  state.click_armed = false;
  state.marquee = MarqueeKind::none;
  state.pressed = false;
  state.last_clicked_entity = pressed[0];
  (void)set_selection(context, pressed);
  context.interaction.set_cursor(core::CursorKind::Named::Default);
  set_select_state(context.interaction, state);
  out.events.push_back(SelectTool::selection_info(context, pressed, "toolbar_show"));
  return out;
}

// The release goes to the edited element, at the pointer in its box.
core::ToolResponse release_into_text(core::ToolCallContext& context, SelectState& state) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  const Entity edited = interaction.editing_entities.back();
  if (context.behaviors.find(context.world, edited) != nullptr) {
    const core::Vec2 point = pointer_in_element_box(context, edited).value_or(context.input.world_position);
    core::behavior_pointer_up(context.behaviors, context.world, edited, point);
  }
  state.moved_past_threshold = false;
  state.marquee = MarqueeKind::none;
  state.pressed = false;
  set_select_state(interaction, state);
  if (!interaction.selection.empty() && !parent_is_non_selectable(context.world, edited)) {
    out.events.push_back(SelectTool::selection_info(context, interaction.selection, "toolbar_show"));
  }
  return out;
}

// What the click, box or lasso selects, added to `list` (the selection kept with Shift).
void add_release_targets(core::ToolCallContext& context, const SelectState& state, bool shift,
                         const core::BoundsTree* snap_index, std::vector<Entity>& list) {
  const core::InteractionState& interaction = context.interaction;
  if (state.moved_past_threshold && state.marquee == MarqueeKind::box) {
    const core::Vec2 a = state.press_world;
    const core::Vec2 b = context.input.world_position;
    const core::Rect area{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    append_targets(list, box_selection_targets(context, area, snap_index));
  } else if (state.moved_past_threshold && state.marquee == MarqueeKind::lasso && state.lasso_world_path.size() > 2) {
    append_targets(list, lasso_selection_targets(context, state.lasso_world_path, snap_index));
  } else if (!shift && state.click_armed) {
    // The press has already selected.
    list = interaction.selection;
  } else if (const auto target = pick_selection_target_at_pointer(context, snap_index)) {
    if (context.world.world.has<core::ClickAction>(*target)) {
      list = interaction.selection;
    } else if (std::find(list.begin(), list.end(), *target) == list.end()) {
      list.push_back(*target);
    }
  }
}

// The click, box or lasso becomes the selection, and the press is over.
core::ToolResponse release_selection(core::ToolCallContext& context, SelectState& state, bool shift,
                                     const core::BoundsTree* snap_index) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  std::vector<Entity> list;
  if (shift) list = interaction.selection;
  add_release_targets(context, state, shift, snap_index, list);
  const bool changed = set_selection(context, list);
  state.moved_past_threshold = false;
  state.click_armed = false;
  state.pressed = false;
  state.drag_active = false;
  state.marquee = MarqueeKind::none;
  state.drag_mode = drag_mode::None{};
  state.lasso_screen_path.clear();
  state.lasso_world_path.clear();
  interaction.remove_tool_state(drag_texture_ready_state);
  set_select_state(interaction, state);
  if (!list.empty()) {
    out.events.push_back(SelectTool::selection_info(context, list, "toolbar_show"));
  } else if (changed) {
    out.events.push_back(SelectTool::selection_info(context, list, "toolbar_hide"));
  }
  return out;
}

}  // namespace

core::ToolResponse SelectTool::on_pointer_up(core::ToolCallContext& context, SelectState& state, std::uint16_t button,
                                             bool shift) {
  if (button != 0) return core::ToolResponse::ignored();
  if (std::optional<PendingSpawn> spawn = std::exchange(state.pending_spawn, std::nullopt)) {
    return release_hand_out(context, state, *spawn);
  }
  if (std::optional<PendingClick> click = std::exchange(state.pending_click, std::nullopt)) {
    return release_click(context, state, *click);
  }
  if (state.press_entity != no_select_entity) return release_pressed_element(context, state);
  if (!context.interaction.editing_entities.empty()) return release_into_text(context, state);
  if (!std::holds_alternative<drag_mode::None>(state.drag_mode)) return finish_transform(context, state);
  if (state.handle_edit) return release_element_handle(context, state);
  // A click on an element with a click action was armed by the press and selects nothing more.
  if (!shift && state.click_armed) {
    if (const auto top = pick_top_level_at_pointer(context, snap_index_);
        top && context.world.world.has<core::ClickAction>(*top)) {
      state.moved_past_threshold = false;
      state.click_armed = false;
      state.marquee = MarqueeKind::none;
      set_select_state(context.interaction, state);
      return core::ToolResponse::handled();
    }
  }
  return release_selection(context, state, shift, snap_index_);
}

}  // namespace quillmere::renderer
