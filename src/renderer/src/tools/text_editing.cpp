/*
 * Starts and ends in-place text editing for the select tool, and turns text scroll events into a
 * component on the scrolled element. A start resolves the pointer to an element, refuses if
 * another user holds it, and then pushes the element on the interaction's stack of edited
 * entities, adjusts the selection and selects the word under the pointer. An end pops that stack,
 * so each push made here is matched by one end. The scroll handler is separate: it reads an
 * untrusted JSON payload and shares no state with the other two.
 */
#include "quillmere/renderer/tools/text_editing.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/text_scroll_request.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;

bool contains(const std::vector<Entity>& list, Entity entity) {
  return std::find(list.begin(), list.end(), entity) != list.end();
}

// The element whose lock decides whether a double click may edit anything.
std::optional<Entity> lock_probe(core::ToolCallContext& context) {
  // The order matches the three branches of begin_text_editing_at_pointer, so the lock is tested
  // on the element that branch would work on: the innermost edited entity, then a text child, then
  // the top-level hit.
  if (!context.interaction.editing_entities.empty()) return context.interaction.editing_entities.back();
  if (const auto child = pick_text_child_at_pointer(context)) return child;
  return pick_top_level_at_pointer(context);
}

// Begins editing at the pointer's point in the element's box and selects the word there. An element
// without a transform has no box point; its text is entered at the box origin.
void edit_word_at_pointer(core::ToolCallContext& context, Entity entity) {
  const core::Vec2 point = pointer_in_element_box(context, entity).value_or(core::Vec2{});
  core::behavior_begin_editing(context.behaviors, context.world, entity, point);
  core::behavior_select_word_at(context.behaviors, context.world, entity, point);
}

// Selects [entity] unless the selection already holds it, in which case only its frame is rebuilt.
bool select_for_editing(core::ToolCallContext& context, Entity entity) {
  if (contains(context.interaction.selection, entity)) {
    // The list is copied first, so the refresh is not handed a reference into the interaction
    // state that it receives through the context.
    const std::vector<Entity> selection = context.interaction.selection;
    refresh_selection_chrome(context, selection);
    return false;
  }
  const Entity alone[] = {entity};
  return set_selection(context, alone);
}

core::UiEvent current_selection_event(const core::ToolCallContext& context, std::string_view reason) {
  return SelectTool::selection_info(context, context.interaction.selection, reason);
}

// A child's parent is asked first, so a hit on a part of a text-bearing element edits the owner.
// The hit itself comes second, and nullopt means neither has text.
std::optional<Entity> text_bearing_target(const core::ToolCallContext& context, Entity hit) {
  if (const auto parent = context.world.get<core::Parent>(hit)) {
    const Entity owner = parent->entity;
    if (core::behavior_has_text(context.behaviors, context.world, owner)) return owner;
  }
  if (core::behavior_has_text(context.behaviors, context.world, hit)) return hit;
  return std::nullopt;
}

}  // namespace

core::ToolResponse begin_text_editing_at_pointer(core::ToolCallContext& context, SelectState& state) {
  core::ToolResponse out;
  if (const auto probe = lock_probe(context)) {
    // Both the probe and the element that would be selected for it are tested. A held one consumes
    // the click without editing, selecting or sending an event.
    if (is_held_by_other_user(context.world, *probe) ||
        is_held_by_other_user(context.world, selection_target_of(context.world, context.interaction, *probe))) {
      return core::ToolResponse::handled();
    }
  }

  // Already editing: the click only moves the word selection. Nothing is pushed, so a single end
  // still closes the session.
  if (!context.interaction.editing_entities.empty()) {
    edit_word_at_pointer(context, context.interaction.editing_entities.back());
    set_select_state(context.interaction, state);
    out.is_handled = true;
    out.events.push_back(current_selection_event(context, "toolbar_show"));
    return out;
  }

  if (const auto child = pick_text_child_at_pointer(context)) {
    // The edited entity and the selected one differ here: the child goes on the editing stack
    // while the target found through its parent is selected.
    const Entity target = parent_selection_target(context.world, *child);
    context.interaction.push_editing_entity(*child);
    context.interaction.clear_preview_items();
    context.interaction.needs_redraw = true;
    edit_word_at_pointer(context, *child);
    set_select_state(context.interaction, state);
    out.is_handled = true;
    (void)select_for_editing(context, target);
    const bool hidden_parent = parent_is_non_selectable(context.world, *child);
    out.events.push_back(current_selection_event(context, hidden_parent ? "toolbar_hide" : "interactive_changed"));
    return out;
  }

  const auto hit = pick_top_level_at_pointer(context);
  if (!hit) return out;
  const auto target = text_bearing_target(context, *hit);
  if (!target) return out;
  out.is_handled = true;
  context.interaction.push_editing_entity(*target);
  // toolbar_show is sent only when select_for_editing returns true. It then precedes the
  // interactive_changed event, which goes out in either case.
  if (select_for_editing(context, *target)) {
    const Entity alone[] = {*target};
    out.events.push_back(SelectTool::selection_info(context, alone, "toolbar_show"));
  }
  edit_word_at_pointer(context, *target);
  set_select_state(context.interaction, state);
  out.events.push_back(current_selection_event(context, "interactive_changed"));
  return out;
}

void end_text_editing(core::ToolCallContext& context, SelectState& state) {
  const auto ended = context.interaction.pop_editing_entity();
  if (!ended) return;

  std::vector<Entity> children;
  // Children are gathered before any behaviour is called, so those calls run outside the query.
  // Children end their editing before the parent does.
  context.world.query<const core::Parent>().for_each([&](Entity entity, const core::Parent& parent) {
    if (parent.entity == *ended) children.push_back(entity);
  });
  for (const Entity child : children) {
    if (core::behavior_has_text(context.behaviors, context.world, child)) {
      core::behavior_end_editing(context.behaviors, context.world, child);
    }
  }
  core::behavior_end_editing(context.behaviors, context.world, *ended);

  core::note_editing_ended(context.world, *ended);
  set_select_state(context.interaction, state);
}

// The result tells whether the event was a textScroll, not whether it took effect: a malformed
// payload still returns true. A missing or non-numeric delta counts as 0 and the request is still
// inserted.
bool handle_text_scroll_event(core::WorldContext& world, const core::UiEvent& event) {
  if (event.name != "textScroll") return false;
  if (!event.payload || !event.payload->is_object()) return true;
  const nlohmann::json& payload = *event.payload;

  const auto delta_field = payload.find("delta");
  const float delta =
      delta_field != payload.end() && delta_field->is_number() ? delta_field->get<float>() : 0.0f;
  const auto entity_field = payload.find("entity");
  if (entity_field == payload.end() || !entity_field->is_number_integer()) return true;
  // A signed negative would wrap when read as unsigned, -1 becoming 18446744073709551615, and
  // could name an unrelated element. Signed values from 0 up pass.
  if (!entity_field->is_number_unsigned() && entity_field->get<std::int64_t>() < 0) return true;
  const auto entity = Entity::from_bits(entity_field->get<std::uint64_t>());
  if (!entity) return true;
  // Fails, leaving the world as it was, when the element is no longer alive.
  (void)world.insert_component(*entity, core::TextScrollRequest{delta});
  return true;
}

}  // namespace quillmere::renderer
