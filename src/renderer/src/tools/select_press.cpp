// The select tool's primary press: one fixed order of tests decides whether the press starts a rotation, a
// resize, a handle edit, a link click, a hand-out, a click action, a press on an element, a move of the
// selection or an area selection. The press only starts things; the world is written on release.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/runtime/link_badge.hpp"
#include "quillmere/renderer/tools/element_handles.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/renderer/tools/text_editing.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;

constexpr float no_rotation = 1e-4f;
constexpr float sqrt_half = 0.70710677f;
// The rotation handle sits this many screen pixels out from the frame's corner and reacts within half of it.
constexpr float rotation_handle_offset_pixels = 24.0f;
constexpr float rotation_handle_reach_pixels = 12.0f;

bool has_click_action(const core::WorldContext& world, Entity entity) {
  return world.world.has<core::ClickAction>(entity);
}

Vec2 rect_centre(const core::Rect& rect) {
  return Vec2{(rect.min_x + rect.max_x) * 0.5f, (rect.min_y + rect.max_y) * 0.5f};
}

// The entered group's member under the pointer: the topmost selectable one, else the topmost non-selectable
// one, of equal stacking the first listed.
std::optional<Entity> entered_group_member_at(core::ToolCallContext& context, Entity group) {
  const core::WorldContext& world = context.world;
  const auto members = world.get<core::GroupMembers>(group);
  if (!members) return std::nullopt;
  const std::vector<Entity> listed = members->members;
  TopmostHit selectable;
  TopmostHit non_selectable;
  for (const Entity member : listed) {
    if (!world.world.has<core::GroupMember>(member)) continue;
    if (!core::behavior_hit_test(context.behaviors, world, member, context.input.world_position, context.input.zoom)) {
      continue;
    }
    (world.world.has<core::NonSelectable>(member) ? non_selectable : selectable).offer(world, member);
  }
  return selectable.entity ? selectable.entity : non_selectable.entity;
}

// Places the caret of `entity` at the press and hands the press to its editor; selects the element's target
// when nothing is selected.
core::ToolResponse press_into_text(core::ToolCallContext& context, SelectState& state, Entity entity) {
  const std::optional<Vec2> point = pointer_in_element_box(context, entity);
  core::behavior_begin_editing(context.behaviors, context.world, entity, point.value_or(Vec2{}));
  if (point) core::behavior_pointer_down(context.behaviors, context.world, entity, *point);
  state.moved_past_threshold = false;
  state.press_screen = context.input.screen_position;
  state.press_world = context.input.world_position;
  if (context.interaction.selection.empty()) {
    const Entity target[] = {parent_selection_target(context.world, entity)};
    (void)set_selection(context, target);
  }
  set_select_state(context.interaction, state);
  core::ToolResponse out = core::ToolResponse::handled();
  const bool hidden_parent = parent_is_non_selectable(context.world, entity);
  out.events.push_back(SelectTool::selection_info(context, context.interaction.selection,
                                                  hidden_parent ? "toolbar_hide" : "interactive_changed"));
  return out;
}

// Whether the pointer is on the rotation handle of the frame.
bool on_rotation_handle(const core::ToolCallContext& context, const SelectionFrame& frame) {
  const Vec2 centre = frame.pivot.value_or(rect_centre(frame.rect));
  const Vec2 corner = rotate_point_about(Vec2{frame.rect.min_x, frame.rect.max_y}, centre, frame.rotation);
  const float z = std::max(context.input.zoom, 1e-4f);
  const float out = rotation_handle_offset_pixels / z * sqrt_half;
  const Vec2 offset = rotate_point_about(Vec2{-out, out}, Vec2{}, frame.rotation);
  const Vec2 handle = corner + offset;
  const Vec2 pointer = context.input.world_position;
  return std::hypot(pointer.x - handle.x, pointer.y - handle.y) <= rotation_handle_reach_pixels / z;
}

// The first element carrying a link whose badge lies under the pointer, measured as the link renderer draws it.
std::optional<Entity> link_badge_at(core::ToolCallContext& context) {
  const core::WorldContext& world = context.world;
  std::vector<Entity> linked;
  world.query<const core::EntityLink>().for_each([&](Entity entity, const core::EntityLink&) { linked.push_back(entity); });
  const core::InputState& input = context.input;
  const renderer::Camera camera{input.viewport_size.x, input.viewport_size.y, input.view_center.x, input.view_center.y,
                                input.zoom};
  const renderer::Point2 pointer = camera.world_to_screen(input.world_position.x, input.world_position.y);
  for (const Entity entity : linked) {
    const core::Transform* dragged = nullptr;
    const auto overridden = context.interaction.transform_overrides.find(entity);
    if (overridden != context.interaction.transform_overrides.end()) dragged = &overridden->second;
    if (renderer::entity_link_badge(world, entity, camera, dragged).contains(pointer)) return entity;
  }
  return std::nullopt;
}

