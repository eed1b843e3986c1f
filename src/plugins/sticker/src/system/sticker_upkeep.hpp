#pragma once

#include <optional>

#include "quillmere/core/components/layout_membership.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The sticky-note half of the stack system's update: a note's Transform scale folded into its size, its sort
// metadata, its text box held in sticky-note form and its author label. Everything is written straight into
// the world with change marks (no commands, nothing for undo), and only where a value actually differs, so an
// update that finds every note in step records nothing.
namespace quillmere::plugins::sticker {

// The flags of the sticky-note renderer that its world update reads and writes.
struct StickerRendererFlags {
  // Author labels are wanted (the renderer's "showAuthors" setting).
  bool show_authors = false;
  // The next update visits every note and stack; raised by a change of show_authors, cleared by every update.
  bool full_refresh = true;
  // Some stack's hover progress is still away from its target: the runtime runs the update again next frame.
  bool keep_animating = false;
  // The stack the last update found under the pointer: a hover that moved on since must wake the update,
  // which nothing in the world's change tracking would do.
  std::optional<core::Entity> hovered_stack;
};

// The note's two sort entries: ("sticker.reaction_count", "Reaction Count", number of reactions) and
// ("sticker.author", "Author", the trimmed display name, else the trimmed user id; empty without an author).
core::LayoutSortMetadata sticker_sort_metadata(const core::WorldContext& world, core::Entity note);

// Pair by pair: keys, labels, and values of the same kind and equal; a NaN is never equal.
bool same_sort_metadata(const core::LayoutSortMetadata& a, const core::LayoutSortMetadata& b);

// Folds a Transform scale that is not (1, 1) within 0.001 into the rectangle, the text box, the bounds and the
// shadow, and resets the scale; whether the note was rescaled.
bool bake_sticker_scale(core::WorldContext& world, core::Entity note);

// Sort metadata, the sticky-note text box form and the author label; whether the note's text must be laid out
// now.
bool update_sticker_upkeep(const StickerRendererFlags& flags, core::WorldContext& world, core::Entity note);

// Records `space` as the author's share of the space below the text and sets the text box's reserved bottom to
// the larger of it and the reaction row's share; whether the reserved bottom changed.
bool reserve_author_space(core::WorldContext& world, core::Entity note, float space);

// The live entity the note's author link names, else the first child of the note marked as its author label.
std::optional<core::Entity> find_author_label(const core::WorldContext& world, core::Entity note);

// Despawns the note's author label and empties its link; whether anything changed.
bool remove_author_label(core::WorldContext& world, core::Entity note);

}  // namespace quillmere::plugins::sticker
