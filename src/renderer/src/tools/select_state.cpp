/*
 * Typed access to the values that the selection code keeps under string keys in the interaction
 * state, each key paired here with one value type. Storing a frame cache or a handle edit preview
 * also asks for a redraw, while storing the select state or removing the cache does not.
 */
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::renderer {

SelectState SelectState::load_or_default(const core::InteractionState& state) {
  // The caller gets a copy, so changes to it reach the interaction state only through
  // set_select_state.
  const SelectState* stored = select_state(state);
  return stored ? *stored : SelectState{};
}

const SelectState* select_state(const core::InteractionState& state) {
  return state.tool_state<SelectState>(kSelectState);
}

void set_select_state(core::InteractionState& state, const SelectState& value) {
  state.set_tool_state(kSelectState, value);
}

void set_frame_cache(core::InteractionState& state, FrameCache cache) {
  state.set_tool_state(kFrameCacheState, std::move(cache));
  state.needs_redraw = true;
}

void remove_frame_cache(core::InteractionState& state) { state.remove_tool_state(kFrameCacheState); }

const HandleEditPreview* handle_edit_preview(const core::InteractionState& state) {
  return state.tool_state<HandleEditPreview>(kHandleEditPreviewState);
}

void set_handle_edit_preview(core::InteractionState& state, const HandleEditPreview& preview) {
  state.set_tool_state(kHandleEditPreviewState, preview);
  state.needs_redraw = true;
}

bool has_tool_state(const core::InteractionState& state, std::string_view key) {
  return state.tool_states.find(key) != state.tool_states.end();
}

}  // namespace quillmere::renderer
