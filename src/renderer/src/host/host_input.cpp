// Pointer, wheel and key input over the canvas, the view operations the application calls directly and the
// host's hit tests.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <variant>

#include <spdlog/logger.h>

#include "command_batch.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/host/hit_test.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using core::Entity;
namespace ev = core::tool_event;

// Limits for the wheel zoom and for the zoom that fits content on first view. A saved view is not
// held to them.
constexpr float min_zoom = 0.02f;
constexpr float max_zoom = 4.0f;
// Least gap between hover moves passed to the active tool. After one at 1000 ms, a move at 1030 ms
// is held back and one at 1050 ms goes through.
constexpr double hover_interval_ms = 50.0;
constexpr double toolbar_stillness_ms = 350.0;
// Measured in screen pixels, so the tolerance for a click stays the same at any zoom.
constexpr float click_slop_pixels = 5.0f;
// Masks for the buttons field, which holds the set of held buttons. The separate button field is a
// plain index, where 0 is left and 2 is right, so the two must not be compared with each other.
constexpr std::uint16_t left_held_bit = 1u << 0;
constexpr std::uint16_t right_held_bit = 1u << 1;

// The names of the host's own events: a click action may never pose as one of them.
constexpr std::array<std::string_view, 9> host_event_names = {
    "world_commit", "selection", "selection_update", "viewport",      "preview",
    "cursor",       "tool",      "remote_cursors",   "remote_locks"};

bool is_host_event_name(std::string_view name) {
  return std::find(host_event_names.begin(), host_event_names.end(), name) != host_event_names.end();
}

// Larger deltas get a smaller factor, so fine trackpad steps still zoom visibly while big wheel
// notches do not jump. A delta of 4 gives 4 * 0.008 = 0.032, and a delta of 50 gives 50 * 0.002 =
// 0.1. With ctrl held the smallest factor applies whatever the delta.
float wheel_sensitivity(float dy, bool ctrl) {
  if (ctrl) return 0.001f;
  const float a = std::abs(dy);
  if (a < 5.0f) return 0.008f;
  if (a < 20.0f) return 0.004f;
  if (a < 100.0f) return 0.002f;
  return 0.001f;
}

// Turns host input into the event type that tools take. Pointer events that carry a pointer type
// report it as "mouse", whatever device produced them.
core::ToolEvent tool_event_of(const BoardInput& board_input) {
  if (const auto* pointer = std::get_if<board_input::Pointer>(&board_input)) {
    switch (pointer->phase) {
      case PointerPhase::down:
        return ev::PointerDown{pointer->click_count, pointer->button, pointer->buttons, pointer->pointer_id,
                               pointer->pressure,    pointer->modifiers, pointer->x,    pointer->y,
                               "mouse"};
      case PointerPhase::up:
        return ev::PointerUp{pointer->button, pointer->pointer_id, pointer->modifiers, pointer->x, pointer->y, "mouse"};
      case PointerPhase::move:
        return ev::PointerMove{pointer->buttons, pointer->pointer_id, pointer->pressure, pointer->modifiers,
                               pointer->x,       pointer->y,          "mouse"};
      case PointerPhase::leave:
        return ev::PointerLeave{pointer->pointer_id};
    }
  }
  if (const auto* wheel = std::get_if<board_input::Wheel>(&board_input)) {
    return ev::Wheel{wheel->x, wheel->y, wheel->dx, wheel->dy, wheel->modifiers};
  }
  // Reached once Pointer and Wheel are ruled out. std::get throws std::bad_variant_access on a
  // wrong alternative, so a new kind of BoardInput needs its own branch above this line.
  const auto& key = std::get<board_input::Key>(board_input);
  if (key.released) return ev::KeyUp{key.modifiers, key.code, key.key};
  return ev::KeyDown{key.repeat, key.modifiers, key.code, key.key};
}

