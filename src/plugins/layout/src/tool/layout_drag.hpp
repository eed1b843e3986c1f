#pragma once

// Dragging one element into, within and out of auto-layout containers with the select tool. Between the
// select tool's calls the only state is the drag record under "layout.drag"; the layout system reads the
// same record to open a gap where the element would land.

#include <cstddef>
#include <optional>
#include <span>

#include "model/member_order.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {

// Where a dragged element would land among a container's members, the slot shown for it, and the region in
// which the pointer can move without changing either.
struct DropSlot {
  std::size_t index = 0;
  std::optional<core::Rect> indicator;
  std::optional<core::Rect> hover_rect;

  friend bool operator==(const DropSlot&, const DropSlot&) = default;
};

// The slot in a container with fixed grid counts, for an element whose centre would be at `centre`, among
// `member_count` members; the hover rect is the cell with its gaps, where that centre may go. Every quotient
// is clamped as a float before it becomes a row or column, so a degenerate cell (a gap of minus the cell
// size) still yields an index within the list.
DropSlot fixed_grid_slot(const LayoutContainer& settings, const core::BoundingBox& bounds,
                         const core::Transform& transform, std::size_t member_count, core::Vec2 centre,
                         core::Vec2 dragged_size);

// The slot among members laid out in wrapping rows, for the pointer itself: the row whose centre is nearest,
// then before the first member whose centre lies right of the pointer. The hover rect spans the row's band
// between the centres of the members on either side of the slot. `members` must not be empty.
DropSlot flow_slot(std::span<const LayoutPluginMember> members, const LayoutContainer& settings, core::Vec2 pointer,
                   core::Vec2 dragged_size);

// A drag of exactly one element that is neither a container nor kept out of layouts records where it
// started; a member is raised with the decorations stacked above it that overlap it.
void start_layout_drag(core::ToolCallContext& context, std::span<const core::Entity> entities);

// Follows the pointer: the smallest container under it, the index there, and the slot and container
// highlight as previews. A pointer still inside the current hover rect changes nothing.
void move_layout_drag(core::ToolCallContext& context);

// Drops the record, the raised entities of a drag and the layout drag previews (others keep their order).
void clean_up_layout_drag(core::InteractionState& interaction);

// Commits the drop: new memberships and orders in, within or out of containers as one "world_commit", or
// none when nothing changed (the select tool then commits its own move). An element that joins a layout
// keeps its Transform (the layout places it); its undo puts it back where it stood.
std::optional<core::UiEvent> drop_layout_drag(core::ToolCallContext& context);

}  // namespace quillmere::plugins::layout
