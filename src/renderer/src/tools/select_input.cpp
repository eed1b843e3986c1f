// The select tool's one entry for input: which gesture an event belongs to, the drag threshold, the marquee
// and lasso previews, hover cursors, the cancel on leave, and the collaboration preview after each pointer
// event. Presses, releases and keys are handed to their own parts.

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/frame/select_drag.hpp"
#include "quillmere/renderer/tools/element_handles.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_preview.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;
namespace ev = core::tool_event;

constexpr Entity no_selected_entity{0, 1};

bool any_modifier(const core::KeyModifiers& m) { return m.shift || m.ctrl || m.alt || m.meta; }

bool primary_held(const core::ToolCallContext& context) { return context.input.pressed_buttons.contains(0); }

// A move of the selection that passed the threshold: started, flagged, told to the plug-ins and applied once.
// It is measured from the press (`press_world`), not from the move that passed the threshold, so the
// elements stay under the pointer where they were grabbed.
void start_move(core::ToolResponse& out, SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                std::span<const Entity> moved, Vec2 press_world) {
  tool.begin_transform(context, state, drag_mode::Move{}, state.press_screen);
  state.press_world = press_world;
  state.pressed = true;
  state.drag_active = true;
  context.interaction.dragging = true;
  context.interaction.set_cursor(core::CursorKind::Named::Grabbing);
  SelectTool::notify_drag_started(context, moved);
  tool.update_transform_gesture(context, state);
  out.events.push_back(SelectTool::selection_info(context, moved, "toolbar_hide"));
}

// Whether the selection may be moved at all.
bool selection_movable(const core::ToolCallContext& context) {
  const std::vector<Entity>& selection = context.interaction.selection;
  return !selection.empty() && !any_locked(context.world, selection) && any_movable(context);
}

core::CursorKind element_hover_cursor(const core::WorldContext& world, std::optional<Entity> hovered, bool empty_selection) {
  if (!hovered) return core::CursorKind::Named::Default;
  if (is_held_by_other_user(world, *hovered)) return core::CursorKind::Named::NotAllowed;
  return empty_selection ? core::CursorKind::Named::Pointer : core::CursorKind::Named::Default;
}

// Writes the hover into the world's HoverState when the world has one; answers the entity hovered before.
std::optional<Entity> write_hover(core::ToolCallContext& context, std::optional<Entity> hovered) {
  auto* hover = context.world.resource_mut<HoverState>();
  if (hover == nullptr) return std::nullopt;
  const std::optional<Entity> before = hover->hovered_entity();
  hover->hovered = hovered;
  hover->pointer = context.input.world_position;
  hover->zoom = context.input.zoom;
  return before;
}

// A press on empty canvas, held: the marquee or the lasso shown once the pointer passed the threshold.
void show_area_selection(core::ToolCallContext& context, SelectState& state, Vec2 pointer, bool past_threshold) {
  core::InteractionState& interaction = context.interaction;
  if (past_threshold) state.moved_past_threshold = true;
  if (!state.moved_past_threshold) return;
  if (state.marquee == MarqueeKind::lasso) {
    state.lasso_screen_path.push_back(pointer);
    state.lasso_world_path.push_back(context.input.world_position);
    interaction.clear_preview_items();
    core::preview::DashedPath path;
    path.points.reserve(state.lasso_screen_path.size());
    for (const Vec2 point : state.lasso_screen_path) path.points.push_back(core::preview::Point{point.x, point.y});
    interaction.push_preview_item(std::move(path));
    interaction.needs_redraw = true;
  } else if (state.marquee == MarqueeKind::box) {
    interaction.clear_preview_items();
    interaction.push_preview_item(core::preview::Marquee{std::min(state.press_screen.x, pointer.x),
                                                         std::min(state.press_screen.y, pointer.y),
                                                         std::max(state.press_screen.x, pointer.x),
                                                         std::max(state.press_screen.y, pointer.y)});
    interaction.needs_redraw = true;
  }
}

// The first plug-in with an opinion on the hovered element decides: "no" hides the hover.
std::optional<Entity> hover_through_plugins(core::ToolCallContext& context, std::optional<Entity> hovered) {
  if (!hovered || context.plugins == nullptr) return hovered;
  for (const core::ElementPlugin& plugin : *context.plugins) {
    const core::PointerOpinion opinion = plugin.contains_pointer(context, *hovered);
    if (opinion == core::PointerOpinion::NoOpinion) continue;
    if (opinion == core::PointerOpinion::No) return std::nullopt;
    break;
  }
  return hovered;
}

}  // namespace

