#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::core {
class BoundsTree;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {

// The default tool of every board: picks, frames and transforms elements. The object holds only its
// configuration; a gesture's state lives in the interaction state under "select.state".
class SelectTool final : public core::Tool {
 public:
  static constexpr std::string_view tool_id = "select";

  // `clock` times the move-snap, hover and preview throttles; it must outlive the tool.
  explicit SelectTool(const utils::Clock& clock);
  SelectTool();

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return ""; }
  // The tool's one entry for input: presses, moves, releases and leaves of the pointer and key presses, each
  // on a working copy of "select.state" that is stored back. Every pointer event but a leave ends with the
  // collaboration preview (at most every 33 ms, always on release, marked "drag_end" after a gesture or a
  // handle edit). Key releases, wheel and text input are ignored.
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  // Keeps the selection frame's preview current; always answers with an empty response.
  core::ToolResponse update(core::ToolCallContext& context) override;
  // Cancels a running transform gesture (the world goes back to its state at the press), then ends
  // in-place editing of everything entered, innermost first.
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return "KeyV"; }
  // Reads "selectionMode", "authorUserId" and "authorDisplayName"; a key that is missing or not a string
  // leaves its field as it was.
  void configure(const nlohmann::json& settings) override;

  // The "selection" event toolbars and panels place themselves by: one entry per entity, in the given order
  // (repeats kept), with its oriented bounds (a group's: the union of its members' rectangles), lock, the
  // plug-ins' capability tags, type and group members, and the union of the entries' world boxes as
  // "overall_bounds". Reads transforms with their overrides; changes nothing.
  static core::UiEvent selection_info(const core::ToolCallContext& context, std::span<const core::Entity> entities,
                                      std::string_view reason);

  // Transform gestures (move, resize by a frame handle, rotation). A gesture records at its start what it
  // changes; every update recomputes transform overrides from those start values; the end writes them into
  // the world and answers with one "world_commit" whose inverse restores the start.
  //
  // Starts a gesture of the mode on the current selection, pressed at the screen point.
  void begin_transform(core::ToolCallContext& context, SelectState& state, DragMode mode, core::Vec2 press_screen);
  // One pointer move of the running gesture: overrides, the selection frame preview and snap guides.
  void update_transform_gesture(core::ToolCallContext& context, SelectState& state);
  // The release: commits a gesture that became a drag, or drops one that never did. Stores the state.
  core::ToolResponse finish_transform(core::ToolCallContext& context, SelectState& state);
  // Abandons the gesture: restores every snapshot and start Transform, so the world is exactly as at the
  // press, drops the overrides and tells the plug-ins. Stores the state.
  void cancel_transform(core::ToolCallContext& context, SelectState& state);
  // A primary press on the element (the top-level element under the pointer, or a member of the entered
  // group), pressed at the screen point with the modifiers: decides what it selects (ctrl or meta toggles,
  // shift adds, a table's cells toggle and select ranges among themselves) and whether it arms a move. An
  // element another user holds keeps the selection and shows "not-allowed". A plain press on the only
  // selected table cell enters its text editing and answers with that step's response.
  core::ToolResponse press_on_element(core::ToolCallContext& context, SelectState& state,
                                      core::KeyModifiers modifiers, core::Vec2 press_screen, core::Entity element);

  // A press of the pointer at the screen point (`button` 0 is the primary one, `click_count` counted by the
  // application). Every other button is ignored. A primary press is routed by the first of: a double click
  // (text editing, except on a non-selectable element with a click action, which takes every click as a
  // single one), the entered group or the edited text, the rotation handle, a frame handle, an element's own
  // handle, a link badge ("link_click"), a plug-in's hand-out (a pending spawn), a click action, an element,
  // the inside of the selection frame (a move), empty canvas (a box, or a lasso with Alt or in lasso mode).
  // The press only starts things: it never writes the world. Stores the state where it changes it.
  core::ToolResponse on_pointer_down(core::ToolCallContext& context, SelectState& state, std::uint16_t button,
                                     core::KeyModifiers modifiers, core::Vec2 press_screen, std::uint8_t click_count);
  // A release of the pointer; every button but the primary one is ignored. Ends what the press began, in
  // order: selects a handed-out element once spawned, fires an armed click action (never one named after an
  // engine event: "world_commit", "selection", "preview"), selects alone a pressed element that did not
  // move, hands the release to edited text, ends a transform gesture or a handle edit, and otherwise makes
  // the click, box or lasso the selection (Shift adds to it).
  core::ToolResponse on_pointer_up(core::ToolCallContext& context, SelectState& state, std::uint16_t button,
                                   bool shift);

  // A pointer move to the screen point. Carries on what the press armed once the pointer is 6 screen
  // pixels or more from it (a move of the selection, a hand-out's spawn and then its move, a transform
  // gesture, a handle drag, the marquee or lasso preview, a drag in edited text); without the primary button
  // it is a hover: frame and element handle cursors (answered unhandled), the hovered element's cursor
  // (tested at most every 80 ms while nothing is selected). Handled only with a modifier held, where the
  // move carried nothing on.
  core::ToolResponse on_pointer_move(core::ToolCallContext& context, SelectState& state, core::KeyModifiers modifiers,
                                     core::Vec2 pointer);
  // The pointer left the canvas: a transform gesture is cancelled with the world as at the press, a handle
  // edit is dropped with its preview. Stores the state.
  void on_pointer_leave(core::ToolCallContext& context, SelectState& state);
  // A key press: Escape ends the innermost editing; while editing, keys go to the edited element (or a
  // text-bearing child), Enter ends an editing no one took it in; typing into the one selected table cell
  // starts its editing; Delete or Backspace removes the selected top-level elements that are not locked;
  // the arrows nudge the selection by one screen pixel (ten with Shift). Unused keys are ignored.
  core::ToolResponse on_key_down(core::ToolCallContext& context, SelectState& state, const core::tool_event::KeyDown& key);

  // Tells every element plug-in that a drag of the entities starts.
  static void notify_drag_started(core::ToolCallContext& context, std::span<const core::Entity> entities);

  // The render runtime's box index handed to snapping, the pointer picks and the area selection, or null for
  // a full walk; must outlive its use.
  void set_snap_index(const core::BoundsTree* index) { snap_index_ = index; }

  // Milliseconds between two hover tests while nothing is selected.
  static constexpr double hover_interval_ms = 80.0;

  const std::string& author_user_id() const { return author_user_id_; }
  const std::string& author_display_name() const { return author_display_name_; }
  bool lasso_mode() const { return lasso_mode_; }

  // The payload of the last element paste that could be read; a paste that cannot be read leaves it.
  const std::optional<core::ClipboardPayload>& clipboard() const { return clipboard_; }
  void set_clipboard(core::ClipboardPayload payload) { clipboard_ = std::move(payload); }

 private:
  // The injected steady clock in milliseconds: the hover and preview throttles.
  double steady_ms() const;
  // A move without the primary button: the cursor over frame and element handles (answers false: the move
  // is then not handled) or over the hovered element, and the world's hover state.
  bool hover(core::ToolCallContext& context, SelectState& state);

  std::string author_user_id_;
  std::string author_display_name_;
  bool lasso_mode_ = false;
  std::optional<core::ClipboardPayload> clipboard_;
  const utils::Clock* clock_;
  const core::BoundsTree* snap_index_ = nullptr;
  // The selection copied each frame, so plug-in hooks may change the interaction state meanwhile.
  std::vector<core::Entity> selection_scratch_;
};

// The element's components as (registry key, JSON) pairs for a handle edit's undo: the names its behaviour
// lists (a connector's two geometry components counted as its one "line" codec), each once, through the
// registry's snapshot. Empty without a component registry.
ComponentSnapshot snapshot_line_components(const core::ToolCallContext& context, core::Entity entity);

// Whether a gesture on the entities is refused: one carries Locked, is held by another user, or is a group
// with a Locked member. Stops at the first hit.
bool any_locked(const core::WorldContext& world, std::span<const core::Entity> entities);
// Whether some selected element may be moved (an element without a behaviour may).
bool any_movable(const core::ToolCallContext& context);

// Removes white space (Unicode White_Space, UTF-8 encoded) from both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillmere::renderer