// The click action of the element with the press's place added to an object payload (a null payload
// becomes one); a payload of another kind is passed on as it is.
core::ClickAction action_at_press(const core::ToolCallContext& context, Entity element, Vec2 press_screen) {
  core::ClickAction action = *context.world.get<core::ClickAction>(element);
  if (!action.payload) return action;
  nlohmann::json& payload = *action.payload;
  if (payload.is_null()) payload = nlohmann::json::object();
  if (!payload.is_object()) return action;
  const core::InputState& input = context.input;
  Vec2 screen = press_screen;
  if (const auto transform = context.world.get<core::Transform>(element)) {
    screen.x = (transform->position.x - input.world_position.x) * input.zoom + press_screen.x;
    screen.y = (transform->position.y - input.world_position.y) * input.zoom + press_screen.y;
  }
  payload["screenX"] = screen.x;
  payload["screenY"] = screen.y;
  payload["worldX"] = input.world_position.x;
  payload["worldY"] = input.world_position.y;
  return action;
}

// The pointer inside the frame, bounds included; a rotated frame is tested in its own axes.
bool inside_frame(const core::ToolCallContext& context, const SelectionFrame& frame) {
  Vec2 pointer = context.input.world_position;
  if (std::abs(frame.rotation) >= no_rotation) {
    pointer = rotate_point_about(pointer, frame.pivot.value_or(rect_centre(frame.rect)), -frame.rotation);
  }
  return pointer.x >= frame.rect.min_x && pointer.x <= frame.rect.max_x && pointer.y >= frame.rect.min_y &&
         pointer.y <= frame.rect.max_y;
}

// A double click edits text, except on a button-like element, which reacts to every click.
bool double_click_edits_text(core::ToolCallContext& context, const core::BoundsTree* snap_index) {
  const core::WorldContext& world = context.world;
  const auto hit = pick_top_level_at_pointer(context, snap_index);
  return !(hit && world.world.has<core::NonSelectable>(*hit) && has_click_action(world, *hit));
}

// A press while text is edited goes to a member of the entered group, to a text child or to the edited
// element under the pointer; anywhere else it ends the editing and is routed as any press (no answer).
std::optional<core::ToolResponse> press_while_editing(SelectTool& tool, core::ToolCallContext& context,
                                                      SelectState& state, core::KeyModifiers modifiers,
                                                      Vec2 press_screen, const core::BoundsTree* snap_index) {
  const core::WorldContext& world = context.world;
  const Entity edited = context.interaction.editing_entities.back();
  if (world.world.has<core::Group>(edited) && world.world.has<core::GroupMembers>(edited)) {
    if (const auto member = entered_group_member_at(context, edited)) {
      return tool.press_on_element(context, state, modifiers, press_screen, *member);
    }
  }
  if (const auto child = pick_text_child_at_pointer(context, snap_index)) return press_into_text(context, state, *child);
  if (core::behavior_hit_test(context.behaviors, world, edited, context.input.world_position, context.input.zoom)) {
    return press_into_text(context, state, edited);
  }
  end_text_editing(context, state);
  return std::nullopt;
}

// A press on the rotation handle or a frame handle begins that gesture; a locked selection takes the press
// with nothing begun.
core::ToolResponse press_transform_handle(SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                                          const std::vector<Entity>& selection, DragMode mode,
                                          core::CursorKind cursor, Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  if (any_locked(context.world, selection)) {
    interaction.set_cursor(core::CursorKind::Named::Default);
    return core::ToolResponse::handled();
  }
  tool.begin_transform(context, state, std::move(mode), press_screen);
  interaction.set_cursor(cursor);
  set_select_state(interaction, state);
  return core::ToolResponse::handled();
}

core::ToolResponse press_link_badge(const core::ToolCallContext& context, Entity linked) {
  core::ToolResponse out = core::ToolResponse::handled();
  const auto link = context.world.get<core::EntityLink>(linked);
  out.events.push_back(
      core::UiEvent{"link_click", nlohmann::json{{"url", link->url}, {"entity_id", linked.to_bits()}}});
  return out;
}

// A plug-in's hand-out from the pressed element becomes a pending spawn, dragged out of it. No answer when
// no plug-in hands anything out.
std::optional<core::ToolResponse> press_hand_out(const SelectTool& tool, core::ToolCallContext& context,
                                                 SelectState& state, Entity top, Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  const core::CursorKind before = interaction.cursor;
  auto handed_out = core::plugins_pointer_action(*context.plugins, context, top, tool.author_user_id(),
                                                 tool.author_display_name());
  if (!handed_out) return std::nullopt;
  state.marquee = MarqueeKind::none;
  state.moved_past_threshold = false;
  state.click_armed = false;
  state.pressed = true;
  state.record_press(press_screen, context.input.world_position);
  state.pending_spawn = PendingSpawn{std::move(*handed_out)};
  // The hand-out is dragged out of the pressed element: "grabbing", unless the plug-in chose a cursor.
  if (interaction.cursor == before) interaction.set_cursor(core::CursorKind::Named::Grabbing);
  set_select_state(interaction, state);
  return core::ToolResponse::handled();
}

