#pragma once

// Entering and leaving in-place text editing from the select tool, and the "textScroll" click event. The
// select tool never edits text itself: the element behaviours do, on the shared text box.

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct ToolCallContext;
struct ToolResponse;
struct UiEvent;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct SelectState;

// The double click: selects a word of the element already edited, or enters editing of the text child or
// the text-bearing element under the pointer (a text-bearing parent before its child). An element another
// user holds answers handled with nothing changed; a press on nothing editable is not handled.
core::ToolResponse begin_text_editing_at_pointer(core::ToolCallContext& context, SelectState& state);

// Ends the editing of the innermost edited entity (its text-bearing children first) and records it in the
// world's EditedEntities. Nothing happens when nothing is edited.
void end_text_editing(core::ToolCallContext& context, SelectState& state);

// Whether the event is a "textScroll" event; such an event is consumed whatever its payload, and puts a
// TextScrollRequest on the live entity it names.
bool handle_text_scroll_event(core::WorldContext& world, const core::UiEvent& event);

}  // namespace quillmere::renderer