bool SelectTool::hover(core::ToolCallContext& context, SelectState& state) {
  core::InteractionState& interaction = context.interaction;
  if (!interaction.selection.empty()) {
    const std::vector<Entity> selection = interaction.selection;
    if (!any_locked(context.world, selection)) {
      if (const auto handle = resize_handle_at(context, context.input.world_position)) {
        interaction.set_cursor(resize_handle_cursor(*handle));
        set_select_state(interaction, state);
        return false;
      }
    }
    if (hover_element_handle(context, state)) return false;
    const std::optional<Entity> hovered =
        hover_through_plugins(context, pick_selection_target_at_pointer(context, snap_index_));
    interaction.set_cursor(element_hover_cursor(context.world, hovered, false));
    if (context.world.resource<HoverState>() != nullptr && write_hover(context, hovered) != hovered) {
      interaction.needs_redraw = true;
    }
    return true;
  }
  if (state.pressed) return true;
  if (!interaction.preview_items.empty()) interaction.clear_preview_items();
  // Nothing selected: the pick is throttled, the cursor it chose is shown on every move.
  const double now = steady_ms();
  if (now - state.last_hover_ms >= hover_interval_ms) {
    state.last_hover_ms = now;
    const std::optional<Entity> hovered = pick_selection_target_at_pointer(context, snap_index_);
    if (context.world.resource<HoverState>() != nullptr) {
      const std::optional<Entity> before = write_hover(context, hovered);
      if (before || hovered) interaction.needs_redraw = true;
    }
    state.hover_cursor = element_hover_cursor(context.world, hovered, true);
  }
  interaction.set_cursor(state.hover_cursor);
  return true;
}

double SelectTool::steady_ms() const {
  return std::chrono::duration<double, std::milli>(clock_->steady_now().time_since_epoch()).count();
}

core::ToolResponse SelectTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  SelectState state = SelectState::load_or_default(context.interaction);
  core::ToolResponse out;

  if (const auto* down = std::get_if<ev::PointerDown>(&event)) {
    out = on_pointer_down(context, state, down->button, down->modifiers, Vec2{down->x, down->y}, down->click_count);
    push_collaboration_preview(context, state, out, steady_ms());
    set_select_state(context.interaction, state);
    return out;
  }
  if (const auto* up = std::get_if<ev::PointerUp>(&event)) {
    const bool gesture = state.handle_edit.has_value() || !std::holds_alternative<drag_mode::None>(state.drag_mode);
    out = on_pointer_up(context, state, up->button, up->modifiers.shift);
    state.last_preview_ms = 0.0;
    push_collaboration_preview(context, state, out, steady_ms());
    if (gesture) mark_drag_end(out);
    set_select_state(context.interaction, state);
    return out;
  }
  if (const auto* move = std::get_if<ev::PointerMove>(&event)) {
    out = on_pointer_move(context, state, move->modifiers, Vec2{move->x, move->y});
    push_collaboration_preview(context, state, out, steady_ms());
    set_select_state(context.interaction, state);
    return out;
  }
  if (std::holds_alternative<ev::PointerLeave>(event)) {
    on_pointer_leave(context, state);
    return core::ToolResponse::handled();
  }
  if (const auto* key = std::get_if<ev::KeyDown>(&event)) return on_key_down(context, state, *key);
  return core::ToolResponse::ignored();
}

void SelectTool::on_pointer_leave(core::ToolCallContext& context, SelectState& state) {
  // A gesture cut short leaves the world as at the press: elements that resize themselves are restored and
  // every plug-in hears that the drag is off.
  if (!std::holds_alternative<drag_mode::None>(state.drag_mode)) cancel_transform(context, state);
  if (state.handle_edit) cancel_element_handle(context, state);
  set_select_state(context.interaction, state);
}

