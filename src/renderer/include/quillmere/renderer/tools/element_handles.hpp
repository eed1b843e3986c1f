#pragma once

// An element's own handles (a connector's ends and label, a table's borders) as the select tool uses them:
// the search under the pointer and the life of one handle edit (press, drag, release, cancel). The element's
// behaviour decides where its handles lie and what dragging one does; the tool keeps the edit in
// SelectState::handle_edit, shows the dragged point as the "handle_edit_preview" tool state and turns the
// finished edit into one undoable "world_commit".

#include <cstdint>
#include <optional>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct ToolCallContext;
struct ToolResponse;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct SelectState;

// Handle flags the tool reads; the others belong to the element kind.
inline constexpr std::uint32_t handle_flag_resize_cursor = 4;
inline constexpr std::uint32_t handle_flag_unselected = 8;
// Screen pixels the pointer travels before a pressed handle starts to move.
inline constexpr float handle_drag_threshold = 6.0f;

struct HandleHit {
  core::Entity entity;
  core::Vec2 position;  // world
  std::uint32_t handle_id = 0;
  std::uint32_t flags = 0;
  friend constexpr bool operator==(const HandleHit&, const HandleHit&) = default;
};

// The handle under the world point. A lone selected element's handles come first, then those of a lone
// selected group's members that may be taken unselected (of a kind whose handles belong to the group, only
// the first member with bounds and a transform is asked); otherwise the topmost such handle of an unselected
// top-level element near the point (within 500 screen pixels of its box centre), or of the first member met
// of each selected group. Changes nothing.
std::optional<HandleHit> find_handle_at(const core::ToolCallContext& context, core::Vec2 point);

// The cursor over a found handle: a resize cursor only for a handle flagged for one.
core::CursorKind handle_hover_cursor(const HandleHit& hit);
// The cursor while a handle is dragged, from its id's top byte alone.
core::CursorKind handle_drag_cursor(std::uint32_t handle_id);

// A pointer move with no drag under way: while the selection is not empty and no frame handle of the
// selection is under the host's world pointer (a selection with a locked element offers none), shows the
// cursor of the element handle there and saves the state. Answers whether a handle was found; the hover
// then ends with a response that is not handled.
bool hover_element_handle(core::ToolCallContext& context, SelectState& state);

// The press on a found handle: refused (cursor "default") for a locked or collaborator-held element;
// otherwise selects the element alone when neither it nor its group is selected, snapshots what the edit may
// change and arms the edit. The response is handled.
core::ToolResponse press_element_handle(core::ToolCallContext& context, SelectState& state, const HandleHit& hit,
                                        core::Vec2 press_screen);

// A pointer move with the primary button held while a handle edit is armed, at the screen point. Before the
// drag threshold only the cursor changes; from the move that crosses it on, the preview and the overrides
// follow the element's mapped point, and the crossing move adds a "toolbar_hide" selection event.
void drag_element_handle(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state,
                         core::Vec2 pointer_screen);

// The release: takes the edit out of the state; a started edit is applied by the element's behaviour at
// the last previewed point and answered with its "world_commit". Handled whether or not anything changed.
core::ToolResponse release_element_handle(core::ToolCallContext& context, SelectState& state);

// The pointer left the canvas: drops the edit with its preview and overrides; nothing is applied.
void cancel_element_handle(core::ToolCallContext& context, SelectState& state);

}  // namespace quillmere::renderer
