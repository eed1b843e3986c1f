#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillmere::renderer {
struct Host;
enum class AlignMode : std::uint8_t;
}

// The property panel's commands on the whole host selection. Each one is one undoable edit that reaches the
// service as one "world_commit": applied through the host's command list (delete, lock), or through the host's
// arranging operations, committed at once (z-order, alignment) or on the host's next frame (group, ungroup).
// A host without a component registry, an empty selection or a refused edit changes nothing.
namespace kavelo::app {

// Despawns every selected element.
void delete_selected_elements(quillmere::renderer::Host& host);
// Gives every selected element the "locked" marker, or takes it away; also from those already so.
void set_selected_elements_locked(quillmere::renderer::Host& host, bool lock);
// Puts the selected elements (the members of selected groups in place of the groups) into a new group,
// which becomes the selection. Refused as a whole when any of them hangs under a parent, is locked or belongs
// to a group other than a selected one, or when fewer than two remain.
void group_selected_elements(quillmere::renderer::Host& host);
// Dissolves the selected unlocked groups; their members join the selection.
void ungroup_selected_elements(quillmere::renderer::Host& host);

// Moves the selected unlocked elements of the normal layer one step back (negative) or forward (positive):
// just past the nearest unselected element in that direction whose bounds meet the selection's.
void step_selected_z_order(quillmere::renderer::Host& host, std::int32_t step);

using AlignMode = quillmere::renderer::AlignMode;
// "left", "center-h", "right", "top", "center-v", "bottom", "distribute-h", "distribute-v"; none otherwise.
std::optional<AlignMode> align_mode_from_text(std::string_view text);
// Aligns (or spreads) the selected unlocked elements that have bounds, by their axis-aligned world boxes.
void align_selected_elements(quillmere::renderer::Host& host, AlignMode mode);

}  // namespace kavelo::app