// A press on an element with a click action arms the action (a text scroll is taken at once); a selectable
// element is selected by the first click and fires its action on a click while selected.
core::ToolResponse press_click_action(core::ToolCallContext& context, SelectState& state,
                                      const std::vector<Entity>& selection, Entity element, Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  const core::WorldContext& world = context.world;
  core::ClickAction action = action_at_press(context, element, press_screen);
  state.moved_past_threshold = false;
  state.marquee = MarqueeKind::none;
  state.record_press(press_screen, context.input.world_position);
  if (handle_text_scroll_event(context.world, core::UiEvent{action.action, action.payload})) {
    state.click_armed = false;
    state.pending_click.reset();
    set_select_state(interaction, state);
    return core::ToolResponse::handled();
  }
  core::ToolResponse out = core::ToolResponse::handled();
  state.click_armed = true;
  const ArmedClickAction armed{std::move(action), press_screen, context.input.world_position};
  if (world.world.has<core::NonSelectable>(element)) {
    state.pending_click = PendingClick{armed};
  } else {
    // The first click selects the element; a click on the selected element fires its action.
    const Entity target[] = {selection_target_of(world, interaction, element)};
    const bool was_selected = std::find(selection.begin(), selection.end(), target[0]) != selection.end();
    if (set_selection(context, target)) out.events.push_back(SelectTool::selection_info(context, target, "toolbar_show"));
    state.pending_click = was_selected ? PendingClick{armed} : PendingClick{};
  }
  set_select_state(interaction, state);
  return out;
}

// A press inside the selection frame moves the selection, unless it is locked or nothing of it moves.
core::ToolResponse press_inside_frame(SelectTool& tool, core::ToolCallContext& context, SelectState& state,
                                      const std::vector<Entity>& selection, Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  if (any_locked(context.world, selection) || !any_movable(context)) {
    interaction.set_cursor(core::CursorKind::Named::Default);
    return core::ToolResponse::handled();
  }
  tool.begin_transform(context, state, drag_mode::Move{}, press_screen);
  interaction.set_cursor(core::CursorKind::Named::Grabbing);
  set_select_state(interaction, state);
  core::ToolResponse out = core::ToolResponse::handled();
  out.events.push_back(SelectTool::selection_info(context, interaction.selection, "toolbar_hide"));
  return out;
}

// A press on empty canvas begins a box, or a lasso.
core::ToolResponse begin_marquee(core::ToolCallContext& context, SelectState& state, bool lasso, Vec2 press_screen) {
  core::InteractionState& interaction = context.interaction;
  interaction.clear_preview_items();
  interaction.set_cursor(core::CursorKind::Named::Default);
  interaction.needs_redraw = true;
  state.click_armed = false;
  state.pressed = true;
  state.marquee = lasso ? MarqueeKind::lasso : MarqueeKind::box;
  state.moved_past_threshold = false;
  state.record_press(press_screen, context.input.world_position);
  state.lasso_screen_path.clear();
  state.lasso_world_path.clear();
  set_select_state(interaction, state);
  return core::ToolResponse::handled();
}

}  // namespace

core::ToolResponse SelectTool::on_pointer_down(core::ToolCallContext& context, SelectState& state,
                                               std::uint16_t button, core::KeyModifiers modifiers, Vec2 press_screen,
                                               std::uint8_t click_count) {
  if (button != 0) return core::ToolResponse::ignored();
  const core::WorldContext& world = context.world;
  if (click_count >= 2 && double_click_edits_text(context, snap_index_)) {
    return begin_text_editing_at_pointer(context, state);
  }
  if (!context.interaction.editing_entities.empty()) {
    if (auto out = press_while_editing(*this, context, state, modifiers, press_screen, snap_index_)) return *out;
  }
  // Copies: the frame asks the plug-ins, which may change the interaction state meanwhile.
  const std::vector<Entity> selection = context.interaction.selection;
  std::optional<SelectionFrame> frame;
  if (!selection.empty()) frame = selection_frame(context, selection);
  if (frame && frame->rotatable && on_rotation_handle(context, *frame)) {
    return press_transform_handle(*this, context, state, selection, drag_mode::Rotate{},
                                  core::CursorKind::Named::Grabbing, press_screen);
  }
  if (!selection.empty()) {
    if (const auto handle = resize_handle_at(context, context.input.world_position)) {
      return press_transform_handle(*this, context, state, selection, drag_mode::Resize{*handle},
                                    resize_handle_cursor(*handle), press_screen);
    }
  }
  if (const auto hit = find_handle_at(context, context.input.world_position)) {
    return press_element_handle(context, state, *hit, press_screen);
  }
  if (const auto linked = link_badge_at(context)) return press_link_badge(context, *linked);
  const std::optional<Entity> top = pick_top_level_at_pointer(context, snap_index_);
  if (top && context.plugins != nullptr) {
    if (auto out = press_hand_out(*this, context, state, *top, press_screen)) return *out;
  }
  if (top && has_click_action(world, *top)) return press_click_action(context, state, selection, *top, press_screen);
  if (top) return press_on_element(context, state, modifiers, press_screen, *top);
  if (frame && inside_frame(context, *frame)) return press_inside_frame(*this, context, state, selection, press_screen);
  return begin_marquee(context, state, lasso_mode_ || modifiers.alt, press_screen);
}

}  // namespace quillmere::renderer
