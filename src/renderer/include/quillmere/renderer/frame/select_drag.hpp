#pragma once

// The select tool's drag gesture as the frame loop sees it: the interaction state's `dragging` flag, set
// once the pointer has gone far enough from the press, and what ending the drag leaves behind.

#include <string_view>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct InteractionState;
}

namespace quillmere::renderer {

// Screen pixels the pointer must move from the press point before a press counts as a drag.
inline constexpr float select_drag_threshold = 6.0f;

// The tool state the frame loop sets while it draws a drag from its cached background.
inline constexpr std::string_view drag_texture_ready_state = "select.drag_texture_ready";

// Sets `dragging` once the pointer lies at least the threshold away from the press point (the flag then
// stays set until the drag ends, even when the pointer comes back). Returns the flag.
bool note_select_drag_motion(core::InteractionState& state, core::Vec2 press, core::Vec2 pointer);

// Ends a drag: drops the transform overrides, clears `dragging` and removes "select.drag_texture_ready".
void end_select_drag(core::InteractionState& state);

}  // namespace quillmere::renderer