// Folds one event into the running input snapshot. Each event kind updates just the fields it
// carries: a release leaves the last pressure, and a wheel event leaves the last pointer position,
// so hit tests after a wheel step use the position of the last pointer event.
void follow_event(core::InputState& input, const core::ToolEvent& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::PointerDown>) {
          input.screen_position = {e.x, e.y};
          input.pressure = e.pressure;
          input.modifiers = e.modifiers;
          input.pointer_type = e.pointer_type;
          // Checked before the cast: a larger index could wrap in uint8_t and be stored as a
          // different button.
          if (e.button <= 4) input.pressed_buttons.insert(static_cast<std::uint8_t>(e.button));
        } else if constexpr (std::is_same_v<E, ev::PointerUp>) {
          input.screen_position = {e.x, e.y};
          input.modifiers = e.modifiers;
          input.pointer_type = e.pointer_type;
          if (e.button <= 4) input.pressed_buttons.erase(static_cast<std::uint8_t>(e.button));
        } else if constexpr (std::is_same_v<E, ev::PointerMove>) {
          input.screen_position = {e.x, e.y};
          input.pressure = e.pressure;
          input.modifiers = e.modifiers;
          input.pointer_type = e.pointer_type;
        } else if constexpr (std::is_same_v<E, ev::PointerLeave>) {
          // Releases that happen after the pointer has left may not arrive here, so held buttons
          // are forgotten now instead of staying pressed.
          input.pressed_buttons.clear();
        } else if constexpr (std::is_same_v<E, ev::Wheel>) {
          input.modifiers = e.modifiers;
        } else if constexpr (std::is_same_v<E, ev::KeyDown>) {
          input.pressed_keys.insert(e.code);
          input.modifiers = e.modifiers;
        } else if constexpr (std::is_same_v<E, ev::KeyUp>) {
          input.pressed_keys.erase(e.code);
          input.modifiers = e.modifiers;
        }
      },
      event);
}

// Whether the tool must not see the event because it belongs to a right-button drag.
bool is_right_button_event(const core::ToolEvent& event) {
  if (const auto* down = std::get_if<ev::PointerDown>(&event)) {
    // The held mask matters too: pressing the left button during a right drag arrives with button
    // 0 but still belongs to the drag.
    return down->button == 2 || (down->buttons & right_held_bit) != 0;
  }
  if (const auto* up = std::get_if<ev::PointerUp>(&event)) return up->button == 2;
  if (const auto* move = std::get_if<ev::PointerMove>(&event)) return (move->buttons & right_held_bit) != 0;
  return false;
}

// Calls visit(entity, bounds, transform) for the entities a pick must test, in the world's iteration order.
template <typename Visit>
void for_each_hit_candidate(const core::WorldContext& world, const core::InputState& input,
                            const core::InteractionState& interaction, const core::BoundsTree* index, Visit&& visit) {
  // With a candidate list, just those entities are visited, and an empty list visits none. Both
  // components are dereferenced unchecked, so the list must hold entities that have a BoundingBox
  // and a Transform. Without a list, the query below walks every entity that has the two.
  if (const auto near = indexed_pick_candidates(world, interaction, input, index)) {
    for (const Entity entity : *near) visit(entity, *world.get<core::BoundingBox>(entity), *world.get<core::Transform>(entity));
    return;
  }
  world.query<const core::BoundingBox, const core::Transform>().for_each(visit);
}

}  // namespace

// Finds the next preset above or below the zoom; a direction of 0 counts as up. It relies on
// zoom_presets being in ascending order, and returns the zoom unchanged when no preset lies
// further on.
float next_zoom_step(float zoom, std::int32_t direction) {
  if (direction >= 0) {
    for (const float preset : zoom_presets) {
      // The 0.001 margin keeps a zoom that is already on a preset, give or take rounding, from
      // stepping to that same preset. If the presets were 0.5, 1 and 2, a zoom of 1.0005 would
      // step up to 2 and down to 0.5.
      if (preset > zoom + 0.001f) return preset;
    }
    return zoom;
  }
  for (auto it = std::rbegin(zoom_presets); it != std::rend(zoom_presets); ++it) {
    if (*it < zoom - 0.001f) return *it;
  }
  return zoom;
}

