#pragma once

// Completing a "selection" payload (plug-in properties, screen rectangles, the bounds of its elements) for a
// caller that has just measured those bounds itself and need not have them measured again.

#include <optional>

#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/interaction/ui_event.hpp"

namespace quillmere::renderer {

struct Host;

// As Host::selection_event_payload, with `bounds` standing for the bounds of the elements the payload's
// items name.
void complete_selection_payload(const Host& host, core::UiEvent& event, const std::optional<core::Rect>& bounds);

}  // namespace quillmere::renderer
