#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The five decoration parts of a sticky-note stack: child entities of the stack, not selectable, stacked by
// LocalZ 0 to 4 and drawn by the shape renderer (part 3, the top sheet, by the stack's own renderer). Their
// positions are in the stack's frame, y growing downwards.
namespace quillmere::plugins::sticker {

inline constexpr std::size_t stack_part_count = 5;
// A stack's card is never drawn smaller than this on either side, whatever its data says.
inline constexpr float min_stack_card_side = 48.0f;

// The slot of part `index` (0 to 4) in the stack's StickerStackVisualLink; the title label sits between
// parts 0 and 1.
std::optional<core::Entity> stack_part_slot(const StickerStackVisualLink& link, std::size_t index);

// The live entity of part `index`, else a new one reserved for it (Parent = the stack, identity Transform,
// NonSelectable, LocalZ 0) and recorded in the stack's link.
core::Entity stack_part_entity(core::WorldContext& world, core::Entity stack, std::size_t index);

// Writes one part: Parent, Transform at (0, y), LocalZ, Geometry, Fill, the Shadow or none, and the
// BoundingBox of the geometry's full extent around the origin.
void update_stack_part(core::WorldContext& world, core::Entity part, core::Entity stack, float y,
                       const core::Geometry& geometry, const core::Fill& fill,
                       const std::optional<core::Shadow>& shadow, std::int32_t local_z);

// A stack's colour text: every leading "#" dropped, an optional "+", then an unsigned 32-bit hexadecimal
// number read as RRGGBB (up to 0xFFFFFF) or RRGGBBAA; the sticky-note yellow when it cannot be read.
utils::Color parse_stack_colour(std::string_view text);

// Each channel a + (b - a) t, with t held in [0, 1].
utils::Color mix_colour(const utils::Color& a, const utils::Color& b, float t);

// All five parts of a stack of card size W × H (already held at 48 or more) in colour `colour`.
void write_stack_parts(core::WorldContext& world, core::Entity stack, float width, float height,
                       const utils::Color& colour);

}  // namespace quillmere::plugins::sticker