// Runs the cheap component checks before the behaviour's own hit test, and lets TopmostHit choose
// among those that pass. Returns nothing when no candidate is hit.
std::optional<Entity> topmost_selectable_at(const core::WorldContext& world, const core::ElementBehaviors& behaviors,
                                            const core::InputState& input, const core::InteractionState& interaction,
                                            const core::BoundsTree* index) {
  TopmostHit winner;
  for_each_hit_candidate(world, input, interaction, index,
                         [&](Entity entity, const core::BoundingBox& bounds, const core::Transform& transform) {
                           // Children are skipped, which also lets the hit test below use the
                           // entity's own transform without resolving a parent chain.
                           if (world.world.has<core::Parent>(entity) || world.world.has<core::NonSelectable>(entity)) {
                             return;
                           }
                           const core::ElementBehavior* behavior = behaviors.find(world, entity);
                           if (behavior == nullptr) return;
                           // Without a parent the entity's own transform is its world transform.
                           if (!behavior->hit_test(input.world_position, transform, bounds, world, entity, input.zoom)) {
                             return;
                           }
                           winner.offer(world, entity);
                         });
  if (!winner.entity) return std::nullopt;
  // A hit on a group member selects the whole group. If the group entity no longer exists, the
  // member itself is returned, so the caller is not handed a dead entity.
  if (const auto member = world.get<core::GroupMember>(*winner.entity); member && world.world.contains(member->group)) {
    return member->group;
  }
  return winner.entity;
}

// Differs from the selectable test in three ways: children count, NonSelectable is not looked at,
// and the result is the element hit, not its group. A button inside a frame can therefore be
// clicked.
std::optional<Entity> topmost_clickable_at(const core::WorldContext& world, const core::ElementBehaviors& behaviors,
                                           const core::InputState& input, const core::InteractionState& interaction,
                                           const core::BoundsTree* index) {
  TopmostHit winner;
  for_each_hit_candidate(world, input, interaction, index,
                         [&](Entity entity, const core::BoundingBox& bounds, const core::Transform& transform) {
                           if (!world.world.has<core::ClickAction>(entity)) return;
                           const core::ElementBehavior* behavior = behaviors.find(world, entity);
                           if (behavior == nullptr) return;
                           std::optional<core::Transform> placed = transform;
                           // A child's transform is relative to its parent, while the pointer is
                           // in world space, so it must be resolved first. A child whose chain
                           // cannot be resolved is left out of the pick.
                           if (world.world.has<core::Parent>(entity)) placed = core::resolve_world_transform(world, entity);
                           if (!placed) return;
                           if (!behavior->hit_test(input.world_position, *placed, bounds, world, entity, input.zoom)) {
                             return;
                           }
                           winner.offer(world, entity);
                         });
  return winner.entity;
}

// Supplies the host's own world, input snapshot and spatial index. input.world_position and
// input.zoom must be current, so call it after the snapshot has been refreshed for the event.
std::optional<Entity> Host::topmost_selectable_at() {
  const auto state = interaction.borrow();
  return renderer::topmost_selectable_at(world, plugin_registry->behaviors, input, *state, &runtime.spatial_index);
}

std::optional<Entity> Host::topmost_clickable_at() {
  const auto state = interaction.borrow();
  return renderer::topmost_clickable_at(world, plugin_registry->behaviors, input, *state, &runtime.spatial_index);
}

// A wire id mapping wins over reading the number as raw entity bits, so a number valid both ways
// resolves to the mapped entity. Raw bits count only if that entity is alive in the world.
std::optional<Entity> Host::resolve_entity_id(std::uint64_t id) const {
  if (const auto mapped = world.entity_for_wire_id(id)) return mapped;
  const auto entity = Entity::from_bits(id);
  if (entity && world.world.contains(*entity)) return entity;
  return std::nullopt;
}

void Host::set_view(float x, float y, float zoom) {
  view_.fly_to(x, y, zoom);
  request_render();
}

// Places the camera directly and updates the input snapshot with it, so hit tests before the next
// input event use the new zoom. It requests no render, unlike set_view.
void Host::place_view(float x, float y, float zoom) {
  view_.place(x, y, zoom);
  input.view_center = {x, y};
  input.zoom = zoom;
}

