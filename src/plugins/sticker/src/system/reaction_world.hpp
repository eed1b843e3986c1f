#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "geometry/reaction_geometry.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

// What the reaction bar reads from the world about a note, and the two small writes it shares with the
// reaction button: removing a badge or button with its children, and the note text's reserved bottom.
namespace quillmere::plugins::sticker {

// The view zoom of this frame, else the pointer's, else 1; never below 0.01 (a NaN counts as 0.01).
float current_zoom(const core::WorldContext& world);

// The note's size and centre for its bar: its rect Geometry scaled by the transform that the interaction
// state holds for it while a tool drags or resizes it, else by its Transform; rotation is ignored. None
// without a Geometry or when the Geometry is not a rect. Without any transform: position (0, 0), scale 1.
std::optional<ReactionFrame> sticker_reaction_frame(const core::WorldContext& world, core::Entity note,
                                                    const core::InteractionState* interaction);

// The names of the users who reacted with the emoji, in reaction order: each display name, or the user id
// when the display name is empty. Empty without reactions.
std::vector<std::string> reaction_user_names(const core::WorldContext& world, core::Entity note,
                                             std::string_view emoji);

// The note's stacking: its ZIndex, or (1, normal layer) when it has none or names layer 255.
core::ZIndex sticker_z_index(const core::WorldContext& world, core::Entity note);

// `value` + `offset`, held at the largest stacking value instead of wrapping.
std::int32_t raised_z_value(std::int32_t value, std::int32_t offset);

// Despawns the entities whose Parent is the entity (one level), then the entity itself.
void despawn_with_children(core::WorldContext& world, core::Entity entity);

// The reserved bottom a note's text box wants: the larger of the reaction row's and the author label's
// reserves, never below 0.
float wanted_text_reserve(const StickerReactionLink& link);
// More than 0.1 apart (a NaN is never apart, as the upkeep of the author label judges it too).
bool reserved_bottom_differs(float held, float wanted);

// Holds the note text box's reserved bottom at the larger of the reaction row's and the author label's
// reserves (never below 0), the rule the sticky-note upkeep keeps too, so the two never undo each other;
// a change of more than 0.1 is written, marks the box for layout and records the change.
void apply_reaction_text_reserve(core::WorldContext& world, core::Entity note);

}  // namespace quillmere::plugins::sticker
