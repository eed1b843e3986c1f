/*
 * Keeps polyline previews in the interaction state as tool state, a single preview or a list, each
 * stored under the name its own type declares. Setting either takes over the value passed in and
 * requests a redraw. The getters look the value up by the same name and return a pointer to const,
 * not a copy.
 */
#include "quillmere/core/interaction/polyline_preview.hpp"

#include <utility>

#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::core {

void set_polyline_preview(InteractionState& state, PolylinePreview preview) {
  state.set_tool_state(PolylinePreview::tool_state_name, std::move(preview));
  state.needs_redraw = true;
}

void clear_polyline_preview(InteractionState& state) { state.remove_tool_state(PolylinePreview::tool_state_name); }

const PolylinePreview* polyline_preview(const InteractionState& state) {
  return state.tool_state<PolylinePreview>(PolylinePreview::tool_state_name);
}

void set_polyline_preview_list(InteractionState& state, PolylinePreviewList list) {
  state.set_tool_state(PolylinePreviewList::tool_state_name, std::move(list));
  state.needs_redraw = true;
}

void clear_polyline_preview_list(InteractionState& state) {
  state.remove_tool_state(PolylinePreviewList::tool_state_name);
}

const PolylinePreviewList* polyline_preview_list(const InteractionState& state) {
  return state.tool_state<PolylinePreviewList>(PolylinePreviewList::tool_state_name);
}

}  // namespace quillmere::core