// Restores a saved view at once, or else flies to one that fits the content. With no content, or a
// canvas under one pixel in either direction, the view stays as it is.
void Host::set_initial_view(std::optional<SavedView> saved) {
  if (saved) {
    // The floor keeps a zero or negative saved zoom from reaching the camera.
    const float zoom = std::max(saved->zoom, 0.01f);
    view_.place(saved->x, saved->y, zoom);
    input.view_center = {saved->x, saved->y};
    input.zoom = zoom;
    request_render();
    return;
  }
  const auto content = runtime.content_bounds(world);
  const Camera& camera = view_.camera();
  if (!content || camera.width < 1.0f || camera.height < 1.0f) return;
  // At least one unit per side, so a single point or a flat line does not divide by zero below.
  const float width = std::max(content->max_x - content->min_x, 1.0f);
  const float height = std::max(content->max_y - content->min_y, 1.0f);
  // The tighter axis decides, and 0.9 leaves a margin. A 1000 x 800 canvas with 2000 x 1000
  // content gives min(0.5, 0.8) * 0.9 = 0.45.
  const float zoom = std::clamp(0.9f * std::min(camera.width / width, camera.height / height), min_zoom, max_zoom);
  set_view((content->min_x + content->max_x) / 2.0f, (content->min_y + content->max_y) / 2.0f, zoom);
}

// Entry point for one input event. The order matters: navigation moves the camera first, the
// snapshot is then computed from the moved camera, and the tool or read-only handler runs last, on
// matching screen and world positions.
void Host::handle_pointer_input(BoardInput board_input) {
  const double now = static_cast<double>(clock->now_unix_ms());
  const Camera& camera = view_.camera();
  // Copied by value because camera refers to the live view, which the navigation below changes.
  const float before_x = camera.x;
  const float before_y = camera.y;
  const float before_zoom = camera.zoom;
  // Taken before navigation, so that the release that ends a pan can still be recognised as part
  // of it and kept from the tool.
  const bool was_panning = view_.panning();

  // 1. Navigation: the right button, or the left one while Space is held, pans (the middle one is the
  // tool's); the wheel zooms about the pointer.
  if (const auto* key = std::get_if<board_input::Key>(&board_input); key && key->code == "Space") {
    // While an element is being edited, Space is text, so it does not arm left-button panning.
    space_held = !key->released && interaction.borrow()->editing_entities.empty();
  }
  if (const auto* pointer = std::get_if<board_input::Pointer>(&board_input)) {
    switch (pointer->phase) {
      case PointerPhase::down:
        if (pointer->button == 2 || (pointer->buttons & right_held_bit) != 0) {
          pan_button_bit = right_held_bit;
        } else if (pointer->button == 0 && space_held) {
          pan_button_bit = left_held_bit;
        } else {
          // Leaves the switch before panning is set, so an ordinary press goes on to the tool.
          break;
        }
        view_.set_panning(true);
        pan_anchor = {pointer->x, pointer->y};
        break;
      case PointerPhase::move:
        if (view_.panning()) {
          if ((pointer->buttons & pan_button_bit) != 0) {
            view_.pan_by_screen(pointer->x - pan_anchor.x, pointer->y - pan_anchor.y);
            // Moving the anchor makes each move pan by its own step. Pressed at x 100, moves to
            // 110 and then 125 pan by 10 and 15, not by 10 and 25.
            pan_anchor = {pointer->x, pointer->y};
          } else {
            // The button is up although no release came through, for example because it was let go
            // elsewhere. Without this the view would keep following the pointer.
            view_.set_panning(false);
          }
        }
        break;
      case PointerPhase::up:
      case PointerPhase::leave:
        view_.set_panning(false);
        break;
    }
  } else if (const auto* wheel = std::get_if<board_input::Wheel>(&board_input)) {
    const float s = wheel_sensitivity(wheel->dy, wheel->modifiers.ctrl);
    // One event changes the zoom by at most a tenth. A delta of 10 without ctrl gives 1 - 0.004 *
    // 10 = 0.96, while a delta of 99 would give 0.802 and is held at 0.9. A negative delta zooms
    // in.
    const float factor = std::clamp(1.0f - s * wheel->dy, 0.9f, 1.1f);
    view_.zoom_about(wheel->x, wheel->y, std::clamp(camera.zoom * factor, min_zoom, max_zoom));
  }
  const bool view_changed = camera.x != before_x || camera.y != before_y || camera.zoom != before_zoom;

  // 2. What a moved view asks for.
  if (view_changed) react_to_view_change(now);

  // 3. The input snapshot and the hover resource.
  const core::ToolEvent event = tool_event_of(board_input);
  follow_event(input, event);
  // A pan or zoom changes which world point lies under a still pointer, so this is recomputed for
  // every event, key events included.
  const Point2 at = camera.screen_to_world(input.screen_position.x, input.screen_position.y);
  input.world_position = {at.x, at.y};
  input.zoom = camera.zoom;
  input.view_center = {camera.x, camera.y};
  if (auto* hover = world.resource_mut<HoverState>()) {
    hover->pointer = input.world_position;
    hover->zoom = camera.zoom;
  }
  if (view_changed && !read_only) {
    // The content has moved under the pointer, and events of a pan are withheld from the tool, so
    // the hovered element is looked up here. It needs the world position set above.
    const auto hovered = topmost_selectable_at();
    if (auto* hover = world.resource_mut<HoverState>()) hover->hovered = hovered;
  }

  if (read_only) {
    handle_read_only_input(event);
  } else {
    route_to_active_tool(event, was_panning, view_changed, now);
  }
  if (view_changed) request_render();
}

