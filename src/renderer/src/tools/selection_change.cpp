/*
 * Replaces the selection and rebuilds the previews that show it. set_selection swaps the list in
 * the interaction state, works out a single frame for it and pushes that frame, followed by
 * individual outlines when two or more elements are selected. select_only builds on it: it also
 * resets the press and marquee fields, stores the select state and reports a changed selection as
 * an event.
 */
#include "quillmere/renderer/tools/selection_change.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;

// The frame of one element that is not a group: its oriented bounds, pivoted on its behaviour's centre.
// None for a connector and for an element without oriented bounds.
std::optional<SelectionFrame> lone_element_frame(const core::ToolCallContext& context, Entity entity) {
  const core::WorldContext& world = context.world;
  const auto geometry = shown_geometry(context.behaviors, world, context.interaction, entity);
  if (!geometry) return std::nullopt;
  const core::ElementBehavior& behavior = *geometry->behavior;
  if (behavior.is_line_like(world, entity)) return std::nullopt;
  const core::OrientedRect oriented = behavior.oriented_bounds(geometry->transform, geometry->bounds, world, entity);
  SelectionFrame frame;
  frame.rect = oriented.rect;
  frame.rotation = oriented.angle;
  frame.pivot = behavior.center(geometry->transform, geometry->bounds);
  frame.rotatable =
      !world.world.has<core::NoRotation>(entity) && behavior.handle_mode(world, entity) != no_handles_style;
  return frame;
}

void push_outlines(core::ToolCallContext& context, std::span<const Entity> entities) {
  for (const Entity entity : entities) {
    const auto geometry = shown_geometry(context.behaviors, context.world, context.interaction, entity);
    // Elements without shown geometry are passed over, so there can be fewer outlines than
    // entities.
    if (!geometry) continue;
    const core::OrientedRect oriented =
        geometry->behavior->oriented_bounds(geometry->transform, geometry->bounds, context.world, entity);
    // These are the corners before rotation; the angle travels beside them in the preview item.
    const core::Rect& r = oriented.rect;
    context.interaction.push_preview_item(
        core::preview::RotatedOutline{oriented.angle, r.min_x, r.min_y, r.max_x, r.max_y});
  }
}

void mark_transforms_changed(core::WorldContext& world, std::span<const Entity> entities) {
  // A despawned element stays out of the tracker's changed sets.
  for (const Entity entity : entities) {
    if (world.world.contains(entity)) world.changes.mark_changed<core::Transform>(entity);
  }
}

}  // namespace

bool set_selection(core::ToolCallContext& context, std::span<const Entity> entities) {
  core::InteractionState& state = context.interaction;
  // Copies of both lists: the new one may be a view of the selection that is about to be replaced.
  const std::vector<Entity> old_selection = state.selection;
  const std::vector<Entity> selection(entities.begin(), entities.end());
  // Order counts: going from A, B to B, A is a change. The result only informs the caller, since
  // the previews are rebuilt even for an identical list.
  const bool changed = !std::ranges::equal(old_selection, selection);

  state.preview_items.clear();
  state.selection.clear();
  if (selection.empty()) {
    mark_transforms_changed(context.world, old_selection);
    state.needs_redraw = true;
    return changed;
  }
  const bool lone_group = selection.size() == 1 && context.world.world.has<core::Group>(selection[0]);
  // A group's frame is computed from its members, and a cached frame listing exactly those members
  // could be picked up when their rotations differ. Dropping the cache makes the frame come from
  // the members' present bounds.
  if (lone_group) remove_frame_cache(state);
  // The new list is stored before the frame is computed, so plug-ins and behaviours consulted
  // through the context already see it.
  state.selection = selection;

  // A lone group goes the same way as several elements because its frame has to enclose its
  // members.
  const std::optional<SelectionFrame> frame = selection.size() > 1 || lone_group
                                                  ? selection_frame(context, selection)
                                                  : lone_element_frame(context, selection[0]);
  if (!frame) {
    state.needs_redraw = true;
    return changed;
  }
  core::preview::SelectionFrame item;
  // A plug-in's answer takes precedence. Otherwise this is the style the elements share, or 0 when
  // they differ.
  item.handle_mode = selection_handle_style(context, selection);
  item.rotate_handle = frame->rotatable;
  item.x0 = frame->rect.min_x;
  item.y0 = frame->rect.min_y;
  item.x1 = frame->rect.max_x;
  item.y1 = frame->rect.max_y;
  item.angle = frame->rotation;
  // A frame united from several elements has no pivot, so the flag tells whether the pivot field
  // was filled in.
  item.has_pivot = frame->pivot.has_value();
  if (frame->pivot) item.pivot = core::preview::Point{frame->pivot->x, frame->pivot->y};
  state.push_preview_item(item);
  // A lone group counts as one entry here, so its members get no outlines of their own.
  if (selection.size() >= 2) push_outlines(context, selection);

  mark_transforms_changed(context.world, old_selection);
  mark_transforms_changed(context.world, selection);
  state.needs_redraw = true;
  return changed;
}

void select_only(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state,
                 std::span<const Entity> entities) {
  // The span may view the very selection that set_selection clears, and the list is needed again
  // for the event below.
  const std::vector<Entity> selection(entities.begin(), entities.end());
  const bool changed = set_selection(context, selection);
  state.press_entity = Entity{0, 1};
  state.moved_past_threshold = false;
  state.click_armed = true;
  state.marquee = MarqueeKind::none;
  context.interaction.set_cursor(core::CursorKind::Named::Default);
  // Stored after the resets so that they are included; fields not reset here, such as the drag
  // mode, are stored as the caller left them.
  set_select_state(context.interaction, state);
  out.is_handled = true;
  // Selecting the same list again is still handled but sends no event.
  if (changed) out.events.push_back(SelectTool::selection_info(context, selection, "toolbar_show"));
}

}  // namespace quillmere::renderer
