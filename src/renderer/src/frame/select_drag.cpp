/*
 * Decides when pointer movement after a press becomes a selection drag, and resets the interaction
 * state when the drag ends.
 */
#include "quillmere/renderer/frame/select_drag.hpp"

#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::renderer {

bool note_select_drag_motion(core::InteractionState& state, core::Vec2 press, core::Vec2 pointer) {
  // Once set, the flag is not cleared here, so moving back towards the press point does not end
  // the drag.
  if (!state.dragging) {
    const float dx = pointer.x - press.x;
    const float dy = pointer.y - press.y;
    // Squared distances: no root, and exactly the threshold counts.
    if (dx * dx + dy * dy >= select_drag_threshold * select_drag_threshold) state.dragging = true;
  }
  return state.dragging;
}

void end_select_drag(core::InteractionState& state) {
  state.clear_transform_overrides();
  state.dragging = false;
  state.remove_tool_state(drag_texture_ready_state);
}

}  // namespace quillmere::renderer