// Brings everything that depends on the camera up to date after a pan or zoom: the viewport event,
// the selection outline, the editing overlay, the toolbar and the remote cursors and locks.
void Host::react_to_view_change(double now_ms) {
  last_view_change_ms = now_ms;
  view_.settle();
  emit_viewport_event(true);
  rebuild_selection_outline();
  if (!interaction.borrow()->editing_entities.empty()) emit_selection_update("viewport_changed");
  // Sent once at the start of a movement, not on every step. Each step still renews
  // last_view_change_ms, and release_toolbar_after_stillness measures the pause from there.
  if (!toolbar_hidden) {
    toolbar_hidden = true;
    request_render_at(toolbar_stillness_ms);
    emit_selection_event("toolbar_hide");
  }
  (void)update_remote_cursors(now_ms, 0.0);
  (void)update_remote_locks(now_ms);
  if (auto* hover = world.resource_mut<HoverState>()) hover->zoom = camera().zoom;
}

// Replaces the selection frames among the preview items with one computed for the current view. A
// lone line-like element, or several elements with no earlier frame to copy, end up with no frame.
// With nothing selected the preview items are left untouched.
void Host::rebuild_selection_outline() {
  const std::vector<Entity> selection = selected_entities();
  if (selection.empty()) return;
  const core::ElementBehaviors& behaviors = plugin_registry->behaviors;
  std::optional<core::preview::SelectionFrame> outline;
  std::optional<core::preview::SelectionFrame> first_before;
  {
    // The borrow is confined to this block, so it has ended before the mutable one further down
    // begins.
    const auto state = interaction.borrow();
    for (const core::PreviewItem& item : state->preview_items) {
      if (const auto* frame = std::get_if<core::preview::SelectionFrame>(&item)) {
        first_before = *frame;
        break;
      }
    }
  }
  if (selection.size() == 1) {
    const Entity only = selection.front();
    // Connectors draw their own selection instead of an outline.
    if (!core::behavior_is_line_like(behaviors, world, only)) {
      std::optional<core::Transform> transform;
      {
        const auto state = interaction.borrow();
        // An override replaces the stored transform for the moment, so the frame has to follow it
        // or it would lag behind the element as drawn.
        if (state->transform_overrides.contains(only)) transform = core::world_transform(*state, world, only);
      }
      const auto oriented = transform ? core::behavior_oriented_bounds_with(behaviors, world, only, *transform)
                                      : core::behavior_oriented_bounds(behaviors, world, only);
      if (oriented) {
        const std::uint8_t handles = core::behavior_handle_mode(behaviors, world, only);
        // Handle mode 3 or a NoRotation component turns the rotation handle off.
        const bool rotatable = handles != 3 && !world.world.has<core::NoRotation>(only);
        const core::Rect& r = oriented->rect;
        outline = core::preview::SelectionFrame{handles, rotatable, r.min_x, r.min_y, r.max_x, r.max_y,
                                                oriented->angle, false, {}};
      }
    }
  } else if (first_before) {
    // Several elements: the rectangle follows their bounds, the rest stays as the tool last drew it.
    if (const auto bounds = selection_bounds(selection)) {
      outline = *first_before;
      outline->x0 = bounds->min_x;
      outline->y0 = bounds->min_y;
      outline->x1 = bounds->max_x;
      outline->y1 = bounds->max_y;
    }
  }
  auto state = interaction.borrow_mut();
  // All old frames go before the new one is added, so frames do not pile up and at most one
  // remains.
  std::erase_if(state->preview_items, [](const core::PreviewItem& item) {
    return std::holds_alternative<core::preview::SelectionFrame>(item);
  });
  if (outline) state->preview_items.emplace_back(*outline);
  // Comparing with the earlier frame avoids a redraw when nothing visible changed.
  if (outline != first_before) state->needs_redraw = true;
}

