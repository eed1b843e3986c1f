#pragma once

// The one way the select tool changes which elements are selected, and the common step that selects exactly
// a given list and tells the application.

#include <span>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct ToolCallContext;
struct ToolResponse;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct SelectState;

// Makes the list the selection and rebuilds the previews that draw it: every preview item goes, then the
// selection frame is pushed (for a lone connector, or when no frame can be computed, none) and, for two or
// more elements, an outline per element. The elements selected before and after have their Transform marked
// changed so their renderers refresh. Answers whether the list differs from the old selection, entity by
// entity: the same elements in another order are a change.
bool set_selection(core::ToolCallContext& context, std::span<const core::Entity> entities);

// Selects exactly the list, resets the press in `state` (no pressed element, click armed, no marquee) and
// stores it, sets the "default" cursor and marks `out` handled, appending the "selection" event
// ("toolbar_show") only when the selection changed. Adds no commands.
void select_only(core::ToolResponse& out, core::ToolCallContext& context, SelectState& state,
                 std::span<const core::Entity> entities);

}  // namespace quillmere::renderer