namespace {

// A held press that armed a click or a press on an element becomes a move of the selection once it passes
// the threshold.
void carry_on_press(core::ToolResponse& out, SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                    bool past_threshold) {
  if (!past_threshold) return;
  if (state.pending_click) {
    state.pending_click.reset();
  } else {
    state.press_entity = no_selected_entity;
  }
  if (!selection_movable(context)) return;
  const std::vector<Entity> selection = context.interaction.selection;
  start_move(out, tool, context, state, selection, state.press_world);
}

// A plug-in's hand-out is spawned once the held pointer passes the threshold, and then moved; a release
// before drops it.
void move_hand_out(core::ToolResponse& out, SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                   bool held, bool past_threshold) {
  PendingSpawn& spawn = *state.pending_spawn;
  if (spawn.spawned.index != 0) {
    const Entity spawned = spawn.spawned;
    if (context.world.world.contains(spawned) && std::holds_alternative<drag_mode::None>(state.drag_mode)) {
      const Entity alone[] = {spawned};
      (void)set_selection(context, alone);
      state.pending_spawn.reset();
      start_move(out, tool, context, state, alone, state.press_world);
      state.drag_spawned = spawned;
    }
  } else if (held && past_threshold) {
    const Entity entity = context.world.reserve_entity_id();
    out.commands.emplace_back(core::WorldCommand::Spawn{entity, spawn.components});
    spawn.spawned = entity;
  } else if (!held) {
    state.pending_spawn.reset();
    state.pressed = false;
    context.interaction.set_cursor(core::CursorKind::Named::Default);
  }
}

// The transform gesture follows the pointer once it is active; it becomes active past the threshold. A move
// waits for the drag texture before it updates.
void move_transform(core::ToolResponse& out, SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                    bool past_threshold) {
  core::InteractionState& interaction = context.interaction;
  const bool move = std::holds_alternative<drag_mode::Move>(state.drag_mode);
  if (state.drag_active) {
    if (!move) {
      tool.update_transform_gesture(context, state);
    } else if (const bool* ready = interaction.tool_state<bool>(drag_texture_ready_state); ready && *ready) {
      tool.update_transform_gesture(context, state);
    }
    return;
  }
  if (!past_threshold) return;
  state.drag_active = true;
  interaction.dragging = true;
  const std::vector<Entity> selection = interaction.selection;
  if (move) {
    SelectTool::notify_drag_started(context, selection);
    interaction.remove_tool_state(drag_texture_ready_state);
  }
  if (!selection.empty()) out.events.push_back(SelectTool::selection_info(context, selection, "toolbar_hide"));
}

}  // namespace

core::ToolResponse SelectTool::on_pointer_move(core::ToolCallContext& context, SelectState& state,
                                               core::KeyModifiers modifiers, Vec2 pointer) {
  core::InteractionState& interaction = context.interaction;
  core::ToolResponse out = core::ToolResponse::handled();
  const Vec2 travel = pointer - state.press_screen;
  const bool past_threshold = std::hypot(travel.x, travel.y) >= select_drag_threshold;
  const bool held = primary_held(context);
  if (held && (state.pending_click || state.press_entity != no_selected_entity)) {
    carry_on_press(out, *this, context, state, past_threshold);
    return out;
  }
  if (!held) {
    state.moved_past_threshold = false;
    state.marquee = MarqueeKind::none;
    state.press_entity = no_selected_entity;
    state.pending_click.reset();
  }
  if (state.pending_spawn) {
    move_hand_out(out, *this, context, state, held, past_threshold);
    return out;
  }
  if (!interaction.editing_entities.empty() && state.moved_past_threshold && state.marquee == MarqueeKind::none) {
    const Entity edited = interaction.editing_entities.back();
    const Vec2 point = pointer_in_element_box(context, edited).value_or(context.input.world_position);
    core::behavior_pointer_drag(context.behaviors, context.world, edited, point);
    return out;
  }
  if (held && !std::holds_alternative<drag_mode::None>(state.drag_mode)) {
    move_transform(out, *this, context, state, past_threshold);
    return out;
  }
  if (held && state.handle_edit) {
    drag_element_handle(out, context, state, pointer);
    return out;
  }
  if (held) {
    show_area_selection(context, state, pointer, past_threshold);
  } else if (!state.moved_past_threshold && !hover(context, state)) {
    return core::ToolResponse::ignored();
  }
  set_select_state(interaction, state);
  out.is_handled = any_modifier(modifiers);
  return out;
}

}  // namespace quillmere::renderer