// Queues a cursor event just when the cursor differs from the last one reported, so callers can
// call it on every event. Sending it is left to the caller's flush_events.
void Host::report_cursor(const core::CursorKind& cursor) {
  if (last_cursor && *last_cursor == cursor) return;
  last_cursor = cursor;
  queue_event(core::UiEvent{"cursor", json{{"cursor", std::string(cursor.css_name())}}});
}

// Stands in for the tools when the board is read-only. A left press and release close together is
// a click: it fires the click action under the pointer or, failing that, selects. Every event then
// also reports the cursor and a preview position.
void Host::handle_read_only_input(const core::ToolEvent& event) {
  if (const auto* down = std::get_if<ev::PointerDown>(&event); down && down->button == 0) {
    read_only_press_pending = true;
    read_only_press = {down->x, down->y};
  } else if (std::holds_alternative<ev::PointerLeave>(event)) {
    read_only_press_pending = false;
  } else if (const auto* up = std::get_if<ev::PointerUp>(&event); up && up->button == 0) {
    // Reads and clears the flag in one step, so a press yields at most one click, and a release
    // whose press was cancelled by a leave yields none.
    const bool pending = std::exchange(read_only_press_pending, false);
    const float distance = std::hypot(up->x - read_only_press.x, up->y - read_only_press.y);
    // The distance must be strictly below 5 pixels. A shift of (3, 3) is about 4.24 and clicks;
    // (3, 4) is exactly 5 and does not.
    if (pending && distance < click_slop_pixels) {
      if (const auto clicked = topmost_clickable_at()) {
        // A copy, so the coordinates added below and the later moves do not alter the component in
        // the world.
        core::ClickAction action = *world.get<core::ClickAction>(*clicked);
        // Keys can be added just to an object or a JSON null, which becomes an object on first
        // use. An array, string or number payload is passed on unchanged.
        if (action.payload && (action.payload->is_object() || action.payload->is_null())) {
          core::Vec2 screen = input.screen_position;
          if (const auto transform = world.get<core::Transform>(*clicked)) {
            // Scales the world offset from pointer to element by the zoom. With the pointer at
            // screen x 200 and world x 50, an element at world x 30 and zoom 2 gives 200 - 40 =
            // 160.
            screen.x = input.screen_position.x + (transform->position.x - input.world_position.x) * input.zoom;
            screen.y = input.screen_position.y + (transform->position.y - input.world_position.y) * input.zoom;
          }
          json& payload = *action.payload;
          payload["screenX"] = screen.x;
          payload["screenY"] = screen.y;
          payload["worldX"] = input.world_position.x;
          payload["worldY"] = input.world_position.y;
        }
        // Action names come from board content, so a name must be one the application registered
        // and must not match a host event, which listeners would take for the host's own.
        if (is_host_event_name(action.action) || !click_action_events.contains(action.action)) {
          host_log().warn("click action '{}' dropped: the application does not handle it", action.action);
        } else {
          queue_event(core::UiEvent{std::move(action.action), std::move(action.payload)});
          flush_events();
        }
      } else {
        // A click on empty canvas passes no entity on to select_single.
        select_single(topmost_selectable_at());
      }
    }
  }

  core::CursorKind cursor = core::CursorKind::Named::Grab;
  if (view_.panning()) {
    cursor = core::CursorKind::Named::Grabbing;
  } else if (topmost_clickable_at()) {
    cursor = core::CursorKind::Named::Pointer;
  }
  report_cursor(cursor);
  queue_event(core::UiEvent{
      "preview", json{{"cursor", {{"x", input.world_position.x}, {"y", input.world_position.y}}}, {"mode", "cursor"}}});
  flush_events();
}

