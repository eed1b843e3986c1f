#pragma once

// The select tool's collaboration preview: a "preview" event other users' hosts draw the running gesture
// from. The payload holds "cursor" (the world pointer) and "mode" ("move", "resize", "rotate", "handle",
// "select" or "cursor"); during a transform gesture "transforms" (one entry per overridden top-level
// element, "width" and "height" added for elements that resize themselves) and "primary" (the gesture's
// elements); "handle_edit" while an element handle is previewed; "editor_rotation" while rotating. The
// world is never changed by it.

#include <nlohmann/json.hpp>

namespace quillmere::core {
struct ToolCallContext;
struct ToolResponse;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct SelectState;

// Milliseconds between two previews; a release always sends one.
inline constexpr double preview_interval_ms = 33.0;

nlohmann::json collaboration_preview_payload(const core::ToolCallContext& context, const SelectState& state);

// Appends the preview to the response unless one went out less than preview_interval_ms before `now_ms`
// (a steady clock's milliseconds); records the time in the state.
void push_collaboration_preview(const core::ToolCallContext& context, SelectState& state, core::ToolResponse& out,
                                double now_ms);

// Marks the last "preview" of the response, when its payload is an object, with "drag_end": true.
void mark_drag_end(core::ToolResponse& out);

}  // namespace quillmere::renderer