// Filters out events that belong to navigation, lets a shortcut or the active tool answer the
// rest, then applies the answer. Each exit goes through finish, so events queued earlier, such as
// those for a moved view, are still sent.
void Host::route_to_active_tool(const core::ToolEvent& event, bool was_panning, bool view_changed, double now_ms) {
  input.editing = !interaction.borrow()->editing_entities.empty();
  const auto finish = [&] { flush_events(); };

  if (was_panning || view_.panning() || is_right_button_event(event)) return finish();
  // With a selection, a wheel step that moved the view has already been dealt with by
  // react_to_view_change. With no selection the tool still receives it.
  if (std::holds_alternative<ev::Wheel>(event) && view_changed && !selected_entities().empty()) return finish();
  // Throttles plain hovering. Drags and moves during editing pass at full rate, since dropping
  // them would lose part of the gesture.
  if (const auto* move = std::get_if<ev::PointerMove>(&event); move && move->buttons == 0 && !input.editing) {
    if (now_ms - last_hover_dispatch_ms < hover_interval_ms) {
      report_cursor(interaction.borrow()->cursor);
      return finish();
    }
    last_hover_dispatch_ms = now_ms;
    request_render();
  }

  core::ToolResponse response;
  bool answered = false;
  // Shortcuts are off during editing, where the same keys type text. A shortcut key is used up by
  // the switch, so no tool sees it.
  if (const auto* key = std::get_if<ev::KeyDown>(&event); key && !input.editing) {
    if (core::Tool* shortcut = tools.tool_for_shortcut(key->code)) {
      const std::string name(shortcut->id());
      (void)tools.set_active_tool(name, world, input, plugin_registry->behaviors, component_registry.get(),
                                  &plugin_registry->plugins);
      response = core::ToolResponse::handled();
      answered = true;
    }
  }
  if (!answered) {
    if (core::Tool* tool = tools.tool(tools.active())) {
      // The mutable borrow ends with this block, before apply_tool_response and the later reads of
      // the interaction state.
      auto state = interaction.borrow_mut();
      auto context = tool_context(*state);
      response = tool->handle_event(event, context);
    } else {
      response = core::ToolResponse::ignored();
    }
    const auto* key = std::get_if<ev::KeyDown>(&event);
    // The tool sees Escape first and may clean up or ask for another tool. Falling back to select
    // applies just when it named none.
    if (key && key->code == "Escape" && tools.active() != "select" && !response.activate_tool) {
      response.activate_tool = "select";
    }
  }

  apply_tool_response(std::move(response));
  if (const auto* up = std::get_if<ev::PointerUp>(&event); up && up->button == 0) {
    // Read again instead of using input.editing, because applying the response may have started or
    // ended editing.
    const bool editing = !interaction.borrow()->editing_entities.empty();
    if (!selected_entities().empty() && !editing && !toolbar_hidden && !selection_claimed_by_plugin()) {
      emit_selection_event("toolbar_show");
    }
  }
  report_cursor(interaction.borrow()->cursor);
  finish();
}

// Brings the toolbar back once the view has been still for 350 ms and no animation is running. A
// last change at 1000 ms releases it from 1350 ms on.
void Host::release_toolbar_after_stillness(double now_ms) {
  if (!toolbar_hidden || view_.animation().animation.running()) return;
  if (now_ms - last_view_change_ms < toolbar_stillness_ms) return;
  // Cleared even if no event follows, so that the next view change can hide the toolbar again and
  // later releases can show it.
  toolbar_hidden = false;
  if (read_only) return;
  const bool editing = !interaction.borrow()->editing_entities.empty();
  if (!selected_entities().empty() && !editing && !selection_claimed_by_plugin()) emit_selection_event("toolbar_show");
}

}  // namespace quillmere::renderer
